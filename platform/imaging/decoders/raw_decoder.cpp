#include "platform/imaging/decoders/raw_decoder.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <libraw/libraw.h>
#include <sys/mman.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/dng_raw.h"
#include "platform/imaging/decoders/signatures.h"
#include "platform/imaging/load_control.h"

namespace quenmoor::imaging {
namespace {

// LibRaw refuses raw data larger than this (it checks before allocating).
constexpr unsigned kMaxRawMemoryMb = 768;
// A source that is neither a file nor memory is read whole only up to this size.
constexpr std::uint64_t kMaxBufferedFile = 64ull << 20;

// ---- The embedded JPEG preview, through libjpeg. ----

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

enum class JpegOutcome { kOk, kTooSmall, kFailed };

// The DCT scaling (1, 2, 4 or 8) that keeps a preview's long side at least `minLongSide`.
unsigned PreviewScale(std::uint32_t longSide, std::uint32_t minLongSide) {
  for (unsigned denom = 8; denom > 1 && minLongSide > 0; denom /= 2) {
    if ((longSide + denom - 1) / denom >= minLongSide) return denom;
  }
  return 1;
}

struct JpegPicture {
  std::uint32_t width;
  std::uint32_t height;
  unsigned char* rgb;  // malloc'd, width * height * 3
};

// Plain C on purpose: setjmp/longjmp must not cross anything with a destructor. Decodes with DCT
// scaling down to no less than `minLongSide`; refuses pictures whose long side is below it.
JpegOutcome DecodeJpeg(const unsigned char* data, unsigned long size, std::uint32_t minLongSide,
                       JpegPicture* out) {
  jpeg_decompress_struct info;
  JpegError error;
  unsigned char* volatile rgb = nullptr;
  volatile JpegOutcome outcome = JpegOutcome::kFailed;
  out->rgb = nullptr;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegQuiet;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    std::free(rgb);
    return JpegOutcome::kFailed;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  if (std::max(info.image_width, info.image_height) < minLongSide) {
    outcome = JpegOutcome::kTooSmall;
  } else if (info.image_width > 0 && info.image_height > 0 && info.image_width <= 65535 &&
             info.image_height <= 65535) {
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = PreviewScale(std::max(info.image_width, info.image_height), minLongSide);
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{info.output_width} * 3;
    rgb = static_cast<unsigned char*>(std::malloc(stride * info.output_height));
    if (rgb != nullptr && info.output_components == 3) {
      while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      out->width = info.output_width;
      out->height = info.output_height;
      out->rgb = rgb;
      rgb = nullptr;
      outcome = JpegOutcome::kOk;
    }
  }
  jpeg_destroy_decompress(&info);
  std::free(rgb);
  return outcome;
}

// ---- LibRaw ----

struct RawContext {
  bool dataError = false;
};

void OnDataError(void* data, const char*, const int) {
  static_cast<RawContext*>(data)->dataError = true;
}

struct MemImageDeleter {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// A read-only map of the file a source reads: a decoder process cannot open the file by its
// name, and mapped file pages are not the process's own memory.
class FileMap {
 public:
  FileMap() = default;
  ~FileMap() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  std::uint8_t* Map(int fd, std::uint64_t size) {
    if (data_ == nullptr && size > 0 && size <= SIZE_MAX) {
      void* data = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        data_ = data;
        size_ = static_cast<std::size_t>(size);
      }
    }
    return static_cast<std::uint8_t*>(data_);
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Opens the file without reading a large file into memory.
int Open(LibRaw& raw, ByteSource& source, std::vector<std::uint8_t>& buffer, FileMap& map) {
  if (source.Path() != nullptr) return raw.open_file(source.Path());
  if (source.Descriptor() >= 0) {
    if (std::uint8_t* data = map.Map(source.Descriptor(), source.Size()))
      return raw.open_buffer(data, static_cast<std::size_t>(source.Size()));
  }
  std::span<const std::uint8_t> memory = source.Memory();
  if (!memory.empty())
    return raw.open_buffer(const_cast<std::uint8_t*>(memory.data()), memory.size());
  if (source.Size() == 0 || source.Size() > kMaxBufferedFile || !source.Seek(0))
    return LIBRAW_FILE_UNSUPPORTED;
  buffer.resize(static_cast<std::size_t>(source.Size()));
  if (source.Read(buffer.data(), buffer.size()) != buffer.size()) return LIBRAW_IO_ERROR;
  return raw.open_buffer(buffer.data(), buffer.size());
}

void Configure(LibRaw& raw, RawContext& context) {
  raw.set_dataerror_handler(OnDataError, &context);
  libraw_output_params_t& params = raw.imgdata.params;
  params.max_raw_memory_mb = kMaxRawMemoryMb;
  params.output_bps = 8;
  params.use_camera_wb = 1;
  params.user_qual = 0;      // bilinear: quick, and a preview is all that is shown
  params.gamm[0] = 1 / 2.4;  // the sRGB curve, as the mosaic reader uses
  params.gamm[1] = 12.92;
}

// The EXIF orientation of LibRaw's `flip`, whose bits transpose (4), then mirror the rows (2) and
// the columns (1): 5 is a quarter turn anticlockwise (EXIF 8), 6 one clockwise (EXIF 6).
std::uint8_t ExifOrientationOfFlip(int flip) {
  static constexpr std::uint8_t kExif[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  return kExif[flip & 7];
}

// The picture is announced before LibRaw decodes anything, at the size its route is expected to
// deliver (told from the header); a route that delivers another size (a preview whose stated size
// was off, a fallback) is fitted to it by taking the nearest pixels.
class FittedSink final : public RowSink {
 public:
  FittedSink(RowSink& inner, std::uint32_t width, std::uint32_t height)
      : inner_(inner), width_(width), height_(height), row_(std::size_t{width} * 4) {}
  bool Begin(std::uint32_t, std::uint32_t, std::uint32_t rowWidth,
             std::uint32_t rowCount) override {
    sourceWidth_ = rowWidth;
    sourceHeight_ = rowCount;
    return rowWidth > 0 && rowCount > 0;
  }
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    if (sourceWidth_ == width_ && sourceHeight_ == height_) {
      inner_.Row(y, rgba);
      return;
    }
    // The announced rows whose nearest delivered row is y.
    const std::uint64_t first = (std::uint64_t{y} * height_ + sourceHeight_ - 1) / sourceHeight_;
    const std::uint64_t end = std::min<std::uint64_t>(
        (std::uint64_t{y + 1} * height_ + sourceHeight_ - 1) / sourceHeight_, height_);
    if (first >= end) return;
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::size_t from = std::uint64_t{x} * sourceWidth_ / width_;
      std::memcpy(&row_[std::size_t{x} * 4], rgba + from * 4, 4);
    }
    for (std::uint64_t r = first; r < end; ++r)
      inner_.Row(static_cast<std::uint32_t>(r), row_.data());
  }

