#include <gtest/gtest.h>

#include <cstring>

#include "platform/imaging/decoders/jpeg2000_decoder.h"
#include "platform/imaging/load_control.h"
#include "tests/imaging_formats/j2k_writer.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

DecodeResult DecodeBytes(const Decoder& decoder, Bytes bytes, CollectSink& sink,
                         std::uint32_t minLongSide = 0) {
  MemorySource source(std::move(bytes));
  return decoder.Decode(source, sink, DecodeOptions{minLongSide});
}

int Gradient(std::uint32_t c, std::uint32_t x, std::uint32_t y) {
  return static_cast<int>((c == 0 ? x * 8 : c == 1 ? y * 16 : 200 - x * 4) & 0xFF);
}

TEST(Jpeg2000, SniffsBySignatureOnly) {
  Bytes jp2 = EncodeJ2k({.format = OPJ_CODEC_JP2, .sample = Gradient});
  Bytes j2k = EncodeJ2k({.sample = Gradient});
  ASSERT_FALSE(jp2.empty());
  ASSERT_FALSE(j2k.empty());
  EXPECT_TRUE(Jp2Decoder().Sniff(jp2));
  EXPECT_FALSE(Jp2Decoder().Sniff(j2k));
  EXPECT_TRUE(JpcDecoder().Sniff(j2k));
  EXPECT_FALSE(JpcDecoder().Sniff(jp2));
  EXPECT_FALSE(JpcDecoder().Sniff(std::span(j2k).first(3)));
  EXPECT_EQ(Jp2Decoder().type, kTypeJp2);
  EXPECT_EQ(JpcDecoder().type, kTypeJpc);
}

struct PixelCase {
  const char* name;
  J2kPicture picture;
  std::uint32_t x, y;
  Rgba expected;
  std::uint32_t enumcs = 0;  // when set: only a JP2 file, whose colour box is patched to it
};

// OpenJPEG's encoder writes no colour box for some spaces; the decoder must still honour them.
void PatchEnumCs(Bytes& bytes, std::uint32_t enumcs) {
  for (std::size_t i = 0; i + 11 < bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], "colr", 4) == 0 && bytes[i + 4] == 1) {
      for (int k = 0; k < 4; ++k)
        bytes[i + 7 + k] = static_cast<std::uint8_t>(enumcs >> (24 - 8 * k));
      return;
    }
  }
  ADD_FAILURE() << "no colour box";
}

// Samples that show which component went where and how precision was scaled.
int Wide(std::uint32_t c, std::uint32_t x, std::uint32_t y) {
  return static_cast<int>(c == 0 ? x * 256 : c == 1 ? y * 512 : 4095);  // 12-bit
}
int SignedGrey(std::uint32_t, std::uint32_t x, std::uint32_t) {
  return static_cast<int>(x) * 16 - 128;
}
int FourBit(std::uint32_t, std::uint32_t x, std::uint32_t) {
  return static_cast<int>(x);
}
int WithAlpha(std::uint32_t c, std::uint32_t x, std::uint32_t y) {
  return c == 3 ? static_cast<int>(y * 30) : Gradient(c, x, y);
}
int GreyAlpha(std::uint32_t c, std::uint32_t x, std::uint32_t y) {
  return c == 0 ? static_cast<int>(x * 10) : static_cast<int>(y * 30);
}
// Flat luma; chroma is neutral except for red on the right half.
int Ycc(std::uint32_t c, std::uint32_t x, std::uint32_t) {
  if (c == 0) return 100;
  if (c == 2 && x >= 4) return 200;  // on the chroma grid (half the width)
  return 128;
}
int Cmyk(std::uint32_t c, std::uint32_t, std::uint32_t) {
  return c == 0 ? 255 : c == 3 ? 51 : 0;
}

