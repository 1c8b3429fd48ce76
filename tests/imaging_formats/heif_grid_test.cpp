// HEIF grids as phones write them (tiles of one size, the last row and column cut by the grid's
// size, irot and an ICC profile on the grid item): the kit's decode against libheif's own.
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imaging/confined.h"
#include "platform/imaging/decode_job.h"
#include "platform/imaging/decoders/heif_decoder.h"
#include "platform/imaging/ximage.h"
#include "tests/imaging_formats/heif_grid.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

// Smooth colours, so that lossy coding stays close to them, with a few edges.
GridPicture Picture(std::uint32_t width, std::uint32_t height) {
  GridPicture p{width, height, Bytes(std::size_t{width} * height * 3)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* px = &p.rgb[(std::size_t{y} * width + x) * 3];
      px[0] = static_cast<std::uint8_t>(40 + 180 * x / width);
      px[1] = static_cast<std::uint8_t>(30 + 200 * y / height);
      px[2] = (x / 40 + y / 40) % 2 ? 200 : 60;
    }
  }
  return p;
}

// A small stand-in for a profile: only handed on, never parsed here.
Bytes Profile() {
  Bytes icc(160, 0);
  icc[3] = 160;
  std::memcpy(icc.data() + 36, "acsp", 4);
  for (std::size_t i = 40; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(i * 7);
  return icc;
}

// libheif's decode of the picture as coded (no transforms), as RGB.
Bytes LibheifRgb(const Bytes& file, std::uint32_t width, std::uint32_t height) {
  heif_context* context = heif_context_alloc();
  Bytes out;
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  heif_decoding_options* options = heif_decoding_options_alloc();
  options->ignore_transformations = 1;
  if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code ==
          heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
      heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options)
              .code == heif_error_Ok) {
    int stride = 0;
    const std::uint8_t* p = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    for (std::uint32_t y = 0; y < height; ++y)
      out.insert(out.end(), p + y * stride, p + y * stride + width * 3);
  }
  if (image != nullptr) heif_image_release(image);
  if (handle != nullptr) heif_image_handle_release(handle);
  heif_decoding_options_free(options);
  heif_context_free(context);
  return out;
}

class ColourSink : public CollectSink {
 public:
  void SetOrientation(std::uint8_t exif) override { orientation = exif; }
  void SetColour(const ColourInfo& c, std::uint8_t bits) override {
    icc = c.icc;
    bitDepth = bits;
  }
  int orientation = 0;
  int bitDepth = 0;
  Bytes icc;
};

TEST(HeifGrid, LoadsAsLibheifDecodesIt) {
  constexpr std::uint32_t kWidth = 200, kHeight = 130;  // 4 x 3 tiles of 64, the last ones cut
  GridOptions options;
  options.tile = 64;
  options.irot = 3;  // a quarter turn clockwise: orientation 6
  options.icc = Profile();
  std::string error;
  const Bytes file = WriteHeifGrid(Picture(kWidth, kHeight), options, error);
  ASSERT_FALSE(file.empty()) << error;
  const Bytes reference = LibheifRgb(file, kWidth, kHeight);
  ASSERT_EQ(reference.size(), std::size_t{kWidth} * kHeight * 3);

  // Every pixel at full size; then averaged over 4 x 4 blocks, as the preview asks for.
  for (const std::uint32_t factor : {1u, 4u}) {
    SCOPED_TRACE("factor " + std::to_string(factor));
    ColourSink sink;
    MemorySource source(file);
    const DecodeResult result =
        HeifDecoder().Decode(source, sink, DecodeOptions{factor == 1 ? 0 : kWidth / factor});
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(sink.orientation, 6);
    EXPECT_EQ(sink.icc, options.icc);
    EXPECT_EQ(sink.bitDepth, 8);
    EXPECT_EQ(sink.fullWidth, kWidth);
    EXPECT_EQ(sink.fullHeight, kHeight);
    ASSERT_EQ(sink.width, (kWidth + factor - 1) / factor);
    ASSERT_EQ(sink.height, (kHeight + factor - 1) / factor);
    ASSERT_TRUE(sink.AllRowsSeen());
    int worst = 0;
    for (std::uint32_t gy = 0; gy < sink.height; ++gy) {
      for (std::uint32_t gx = 0; gx < sink.width; ++gx) {
        const Rgba got = sink.At(gx, gy);
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          int n = 0;
          for (std::uint32_t y = gy * factor; y < std::min(kHeight, (gy + 1) * factor); ++y) {
            for (std::uint32_t x = gx * factor; x < std::min(kWidth, (gx + 1) * factor); ++x, ++n)
              sum += reference[(std::size_t{y} * kWidth + x) * 3 + c];
          }
          worst = std::max(worst, static_cast<int>(std::abs(got[c] - std::lround(sum / n))));
        }
        EXPECT_EQ(got[3], 255);
      }
    }
    // The two conversions round differently and place chroma differently at edges.
    EXPECT_LE(worst, 6);
  }
}

