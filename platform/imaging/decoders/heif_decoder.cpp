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
      return "the " + name + " file uses a feature that is not supported";
    case heif_error_Memory_allocation_error:
      return "the " + name + " picture is too large";
    case heif_error_Decoder_plugin_error:
      return "the " + name + " picture data is damaged";
    default:
      return "the " + name + " data is damaged or ends early";
  }
}

// One plane as the library holds it.
struct Plane {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  int bits = 8;
  bool Get(const heif_image* image, heif_channel channel) {
    if (!heif_image_has_channel(image, channel)) return false;
    data = heif_image_get_plane_readonly(image, channel, &stride);
    width = heif_image_get_width(image, channel);
    height = heif_image_get_height(image, channel);
    bits = heif_image_get_bits_per_pixel_range(image, channel);
    return data != nullptr && stride > 0 && width > 0 && height > 0 && bits >= 1 && bits <= 16;
  }
  // Samples of more than 8 bits are stored in 16 bits.
  unsigned At(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* row = data + std::size_t{y} * static_cast<std::size_t>(stride);
    if (bits <= 8) return row[x];
    std::uint16_t v;
    std::memcpy(&v, row + std::size_t{x} * 2, 2);
    return v & ((1u << bits) - 1);
  }
  bool Covers(std::uint32_t w, std::uint32_t h) const {
    return static_cast<std::uint32_t>(width) >= w && static_cast<std::uint32_t>(height) >= h &&
           static_cast<std::size_t>(stride) >= std::size_t{w} * (bits <= 8 ? 1 : 2);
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

// Hands the decoded picture to the sink row by row, converting as it goes; false when the
// picture's layout is not one this knows (the caller then asks libheif for RGBA).
enum class Delivered { kDone, kRefused, kUnknownLayout };

Delivered DeliverPlanar(const heif_image* image, std::uint32_t width, std::uint32_t height,
                        RowSink& sink, std::vector<std::uint8_t>& row) {
  const heif_colorspace space = heif_image_get_colorspace(image);
  const heif_chroma chroma = heif_image_get_chroma_format(image);
  Plane alpha;
  const bool hasAlpha = alpha.Get(image, heif_channel_Alpha);
  if (hasAlpha && !alpha.Covers(width, height)) return Delivered::kUnknownLayout;
  const std::vector<std::uint8_t> alpha8 =
      hasAlpha ? To8Bit(alpha.bits) : std::vector<std::uint8_t>{};
  row.resize(std::size_t{width} * 4);

  auto begin = [&] { return sink.Begin(width, height, width, height); };
  auto alphaAt = [&](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    return hasAlpha ? alpha8[alpha.At(x, y)] : 255;
  };

  if (space == heif_colorspace_monochrome && chroma == heif_chroma_monochrome) {
    Plane gray;
    if (!gray.Get(image, heif_channel_Y) || !gray.Covers(width, height))
      return Delivered::kUnknownLayout;
    const std::vector<std::uint8_t> to8 = To8Bit(gray.bits);
    if (!begin()) return Delivered::kRefused;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* out = row.data();
      for (std::uint32_t x = 0; x < width; ++x, out += 4) {
        out[0] = out[1] = out[2] = to8[gray.At(x, y)];
        out[3] = alphaAt(x, y);
      }
      sink.Row(y, row.data());
    }
    return Delivered::kDone;
  }

  if (space == heif_colorspace_RGB && chroma == heif_chroma_444) {
    Plane r, g, b;
    if (!r.Get(image, heif_channel_R) || !g.Get(image, heif_channel_G) ||
        !b.Get(image, heif_channel_B) || !r.Covers(width, height) || !g.Covers(width, height) ||
        !b.Covers(width, height) || r.bits != g.bits || r.bits != b.bits) {
      return Delivered::kUnknownLayout;
    }
    const std::vector<std::uint8_t> to8 = To8Bit(r.bits);
    if (!begin()) return Delivered::kRefused;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* out = row.data();
      for (std::uint32_t x = 0; x < width; ++x, out += 4) {
        out[0] = to8[r.At(x, y)];
        out[1] = to8[g.At(x, y)];
        out[2] = to8[b.At(x, y)];
        out[3] = alphaAt(x, y);
      }
      sink.Row(y, row.data());
    }
    return Delivered::kDone;
  }

