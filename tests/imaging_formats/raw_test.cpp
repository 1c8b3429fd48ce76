#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <memory>

#include "platform/imaging/decoders/raw_decoder.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

// Sizes as stored: a turned file tells its turn, and the sink applies it.
struct RawCase {
  const char* file;
  std::uint32_t minLongSide;
  std::uint32_t fullWidth, fullHeight;
  std::uint32_t width, height;
  std::uint8_t orientation = 0;
};

class RawSizes : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawSizes, ReportsTheSeenSizeAndDeliversWhatWasAsked) {
  const RawCase& c = GetParam();
  // Through a file path (LibRaw reads the file itself) and from memory.
  for (bool fromFile : {true, false}) {
    CollectSink sink;
    DecodeResult result;
    if (fromFile) {
      FileSource source(DataPath(std::string("raw/") + c.file));
      ASSERT_TRUE(source.IsOpen());
      result = RawDecoder().Decode(source, sink, DecodeOptions{c.minLongSide});
    } else {
      MemorySource source(ReadFile(DataPath(std::string("raw/") + c.file)));
      result = RawDecoder().Decode(source, sink, DecodeOptions{c.minLongSide});
    }
    ASSERT_TRUE(result.ok) << c.file << ": " << result.reason;
    EXPECT_EQ(sink.fullWidth, c.fullWidth) << c.file;
    EXPECT_EQ(sink.fullHeight, c.fullHeight) << c.file;
    EXPECT_EQ(sink.width, c.width) << c.file << " min " << c.minLongSide;
    EXPECT_EQ(sink.height, c.height) << c.file << " min " << c.minLongSide;
    EXPECT_EQ(sink.exifOrientation, c.orientation) << c.file;
    EXPECT_TRUE(sink.AllRowsSeen());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RawSizes,
    ::testing::Values(RawCase{"cfa.dng", 0, 64, 48, 64, 48},
                      RawCase{"cfa.dng", 20, 64, 48, 32, 24},  // half size is enough
                      RawCase{"cfa.dng", 40, 64, 48, 64, 48},  // half size is not
                      RawCase{"rotated.dng", 0, 64, 48, 64, 48, 6},
                      RawCase{"rotated.dng", 20, 64, 48, 32, 24, 6},
                      RawCase{"transverse.dng", 0, 64, 48, 64, 48, 7},
                      RawCase{"bitmap_preview.dng", 10, 64, 48, 16, 12},  // the preview
                      RawCase{"bitmap_preview.dng", 30, 64, 48, 32, 24},  // preview too small
                      RawCase{"bitmap_preview.dng", 0, 64, 48, 64, 48},
                      RawCase{"jpeg_preview.dng", 20, 72, 48, 24, 16},
                      RawCase{"jpeg_preview.dng", 10, 72, 48, 12, 8}));  // DCT-scaled by half

TEST(Raw, PixelsComeFromTheRightPlace) {
  // The preview is blue, the raw picture bright on the left and dark on the right.
  CollectSink preview;
  MemorySource previewSource(ReadFile(DataPath("raw/bitmap_preview.dng")));
  ASSERT_TRUE(RawDecoder().Decode(previewSource, preview, DecodeOptions{10}).ok);
  EXPECT_EQ(preview.At(3, 3), (Rgba{20, 40, 220, 255}));

  CollectSink jpeg;
  MemorySource jpegSource(ReadFile(DataPath("raw/jpeg_preview.dng")));
  ASSERT_TRUE(RawDecoder().Decode(jpegSource, jpeg, DecodeOptions{20}).ok);
  Rgba red = jpeg.At(12, 8);
  EXPECT_NEAR(red[0], 0xD0, 6);
  EXPECT_NEAR(red[1], 0x30, 6);
  EXPECT_NEAR(red[2], 0x30, 6);

  // LibRaw's processing gives the picture as stored, bright on the left, however it is turned.
  for (const char* file : {"cfa.dng", "rotated.dng"}) {
    CollectSink full;
    MemorySource source(ReadFile(DataPath(std::string("raw/") + file)));
    const DecodeResult result = RawDecoder().Decode(source, full, DecodeOptions{});
    ASSERT_TRUE(result.ok) << file;
    EXPECT_EQ(result.route.rawSource, RawSource::kLibRaw);
    Rgba bright = full.At(4, full.height / 2);
    Rgba dark = full.At(full.width - 5, full.height / 2);
    EXPECT_GT(bright[1], dark[1] + 60) << file;
    EXPECT_EQ(bright[3], 255);
  }
}

// Mean colour of a cell of a picture cut into `cells` x `cells`, over the cell's inner half
// (away from band edges, where binning and demosaicing differ by design).
std::array<double, 3> CellMean(const std::uint8_t* rgb, std::size_t channels, std::uint32_t width,
                               std::uint32_t height, int cells, int cx, int cy) {
  const std::uint32_t x0 =
      width * static_cast<std::uint32_t>(4 * cx + 1) / (4u * static_cast<std::uint32_t>(cells));
  const std::uint32_t x1 =
      width * static_cast<std::uint32_t>(4 * cx + 3) / (4u * static_cast<std::uint32_t>(cells));
  const std::uint32_t y0 =
      height * static_cast<std::uint32_t>(4 * cy + 1) / (4u * static_cast<std::uint32_t>(cells));
  const std::uint32_t y1 =
      height * static_cast<std::uint32_t>(4 * cy + 3) / (4u * static_cast<std::uint32_t>(cells));
  std::array<double, 3> sum{};
  double n = 0;
  for (std::uint32_t y = y0; y < std::max(y1, y0 + 1); ++y)
    for (std::uint32_t x = x0; x < std::max(x1, x0 + 1); ++x, ++n)
      for (std::size_t c = 0; c < 3; ++c)
        sum[c] += rgb[(std::size_t{y} * width + x) * channels + c];
  for (double& v : sum) v /= n;
  return sum;
}

struct MemImageFree {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

TEST(Raw, MosaicReaderMatchesLibRawColours) {
  // The reference: LibRaw's full processing with the same white balance and the sRGB curve.
  struct Case {
    const char* file;
    std::uint32_t width, height;  // what the mosaic reader delivers
  };
  for (const Case& c : {Case{"mosaic.dng", 48, 32}, Case{"mosaic_turned.dng", 48, 32},
                        Case{"xtrans.dng", 32, 22}, Case{"mosaic_black_pattern.dng", 48, 32}}) {
    SCOPED_TRACE(c.file);
    const Bytes file = ReadFile(DataPath(std::string("raw/") + c.file));
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    ASSERT_EQ(raw->open_buffer(const_cast<std::uint8_t*>(file.data()), file.size()),
              LIBRAW_SUCCESS);
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.user_qual = 0;  // LibRaw's X-Trans demosaicing refuses pictures this small
    raw->imgdata.params.gamm[0] = 1 / 2.4;
    raw->imgdata.params.gamm[1] = 12.92;
    raw->imgdata.params.user_flip = 0;  // ours comes as stored too
    ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS);
    ASSERT_EQ(raw->dcraw_process(), LIBRAW_SUCCESS);
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, MemImageFree> reference(
        raw->dcraw_make_mem_image(&error));
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->colors, 3);

