#include <gtest/gtest.h>

#include "platform/imaging/decoders/raw_decoder.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

struct RawCase {
  const char* file;
  std::uint32_t minLongSide;
  std::uint32_t fullWidth, fullHeight;
  std::uint32_t width, height;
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
    EXPECT_TRUE(sink.AllRowsSeen());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RawSizes,
    ::testing::Values(RawCase{"cfa.dng", 0, 64, 48, 64, 48},
                      RawCase{"cfa.dng", 20, 64, 48, 32, 24},   // half size is enough
                      RawCase{"cfa.dng", 40, 64, 48, 64, 48},   // half size is not
                      RawCase{"rotated.dng", 0, 48, 64, 48, 64},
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

  for (const char* file : {"cfa.dng", "rotated.dng"}) {
    CollectSink full;
    MemorySource source(ReadFile(DataPath(std::string("raw/") + file)));
    ASSERT_TRUE(RawDecoder().Decode(source, full, DecodeOptions{}).ok) << file;
    // Turned a quarter clockwise, the bright left half becomes the top.
    bool turned = std::string(file) == "rotated.dng";
    Rgba bright = turned ? full.At(full.width / 2, 4) : full.At(4, full.height / 2);
    Rgba dark = turned ? full.At(full.width / 2, full.height - 5) : full.At(full.width - 5, full.height / 2);
    EXPECT_GT(bright[1], dark[1] + 60) << file;
    EXPECT_EQ(bright[3], 255);
  }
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
  cases.emplace_back("crw magic only", Bytes{'I', 'I', 0x1a, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'});
  cases.emplace_back("fuji magic only", Bytes{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' '});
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
