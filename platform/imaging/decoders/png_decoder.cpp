#include "platform/imaging/decoders/png_decoder.h"

#include "platform/imaging/byte_source.h"

#include <png.h>

#include "platform/imaging/decoders/signatures.h"
#include "platform/imaging/exif.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace quenmoor::imaging {

namespace {

// Interlaced pictures are read as a grid of every r-th pixel, r = 8, 4, 2 or 1: the first Adam7
// passes alone hold such a grid, so a large picture needs neither all passes nor a full buffer.
constexpr int kPassesForReduction[] = {0, 7, 5, 0, 3, 0, 0, 0, 1};

// Most the grid of an interlaced picture may take (at full resolution it holds the even rows).
constexpr std::uint64_t kMaxGridBytes = 64ull << 20;

// Deflate never packs more than 1032 bytes into one; a header that claims more pixel bytes than
// the file could hold is refused before anything is allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Largest chunk (text, profile) libpng may hold in memory, and the most ancillary chunks it keeps.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
constexpr png_uint_32 kMaxCachedChunks = 256;

// Everything one read needs. Plain data only: libpng's longjmp skips the frames between the
// error and Guarded, so nothing in them may need destroying.
struct PngJob {
  png_structp png;
  png_infop info;
  ByteSource* source;
  RowSink* sink;
  const char* reason;
  png_uint_32 width;
  png_uint_32 height;
  int interlace;
  std::uint64_t rawBytes;  // the decompressed size the header claims
  std::uint32_t reduction;
  std::uint32_t gridWidth;
  std::uint32_t gridHeight;
  std::uint8_t* row;   // one decoded row, width * 4 bytes
  std::uint8_t* grid;  // the reduced grid of an interlaced picture, or null
  bool oddRowsDirect;  // full resolution: the last pass's rows go to the sink, the grid keeps the
                       // rest
  std::uint8_t bitDepth;  // bits per sample as stored (a palette's entries have 8)
};

void OnError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (*job->reason == '\0') {
    const std::string_view text = message != nullptr ? message : "";
    job->reason = text.find("Not a PNG") != std::string_view::npos ? "it is not a PNG file"
                  : text.find("Invalid IHDR") != std::string_view::npos ||
                          text.find("Image width") != std::string_view::npos ||
                          text.find("Image height") != std::string_view::npos
                      ? "the PNG header is damaged"
                      : "the PNG data is damaged";
  }
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep data, std::size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->source->Read(data, length) != length) {
    job->reason = "the PNG data ends early";
    png_error(png, "truncated");
  }
}

// The one place libpng returns to on an error.
bool Guarded(PngJob* job, void (*step)(PngJob*)) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  step(job);
  return true;
}

void ReadHeader(PngJob* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxCachedChunks);
  // This libpng does not know cICP; it is kept as an unknown chunk.
  static constexpr png_byte kCicp[] = {'c', 'I', 'C', 'P', 0};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);
  png_read_info(png, info);
  // The orientation, when an eXIf chunk comes before the pixels.
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0 && exif != nullptr) {
    job->sink->SetOrientation(ExifOrientation({exif, exifLength}));
  }
  // pHYs in pixels per metre; a unit of 0 states only the pixels' aspect.
  png_uint_32 xPerMetre = 0;
  png_uint_32 yPerMetre = 0;
  int physUnit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &physUnit) != 0 &&
      physUnit == PNG_RESOLUTION_METER && xPerMetre > 0 && yPerMetre > 0) {
    job->sink->SetResolution(xPerMetre * 0.0254, yPerMetre * 0.0254);
  } else if (exif != nullptr) {
    TellExifResolution({exif, exifLength}, *job->sink);
  }

  job->width = png_get_image_width(png, info);
  job->height = png_get_image_height(png, info);
  job->interlace = png_get_interlace_type(png, info);
  job->bitDepth = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE
                      ? 8
                      : static_cast<std::uint8_t>(png_get_bit_depth(png, info));
  const std::uint64_t bitsPerPixel =
      std::uint64_t{png_get_channels(png, info)} * png_get_bit_depth(png, info);
  job->rawBytes = ((job->width * bitsPerPixel + 7) / 8 + 1) * job->height;

  // Every colour type becomes 8-bit RGBA.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
}

void ReadRows(PngJob* job) {
  png_structp png = job->png;
  if (job->interlace == PNG_INTERLACE_NONE) {
    for (png_uint_32 y = 0; y < job->height; ++y) {
      png_read_row(png, job->row, nullptr);
      job->sink->Row(y, job->row);
    }
    return;
  }
  if (job->grid == nullptr) {
    // Every 8th pixel: the first pass is exactly that grid, row by row.
    for (png_uint_32 y = 0; y < job->gridHeight; ++y) {
      png_read_row(png, job->row, nullptr);
      job->sink->Row(y, job->row);
    }
    return;
  }
  const std::uint32_t r = job->reduction;
  const int passes = kPassesForReduction[r];
  for (int pass = 0; pass < passes; ++pass) {
    const png_uint_32 rows = PNG_PASS_ROWS(job->height, pass);
    const png_uint_32 cols = PNG_PASS_COLS(job->width, pass);
    if (rows == 0 || cols == 0) continue;  // libpng skips empty passes too
    for (png_uint_32 j = 0; j < rows; ++j) {
      png_read_row(png, job->row, nullptr);
      const png_uint_32 y = PNG_PASS_START_ROW(pass) + (j << PNG_PASS_ROW_SHIFT(pass));
      // The last pass holds the odd rows whole; the earlier ones only even rows.
      if (job->oddRowsDirect && pass == 6) {
        job->sink->Row(y, job->row);
        continue;
      }
      const png_uint_32 gridRow = job->oddRowsDirect ? y / 2 : y / r;
      std::uint8_t* out = job->grid + std::size_t{gridRow} * job->gridWidth * 4;
      for (png_uint_32 i = 0; i < cols; ++i) {
        const png_uint_32 x = PNG_PASS_START_COL(pass) + (i << PNG_PASS_COL_SHIFT(pass));
        std::memcpy(out + std::size_t{x / r} * 4, job->row + std::size_t{i} * 4, 4);
      }
    }
  }
}