 private:
  RowSink& inner_;
  std::uint32_t width_, height_;
  std::uint32_t sourceWidth_ = 0, sourceHeight_ = 0;
  std::vector<std::uint8_t> row_;
};

bool SameShape(std::uint32_t w1, std::uint32_t h1, std::uint32_t w2, std::uint32_t h2) {
  // Previews are often a few pixels off (borders, rounding) but never of another shape.
  const double a = static_cast<double>(w1) / h1;
  const double b = static_cast<double>(w2) / h2;
  return std::fabs(a - b) <= 0.03 * b;
}

DecodeResult DeliverRgb(const std::uint8_t* rgb, std::size_t channels, std::uint32_t width,
                        std::uint32_t height, std::uint32_t fullWidth, std::uint32_t fullHeight,
                        RowSink& sink) {
  if (!sink.Begin(fullWidth, fullHeight, width, height))
    return DecodeFail("the picture could not be stored");
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = rgb + (std::size_t{y} * width + x) * channels;
      std::uint8_t* q = &row[std::size_t{x} * 4];
      q[0] = p[0];
      q[1] = channels >= 3 ? p[1] : p[0];
      q[2] = channels >= 3 ? p[2] : p[0];
      q[3] = 255;
    }
    sink.Row(y, row.data());
  }
  return DecodeOk();
}

enum class PreviewOutcome { kUsed, kUnsuitable, kSinkRefused };

// Delivers the embedded preview when it is big enough and of the picture's shape. The preview is
// stored as the sensor is, unturned, like the mosaic.
PreviewOutcome TryPreview(LibRaw& raw, std::uint32_t fullWidth, std::uint32_t fullHeight,
                          const DecodeOptions& options, RowSink& sink) {
  if (options.minLongSide == 0 || raw.unpack_thumb() != LIBRAW_SUCCESS)
    return PreviewOutcome::kUnsuitable;
  const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
  if (thumb.thumb == nullptr || thumb.tlength == 0) return PreviewOutcome::kUnsuitable;

  auto deliver = [&](const std::uint8_t* rgb, std::size_t channels, std::uint32_t w,
                     std::uint32_t h) {
    if (std::max(w, h) < options.minLongSide || !SameShape(w, h, fullWidth, fullHeight))
      return PreviewOutcome::kUnsuitable;
    return DeliverRgb(rgb, channels, w, h, fullWidth, fullHeight, sink).ok
               ? PreviewOutcome::kUsed
               : PreviewOutcome::kSinkRefused;
  };

  if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
    JpegPicture picture{};
    JpegOutcome outcome = DecodeJpeg(reinterpret_cast<const unsigned char*>(thumb.thumb),
                                     thumb.tlength, options.minLongSide, &picture);
    if (outcome != JpegOutcome::kOk) return PreviewOutcome::kUnsuitable;
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(picture.rgb, &std::free);
    return deliver(picture.rgb, 3, picture.width, picture.height);
  }
  if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && (thumb.tcolors == 3 || thumb.tcolors == 1) &&
      thumb.twidth > 0 && thumb.theight > 0 &&
      std::uint64_t{thumb.twidth} * thumb.theight * static_cast<unsigned>(thumb.tcolors) <=
          thumb.tlength)
    return deliver(reinterpret_cast<const std::uint8_t*>(thumb.thumb),
                   static_cast<std::size_t>(thumb.tcolors), thumb.twidth, thumb.theight);
  return PreviewOutcome::kUnsuitable;
}