    CollectSink ours;
    MemorySource source(file);
    const DecodeResult result = RawDecoder().Decode(source, ours, DecodeOptions{20});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.route.rawSource, RawSource::kMosaic);
    EXPECT_EQ(ours.fullWidth, reference->width);
    EXPECT_EQ(ours.fullHeight, reference->height);
    EXPECT_EQ(ours.width, c.width);
    EXPECT_EQ(ours.height, c.height);
    ASSERT_TRUE(ours.AllRowsSeen());

    // Bands of red, green, blue and grey: every cell, every channel close to LibRaw's.
    double largest = 0;
    for (int cy = 0; cy < 4; ++cy)
      for (int cx = 0; cx < 4; ++cx) {
        auto want = CellMean(reference->data, 3, reference->width, reference->height, 4, cx, cy);
        auto got = CellMean(ours.pixels.data(), 4, ours.width, ours.height, 4, cx, cy);
        for (std::size_t ch = 0; ch < 3; ++ch) {
          EXPECT_NEAR(got[ch], want[ch], 3.0) << "cell " << cx << "," << cy << " channel " << ch;
          largest = std::max(largest, std::fabs(got[ch] - want[ch]));
        }
      }
    std::printf("%s: largest cell difference %.2f\n", c.file, largest);
  }
}

