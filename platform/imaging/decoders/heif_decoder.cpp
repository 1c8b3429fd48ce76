#include "platform/imaging/decoders/heif_decoder.h"

#include "platform/imaging/byte_source.h"
#include "platform/imaging/exif.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/decoders/heif_container.h"
#include "platform/imaging/decoders/signatures.h"

namespace quenmoor::imaging {

namespace {

// Phone pictures are a few MB; far larger files are refused unread.
constexpr std::uint64_t kMaxFileBytes = 128ull << 20;
// Most memory the decoded planes may take (the library holds them whole, and once more while it
// turns the picture); checked against the header's size before decoding.
constexpr std::uint64_t kMaxPlaneBytes = 256ull << 20;
// Per side, for libheif's own checks of the sizes in the file (pictures, tiles, grids); its
// default, set here so that a newer library's default does not widen it.
constexpr int kLibraryMaxSide = 32768;
// Colour profiles are a few KB; one claiming more is not handed on.
constexpr std::size_t kMaxProfileBytes = 4u << 20;

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
using Image = std::unique_ptr<heif_image, ImageRelease>;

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

// Averages a plane subsampled by (1 << sx, 1 << sy) over the blocks of delivered row `gy`, into
// `out` (RowWidth values). Averaging the coded samples before converting them costs one read of
// each sample; converting the reduced row costs a factor squared less than converting all.
void AverageRow(const Plane& p, unsigned sx, unsigned sy, const Window& win, std::uint32_t gy,
                std::vector<std::uint64_t>& columns, std::uint32_t* out) {
  const std::uint32_t y0 = win.y + gy * win.factor;
  const std::uint32_t y1 = win.y + std::min(win.height, (gy + 1) * win.factor);
  const std::uint32_t py0 = y0 >> sy, py1 = ((y1 - 1) >> sy) + 1;
  const std::uint32_t px0 = win.x >> sx, px1 = ((win.x + win.width - 1) >> sx) + 1;
  columns.assign(px1 - px0, 0);
  for (std::uint32_t py = py0; py < py1; ++py) {
    if (p.bits <= 8 && p.step == 1) {
      const std::uint8_t* row = p.data + std::size_t{py} * static_cast<std::size_t>(p.stride);
      for (std::uint32_t px = px0; px < px1; ++px) columns[px - px0] += row[px];
    } else {
      for (std::uint32_t px = px0; px < px1; ++px) columns[px - px0] += p.At(px, py);
    }
  }
  const std::uint64_t rows = py1 - py0;
  const std::uint32_t count = win.RowWidth();
  for (std::uint32_t gx = 0; gx < count; ++gx) {
    const std::uint32_t x0 = win.x + gx * win.factor;
    const std::uint32_t x1 = win.x + std::min(win.width, (gx + 1) * win.factor);
    const std::uint32_t c0 = (x0 >> sx) - px0, c1 = ((x1 - 1) >> sx) + 1 - px0;
    std::uint64_t sum = 0;
    for (std::uint32_t c = c0; c < c1; ++c) sum += columns[c];
    const std::uint64_t n = (c1 - c0) * rows;
    out[gx] = static_cast<std::uint32_t>((sum + n / 2) / n);
  }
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
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(nclxRaw);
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

// Hands the shown part of the picture to the sink row by row, averaged and converted as it goes.
void Deliver(const Planes& planes, const Window& win, RowSink& sink) {
  const std::uint32_t width = win.RowWidth();
  const int bits = planes.c[0].bits;
  const std::vector<std::uint8_t> to8 =
      planes.layout == Layout::kYcc ? std::vector<std::uint8_t>{} : To8Bit(bits);
  const std::vector<std::uint8_t> alpha8 =
      planes.hasAlpha ? To8Bit(planes.alpha.bits) : std::vector<std::uint8_t>{};
  const std::unique_ptr<YccTables> t =
      planes.layout == Layout::kYcc
          ? std::make_unique<YccTables>(bits, planes.matrix, planes.fullRange)
          : nullptr;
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
    std::uint8_t* out = row.data();
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      switch (planes.layout) {
        case Layout::kGray:
          out[0] = out[1] = out[2] = to8[v[0][x]];
          break;
        case Layout::kRgb:
          out[0] = to8[v[0][x]], out[1] = to8[v[1][x]], out[2] = to8[v[2][x]];
          break;
        case Layout::kIdentity:
          out[0] = to8[v[2][x]], out[1] = to8[v[0][x]], out[2] = to8[v[1][x]];
          break;
        case Layout::kYcc: {
          const std::int32_t base = t->y[v[0][x]];
          const std::uint32_t u = v[1][x], w = v[2][x];
          out[0] = Clamp(base + t->rFromCr[w]);
          out[1] = Clamp(base + t->gFromCb[u] + t->gFromCr[w]);
          out[2] = Clamp(base + t->bFromCb[u]);
          break;
        }
      }
      out[3] = planes.hasAlpha ? alpha8[v[3][x]] : 255;
    }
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
  const std::string claim =
      std::to_string(claimedWidth) + " x " + std::to_string(claimedHeight) + " pixels";
  if (claimedWidth == 0 || claimedHeight == 0 || codedWidth == 0 || codedHeight == 0 ||
      claimedWidth > kMaxSide || claimedHeight > kMaxSide ||
      std::uint64_t{claimedWidth} * claimedHeight > kMaxPixels) {
    return DecodeFail("the " + name + " header claims " + claim);
  }
  Window win{container.cropX, container.cropY, container.cropWidth, container.cropHeight};
  const bool turned = container.orientation >= 5;
  const std::uint64_t bytesPerSample = container.bitDepth > 8 ? 2 : 1;
  const std::uint64_t planes = container.hasAlpha ? 4 : 3;
  if (std::uint64_t{claimedWidth} * claimedHeight * bytesPerSample * planes > kMaxPlaneBytes) {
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

  if (!source.Seek(0)) return DecodeFail("not a " + name + " file");
  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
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
  const std::unique_ptr<heif_image_handle, HandleRelease> handle(handleRaw);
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

  const std::unique_ptr<heif_decoding_options, OptionsFree> decoding(heif_decoding_options_alloc());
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
  return {kTypeHeif, "heif", SniffHeif, DecodeHeif};
}

}  // namespace quenmoor::imaging