// ---- Straight from the mosaic ----
//
// LibRaw's own processing holds the raw data, a four-channel image and the processed copy at
// once (about 2.3 times the raw data at half size). For the usual sensors the preview needs none
// of that: each block of sensor cells (2 x 2 Bayer, 3 x 3 X-Trans) becomes one pixel, and the
// blocks are shrunk into a small picture as their rows go by. The look follows LibRaw's
// half-size output: black subtracted, camera white balance, camera-to-sRGB matrix, the top 1%
// of values clipped to white, then the sRGB curve.
//
// The cells come from LibRaw's unpacked raw data, or for DNG files straight from the file a row
// at a time (dng_raw.h), so that no copy of the raw data is ever whole in memory.

constexpr unsigned kPatternPeriod = 24;  // a multiple of Bayer's 8 x 2 and X-Trans' 6 x 6

class Mosaic {
 public:
  // False when the layout is not one this reads (LibRaw then processes the picture). The
  // structures are LibRaw's after open() (imgdata) or their copies after unpack() (rawdata).
  bool Prepare(LibRaw& raw, const libraw_image_sizes_t& sizes, const libraw_iparams_t& iparams,
               const libraw_colordata_t& colour) {
    const unsigned filters = iparams.filters;
    if (iparams.is_foveon || iparams.colors != 3 || raw.is_fuji_rotated() ||
        sizes.pixel_aspect != 1.0)
      return false;
    if (filters == 9) {
      block_ = 3;
    } else if (filters >= 1000) {
      block_ = 2;
    } else {
      return false;  // Leaf's 16 x 16 and other odd mosaics
    }
    width_ = sizes.width;
    height_ = sizes.height;
    if (width_ < block_ || height_ < block_ ||
        std::uint32_t{sizes.left_margin} + width_ > sizes.raw_width ||
        std::uint32_t{sizes.top_margin} + height_ > sizes.raw_height)
      return false;

    for (unsigned r = 0; r < kPatternPeriod; ++r)
      for (unsigned c = 0; c < kPatternPeriod; ++c) {
        const int cell = raw.COLOR(static_cast<int>(r), static_cast<int>(c));
        if (cell < 0 || cell > 3) return false;
        colour_[r][c] = static_cast<std::uint8_t>(cell);
      }
    // Each row runs on by a block, so that a block never wraps around the period.
    for (unsigned r = 0; r < kPatternPeriod; ++r)
      for (unsigned c = kPatternPeriod; c < kPatternPeriod + 3; ++c)
        colour_[r][c] = colour_[r][c - kPatternPeriod];
    // Every block, wherever it starts (edge blocks are moved inwards), must see all three colours.
    for (unsigned r = 0; r < kPatternPeriod; ++r)
      for (unsigned c = 0; c < kPatternPeriod; ++c) {
        unsigned seen = 0;
        for (unsigned y = 0; y < block_; ++y)
          for (unsigned x = 0; x < block_; ++x)
            seen |= 1u << Channel(colour_[(r + y) % kPatternPeriod][(c + x) % kPatternPeriod]);
        if (seen != 7) return false;
      }

    for (unsigned c = 0; c < 4; ++c) black_[c] = colour.black + colour.cblack[c];
    patternRows_ = colour.cblack[4];
    patternCols_ = colour.cblack[5];
    if (patternRows_ == 0 || patternCols_ == 0 ||
        std::uint64_t{patternRows_} * patternCols_ > LIBRAW_CBLACK_SIZE - 6)
      patternRows_ = patternCols_ = 0;
    pattern_ = colour.cblack + 6;
    unsigned lowestBlack = std::min({black_[0], black_[1], black_[2], black_[3]});
    if (colour.maximum <= lowestBlack) return false;
    const float range = static_cast<float>(colour.maximum - lowestBlack);

    // White balance as LibRaw applies it: the camera's, else the daylight one, the smallest
    // multiplier made 1 so that nothing but highlights clip.
    const float* balance = colour.cam_mul;
    if (!(balance[0] > 0 && balance[1] > 0 && balance[2] > 0)) balance = colour.pre_mul;
    float mul[4] = {1, 1, 1, 1};
    if (balance[0] > 0 && balance[1] > 0 && balance[2] > 0) {
      for (unsigned c = 0; c < 3; ++c) mul[c] = balance[c];
      mul[3] = balance[3] > 0 ? balance[3] : balance[1];
    }
    const float smallest = std::min({mul[0], mul[1], mul[2], mul[3]});
    for (unsigned c = 0; c < 4; ++c) {
      scale_[c] = mul[c] / smallest * 65535.0f / range;
      if (!std::isfinite(scale_[c])) return false;
    }
    for (unsigned r = 0; r < 3; ++r)
      for (unsigned c = 0; c < 3; ++c) {
        matrix_[r][c] = colour.rgb_cam[r][c];
        if (!std::isfinite(matrix_[r][c])) return false;
      }
    return true;
  }