// A 48-megapixel grid as a phone writes it (8064 x 6048 in tiles of 512, turned a quarter) loads
// through the decoder process within its budget, and its preview is libheif's picture averaged.
TEST(HeifGrid, FortyEightMegapixelsLoadWithinTheBudget) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator runs without the memory limit";
#endif
  constexpr std::uint32_t kWidth = 8064, kHeight = 6048, kTile = 512;
  // The picture repeats every tile, so that only the cut tiles at the edges are coded apart.
  const GridPicture tile = Picture(kTile, kTile);
  GridPicture picture{kWidth, kHeight, Bytes(std::size_t{kWidth} * kHeight * 3)};
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; x += kTile) {
      const std::uint32_t n = std::min(kTile, kWidth - x);
      std::memcpy(&picture.rgb[(std::size_t{y} * kWidth + x) * 3],
                  &tile.rgb[std::size_t{y % kTile} * kTile * 3], std::size_t{n} * 3);
    }
  }
  GridOptions options;
  options.irot = 1;  // a quarter turn anticlockwise: orientation 8
  std::string error;
  const Bytes file = WriteHeifGrid(picture, options, error);
  ASSERT_FALSE(file.empty()) << error;
  picture.rgb = Bytes();
  const std::string path = ::testing::TempDir() + "/grid_48mp.heic";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  DecodeJob job;
  job.type = kTypeHeif;
  job.minLongSide = kPreviewLongSide;
  const DecodeAnswer answer = DecodeFileConfined(path, job);
  std::remove(path.c_str());
  EndDecoderProcesses();
  ASSERT_TRUE(answer.ok) << answer.reason;
  EXPECT_EQ(answer.width, kHeight);
  EXPECT_EQ(answer.height, kWidth);
  EXPECT_EQ(answer.orientation, 8);
  const std::uint32_t factor = kWidth / kPreviewLongSide;
  const std::uint32_t storedWidth = (kWidth + factor - 1) / factor;
  const std::uint32_t storedHeight = (kHeight + factor - 1) / factor;
  ASSERT_EQ(answer.store.Width(), storedHeight);
  ASSERT_EQ(answer.store.Height(), storedWidth);

  // Each stored block's mean in libheif's picture as coded; displayed pixel (u, v) of
  // orientation 8 is stored block (storedWidth - 1 - v, u).
  const Bytes reference = LibheifRgb(file, kWidth, kHeight);
  ASSERT_EQ(reference.size(), std::size_t{kWidth} * kHeight * 3);
  int worst = 0;
  for (std::uint32_t gy = 0; gy < storedHeight; ++gy) {
    for (std::uint32_t gx = 0; gx < storedWidth; ++gx) {
      double sum[3] = {};
      int n = 0;
      for (std::uint32_t y = gy * factor; y < std::min(kHeight, (gy + 1) * factor); ++y) {
        for (std::uint32_t x = gx * factor; x < std::min(kWidth, (gx + 1) * factor); ++x, ++n) {
          for (int c = 0; c < 3; ++c) sum[c] += reference[(std::size_t{y} * kWidth + x) * 3 + c];
        }
      }
      const std::uint32_t argb =
          answer.store.Data()[std::size_t{storedWidth - 1 - gx} * answer.store.Width() + gy];
      ASSERT_EQ(argb >> 24, 255u);
      const int got[3] = {static_cast<int>(argb >> 16 & 255), static_cast<int>(argb >> 8 & 255),
                          static_cast<int>(argb & 255)};
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, static_cast<int>(std::abs(got[c] - std::lround(sum[c] / n))));
    }
  }
  EXPECT_LE(worst, 3);
}

}  // namespace
}  // namespace quenmoor::imaging::testing
