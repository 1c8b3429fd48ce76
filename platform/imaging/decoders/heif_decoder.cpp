#include "platform/imaging/decoders/heif_decoder.h"

#include "platform/imaging/byte_source.h"
#include "platform/imaging/exif.h"

#include <libde265/de265.h>
#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/decoders/heif_container.h"
#include "platform/imaging/decoders/helper_thread.h"
#include "platform/imaging/decoders/signatures.h"
#include "platform/imaging/load_control.h"
#include "platform/owners/owner.h"

namespace quenmoor::imaging {

namespace {

// Most memory the decoded planes may take (the library holds them whole, and once more while it
// turns the picture); checked against the header's size before decoding.
constexpr std::uint64_t kMaxPlaneBytes = 256ull << 20;
// Per side, for libheif's own checks of the sizes in the file (pictures, tiles, grids); its
// default, set here so that a newer library's default does not widen it.
constexpr int kLibraryMaxSide = 32768;
// Colour profiles are a few KB; one claiming more is not handed on.
constexpr std::size_t kMaxProfileBytes = 4u << 20;

using ContextOwner = Owner<heif_context, heif_context_free>;
using HandleOwner = Owner<const heif_image_handle, heif_image_handle_release>;
using OptionsOwner = Owner<heif_decoding_options, heif_decoding_options_free>;
using NclxOwner = Owner<heif_color_profile_nclx, heif_nclx_color_profile_free>;
using Image = Owner<const heif_image, heif_image_release>;

std::string Reason(const heif_error& error, const char* format) {
  const std::string name(format);
  switch (error.code) {
    case heif_error_Unsupported_filetype:
      return "not a " + name + " file";
    case heif_error_Unsupported_feature:
      return "this " + name + " file uses a feature that is not supported" +
             (error.message != nullptr && *error.message ? std::string(": ") + error.message : "");
    case heif_error_Memory_allocation_error:
      return "the " + name + " picture is too large";
    case heif_error_Decoder_plugin_error:
      return "the " + name + " picture data is damaged";
    default:
      return "the " + name + " data is damaged or ends early";
  }
}

// One plane as the library holds it; `step` bytes from one sample to the next (1 or 2 for a
// plane of its own, 4 in libheif's interleaved RGBA).
struct Plane {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  int bits = 8;
  std::uint32_t step = 1;
  bool Get(const heif_image* image, heif_channel channel) {
    if (!heif_image_has_channel(image, channel)) return false;
    data = heif_image_get_plane_readonly(image, channel, &stride);
    width = heif_image_get_width(image, channel);
    height = heif_image_get_height(image, channel);
    bits = heif_image_get_bits_per_pixel_range(image, channel);
    step = bits <= 8 ? 1 : 2;
    return data != nullptr && stride > 0 && width > 0 && height > 0 && bits >= 1 && bits <= 16;
  }
  // Samples of more than 8 bits are stored in 16 bits.
  unsigned At(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = data + std::size_t{y} * static_cast<std::size_t>(stride) + x * step;
    if (bits <= 8) return *p;
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v & ((1u << bits) - 1);
  }
  bool Covers(std::uint32_t w, std::uint32_t h) const {
    return static_cast<std::uint32_t>(width) >= w && static_cast<std::uint32_t>(height) >= h &&
           static_cast<std::size_t>(stride) >= std::size_t{w} * step;
  }
};

// A sample of `bits` bits scaled to 8.
std::vector<std::uint8_t> To8Bit(int bits) {
  const unsigned max = (1u << bits) - 1;
  std::vector<std::uint8_t> table(max + 1);
  for (unsigned v = 0; v <= max; ++v)
    table[v] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  return table;
}

// YCbCr to RGB by tables in 16.16 fixed point, for the matrix and range of the picture.
struct YccTables {
  std::vector<std::int32_t> y, rFromCr, gFromCb, gFromCr, bFromCb;