// The camera's turn is told before Begin, as EXIF orientations are, and the rows come as stored
// (bright on the left): the sink turns them.
TEST(Raw, MosaicReaderTellsTheCamerasTurn) {
  for (const auto& [file, orientation] :
       {std::pair{"cfa.dng", 0}, std::pair{"rotated.dng", 6}, std::pair{"transverse.dng", 7}}) {
    CollectSink sink;
    MemorySource source(ReadFile(DataPath(std::string("raw/") + file)));
    const DecodeResult result = RawDecoder().Decode(source, sink, DecodeOptions{20});
    ASSERT_TRUE(result.ok) << file;
    EXPECT_EQ(result.route.rawSource, RawSource::kMosaic) << file;
    EXPECT_EQ(sink.exifOrientation, orientation) << file;
    EXPECT_EQ(sink.width, 32u) << file;
    Rgba bright = sink.At(2, sink.height / 2);
    Rgba dark = sink.At(sink.width - 3, sink.height / 2);
    EXPECT_GT(bright[1], dark[1] + 60) << file;
  }
  // Too few cells for the asked size: LibRaw demosaics the whole picture.
  CollectSink sink;
  MemorySource source(ReadFile(DataPath("raw/cfa.dng")));
  const DecodeResult demosaiced = RawDecoder().Decode(source, sink, DecodeOptions{40});
  ASSERT_TRUE(demosaiced.ok);
  EXPECT_EQ(demosaiced.route.rawSource, RawSource::kLibRaw);
}

TEST(Raw, SniffsOnlyFormatsWithASignatureOfTheirOwn) {
  Decoder decoder = RawDecoder();
  EXPECT_EQ(decoder.type, kTypeRaw);
  auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  EXPECT_TRUE(decoder.Sniff(bytes(std::string_view("II\x1a\0\0\0HEAPCCDR", 14))));
  EXPECT_TRUE(decoder.Sniff(bytes("FUJIFILMCCD-RAW 0201")));
  EXPECT_TRUE(decoder.Sniff(bytes(std::string_view("\0MRM\0\0", 6))));
  EXPECT_TRUE(decoder.Sniff(bytes("FOVb....")));
  EXPECT_TRUE(decoder.Sniff(bytes("IIRO\x08\0\0\0")));
  EXPECT_TRUE(decoder.Sniff(bytes(std::string_view("IIU\0\x08\0\0\0", 8))));
  // Canon CR3: an ISO media file of brand "crx ", which is no HEIF.
  EXPECT_TRUE(
      decoder.Sniff(bytes(std::string_view("\0\0\0\x18"
                                           "ftypcrx \0\0\0\x01"
                                           "crx isom",
                                           24))));
  // A DNG is a TIFF: by content it belongs to the TIFF decoder.
  EXPECT_FALSE(decoder.Sniff(ReadFile(DataPath("raw/cfa.dng"))));
  EXPECT_FALSE(decoder.Sniff(bytes(std::string_view("MM\0*\0\0\0\x08", 8))));
  EXPECT_FALSE(decoder.Sniff(bytes("FUJI")));
}

TEST(Raw, MalformedFilesFailCleanly) {
  const Bytes good = ReadFile(DataPath("raw/cfa.dng"));
  ASSERT_GT(good.size(), 1000u);
  std::vector<std::pair<std::string, Bytes>> cases;
  cases.emplace_back("empty", Bytes{});
  cases.emplace_back("tiff header only", Bytes(good.begin(), good.begin() + 8));
  cases.emplace_back("text", Bytes(200, 'x'));
  cases.emplace_back("crw magic only",
                     Bytes{'I', 'I', 0x1a, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'});
  cases.emplace_back("fuji magic only", Bytes{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D',
                                              '-', 'R', 'A', 'W', ' '});
  // The IFD sits after the pixels: cutting the end loses it.
  cases.emplace_back("cut", Bytes(good.begin(), good.begin() + good.size() / 2));
  for (auto& [name, bytes] : cases) {
    for (std::uint32_t minLongSide : {0u, 700u}) {
      CollectSink sink;
      MemorySource source(bytes);
      DecodeResult result = RawDecoder().Decode(source, sink, DecodeOptions{minLongSide});
      EXPECT_FALSE(result.ok) << name;
      EXPECT_NE(std::string(result.reason), "") << name;
      EXPECT_EQ(sink.begins, 0) << name;
    }
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