  // Whether a block a pixel still gives the preview its long side (or the whole picture).
  bool BigEnough(std::uint32_t minLongSide, std::uint32_t fullLongSide) const {
    return std::max(Width(), Height()) >= std::min(minLongSide, fullLongSide);
  }
  unsigned BlockSize() const { return block_; }
  // How many blocks each way make one delivered pixel: twice the asked size is kept, so that the
  // sink's own shrinking has the last word on the look.
  std::uint32_t Factor(std::uint32_t minLongSide) const {
    return std::max(1u, std::max(Width(), Height()) / std::max(2 * minLongSide, 1u));
  }
  std::uint32_t Width() const { return (width_ + block_ - 1) / block_; }
  std::uint32_t Height() const { return (height_ + block_ - 1) / block_; }
  // First row of the active area that a row of blocks reads (the last row is moved inwards).
  std::uint32_t Top(std::uint32_t by) const { return std::min(by * block_, height_ - block_); }

  // Linear sRGB of a row of blocks, 0..65535 per channel, three to a block. `rows` are the
  // BlockSize() rows of the active area from Top(by), each from the active area's first column.
  void BlockRow(std::uint32_t by, const std::uint16_t* const* rows, std::uint16_t* out) const {
    const std::uint32_t top = Top(by);
    const std::uint8_t* colours[3];
    const unsigned* blacks[3] = {};
    for (unsigned k = 0; k < block_; ++k) {
      colours[k] = colour_[(top + k) % kPatternPeriod];
      if (patternRows_ != 0) blacks[k] = pattern_ + ((top + k) % patternRows_) * patternCols_;
    }
    for (std::uint32_t bx = 0; bx < Width(); ++bx, out += 3) {
      const std::uint32_t left = std::min(bx * block_, width_ - block_);
      const unsigned phase = left % kPatternPeriod;
      const unsigned patternPhase = patternCols_ != 0 ? left % patternCols_ : 0;
      float sum[3] = {0, 0, 0};
      unsigned count[3] = {0, 0, 0};
      for (unsigned k = 0; k < block_; ++k) {
        const std::uint16_t* row = rows[k] + left;
        for (unsigned i = 0; i < block_; ++i) {
          const unsigned c = colours[k][phase + i];
          unsigned black = black_[c];
          if (blacks[k] != nullptr) {
            unsigned at = patternPhase + i;
            while (at >= patternCols_) at -= patternCols_;
            black += blacks[k][at];
          }
          const unsigned value = row[i] > black ? row[i] - black : 0u;
          const unsigned channel = Channel(c);
          sum[channel] += std::min(static_cast<float>(value) * scale_[c], 65535.0f);
          ++count[channel];
        }
      }
      float camera[3];
      for (unsigned c = 0; c < 3; ++c) camera[c] = sum[c] * kInverse[count[c]];
      for (unsigned r = 0; r < 3; ++r) {
        const float v =
            matrix_[r][0] * camera[0] + matrix_[r][1] * camera[1] + matrix_[r][2] * camera[2];
        out[r] = v <= 0          ? std::uint16_t{0}
                 : v >= 65535.0f ? std::uint16_t{65535}
                                 : static_cast<std::uint16_t>(v);
      }
    }
  }