  YccTables(int bits, int matrix, bool fullRange) {
    double kr = 0.299, kb = 0.114;  // BT.601, also for unspecified matrices
    switch (matrix) {
      case heif_matrix_coefficients_ITU_R_BT_709_5:
        kr = 0.2126, kb = 0.0722;
        break;
      case heif_matrix_coefficients_US_FCC_T47:
        kr = 0.30, kb = 0.11;
        break;
      case heif_matrix_coefficients_SMPTE_240M:
        kr = 0.212, kb = 0.087;
        break;
      case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
      case heif_matrix_coefficients_ITU_R_BT_2020_2_constant_luminance:
        kr = 0.2627, kb = 0.0593;
        break;
      default:
        break;
    }
    const double kg = 1.0 - kr - kb;
    const unsigned size = 1u << bits;
    const double max = size - 1;
    const double shift = 1u << (bits - std::min(bits, 8));
    y.resize(size), rFromCr.resize(size), gFromCb.resize(size), gFromCr.resize(size);
    bFromCb.resize(size);
    for (unsigned v = 0; v < size; ++v) {
      double luma = 0;
      double chroma = 0;
      if (fullRange) {
        luma = v / max;
        chroma = (v - (size / 2.0)) / max;
      } else {
        luma = (v - 16 * shift) / (219 * shift);
        chroma = (v - 128 * shift) / (224 * shift);
      }
      const auto fixed = [](double d) {
        return static_cast<std::int32_t>(std::lround(d * 255 * 65536));
      };
      y[v] = fixed(luma) + 32768;  // rounds the result
      rFromCr[v] = fixed(2 * (1 - kr) * chroma);
      bFromCb[v] = fixed(2 * (1 - kb) * chroma);
      gFromCb[v] = fixed(-2 * kb * (1 - kb) / kg * chroma);
      gFromCr[v] = fixed(-2 * kr * (1 - kr) / kg * chroma);
    }
  }
};

std::uint8_t Clamp(std::int32_t v) {
  return static_cast<std::uint8_t>(std::clamp(v >> 16, 0, 255));
}

// The shown part of the coded picture and the block size it is averaged over: each delivered
// pixel is the mean of a factor x factor block (smaller at the right and bottom edges).
struct Window {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  std::uint32_t factor = 1;
  std::uint32_t RowWidth() const { return (width + factor - 1) / factor; }
  std::uint32_t RowCount() const { return (height + factor - 1) / factor; }
};

// Adds, for each picture row y in [y0, y1), the plane row that holds it within the window's
// columns to `columns`, for a plane subsampled by (1 << sx, 1 << sy) whose first row is plane row
// `top`. A subsampled row counts once for each picture row it covers, so that a block whose edge
// splits a pair of rows weighs the chroma as the pixels it is upsampled to.
void AddColumns(const Plane& p, unsigned sx, unsigned sy, const Window& win, std::uint32_t top,
                std::uint32_t y0, std::uint32_t y1, std::vector<std::uint64_t>& columns) {
  const std::uint32_t px0 = win.x >> sx, px1 = ((win.x + win.width - 1) >> sx) + 1;
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::uint32_t py = (y >> sy) - top;
    if (p.bits <= 8 && p.step == 1) {
      const std::uint8_t* row = p.data + std::size_t{py} * static_cast<std::size_t>(p.stride);
      for (std::uint32_t px = px0; px < px1; ++px) columns[px - px0] += row[px];
    } else {
      for (std::uint32_t px = px0; px < px1; ++px) columns[px - px0] += p.At(px, py);
    }
  }
}

// The picture rows [y0, y1) that delivered row `gy` averages.
void BlockRows(const Window& win, std::uint32_t gy, std::uint32_t& y0, std::uint32_t& y1) {
  y0 = win.y + gy * win.factor;
  y1 = win.y + std::min(win.height, (gy + 1) * win.factor);
}

// The block means of one delivered row from its column sums over `rows` picture rows, into `out`
// (RowWidth values); a subsampled column counts once for each picture column it covers.
void FinishColumns(const std::vector<std::uint64_t>& columns, unsigned sx, const Window& win,
                   std::uint64_t rows, std::uint32_t* out) {
  const std::uint32_t px0 = win.x >> sx;
  const std::uint32_t count = win.RowWidth();
  for (std::uint32_t gx = 0; gx < count; ++gx) {
    const std::uint32_t x0 = win.x + gx * win.factor;
    const std::uint32_t x1 = win.x + std::min(win.width, (gx + 1) * win.factor);
    std::uint64_t sum = 0;
    for (std::uint32_t x = x0; x < x1; ++x) sum += columns[(x >> sx) - px0];
    const std::uint64_t n = (x1 - x0) * rows;
    out[gx] = static_cast<std::uint32_t>((sum + n / 2) / n);
  }
}

// Averages a plane subsampled by (1 << sx, 1 << sy) over the blocks of delivered row `gy`, into
// `out` (RowWidth values). Averaging the coded samples before converting them costs one read of
// each sample; converting the reduced row costs a factor squared less than converting all.
void AverageRow(const Plane& p, unsigned sx, unsigned sy, const Window& win, std::uint32_t gy,
                std::vector<std::uint64_t>& columns, std::uint32_t* out) {
  std::uint32_t y0 = 0, y1 = 0;
  BlockRows(win, gy, y0, y1);
  columns.assign(((win.x + win.width - 1) >> sx) + 1 - (win.x >> sx), 0);
  AddColumns(p, sx, sy, win, 0, y0, y1, columns);
  FinishColumns(columns, sx, win, y1 - y0, out);
}

enum class Layout { kGray, kRgb, kYcc, kIdentity };

// The decoded planes in one of the layouts this converts itself.
struct Planes {
  Layout layout = Layout::kYcc;
  Plane c[3];
  Plane alpha;
  bool hasAlpha = false;
  unsigned sx = 0, sy = 0;  // chroma subsampling shifts
  int matrix = heif_matrix_coefficients_ITU_R_BT_601_6;
  bool fullRange = true;
};

// False when the picture's layout is not one this knows (the caller then asks libheif for RGBA).
bool Describe(const heif_image* image, const Window& win, Planes& planes) {
  const std::uint32_t right = win.x + win.width, bottom = win.y + win.height;
  planes.hasAlpha = planes.alpha.Get(image, heif_channel_Alpha);
  if (planes.hasAlpha && !planes.alpha.Covers(right, bottom)) return false;
  const heif_colorspace space = heif_image_get_colorspace(image);
  const heif_chroma chroma = heif_image_get_chroma_format(image);
  if (space == heif_colorspace_monochrome && chroma == heif_chroma_monochrome) {
    planes.layout = Layout::kGray;
    return planes.c[0].Get(image, heif_channel_Y) && planes.c[0].Covers(right, bottom);
  }
  if (space == heif_colorspace_RGB && chroma == heif_chroma_444) {
    planes.layout = Layout::kRgb;
    const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (int i = 0; i < 3; ++i) {
      if (!planes.c[i].Get(image, channels[i]) || !planes.c[i].Covers(right, bottom) ||
          planes.c[i].bits != planes.c[0].bits) {
        return false;
      }
    }
    return true;
  }
  if (space != heif_colorspace_YCbCr) return false;
  switch (chroma) {
    case heif_chroma_420:
      planes.sx = planes.sy = 1;
      break;
    case heif_chroma_422:
      planes.sx = 1;
      break;
    case heif_chroma_444:
      break;
    default:
      return false;
  }
  const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (int i = 0; i < 3; ++i) {
    const unsigned sx = i == 0 ? 0 : planes.sx, sy = i == 0 ? 0 : planes.sy;
    if (!planes.c[i].Get(image, channels[i]) ||
        !planes.c[i].Covers(((right - 1) >> sx) + 1, ((bottom - 1) >> sy) + 1) ||
        planes.c[i].bits != planes.c[0].bits) {
      return false;
    }
  }
  heif_color_profile_nclx* nclxRaw = nullptr;
  if (heif_image_get_nclx_color_profile(image, &nclxRaw).code == heif_error_Ok && nclxRaw) {
    const NclxOwner nclx(nclxRaw);
    planes.matrix = nclx->matrix_coefficients;
    planes.fullRange = nclx->full_range_flag != 0;
  }
  // The identity matrix stores G, B, R; YCgCo and the rest go through libheif.
  const int m = planes.matrix;
  if (m == heif_matrix_coefficients_RGB_GBR) {
    planes.layout = Layout::kIdentity;
    return chroma == heif_chroma_444;
  }
  planes.layout = Layout::kYcc;
  return !(m == heif_matrix_coefficients_YCgCo || m == heif_matrix_coefficients_ICtCp ||
           m == heif_matrix_coefficients_SMPTE_ST_2085 ||
           m >= heif_matrix_coefficients_chromaticity_derived_non_constant_luminance);
}

// libheif's interleaved RGBA as four planes.
bool DescribeInterleaved(const heif_image* image, const Window& win, Planes& planes) {
  int stride = 0;
  const std::uint8_t* data =
      heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image, heif_channel_interleaved);
  const int height = heif_image_get_height(image, heif_channel_interleaved);
  if (data == nullptr || stride <= 0 || width <= 0 || height <= 0) return false;
  planes = Planes{};
  planes.layout = Layout::kRgb;
  planes.hasAlpha = true;
  for (int i = 0; i < 4; ++i) {
    Plane& p = i < 3 ? planes.c[i] : planes.alpha;
    p.data = data + i, p.stride = stride, p.width = width, p.height = height, p.bits = 8;
    p.step = 4;
  }
  return static_cast<std::uint32_t>(width) >= win.x + win.width &&
         static_cast<std::uint32_t>(height) >= win.y + win.height &&
         static_cast<std::size_t>(stride) >= std::size_t{win.x + win.width} * 4;
}