class Jpeg2000Pixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(Jpeg2000Pixels, DecodesFullSizeAndValues) {
  const PixelCase& c = GetParam();
  for (OPJ_CODEC_FORMAT format : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
    if (c.enumcs != 0 && format != OPJ_CODEC_JP2) continue;
    J2kPicture picture = c.picture;
    picture.format = format;
    Bytes bytes = EncodeJ2k(picture);
    ASSERT_FALSE(bytes.empty()) << c.name;
    if (c.enumcs != 0) PatchEnumCs(bytes, c.enumcs);
    // Content decides, so both decoders read either kind of file.
    for (const Decoder& decoder : {Jp2Decoder(), JpcDecoder()}) {
      CollectSink sink;
      DecodeResult result = DecodeBytes(decoder, bytes, sink);
      ASSERT_TRUE(result.ok) << c.name << ": " << result.reason;
      EXPECT_EQ(sink.fullWidth, picture.width);
      EXPECT_EQ(sink.fullHeight, picture.height);
      EXPECT_EQ(sink.width, picture.width);
      EXPECT_EQ(sink.height, picture.height);
      EXPECT_TRUE(sink.AllRowsSeen());
      Rgba got = sink.At(c.x, c.y);
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], c.expected[k], 2) << c.name << " channel " << k << " format " << format;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jpeg2000Pixels,
    ::testing::Values(
        PixelCase{"rgb8", {.width = 16, .height = 8, .sample = Gradient}, 5, 3, {40, 48, 180, 255}},
        PixelCase{"grey8",
                  {.components = 1, .space = OPJ_CLRSPC_GRAY, .sample = Gradient},
                  7,
                  2,
                  {56, 56, 56, 255}},
        PixelCase{"rgb12", {.precision = 12, .sample = Wide}, 3, 5, {48, 160, 255, 255}},
        PixelCase{
            "signed8",
            {.components = 1, .isSigned = true, .space = OPJ_CLRSPC_GRAY, .sample = SignedGrey},
            10,
            0,
            {160, 160, 160, 255}},
        PixelCase{"grey4",
                  {.components = 1, .precision = 4, .space = OPJ_CLRSPC_GRAY, .sample = FourBit},
                  15,
                  0,
                  {255, 255, 255, 255}},
        PixelCase{"grey4mid",
                  {.components = 1, .precision = 4, .space = OPJ_CLRSPC_GRAY, .sample = FourBit},
                  5,
                  0,
                  {85, 85, 85, 255}},
        PixelCase{"rgba",
                  {.components = 4, .lastIsAlpha = true, .sample = WithAlpha},
                  2,
                  4,
                  {16, 64, 192, 120}},
        PixelCase{
            "greyAlpha",
            {.components = 2, .space = OPJ_CLRSPC_GRAY, .lastIsAlpha = true, .sample = GreyAlpha},
            9,
            7,
            {90, 90, 90, 210}},
        PixelCase{"ycc420",
                  {.chromaStep = 2, .space = OPJ_CLRSPC_SYCC, .sample = Ycc},
                  12,
                  3,
                  {201, 48, 100, 255}},
        PixelCase{"ycc420neutral",
                  {.chromaStep = 2, .space = OPJ_CLRSPC_SYCC, .sample = Ycc},
                  2,
                  3,
                  {100, 100, 100, 255}},
        PixelCase{"cmyk",
                  {.components = 4, .space = OPJ_CLRSPC_CMYK, .sample = Cmyk},
                  1,
                  1,
                  {0, 204, 204, 255},
                  12}),
    [](const ::testing::TestParamInfo<PixelCase>& param) { return std::string(param.param.name); });

struct ReduceCase {
  std::uint32_t minLongSide;
  int resolutions;
  std::uint32_t width, height;  // delivered
};

class Jpeg2000Reduce : public ::testing::TestWithParam<ReduceCase> {};

int Smooth(std::uint32_t c, std::uint32_t x, std::uint32_t y) {
  return static_cast<int>(c == 0 ? x / 4 : c == 1 ? y / 4 : 90) & 0xFF;
}