  if (space != heif_colorspace_YCbCr) return Delivered::kUnknownLayout;
  std::uint32_t sx = 0, sy = 0;
  switch (chroma) {
    case heif_chroma_420:
      sx = sy = 1;
      break;
    case heif_chroma_422:
      sx = 1;
      break;
    case heif_chroma_444:
      break;
    default:
      return Delivered::kUnknownLayout;
  }
  Plane luma, cb, cr;
  if (!luma.Get(image, heif_channel_Y) || !cb.Get(image, heif_channel_Cb) ||
      !cr.Get(image, heif_channel_Cr) || !luma.Covers(width, height) ||
      !cb.Covers((width + sx) >> sx, (height + sy) >> sy) ||
      !cr.Covers((width + sx) >> sx, (height + sy) >> sy) || luma.bits != cb.bits ||
      luma.bits != cr.bits) {
    return Delivered::kUnknownLayout;
  }

  int matrix = heif_matrix_coefficients_ITU_R_BT_601_6;
  bool fullRange = true;
  heif_color_profile_nclx* nclxRaw = nullptr;
  if (heif_image_get_nclx_color_profile(image, &nclxRaw).code == heif_error_Ok && nclxRaw) {
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(nclxRaw);
    matrix = nclx->matrix_coefficients;
    fullRange = nclx->full_range_flag != 0;
  }
  // The identity matrix stores G, B, R; YCgCo and the rest go through libheif.
  const bool identity = matrix == heif_matrix_coefficients_RGB_GBR;
  if (identity && chroma != heif_chroma_444) return Delivered::kUnknownLayout;
  if (matrix == heif_matrix_coefficients_YCgCo || matrix == heif_matrix_coefficients_ICtCp ||
      matrix == heif_matrix_coefficients_SMPTE_ST_2085 ||
      matrix >= heif_matrix_coefficients_chromaticity_derived_non_constant_luminance) {
    return Delivered::kUnknownLayout;
  }
  const YccTables t(luma.bits, matrix, fullRange);
  const std::vector<std::uint8_t> to8 = identity ? To8Bit(luma.bits) : std::vector<std::uint8_t>{};
  if (!begin()) return Delivered::kRefused;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* out = row.data();
    const std::uint32_t cy = y >> sy;
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      const unsigned l = luma.At(x, y);
      const unsigned u = cb.At(x >> sx, cy);
      const unsigned v = cr.At(x >> sx, cy);
      if (identity) {
        out[0] = to8[v];
        out[1] = to8[l];
        out[2] = to8[u];
      } else {
        const std::int32_t base = t.y[l];
        out[0] = Clamp(base + t.rFromCr[v]);
        out[1] = Clamp(base + t.gFromCb[u] + t.gFromCr[v]);
        out[2] = Clamp(base + t.bFromCb[u]);
      }
      out[3] = alphaAt(x, y);
    }
    sink.Row(y, row.data());
  }
  return Delivered::kDone;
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

// The print resolution the picture's EXIF states. libheif hands the block over with the offset of
// its TIFF header in front.
void TellResolution(heif_image_handle* handle, RowSink& sink) {
  constexpr std::size_t kMaxExifBytes = 4u << 20;
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return;
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size <= 4 || size > kMaxExifBytes) return;
  std::vector<std::uint8_t> exif(size);
  if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok) return;
  const std::uint32_t skip = std::uint32_t{exif[0]} << 24 | std::uint32_t{exif[1]} << 16 |
                             std::uint32_t{exif[2]} << 8 | exif[3];
  if (skip <= size - 4) TellExifResolution(std::span(exif).subspan(4 + skip), sink);
}