// Turns averaged samples of the planes' layout into RGBA rows.
class RowConverter {
 public:
  explicit RowConverter(const Planes& planes) : layout_(planes.layout), hasAlpha_(planes.hasAlpha) {
    const int bits = planes.c[0].bits;
    if (layout_ == Layout::kYcc) {
      ycc_ = std::make_unique<YccTables>(bits, planes.matrix, planes.fullRange);
    } else {
      to8_ = To8Bit(bits);
    }
    if (hasAlpha_) alpha8_ = To8Bit(planes.alpha.bits);
  }
  // v[0] to v[2] the colour samples, v[3] the alpha, each `width` values.
  void Convert(const std::uint32_t* const* v, std::uint32_t width, std::uint8_t* out) const {
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      switch (layout_) {
        case Layout::kGray:
          out[0] = out[1] = out[2] = to8_[v[0][x]];
          break;
        case Layout::kRgb:
          out[0] = to8_[v[0][x]], out[1] = to8_[v[1][x]], out[2] = to8_[v[2][x]];
          break;
        case Layout::kIdentity:
          out[0] = to8_[v[2][x]], out[1] = to8_[v[0][x]], out[2] = to8_[v[1][x]];
          break;
        case Layout::kYcc: {
          const YccTables& t = *ycc_;
          const std::int32_t base = t.y[v[0][x]];
          const std::uint32_t u = v[1][x], w = v[2][x];
          out[0] = Clamp(base + t.rFromCr[w]);
          out[1] = Clamp(base + t.gFromCb[u] + t.gFromCr[w]);
          out[2] = Clamp(base + t.bFromCb[u]);
          break;
        }
      }
      out[3] = hasAlpha_ ? alpha8_[v[3][x]] : 255;
    }
  }

 private:
  Layout layout_;
  bool hasAlpha_;
  std::unique_ptr<YccTables> ycc_;
  std::vector<std::uint8_t> to8_, alpha8_;
};