TEST_P(Jpeg2000Reduce, KeepsTheLongSideAndReportsTheFullSize) {
  const ReduceCase& c = GetParam();
  // Tiles make the reduced size the sum of each tile's own rounding.
  Bytes bytes = EncodeJ2k({.width = 1000,
                           .height = 600,
                           .resolutions = c.resolutions,
                           .tileSide = 512,
                           .sample = Smooth});
  ASSERT_FALSE(bytes.empty());
  CollectSink sink;
  DecodeResult result = DecodeBytes(JpcDecoder(), bytes, sink, c.minLongSide);
  ASSERT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(sink.fullWidth, 1000u);
  EXPECT_EQ(sink.fullHeight, 600u);
  EXPECT_EQ(sink.width, c.width);
  EXPECT_EQ(sink.height, c.height);
  EXPECT_TRUE(sink.AllRowsSeen());
  // The same place of the picture keeps its colour at every level.
  std::uint32_t scale = 1000 / c.width;
  Rgba got = sink.At(800 / scale, 400 / scale);
  EXPECT_NEAR(got[0], 200, 3);
  EXPECT_NEAR(got[1], 100, 3);
  EXPECT_NEAR(got[2], 90, 2);
}

INSTANTIATE_TEST_SUITE_P(Levels, Jpeg2000Reduce,
                         ::testing::Values(ReduceCase{0, 6, 1000, 600},    // full asked
                                           ReduceCase{700, 6, 1000, 600},  // halving would go below
                                           ReduceCase{500, 6, 500, 300},
                                           ReduceCase{250, 6, 250, 150},
                                           ReduceCase{100, 6, 125, 75},
                                           ReduceCase{100, 2, 500, 300},   // only one level to drop
                                           ReduceCase{100, 1, 1000, 600},  // none to drop
                                           ReduceCase{5000, 6, 1000, 600}));  // smaller than asked

// Patches a big-endian 32-bit value.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(Jpeg2000, MalformedFilesFailCleanly) {
  const Bytes good = EncodeJ2k({.width = 64, .height = 48, .sample = Gradient});
  const Bytes goodJp2 =
      EncodeJ2k({.format = OPJ_CODEC_JP2, .width = 64, .height = 48, .sample = Gradient});
  ASSERT_GT(good.size(), 100u);
  ASSERT_GT(goodJp2.size(), 100u);

  std::vector<std::pair<const char*, Bytes>> cases;
  cases.emplace_back("empty", Bytes{});
  cases.emplace_back("soc only", Bytes{0xFF, 0x4F, 0xFF, 0x51});
  cases.emplace_back("cut in main header", Bytes(good.begin(), good.begin() + 60));
  cases.emplace_back("cut in tile data", Bytes(good.begin(), good.begin() + good.size() / 2));
  cases.emplace_back("jp2 cut", Bytes(goodJp2.begin(), goodJp2.begin() + goodJp2.size() / 2));
  cases.emplace_back("jp2 signature only", Bytes(goodJp2.begin(), goodJp2.begin() + 12));
  Bytes magic = good;
  magic[1] = 0x4E;
  cases.emplace_back("wrong magic", magic);
  // SIZ starts at byte 2: Xsiz at 8, Ysiz at 12, XTsiz at 24, YTsiz at 28, Csiz at 40.
  Bytes zero = good;
  Put32(zero, 8, 0);
  cases.emplace_back("zero width", zero);
  Bytes huge = good;
  Put32(huge, 8, 60000);
  Put32(huge, 12, 60000);
  Put32(huge, 24, 60000);
  Put32(huge, 28, 60000);
  cases.emplace_back("huge single tile", huge);
  Bytes tiles = good;
  Put32(tiles, 8, 100000);
  Put32(tiles, 12, 100000);
  cases.emplace_back("a million tiles", tiles);
  Bytes tooWide = good;
  Put32(tooWide, 8, 0xFFFFFFF0u);
  cases.emplace_back("wider than the limit", tooWide);
  Bytes zeroTile = good;
  Put32(zeroTile, 24, 0);
  cases.emplace_back("zero tile width", zeroTile);
  Bytes badBox = goodJp2;
  Put32(badBox, 12, 0xFFFFFF00u);  // the box after the signature claims more than the file
  cases.emplace_back("jp2 box too long", badBox);

  for (auto& [name, bytes] : cases) {
    for (std::uint32_t minLongSide : {0u, 700u}) {
      CollectSink sink;
      DecodeResult result = DecodeBytes(JpcDecoder(), bytes, sink, minLongSide);
      EXPECT_FALSE(result.ok) << name;
      EXPECT_NE(std::string(result.reason), "") << name;
      // A damaged body fails after its header was told.
      EXPECT_LE(sink.begins, 1) << name;
      EXPECT_FALSE(sink.begins == 1 && sink.AllRowsSeen()) << name;
    }
  }
}