// What the chunks before the pixels state, by PNG's order of precedence: cICP, then iCCP, then
// sRGB, then gAMA and cHRM. Only reads what libpng kept, so it needs no error guard.
ColourInfo ColourOf(png_structp png, png_infop info) {
  ColourInfo colour;
  png_unknown_chunkp chunks = nullptr;
  const int count = png_get_unknown_chunks(png, info, &chunks);
  for (int i = 0; i < count; ++i) {
    const png_unknown_chunk& chunk = chunks[i];
    // Only RGB code points (matrix 0) describe a PNG's pixels.
    if (std::memcmp(chunk.name, "cICP", 4) == 0 && chunk.size == 4 && chunk.data[2] == 0) {
      colour.primaries = chunk.data[0];
      colour.transfer = chunk.data[1];
      colour.fullRange = chunk.data[3] != 0;
      return colour;
    }
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0 && profile != nullptr) {
    colour.icc.assign(profile, profile + length);
    return colour;
  }
  int intent = 0;
  if (png_get_sRGB(png, info, &intent) != 0) {
    colour.srgbChunk = true;
    return colour;
  }
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma) != 0) colour.gamma = gamma;
  colour.hasChromaticities =
      png_get_cHRM(png, info, &colour.white[0], &colour.white[1], &colour.red[0], &colour.red[1],
                   &colour.green[0], &colour.green[1], &colour.blue[0], &colour.blue[1]) != 0;
  return colour;
}

DecodeResult Run(PngJob& job, const DecodeOptions& options, std::vector<std::uint8_t>& row,
                 std::vector<std::uint8_t>& grid) {
  if (!Guarded(&job, ReadHeader)) return DecodeFail(job.reason);
  job.sink->SetColour(ColourOf(job.png, job.info), job.bitDepth);
  // libpng has refused sides over kMaxSide already (its user limits).
  if (std::string refused = RefusedSize("PNG", job.width, job.height); !refused.empty()) {
    return DecodeFail(std::move(refused));
  }
  if (job.source->Size() > 0 && job.rawBytes / kMaxDeflateRatio > job.source->Size()) {
    return DecodeFail("the PNG header claims more pixels than the file can hold");
  }
  if (png_get_rowbytes(job.png, job.info) != std::size_t{job.width} * 4) {
    return DecodeFail("the PNG's rows have an unexpected layout");
  }

  job.reduction = 1;
  if (job.interlace != PNG_INTERLACE_NONE && options.minLongSide > 0) {
    const std::uint32_t longSide = std::max(job.width, job.height);
    for (std::uint32_t r = 8; r > 1; r /= 2) {
      if ((longSide + r - 1) / r >= options.minLongSide) {
        job.reduction = r;
        break;
      }
    }
  }
  const std::uint32_t r = job.reduction;
  job.gridWidth = (job.width + r - 1) / r;
  job.gridHeight = (job.height + r - 1) / r;

  row.resize(std::size_t{job.width} * 4);
  job.row = row.data();
  job.grid = nullptr;
  job.oddRowsDirect = false;
  std::uint32_t gridRows = job.gridHeight;
  if (job.interlace != PNG_INTERLACE_NONE && r < 8) {
    job.oddRowsDirect = r == 1;
    if (job.oddRowsDirect) gridRows = (job.height + 1) / 2;
    if (std::uint64_t{job.gridWidth} * gridRows * 4 > kMaxGridBytes) {
      return DecodeFail("the interlaced PNG is too large to hold in memory");
    }
    grid.assign(std::size_t{job.gridWidth} * gridRows * 4, 0);
    job.grid = grid.data();
  }

  if (!job.sink->Begin(job.width, job.height, job.gridWidth, job.gridHeight)) {
    return DecodeFail("the picture could not be stored");
  }
  if (!Guarded(&job, ReadRows)) return DecodeFail(job.reason);
  if (job.grid) {
    const std::uint32_t step = job.oddRowsDirect ? 2 : 1;
    for (std::uint32_t i = 0; i < gridRows; ++i) {
      job.sink->Row(i * step, job.grid + std::size_t{i} * job.gridWidth * 4);
    }
  }
  return DecodeOk();
}

DecodeResult DecodePng(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  PngJob job{};
  job.source = &source;
  job.sink = &sink;
  job.reason = "";
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
  if (job.png == nullptr) return DecodeFail("the PNG reader could not start");
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) {
    png_destroy_read_struct(&job.png, nullptr, nullptr);
    return DecodeFail("the PNG reader could not start");
  }
  png_set_read_fn(job.png, &job, OnRead);

  const DecodeResult result = GuardAllocation([&] {
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> grid;
    return Run(job, options, row, grid);
  });
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  return result;
}

}  // namespace

Decoder PngDecoder() {
  return kPngModule.With(DecodePng);
}

}  // namespace quenmoor::imaging