// Hands the shown part of the picture to the sink row by row, averaged and converted as it goes.
void Deliver(const Planes& planes, const Window& win, RowSink& sink) {
  const std::uint32_t width = win.RowWidth();
  const RowConverter converter(planes);
  const int channels = planes.layout == Layout::kGray ? 1 : 3;
  std::vector<std::uint32_t> values(std::size_t{width} * 4);
  std::uint32_t* v[4] = {values.data(), values.data() + width, values.data() + 2 * width,
                         values.data() + 3 * width};
  std::vector<std::uint64_t> columns;
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t gy = 0; gy < win.RowCount(); ++gy) {
    for (int i = 0; i < channels; ++i) {
      const unsigned sx = i == 0 ? 0 : planes.sx, sy = i == 0 ? 0 : planes.sy;
      AverageRow(planes.c[i], sx, sy, win, gy, columns, v[i]);
    }
    if (planes.hasAlpha) AverageRow(planes.alpha, 0, 0, win, gy, columns, v[3]);
    converter.Convert(v, width, row.data());
    sink.Row(gy, row.data());
  }
}

// libheif reads the file through the source: only the boxes and the coded picture are held,
// not a copy of the whole file.
std::int64_t ReaderPosition(void* source) {
  return static_cast<std::int64_t>(static_cast<ByteSource*>(source)->Tell());
}
int ReaderRead(void* data, std::size_t size, void* source) {
  return ReadExact(*static_cast<ByteSource*>(source), data, size) ? 0 : 1;
}
int ReaderSeek(std::int64_t position, void* source) {
  return position >= 0 &&
                 static_cast<ByteSource*>(source)->Seek(static_cast<std::uint64_t>(position))
             ? 0
             : 1;
}
heif_reader_grow_status ReaderWait(std::int64_t size, void* source) {
  return size >= 0 && static_cast<std::uint64_t>(size) <= static_cast<ByteSource*>(source)->Size()
             ? heif_reader_grow_status_size_reached
             : heif_reader_grow_status_size_beyond_eof;
}
constexpr heif_reader kReader{1, ReaderPosition, ReaderRead, ReaderSeek, ReaderWait};

// A grid of HEVC tiles, decoded here with libde265 a tile at a time on each of up to two threads.
// Each row of tiles is copied into a band the width of the grid and averaged into the delivered
// rows once it is complete, so the full-size picture is never held: libheif 1.15 assembles it,
// which a 48-megapixel phone picture cannot afford within a decoder process's budget.

constexpr const char* kStopped = "the load was stopped";
// Most memory the two bands may take; a grid that needs more is left to libheif.
constexpr std::uint64_t kMaxBandBytes = 64ull << 20;

// The tiles' decoder configuration (hvcC).
struct HevcConfig {
  unsigned chroma = 0;  // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
  unsigned lumaBits = 0;
  unsigned chromaBits = 0;
  unsigned lengthBytes = 4;  // of each NAL unit's length in the coded data
  std::vector<std::vector<std::uint8_t>> parameterSets;
};

bool ReadHevcConfig(std::span<const std::uint8_t> b, HevcConfig& out) {
  if (b.size() < 23) return false;
  out.chroma = b[16] & 3;
  out.lumaBits = (b[17] & 7) + 8u;
  out.chromaBits = (b[18] & 7) + 8u;
  out.lengthBytes = (b[21] & 3) + 1u;
  std::size_t at = 23;
  for (unsigned array = 0; array < b[22]; ++array) {
    if (b.size() - at < 3) return false;
    const unsigned count = unsigned{b[at + 1]} << 8 | b[at + 2];
    at += 3;
    for (unsigned n = 0; n < count; ++n) {
      if (b.size() - at < 2) return false;
      const std::size_t length = std::size_t{b[at]} << 8 | b[at + 1];
      at += 2;
      if (b.size() - at < length) return false;
      if (length > 0) out.parameterSets.emplace_back(b.begin() + at, b.begin() + at + length);
      at += length;
    }
  }
  return out.lengthBytes != 3 && !out.parameterSets.empty();
}

struct HevcDecoderFree {
  void operator()(de265_decoder_context* d) const { de265_free_decoder(d); }
};
using HevcDecoder = std::unique_ptr<de265_decoder_context, HevcDecoderFree>;

