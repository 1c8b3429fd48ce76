#include "platform/imaging/decoders/raw_decoder.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csetjmp>
#include <jpeglib.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace quenmoor::imaging {
namespace {

// LibRaw refuses raw data larger than this (it checks before allocating).
constexpr unsigned kMaxRawMemoryMb = 768;
// A source that is neither a file nor memory is read whole only up to this size.
constexpr std::uint64_t kMaxBufferedFile = 64ull << 20;

bool At(std::span<const std::uint8_t> head, std::size_t offset, const char* magic, std::size_t length) {
  return head.size() >= offset + length && std::memcmp(head.data() + offset, magic, length) == 0;
}

// Only raw formats with a signature of their own: TIFF-based raws (NEF, CR2, DNG, ARW, ...) look
// like any TIFF and are left to the TIFF decoder unless the extension says raw.
bool Sniff(std::span<const std::uint8_t> head) {
  return (At(head, 0, "II", 2) && At(head, 6, "HEAPCCDR", 8)) ||  // Canon CRW
         At(head, 0, "FUJIFILMCCD-RAW ", 16) ||                     // Fuji RAF
         At(head, 0, "\0MRM", 4) ||                                 // Minolta MRW
         At(head, 0, "FOVb", 4) ||                                  // Sigma X3F
         At(head, 0, "IIRO", 4) || At(head, 0, "IIRS", 4) ||        // Olympus ORF
         At(head, 0, "MMOR", 4) ||                                  // Olympus ORF, big-endian
         At(head, 0, "IIU\0", 4);                                   // Panasonic RW2
}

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
    info.scale_denom = 1;
    const JDIMENSION longSide = std::max(info.image_width, info.image_height);
    for (unsigned denom = 8; denom > 1 && minLongSide > 0; denom /= 2) {
      if ((longSide + denom - 1) / denom >= minLongSide) {
        info.scale_denom = denom;
        break;
      }
    }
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

void OnDataError(void* data, const char*, const int) { static_cast<RawContext*>(data)->dataError = true; }

struct MemImageDeleter {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// Opens the file without reading a large file into memory.
int Open(LibRaw& raw, ByteSource& source, std::vector<std::uint8_t>& buffer) {
  if (source.Path() != nullptr) return raw.open_file(source.Path());
  std::span<const std::uint8_t> memory = source.Memory();
  if (!memory.empty())
    return raw.open_buffer(const_cast<std::uint8_t*>(memory.data()), memory.size());
  if (source.Size() == 0 || source.Size() > kMaxBufferedFile || !source.Seek(0)) return LIBRAW_FILE_UNSUPPORTED;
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
  params.user_qual = 0;  // bilinear: quick, and a preview is all that is shown
}

// Source pixel for an output pixel of a picture turned as LibRaw's `flip` says.
struct Turn {
  int flip;
  std::uint32_t sourceWidth, sourceHeight;
  std::uint32_t Width() const { return flip & 4 ? sourceHeight : sourceWidth; }
  std::uint32_t Height() const { return flip & 4 ? sourceWidth : sourceHeight; }
  std::size_t Index(std::uint32_t row, std::uint32_t col) const {
    if (flip & 4) std::swap(row, col);
    if (flip & 2) row = sourceHeight - 1 - row;
    if (flip & 1) col = sourceWidth - 1 - col;
    return std::size_t{row} * sourceWidth + col;
  }
};

bool SameShape(std::uint32_t w1, std::uint32_t h1, std::uint32_t w2, std::uint32_t h2) {
  // Previews are often a few pixels off (borders, rounding) but never of another shape.
  const double a = static_cast<double>(w1) / h1;
  const double b = static_cast<double>(w2) / h2;
  return std::fabs(a - b) <= 0.03 * b;
}

DecodeResult DeliverRgb(const std::uint8_t* rgb, std::size_t channels, const Turn& turn,
                        std::uint32_t fullWidth, std::uint32_t fullHeight, RowSink& sink) {
  const std::uint32_t width = turn.Width();
  const std::uint32_t height = turn.Height();
  if (!sink.Begin(fullWidth, fullHeight, width, height)) return DecodeFail("raw: refused by the sink");
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = rgb + turn.Index(y, x) * channels;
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

// Delivers the embedded preview when it is big enough and of the picture's shape.
PreviewOutcome TryPreview(LibRaw& raw, std::uint32_t fullWidth, std::uint32_t fullHeight,
                          const DecodeOptions& options, RowSink& sink) {
  if (options.minLongSide == 0 || raw.unpack_thumb() != LIBRAW_SUCCESS) return PreviewOutcome::kUnsuitable;
  const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
  const int flip = raw.imgdata.sizes.flip;
  if (thumb.thumb == nullptr || thumb.tlength == 0) return PreviewOutcome::kUnsuitable;

  auto deliver = [&](const std::uint8_t* rgb, std::size_t channels, std::uint32_t w,
                     std::uint32_t h) {
    Turn turn{flip, w, h};
    if (std::max(w, h) < options.minLongSide || !SameShape(turn.Width(), turn.Height(), fullWidth, fullHeight))
      return PreviewOutcome::kUnsuitable;
    return DeliverRgb(rgb, channels, turn, fullWidth, fullHeight, sink).ok ? PreviewOutcome::kUsed
                                                                          : PreviewOutcome::kSinkRefused;
  };

  if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
    JpegPicture picture{};
    JpegOutcome outcome = DecodeJpeg(reinterpret_cast<const unsigned char*>(thumb.thumb), thumb.tlength,
                                     options.minLongSide, &picture);
    if (outcome != JpegOutcome::kOk) return PreviewOutcome::kUnsuitable;
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(picture.rgb, &std::free);
    return deliver(picture.rgb, 3, picture.width, picture.height);
  }
  if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && (thumb.tcolors == 3 || thumb.tcolors == 1) &&
      thumb.twidth > 0 && thumb.theight > 0 &&
      std::uint64_t{thumb.twidth} * thumb.theight * static_cast<unsigned>(thumb.tcolors) <= thumb.tlength)
    return deliver(reinterpret_cast<const std::uint8_t*>(thumb.thumb), static_cast<std::size_t>(thumb.tcolors),
                   thumb.twidth, thumb.theight);
  return PreviewOutcome::kUnsuitable;
}

thread_local char tReason[160];

DecodeResult LibRawFail(const char* what, int code) {
  std::snprintf(tReason, sizeof tReason, "raw: %s: %s", what, libraw_strerror(code));
  return DecodeFail(tReason);
}

DecodeResult Decode(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  // LibRaw's state is large (hundreds of kilobytes): keep it off the stack.
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  RawContext context;
  std::vector<std::uint8_t> buffer;
  Configure(*raw, context);
  int code = Open(*raw, source, buffer);
  if (code != LIBRAW_SUCCESS) return LibRawFail("cannot open", code);

  // The size a user sees: after the camera's turn, non-square pixels and Fuji's rotated sensor.
  code = raw->adjust_sizes_info_only();
  if (code != LIBRAW_SUCCESS) return LibRawFail("no size", code);
  const std::uint32_t fullWidth = raw->imgdata.sizes.iwidth;
  const std::uint32_t fullHeight = raw->imgdata.sizes.iheight;
  if (fullWidth == 0 || fullHeight == 0) return DecodeFail("raw: empty picture");
  if (fullWidth > kMaxSide || fullHeight > kMaxSide || std::uint64_t{fullWidth} * fullHeight > kMaxPixels)
    return DecodeFail("raw: picture too large");

  // That size query leaves LibRaw unfit for processing: open again.
  raw->recycle();
  Configure(*raw, context);
  if (!source.Seek(0)) return DecodeFail("raw: cannot read");
  code = Open(*raw, source, buffer);
  if (code != LIBRAW_SUCCESS) return LibRawFail("cannot open", code);

  switch (TryPreview(*raw, fullWidth, fullHeight, options, sink)) {
    case PreviewOutcome::kUsed:
      return DecodeOk();
    case PreviewOutcome::kSinkRefused:
      return DecodeFail("raw: refused by the sink");
    case PreviewOutcome::kUnsuitable:
      break;
  }

  // Half size skips demosaicing and is a quarter of the work; use it when it is big enough.
  raw->imgdata.params.half_size =
      options.minLongSide > 0 && std::max(fullWidth, fullHeight) / 2 >= options.minLongSide ? 1 : 0;
  code = raw->unpack();
  if (code != LIBRAW_SUCCESS) return LibRawFail("cannot unpack", code);
  code = raw->dcraw_process();
  if (code != LIBRAW_SUCCESS) return LibRawFail("cannot process", code);
  int error = 0;
  std::unique_ptr<libraw_processed_image_t, MemImageDeleter> image(raw->dcraw_make_mem_image(&error));
  if (!image) return LibRawFail("no image", error);
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1) ||
      image->width == 0 || image->height == 0 ||
      std::uint64_t{image->width} * image->height * image->colors > image->data_size)
    return DecodeFail("raw: unexpected image layout");
  return DeliverRgb(image->data, image->colors, Turn{0, image->width, image->height}, fullWidth, fullHeight, sink);
}

}  // namespace

Decoder RawDecoder() { return {kTypeRaw, "camera raw", Sniff, Decode}; }

}  // namespace quenmoor::imaging