// A small file whose header claims one 100000 x 100000 tile: OpenJPEG would set up gigabytes of
// code blocks for it before finding that the data is missing. It is refused from its headers,
// also when a tile-part header asks for smaller code blocks than the main header.
TEST(Jpeg2000, AHugeClaimedTileIsRefusedBeforeTheLibraryAllocates) {
  const Bytes good = EncodeJ2k({.width = 64, .height = 64, .resolutions = 6, .sample = Gradient});
  ASSERT_GT(good.size(), 100u);
  Bytes huge = good;
  for (std::size_t at : {8u, 12u, 24u, 28u}) Put32(huge, at, 100000);
  for (std::uint32_t minLongSide : {0u, 700u}) {
    CollectSink sink;
    const DecodeResult result = DecodeBytes(JpcDecoder(), huge, sink, minLongSide);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.find("tiles of 100000 x 100000 pixels"), std::string::npos)
        << result.reason;
    EXPECT_EQ(sink.begins, 0);
  }

  // 8000 x 8000 in one tile fits with the main header's 64 x 64 code blocks, not with the 4 x 4
  // ones a COD marker in the tile-part header asks for.
  Bytes large = good;
  for (std::size_t at : {8u, 12u, 24u, 28u}) Put32(large, at, 8000);
  std::size_t sot = 0;
  for (std::size_t i = 2; i + 1 < large.size(); ++i) {
    if (large[i] == 0xFF && large[i + 1] == 0x90) {
      sot = i;
      break;
    }
  }
  ASSERT_GT(sot, 0u);
  std::size_t cod = 0;
  for (std::size_t i = 2; i + 1 < sot; ++i) {
    if (large[i] == 0xFF && large[i + 1] == 0x52) {
      cod = i;
      break;
    }
  }
  ASSERT_GT(cod, 0u);
  CollectSink mainBlocks;
  const DecodeResult mainResult = DecodeBytes(JpcDecoder(), large, mainBlocks, 700);
  EXPECT_EQ(mainResult.reason.find("too large to decode"), std::string::npos) << mainResult.reason;
  // The main header's COD, copied into the tile-part header with code blocks of 4 x 4.
  const std::size_t codLength = 2 + (std::size_t{large[cod + 2]} << 8 | large[cod + 3]);
  Bytes segment(large.begin() + static_cast<long>(cod),
                large.begin() + static_cast<long>(cod + codLength));
  segment[2 + 7 + 1] = 0;  // xcb: 2^(0+2)
  segment[2 + 7 + 2] = 0;  // ycb
  large.insert(large.begin() + static_cast<long>(sot + 12), segment.begin(), segment.end());
  // Psot, the tile-part's length, grows by the segment.
  const std::uint32_t psot = static_cast<std::uint32_t>(large[sot + 6]) << 24 |
                             static_cast<std::uint32_t>(large[sot + 7]) << 16 |
                             static_cast<std::uint32_t>(large[sot + 8]) << 8 | large[sot + 9];
  if (psot != 0) Put32(large, sot + 6, psot + static_cast<std::uint32_t>(segment.size()));
  CollectSink smallBlocks;
  const DecodeResult smallResult = DecodeBytes(JpcDecoder(), large, smallBlocks, 700);
  EXPECT_FALSE(smallResult.ok);
  EXPECT_NE(smallResult.reason.find("tiles of 8000 x 8000 pixels"), std::string::npos)
      << smallResult.reason;
}