// libde265's shared tables, held while the grid is decoded so that one tile's decoder ending
// never frees them under another's start.
class HevcLibrary {
 public:
  HevcLibrary() : ok_(de265_init() == DE265_OK) {}
  ~HevcLibrary() {
    if (ok_) de265_free();
  }
  HevcLibrary(const HevcLibrary&) = delete;
  HevcLibrary& operator=(const HevcLibrary&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_;
};

// Decodes one tile's coded data (NAL units behind their lengths) after the configuration's
// parameter sets. The picture lives until the decoder's next call; null when none came out.
const de265_image* DecodeTile(de265_decoder_context* decoder, const HevcConfig& config,
                              std::span<const std::uint8_t> coded) {
  for (const std::vector<std::uint8_t>& set : config.parameterSets) {
    if (de265_push_NAL(decoder, set.data(), static_cast<int>(set.size()), 0, nullptr) != DE265_OK)
      return nullptr;
  }
  std::size_t at = 0;
  while (at < coded.size()) {
    if (coded.size() - at < config.lengthBytes) return nullptr;
    std::size_t length = 0;
    for (unsigned i = 0; i < config.lengthBytes; ++i) length = length << 8 | coded[at + i];
    at += config.lengthBytes;
    if (length > coded.size() - at) return nullptr;
    if (length > 0 && de265_push_NAL(decoder, coded.data() + at, static_cast<int>(length), 0,
                                     nullptr) != DE265_OK) {
      return nullptr;
    }
    at += length;
  }
  if (de265_flush_data(decoder) != DE265_OK) return nullptr;
  for (int more = 1; more != 0;) {
    more = 0;
    if (de265_decode(decoder, &more) != DE265_OK) break;
    if (const de265_image* picture = de265_get_next_picture(decoder)) return picture;
  }
  return de265_get_next_picture(decoder);
}

// One row of tiles as three planes the width of the grid.
struct Band {
  std::vector<std::uint8_t> samples;
  std::uint8_t* start[3] = {};
  Plane planes[3];
  std::uint32_t tilesIn = 0;
};

class GridDecode {
 public:
  // The matrix and range come from the colour the file states (colr nclx), else from the first
  // tile's coding, as libheif takes them.
  GridDecode(const HeifContainer::Grid& grid, const HevcConfig& config, const Window& win,
             const ColourInfo& colour, RowSink& sink, const DecodeOptions& options)
      : grid_(grid), config_(config), win_(win), sink_(sink), options_(options) {
    layout_.sx = config.chroma == 3 ? 0 : 1;
    layout_.sy = config.chroma == 1 ? 1 : 0;
    if (colour.primaries != 0 || colour.transfer != 0 || colour.matrix != 0) {
      haveMatrix_ = true;
      layout_.matrix = colour.matrix;
      layout_.fullRange = colour.fullRange;
    }
  }

  // Whether this grid can be decoded here, before anything is.
  static bool Fits(const HeifContainer::Grid& grid, const HevcConfig& config,
                   std::uint32_t codedWidth, std::uint32_t codedHeight) {
    if (grid.tiles.empty() || config.lumaBits != 8 || config.chromaBits != 8 ||
        config.chroma == 0 || grid.tileWidth > kMaxSide || grid.tileHeight > kMaxSide) {
      return false;
    }
    const unsigned sx = config.chroma == 3 ? 0 : 1, sy = config.chroma == 1 ? 1 : 0;
    const std::uint64_t width = std::uint64_t{grid.columns} * grid.tileWidth;
    const std::uint64_t height = std::uint64_t{grid.rows} * grid.tileHeight;
    const std::uint64_t band =
        width * grid.tileHeight + 2 * ((width >> sx) * (grid.tileHeight >> sy));
    return grid.tileWidth % (1u << sx) == 0 && grid.tileHeight % (1u << sy) == 0 &&
           width >= codedWidth && height >= codedHeight && 2 * band <= kMaxBandBytes;
  }

  DecodeResult Run(ByteSource& source) {
    HevcLibrary library;
    if (!library.Ok()) return DecodeFail("libde265 could not start");
    for (Band& band : bands_) Allocate(band);
    for (int i = 0; i < 3; ++i) {
      const unsigned sx = i == 0 ? 0 : layout_.sx;
      columns_[i].assign(((win_.x + win_.width - 1) >> sx) + 1 - (win_.x >> sx), 0);
    }
    {
      // The second thread reads the file through a source of its own.
      const ReopenedSource reopened(
          source.Descriptor(), source.Path(), source.Memory(), source.Size(),
          options_.control != nullptr ? &options_.control->stop : nullptr);
      HelperThread helper;  // after reopened: joined before it goes
      if (HelpersWorthwhile() && grid_.tiles.size() > 1 && reopened.Get() != nullptr) {
        ByteSource& second = *reopened.Get();
        helper.Start(options_.control, [this, &second](const HelperStop&) { Work(second); });
      }
      Work(source);
      helper.Join();
    }
    if (fallback_) return DecodeFail("");
    if (StopAsked(options_)) return DecodeFail(kStopped);
    if (failed_) return DecodeFail(reason_);
    if (delivered_ != grid_.rows) return DecodeFail("the HEIF picture data is damaged");
    return DecodeOk();
  }