 private:
  static unsigned Channel(unsigned colour) { return colour == 3 ? 1 : colour; }  // second green

  unsigned block_ = 2;
  std::uint32_t width_ = 0, height_ = 0;
  static constexpr float kInverse[10] = {0,        1.0f,     1 / 2.0f, 1 / 3.0f, 1 / 4.0f,
                                         1 / 5.0f, 1 / 6.0f, 1 / 7.0f, 1 / 8.0f, 1 / 9.0f};

  std::uint8_t colour_[kPatternPeriod][kPatternPeriod + 3] = {};
  unsigned black_[4] = {};
  unsigned patternRows_ = 0, patternCols_ = 0;
  const unsigned* pattern_ = nullptr;
  float scale_[4] = {};
  float matrix_[3][3] = {};
};

// Where the mosaic's rows come from. Rows are asked for from the top down; a row of blocks may
// ask again for the last rows of the one before (the bottom block row is moved inwards).
class MosaicRows {
 public:
  virtual ~MosaicRows() = default;
  // Points `rows` at active-area rows top .. top + count - 1; null, or why the rows are missing.
  virtual const char* Rows(std::uint32_t top, unsigned count, const std::uint16_t** rows) = 0;
};

// LibRaw's unpacked raw data.
class UnpackedRows final : public MosaicRows {
 public:
  // False when LibRaw holds no raw data of the expected layout.
  bool Prepare(LibRaw& raw) {
    const libraw_rawdata_t& data = raw.imgdata.rawdata;
    pitch_ = data.sizes.raw_pitch / 2;
    if (data.raw_image == nullptr || pitch_ < data.sizes.raw_width) return false;
    origin_ = data.raw_image + std::size_t{data.sizes.top_margin} * pitch_ + data.sizes.left_margin;
    return true;
  }
  const char* Rows(std::uint32_t top, unsigned count, const std::uint16_t** rows) override {
    for (unsigned k = 0; k < count; ++k) rows[k] = origin_ + std::size_t{top + k} * pitch_;
    return nullptr;
  }

 private:
  const std::uint16_t* origin_ = nullptr;
  std::size_t pitch_ = 0;
};

// A DNG's raw image read from the file as it goes: only the last `count` rows are kept.
class StreamedRows final : public MosaicRows {
 public:
  StreamedRows(DngRaw& raw, const libraw_image_sizes_t& sizes, unsigned keep)
      : raw_(raw),
        topMargin_(sizes.top_margin),
        leftMargin_(sizes.left_margin),
        width_(sizes.raw_width),
        keep_(keep),
        ring_(std::size_t{sizes.raw_width} * keep) {}

  const char* Rows(std::uint32_t top, unsigned count, const std::uint16_t** rows) override {
    if (count > keep_) return "the raw file could not be read (internal error)";
    while (nextRaw_ < topMargin_ + top + count) {
      // Rows above the active area are read into a slot that is overwritten soon after.
      const std::uint32_t slot = (nextRaw_ < topMargin_ ? 0 : nextRaw_ - topMargin_) % keep_;
      if (!raw_.Next(&ring_[std::size_t{slot} * width_])) return raw_.Reason();
      ++nextRaw_;
    }
    for (unsigned k = 0; k < count; ++k)
      rows[k] = &ring_[std::size_t{(top + k) % keep_} * width_ + leftMargin_];
    return nullptr;
  }

 private:
  DngRaw& raw_;
  std::uint32_t topMargin_, leftMargin_, width_;
  unsigned keep_;
  std::vector<std::uint16_t> ring_;
  std::uint32_t nextRaw_ = 0;
};