DecodeResult Run(ByteSource& source, RowSink& sink, const char* format,
                 std::vector<std::uint8_t>& row) {
  const std::string name(format);
  if (source.Size() > kMaxFileBytes)
    return DecodeFail("the file is too large for a " + name + " picture");
  if (source.Size() < 16 || !source.Seek(0)) return DecodeFail("not a " + name + " file");

  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) return DecodeFail("libheif could not start");
  heif_context_set_maximum_image_size_limit(context.get(), kLibraryMaxSide);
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

  // The displayed size, after the file's rotation and cropping.
  const int w = heif_image_handle_get_width(handle.get());
  const int h = heif_image_handle_get_height(handle.get());
  const auto width = static_cast<std::uint32_t>(std::max(w, 0));
  const auto height = static_cast<std::uint32_t>(std::max(h, 0));
  const std::string claim = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (w <= 0 || h <= 0 || width > kMaxSide || height > kMaxSide ||
      std::uint64_t{width} * height > kMaxPixels) {
    return DecodeFail("the " + name + " header claims " + claim);
  }
  const int lumaBits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  const std::uint64_t bytesPerSample = lumaBits > 8 ? 2 : 1;
  const std::uint64_t planes = heif_image_handle_has_alpha_channel(handle.get()) ? 4 : 3;
  if (std::uint64_t{width} * height * bytesPerSample * planes > kMaxPlaneBytes) {
    return DecodeFail("the " + name + " picture is too large to decode (" + claim + ")");
  }

  TellResolution(handle.get(), sink);

  const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return DecodeFail("libheif could not start");
  heif_image* imageRaw = nullptr;
  // The planes as coded: converting them here row by row saves libheif's full RGBA copy.
  error = heif_decode_image(handle.get(), &imageRaw, heif_colorspace_undefined,
                            heif_chroma_undefined, options.get());
  Image image(imageRaw);
  if (error.code != heif_error_Ok || !image) return DecodeFail(Reason(error, format));
  if (heif_image_get_primary_width(image.get()) != w ||
      heif_image_get_primary_height(image.get()) != h) {
    return DecodeFail("the " + name + " picture does not match its header");
  }
  switch (DeliverPlanar(image.get(), width, height, sink, row)) {
    case Delivered::kDone:
      return DecodeOk();
    case Delivered::kRefused:
      return DecodeFail("picture refused by the sink");
    case Delivered::kUnknownLayout:
      break;
  }

  // A rare layout: libheif converts it to 8-bit RGBA.
  image.reset();
  options->convert_hdr_to_8bit = 1;
  error = heif_decode_image(handle.get(), &imageRaw, heif_colorspace_RGB,
                            heif_chroma_interleaved_RGBA, options.get());
  image.reset(imageRaw);
  if (error.code != heif_error_Ok || !image) return DecodeFail(Reason(error, format));
  int stride = 0;
  const std::uint8_t* pixels =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (pixels == nullptr || heif_image_get_width(image.get(), heif_channel_interleaved) != w ||
      heif_image_get_height(image.get(), heif_channel_interleaved) != h ||
      static_cast<std::size_t>(stride) < std::size_t{width} * 4) {
    return DecodeFail("the " + name + " picture does not match its header");
  }
  if (!sink.Begin(width, height, width, height)) return DecodeFail("picture refused by the sink");
  for (std::uint32_t y = 0; y < height; ++y) {
    sink.Row(y, pixels + std::size_t{y} * static_cast<std::size_t>(stride));
  }
  return DecodeOk();
}

DecodeResult DecodeHeif(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  return GuardAllocation([&] {
    std::vector<std::uint8_t> row;
    return Run(source, sink, "HEIF", row);
  });
}

}  // namespace

Decoder HeifDecoder() {
  return {kTypeHeif, "heif", SniffHeif, DecodeHeif};
}

}  // namespace quenmoor::imaging