  // The tiles' colour matrix is one the rows are not converted with here: libheif decodes it.
  bool FellBack() const { return fallback_; }

 private:
  void Allocate(Band& band) {
    std::size_t size = 0;
    std::size_t offsets[3];
    for (int i = 0; i < 3; ++i) {
      const unsigned sx = i == 0 ? 0 : layout_.sx, sy = i == 0 ? 0 : layout_.sy;
      Plane& p = band.planes[i];
      p.width = static_cast<int>((grid_.columns * grid_.tileWidth) >> sx);
      p.height = static_cast<int>(grid_.tileHeight >> sy);
      p.stride = p.width;
      offsets[i] = size;
      size += std::size_t(p.width) * static_cast<std::size_t>(p.height);
    }
    band.samples.resize(size);
    for (int i = 0; i < 3; ++i) {
      band.start[i] = band.samples.data() + offsets[i];
      band.planes[i].data = band.start[i];
    }
  }

  bool Ended() const { return failed_.load(std::memory_order_relaxed) || StopAsked(options_); }

  void Fail(const char* reason) {
    const std::lock_guard lock(mutex_);
    FailLocked(reason);
  }
  void FailLocked(const char* reason) {
    if (!failed_) reason_ = reason;
    failed_ = true;
    wake_.notify_all();
  }

  // Takes tiles in order until none is left or the decode ended.
  void Work(ByteSource& source) {
    try {
      WorkOn(source);
    } catch (const std::bad_alloc&) {
      Fail("there is not enough memory");
    }
  }
  void WorkOn(ByteSource& source) {
    std::vector<std::uint8_t> coded;
    while (!Ended()) {
      const std::uint32_t i = next_.fetch_add(1);
      if (i >= grid_.tiles.size()) return;
      const HeifContainer::Tile& tile = grid_.tiles[i];
      coded.resize(static_cast<std::size_t>(tile.length));  // within the file
      if (!ReadAt(source, tile.offset, coded.data(), coded.size()))
        return Fail("the HEIF data ends early");
      const HevcDecoder decoder(de265_new_decoder());
      if (!decoder) return Fail("there is not enough memory");
      const de265_image* picture = DecodeTile(decoder.get(), config_, coded);
      if (picture == nullptr) return Fail("the HEIF picture data is damaged");
      const std::uint32_t row = i / grid_.columns;
      std::unique_lock lock(mutex_);
      if (i == 0 && !haveMatrix_) {
        layout_.matrix = de265_get_image_matrix_coefficients(picture);
        layout_.fullRange = de265_get_image_full_range_flag(picture) != 0;
      }
      // A band's buffer is free once the band two rows up was delivered.
      while (!Ended() && delivered_ + 2 <= row) wake_.wait_for(lock, std::chrono::milliseconds(20));
      if (Ended()) return;
      Band& band = bands_[row % 2];
      lock.unlock();  // the tiles of a band fill parts of their own
      const bool copied = Copy(picture, i % grid_.columns, band);
      lock.lock();
      if (!copied) return FailLocked("the HEIF picture data is damaged");
      if (++band.tilesIn < grid_.columns) continue;
      while (!failed_ && delivered_ < grid_.rows &&
             bands_[delivered_ % 2].tilesIn == grid_.columns) {
        Band& done = bands_[delivered_ % 2];
        Reduce(done, delivered_ * grid_.tileHeight);
        done.tilesIn = 0;
        ++delivered_;
      }
      wake_.notify_all();
    }
  }

  // Copies the tile's shown part into its place in the band; false when the tile is not the
  // picture the configuration announced.
  bool Copy(const de265_image* picture, std::uint32_t column, Band& band) const {
    static constexpr de265_chroma kChroma[4] = {de265_chroma_mono, de265_chroma_420,
                                                de265_chroma_422, de265_chroma_444};
    if (de265_get_chroma_format(picture) != kChroma[config_.chroma]) return false;
    for (int i = 0; i < 3; ++i) {
      const unsigned sx = i == 0 ? 0 : layout_.sx, sy = i == 0 ? 0 : layout_.sy;
      const std::uint32_t w = grid_.tileWidth >> sx, h = grid_.tileHeight >> sy;
      int stride = 0;
      const std::uint8_t* from = de265_get_image_plane(picture, i, &stride);
      if (from == nullptr || de265_get_bits_per_pixel(picture, i) != 8 || stride <= 0 ||
          static_cast<std::uint32_t>(stride) < w ||
          de265_get_image_width(picture, i) < static_cast<int>(w) ||
          de265_get_image_height(picture, i) < static_cast<int>(h)) {
        return false;
      }
      const std::size_t to = static_cast<std::size_t>(band.planes[i].stride);
      std::uint8_t* out = band.start[i] + std::size_t{column} * w;
      for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(out + y * to, from + std::size_t{y} * static_cast<std::size_t>(stride), w);
    }
    return true;
  }