double SrgbCurve(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// Reads the mosaic once: each row of blocks is added into a picture shrunk by a whole factor
// (linear light, area average) to no less than twice `minLongSide` on its long side, while a sample
// of the blocks finds the white point. That small picture then gets the curve and goes to the sink.
DecodeResult ReadMosaic(const Mosaic& mosaic, MosaicRows& source, std::uint32_t fullWidth,
                        std::uint32_t fullHeight, std::uint32_t minLongSide, RowSink& sink) {
  const std::uint32_t width = mosaic.Width();
  const std::uint32_t height = mosaic.Height();
  const std::uint32_t factor = mosaic.Factor(minLongSide);
  const std::uint32_t smallWidth = (width + factor - 1) / factor;
  const std::uint32_t smallHeight = (height + factor - 1) / factor;
  if (!sink.Begin(fullWidth, fullHeight, smallWidth, smallHeight))
    return DecodeFail("the picture could not be stored");

  // White is where the brightest 1% of any channel begins, as LibRaw's automatic brightness.
  // A sample of every fourth block each way finds it as well in large pictures.
  const std::uint32_t step = std::uint64_t{width} * height > (1u << 20) ? 4 : 1;
  std::vector<std::uint32_t> histogram(3 * 0x2000, 0);
  std::uint64_t sampled = 0;

  std::vector<std::uint16_t> blocks(std::size_t{width} * 3);
  std::vector<std::uint64_t> sums(std::size_t{smallWidth} * 3, 0);
  std::vector<std::uint16_t> small(std::size_t{smallWidth} * smallHeight * 3);
  const std::uint16_t* rows[3];
  for (std::uint32_t by = 0; by < height; ++by) {
    if (const char* failure = source.Rows(mosaic.Top(by), mosaic.BlockSize(), rows))
      return DecodeFail(failure);
    mosaic.BlockRow(by, rows, blocks.data());
    if (by % step == step / 2)
      for (std::uint32_t bx = step / 2; bx < width; bx += step, ++sampled)
        for (unsigned c = 0; c < 3; ++c)
          ++histogram[c * 0x2000 + (blocks[std::size_t{bx} * 3 + c] >> 3)];
    for (std::uint32_t bx = 0, sx = 0, in = 0; bx < width; ++bx) {
      for (unsigned c = 0; c < 3; ++c)
        sums[std::size_t{sx} * 3 + c] += blocks[std::size_t{bx} * 3 + c];
      if (++in == factor) {
        in = 0;
        ++sx;
      }
    }
    if ((by + 1) % factor != 0 && by + 1 != height) continue;
    const std::uint32_t sy = by / factor;
    const std::uint32_t rowsIn = by + 1 - sy * factor;
    std::uint16_t* out = &small[std::size_t{sy} * smallWidth * 3];
    for (std::uint32_t sx = 0; sx < smallWidth; ++sx) {
      const std::uint64_t n = std::uint64_t{rowsIn} * std::min(factor, width - sx * factor);
      for (unsigned c = 0; c < 3; ++c) {
        std::uint64_t& sum = sums[std::size_t{sx} * 3 + c];
        out[std::size_t{sx} * 3 + c] = static_cast<std::uint16_t>((sum + n / 2) / n);
        sum = 0;
      }
    }
  }

  const double brightest = static_cast<double>(sampled) * 0.01;
  std::uint32_t white = 0;
  for (unsigned c = 0; c < 3; ++c) {
    std::uint32_t value = 0x2000;
    double total = 0;
    while (--value > 32)
      if ((total += histogram[c * 0x2000 + value]) > brightest) break;
    white = std::max(white, value);
  }
  white <<= 3;
  std::vector<std::uint8_t> curve(0x10000);
  for (std::uint32_t v = 0; v < curve.size(); ++v)
    curve[v] = static_cast<std::uint8_t>(
        std::lround(255.0 * SrgbCurve(std::min(1.0, static_cast<double>(v) / white))));

  std::vector<std::uint8_t> row(std::size_t{smallWidth} * 4);
  for (std::uint32_t y = 0; y < smallHeight; ++y) {
    for (std::uint32_t x = 0; x < smallWidth; ++x) {
      const std::uint16_t* p = &small[(std::size_t{y} * smallWidth + x) * 3];
      std::uint8_t* q = &row[std::size_t{x} * 4];
      q[0] = curve[p[0]];
      q[1] = curve[p[1]];
      q[2] = curve[p[2]];
      q[3] = 255;
    }
    sink.Row(y, row.data());
  }
  return DecodeOk();
}

DecodeResult LibRawFail(const char* what, int code) {
  return DecodeFail(std::string("the camera raw file ") + what + " (" + libraw_strerror(code) +
                    ")");
}

// A DNG whose raw image is read from the file as it goes, never whole. False when its layout is
// not one DngRaw reads (LibRaw then unpacks it); else the decode's result is in `result`.
bool TryStreamed(LibRaw& raw, ByteSource& source, std::span<const std::uint8_t> buffered,
                 std::uint32_t fullWidth, std::uint32_t fullHeight, const DecodeOptions& options,
                 RowSink& sink, DecodeResult* result, DecodeRoute& route) {
  libraw_decoder_info_t info{};
  if (raw.imgdata.idata.dng_version == 0 || raw.get_decoder_info(&info) != LIBRAW_SUCCESS ||
      info.decoder_name == nullptr)
    return false;
  const std::string_view decoder = info.decoder_name;
  DngExpect expect;
  if (decoder.starts_with("packed_dng_load_raw")) {
    expect.compression = 1;
  } else if (decoder.starts_with("lossless_dng_load_raw")) {
    expect.compression = 7;
  } else {
    return false;
  }
  const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
  Mosaic mosaic;
  if (!mosaic.Prepare(raw, sizes, raw.imgdata.idata, raw.imgdata.color) ||
      !mosaic.BigEnough(options.minLongSide, std::max(fullWidth, fullHeight)))
    return false;
  expect.width = sizes.raw_width;
  expect.height = sizes.raw_height;
  expect.curve = raw.imgdata.color.curve;

  // A source read whole for LibRaw is read from that copy.
  MemoryByteSource copy(buffered);
  ByteSource& from = buffered.empty() ? source : copy;
  DngRaw dng;
  switch (dng.Open(from, expect)) {
    case DngRaw::Status::kUnsupported:
      return false;
    case DngRaw::Status::kBroken:
      *result = DecodeFail(dng.Reason());
      return true;
    case DngRaw::Status::kOk:
      break;
  }
  route.rawSource = RawSource::kMosaic;
  route.rawStreamed = true;
  StreamedRows rows(dng, sizes, mosaic.BlockSize());
  *result = ReadMosaic(mosaic, rows, fullWidth, fullHeight, options.minLongSide, sink);
  return true;
}

// The size of the rows the decode is expected to deliver, told from what LibRaw read of the
// header: the preview as its header states it, else the mosaic's blocks, else LibRaw's output.
std::pair<std::uint32_t, std::uint32_t> ExpectedRows(LibRaw& raw, std::uint32_t fullWidth,
                                                     std::uint32_t fullHeight,
                                                     std::uint32_t minLongSide) {
  if (minLongSide == 0) return {fullWidth, fullHeight};
  const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
  const std::uint32_t thumbLong = std::max<std::uint32_t>(thumb.twidth, thumb.theight);
  if (thumb.twidth > 0 && thumb.theight > 0 && thumbLong >= minLongSide) {
    const unsigned scale = PreviewScale(thumbLong, minLongSide);
    const std::uint32_t width = (thumb.twidth + scale - 1) / scale;
    const std::uint32_t height = (thumb.theight + scale - 1) / scale;
    if (SameShape(width, height, fullWidth, fullHeight)) return {width, height};
  }
  Mosaic mosaic;
  if (mosaic.Prepare(raw, raw.imgdata.sizes, raw.imgdata.idata, raw.imgdata.color) &&
      mosaic.BigEnough(minLongSide, std::max(fullWidth, fullHeight))) {
    const std::uint32_t factor = mosaic.Factor(minLongSide);
    return {(mosaic.Width() + factor - 1) / factor, (mosaic.Height() + factor - 1) / factor};
  }
  if (std::max(fullWidth, fullHeight) / 2 >= minLongSide)
    return {(fullWidth + 1) / 2, (fullHeight + 1) / 2};
  return {fullWidth, fullHeight};
}

DecodeResult DecodeRouted(ByteSource& source, RowSink& outer, const DecodeOptions& options,
                          bool stream, DecodeRoute& route) {
  // LibRaw's state is large (hundreds of kilobytes): keep it off the stack.
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  RawContext context;
  std::vector<std::uint8_t> buffer;
  FileMap map;
  Configure(*raw, context);
  int code = Open(*raw, source, buffer, map);
  if (code != LIBRAW_SUCCESS) return LibRawFail("cannot be opened", code);

  // The size of the picture as stored, after non-square pixels and Fuji's rotated sensor: LibRaw
  // tells it turned as the camera says, and the sink does the turning.
  code = raw->adjust_sizes_info_only();
  if (code != LIBRAW_SUCCESS) return LibRawFail("has no size", code);
  const int flip = raw->imgdata.sizes.flip & 7;
  const bool sidesSwapped = (flip & 4) != 0;
  const std::uint32_t fullWidth =
      sidesSwapped ? raw->imgdata.sizes.iheight : raw->imgdata.sizes.iwidth;
  const std::uint32_t fullHeight =
      sidesSwapped ? raw->imgdata.sizes.iwidth : raw->imgdata.sizes.iheight;
  if (fullWidth == 0 || fullHeight == 0) return DecodeFail("the raw file claims an empty picture");
  if (fullWidth > kMaxSide || fullHeight > kMaxSide ||
      std::uint64_t{fullWidth} * fullHeight > kMaxPixels)
    return DecodeFail("the raw picture is too large");

  // That size query leaves LibRaw unfit for processing: open again.
  raw->recycle();
  Configure(*raw, context);
  if (!source.Seek(0)) return DecodeFail("the raw file cannot be read");
  code = Open(*raw, source, buffer, map);
  if (code != LIBRAW_SUCCESS) return LibRawFail("cannot be opened", code);

  // The header is read: the picture is announced before LibRaw unpacks anything.
  if (flip != 0) outer.SetOrientation(ExifOrientationOfFlip(flip));
  const auto [rowWidth, rowCount] = ExpectedRows(*raw, fullWidth, fullHeight, options.minLongSide);
  if (!outer.Begin(fullWidth, fullHeight, rowWidth, rowCount))
    return DecodeFail("the picture could not be stored");
  FittedSink sink(outer, rowWidth, rowCount);

  switch (TryPreview(*raw, fullWidth, fullHeight, options, sink)) {
    case PreviewOutcome::kUsed:
      route.rawSource = RawSource::kPreview;
      return DecodeOk();
    case PreviewOutcome::kSinkRefused:
      return DecodeFail("the picture could not be stored");
    case PreviewOutcome::kUnsuitable:
      break;
  }

  DecodeResult streamed;
  if (stream && options.minLongSide > 0 &&
      TryStreamed(*raw, source, buffer, fullWidth, fullHeight, options, sink, &streamed, route))
    return streamed;

  code = raw->unpack();
  if (code != LIBRAW_SUCCESS) return LibRawFail("cannot be unpacked", code);
  const std::uint32_t longSide = std::max(fullWidth, fullHeight);
  if (options.minLongSide > 0) {
    const libraw_rawdata_t& data = raw->imgdata.rawdata;
    Mosaic mosaic;
    UnpackedRows rows;
    if (rows.Prepare(*raw) && mosaic.Prepare(*raw, data.sizes, data.iparams, data.color) &&
        mosaic.BigEnough(options.minLongSide, longSide)) {
      route.rawSource = RawSource::kMosaic;
      return ReadMosaic(mosaic, rows, fullWidth, fullHeight, options.minLongSide, sink);
    }
  }

  // Half size skips demosaicing and is a quarter of the work; use it when it is big enough.
  raw->imgdata.params.half_size =
      options.minLongSide > 0 && longSide / 2 >= options.minLongSide ? 1 : 0;
  raw->imgdata.params.user_flip = 0;  // the picture as stored, as the other routes give it
  code = raw->dcraw_process();
  if (code != LIBRAW_SUCCESS) return LibRawFail("cannot be processed", code);
  int error = 0;
  std::unique_ptr<libraw_processed_image_t, MemImageDeleter> image(
      raw->dcraw_make_mem_image(&error));
  if (!image) return LibRawFail("gives no picture", error);
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
      (image->colors != 3 && image->colors != 1) || image->width == 0 || image->height == 0 ||
      std::uint64_t{image->width} * image->height * image->colors > image->data_size)
    return DecodeFail("the raw file's picture has an unexpected layout");
  route.rawSource = RawSource::kLibRaw;
  return DeliverRgb(image->data, image->colors, image->width, image->height, fullWidth, fullHeight,
                    sink);
}

DecodeResult DecodeWith(ByteSource& source, RowSink& sink, const DecodeOptions& options,
                        bool stream) {
  DecodeRoute route;
  DecodeResult result = DecodeRouted(source, sink, options, stream, route);
  result.route = route;
  return result;
}

DecodeResult DecodeStreamed(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  return DecodeWith(source, sink, options, true);
}

DecodeResult DecodeUnpacked(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  return DecodeWith(source, sink, options, false);
}

}  // namespace

Decoder RawDecoder() {
  return {kTypeRaw, "camera raw", SniffRaw, DecodeStreamed};
}

Decoder RawDecoderUnpacked() {
  return {kTypeRaw, "camera raw", SniffRaw, DecodeUnpacked};
}

}  // namespace quenmoor::imaging