TEST(Jpeg2000, ReasonCarriesTheLibraryMessage) {
  Bytes good = EncodeJ2k({.width = 64, .height = 48, .sample = Gradient});
  Bytes cut(good.begin(), good.begin() + good.size() - 10);
  CollectSink sink;
  DecodeResult result = DecodeBytes(JpcDecoder(), cut, sink);
  ASSERT_FALSE(result.ok);
  EXPECT_EQ(std::string(result.reason).rfind("the JPEG 2000 data is damaged: ", 0), 0u)
      << result.reason;
}

TEST(Jpeg2000, ReadsFromAFileSource) {
  FileSource source(DataPath("jp2/gradient.jp2"));
  ASSERT_TRUE(source.IsOpen());
  CollectSink sink;
  DecodeResult result = Jp2Decoder().Decode(source, sink, DecodeOptions{});
  ASSERT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(sink.fullWidth, 48u);
  EXPECT_EQ(sink.fullHeight, 32u);
  EXPECT_TRUE(sink.AllRowsSeen());
}

// Reads from memory as the kit's file source reads a file: once the stop is asked it delivers
// nothing more. Asks the stop itself after `stopAfter` bytes, as a window closing mid-load would.
class StoppingSource : public MemorySource {
 public:
  StoppingSource(Bytes bytes, LoadControl& control, std::size_t stopAfter)
      : MemorySource(std::move(bytes)), control_(control), stopAfter_(stopAfter) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (control_.Stopped()) return 0;
    const std::size_t n = MemorySource::Read(buffer, count);
    read += n;
    if (read >= stopAfter_) control_.stop = true;
    return n;
  }
  std::size_t read = 0;

 private:
  LoadControl& control_;
  std::size_t stopAfter_;
};

// Counts rows and asks the stop at the first.
class StoppingSink : public CollectSink {
 public:
  explicit StoppingSink(LoadControl& control) : control_(control) {}
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    CollectSink::Row(y, rgba);
    ++rows;
    control_.stop = true;
  }
  std::uint32_t rows = 0;

 private:
  LoadControl& control_;
};

// A stop ends a JPEG 2000 load at the next tile (OpenJPEG reads each tile's data as it comes to
// it) and between rows handed to the sink.
TEST(Jpeg2000, AStopEndsTheLoadBetweenTilesAndRows) {
  J2kPicture tiled;
  tiled.width = tiled.height = 512;
  tiled.tileSide = 32;
  tiled.sample = [](std::uint32_t c, std::uint32_t x, std::uint32_t y) {
    return static_cast<int>((x * 7 + y * 13 + c * 50 + (x * y) % 11) & 255);
  };
  const Bytes bytes = EncodeJ2k(tiled);
  ASSERT_GT(bytes.size(), 4u * 65536);  // OpenJPEG reads 64 KiB at a time
  DecodeOptions options;
  {
    LoadControl control;
    options.control = &control;
    StoppingSource source(bytes, control, bytes.size() / 4);
    CollectSink sink;
    const DecodeResult result = JpcDecoder().Decode(source, sink, options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "the load was stopped");
    EXPECT_LT(source.read, bytes.size() / 2) << "read on after the stop";
    EXPECT_FALSE(sink.AllRowsSeen());
  }
  {
    LoadControl control;
    options.control = &control;
    MemorySource source(bytes);
    StoppingSink sink(control);
    const DecodeResult result = JpcDecoder().Decode(source, sink, options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "the load was stopped");
    EXPECT_EQ(sink.height, 512u);
    EXPECT_LE(sink.rows, 1u);
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