  // Adds the band of coded rows [top, top + tileHeight) to the delivered rows it covers, and
  // hands on each one it completes. Called in band order, with the lock held.
  void Reduce(const Band& band, std::uint32_t top) {
    if (!converter_) {
      const int m = layout_.matrix;
      if (m == heif_matrix_coefficients_RGB_GBR || m == heif_matrix_coefficients_YCgCo ||
          m == heif_matrix_coefficients_ICtCp || m == heif_matrix_coefficients_SMPTE_ST_2085 ||
          m >= heif_matrix_coefficients_chromaticity_derived_non_constant_luminance) {
        fallback_ = true;
        return FailLocked("");
      }
      layout_.layout = Layout::kYcc;
      layout_.c[0].bits = 8;
      converter_ = std::make_unique<RowConverter>(layout_);
      values_.resize(std::size_t{win_.RowWidth()} * 4);
      row_.resize(std::size_t{win_.RowWidth()} * 4);
    }
    const std::uint32_t width = win_.RowWidth();
    std::uint32_t* v[4] = {values_.data(), values_.data() + width, values_.data() + 2 * width,
                           values_.data() + 3 * width};
    const std::uint32_t bottom = top + grid_.tileHeight;
    for (; rowsOut_ < win_.RowCount(); ++rowsOut_) {
      const std::uint32_t gy = rowsOut_;
      std::uint32_t y0 = 0, y1 = 0;
      BlockRows(win_, gy, y0, y1);
      if (y0 >= bottom) return;
      const std::uint32_t from = std::max(y0, top), to = std::min(y1, bottom);
      for (int i = 0; i < 3; ++i) {
        const unsigned sx = i == 0 ? 0 : layout_.sx, sy = i == 0 ? 0 : layout_.sy;
        if (from < to) AddColumns(band.planes[i], sx, sy, win_, top >> sy, from, to, columns_[i]);
      }
      if (y1 > bottom) return;  // the row goes on in the next band
      for (int i = 0; i < 3; ++i) {
        FinishColumns(columns_[i], i == 0 ? 0 : layout_.sx, win_, y1 - y0, v[i]);
        std::fill(columns_[i].begin(), columns_[i].end(), 0);
      }
      converter_->Convert(v, width, row_.data());
      sink_.Row(gy, row_.data());
    }
  }

  const HeifContainer::Grid& grid_;
  const HevcConfig& config_;
  const Window win_;
  RowSink& sink_;
  const DecodeOptions& options_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<std::uint32_t> next_{0};
  std::atomic<bool> failed_{false};
  const char* reason_ = "";
  bool fallback_ = false;
  // Under the lock: the bands (band r in bands_[r % 2]), how many were delivered, and the rows.
  Band bands_[2];
  std::uint32_t delivered_ = 0;
  std::uint32_t rowsOut_ = 0;
  Planes layout_;
  bool haveMatrix_ = false;
  std::unique_ptr<RowConverter> converter_;
  std::vector<std::uint64_t> columns_[3];
  std::vector<std::uint32_t> values_;
  std::vector<std::uint8_t> row_;
};

DecodeResult Run(ByteSource& source, RowSink& sink, const DecodeOptions& options,
                 const char* format) {
  const std::string name(format);
  if (source.Size() > kMaxFileBytes)
    return DecodeFail("the file is too large for a " + name + " picture");
  if (source.Size() < 16 || !source.Seek(0)) return DecodeFail("not a " + name + " file");

  // The container's own account first: libheif 1.15 has no word for the transforms, and what it
  // cannot read is named before it recurses or fails with a vaguer reason.
  HeifContainer container;
  std::string reason;
  if (!ReadHeifContainer(source, format, container, reason)) return DecodeFail(reason);
  if (!container.unsupported.empty()) {
    return DecodeFail("this " + name +
                      " file uses a feature that is not supported: " + container.unsupported);
  }
  // The header as the container states it, told before libheif reads the file (it reads the
  // coded data whole, which a sink that wants only the sizes never needs).
  const std::uint32_t codedWidth = container.codedWidth;
  const std::uint32_t codedHeight = container.codedHeight;
  // A grid states its size twice; the larger claim is the one weighed.
  const bool ispeLarger =
      container.gridIspe && (container.ispeWidth == 0 || container.ispeHeight == 0 ||
                             std::uint64_t{container.ispeWidth} * container.ispeHeight >
                                 std::uint64_t{codedWidth} * codedHeight);
  const std::uint32_t claimedWidth = ispeLarger ? container.ispeWidth : codedWidth;
  const std::uint32_t claimedHeight = ispeLarger ? container.ispeHeight : codedHeight;
  const std::string claim = SizeText(claimedWidth, claimedHeight);
  if (!SizeAcceptable(codedWidth, codedHeight) || !SizeAcceptable(claimedWidth, claimedHeight)) {
    return DecodeFail("the " + name + " header claims " + claim);
  }
  Window win{container.cropX, container.cropY, container.cropWidth, container.cropHeight};
  const bool turned = container.orientation >= 5;
  const std::uint64_t bytesPerSample = container.bitDepth > 8 ? 2 : 1;
  const std::uint64_t planes = container.hasAlpha ? 4 : 3;
  // A grid as phones write them is decoded here, a row of tiles at a time, without libheif, which
  // holds the coded data and the whole picture; libheif decodes the rest.
  HevcConfig hevc;
  const bool tiled = !container.hasAlpha && container.bitDepth == 8 &&
                     !container.grid.tiles.empty() &&
                     (!container.gridIspe ||
                      (container.ispeWidth == codedWidth && container.ispeHeight == codedHeight)) &&
                     ReadHevcConfig(container.grid.hvcc, hevc) &&
                     GridDecode::Fits(container.grid, hevc, codedWidth, codedHeight);
  if (!tiled &&
      std::uint64_t{claimedWidth} * claimedHeight * bytesPerSample * planes > kMaxPlaneBytes) {
    return DecodeFail("the " + name + " picture is too large to decode (" + claim + ")");
  }
  // The colour planes are averaged before they are converted; a picture with alpha is handed
  // over whole, for the sink to weigh its colours by their alpha.
  const std::uint32_t longSide = std::max(win.width, win.height);
  if (options.minLongSide != 0 && !container.hasAlpha) {
    win.factor = std::max(1u, longSide / options.minLongSide);
  }
  sink.SetOrientation(container.orientation);
  sink.SetColour(container.colour, container.bitDepth);
  if (!container.exif.empty()) TellExifResolution(container.exif, sink);
  if (!sink.Begin(win.width, win.height, win.RowWidth(), win.RowCount()))
    return DecodeFail("picture refused by the sink");

  if (tiled) {
    GridDecode grid(container.grid, hevc, win, container.colour, sink, options);
    DecodeResult result = grid.Run(source);
    if (!grid.FellBack()) return result;
  }

  if (!source.Seek(0)) return DecodeFail("not a " + name + " file");
  const ContextOwner context(heif_context_alloc());
  if (!context) return DecodeFail("libheif could not start");
  heif_context_set_maximum_image_size_limit(context.get(), kLibraryMaxSide);
  // A grid's tiles are decoded in parallel, one per core.
  heif_context_set_max_decoding_threads(
      context.get(), static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
  heif_error error = heif_context_read_from_reader(context.get(), &kReader, &source, nullptr);
  if (error.code != heif_error_Ok) return DecodeFail(Reason(error, format));

  heif_image_handle* handleRaw = nullptr;
  error = heif_context_get_primary_image_handle(context.get(), &handleRaw);
  if (error.code != heif_error_Ok || handleRaw == nullptr) {
    return DecodeFail("the " + name + " file holds no picture");
  }
  const HandleOwner handle(handleRaw);
  // libheif takes the shown size from the ispe (its writer puts the turned size there); a file
  // whose boxes disagree is refused rather than shown cut or stretched.
  const int shownWidth = heif_image_handle_get_width(handle.get());
  const int shownHeight = heif_image_handle_get_height(handle.get());
  if (shownWidth != static_cast<int>(turned ? win.height : win.width) ||
      shownHeight != static_cast<int>(turned ? win.width : win.height)) {
    return DecodeFail("the " + name + " header claims " + std::to_string(shownWidth) + " x " +
                      std::to_string(shownHeight) + " pixels, its picture " +
                      std::to_string(turned ? win.height : win.width) + " x " +
                      std::to_string(turned ? win.width : win.height));
  }

  const OptionsOwner decoding(heif_decoding_options_alloc());
  if (!decoding) return DecodeFail("libheif could not start");
  // The picture as coded: the sink turns it, and only the shown part is read.
  decoding->ignore_transformations = 1;
  heif_image* imageRaw = nullptr;
  // The planes as coded: converting them here, reduced, saves libheif's full RGBA copy.
  error = heif_decode_image(handle.get(), &imageRaw, heif_colorspace_undefined,
                            heif_chroma_undefined, decoding.get());
  Image image(imageRaw);
  if (error.code != heif_error_Ok || !image) return DecodeFail(Reason(error, format));
  if (heif_image_get_primary_width(image.get()) != static_cast<int>(codedWidth) ||
      heif_image_get_primary_height(image.get()) != static_cast<int>(codedHeight)) {
    return DecodeFail("the " + name + " picture does not match its header");
  }
  Planes layout;
  if (!Describe(image.get(), win, layout)) {
    // A rare layout: libheif converts it to 8-bit RGBA.
    image.reset();
    decoding->convert_hdr_to_8bit = 1;
    error = heif_decode_image(handle.get(), &imageRaw, heif_colorspace_RGB,
                              heif_chroma_interleaved_RGBA, decoding.get());
    image.reset(imageRaw);
    if (error.code != heif_error_Ok || !image) return DecodeFail(Reason(error, format));
    if (!DescribeInterleaved(image.get(), win, layout))
      return DecodeFail("the " + name + " picture does not match its header");
  }
  Deliver(layout, win, sink);
  return DecodeOk();
}

DecodeResult DecodeHeif(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  return GuardAllocation([&] { return Run(source, sink, options, "HEIF"); });
}

}  // namespace

Decoder HeifDecoder() {
  return kHeifModule.With(DecodeHeif);
}

}  // namespace quenmoor::imaging
