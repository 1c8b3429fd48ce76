// DNG raw images read from the file as they go (strips, tiles, packed bits, lossless JPEG)
// against LibRaw's unpacked raw data, through the same mosaic maths.
#include <gtest/gtest.h>

#include <string>

#include "platform/imaging/decoders/raw_decoder.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

struct Decoded {
  DecodeResult result;
  CollectSink sink;
  RawSource from = RawSource::kNone;
  bool streamed = false;
};

void DecodeFile(const Decoder& decoder, const std::string& file, std::uint32_t minLongSide,
                Decoded& out) {
  MemorySource source(ReadFile(DataPath("raw/" + file)));
  out.result = decoder.Decode(source, out.sink, DecodeOptions{minLongSide});
  out.from = out.result.route.rawSource;
  out.streamed = out.result.route.rawStreamed;
}

struct SameCase {
  const char* file;
  std::uint32_t minLongSide;
  std::uint32_t width, height;  // what is delivered, as stored
};

class StreamedReading : public ::testing::TestWithParam<SameCase> {};

// The same maths on the same cells: the pictures must be equal to the bit.
TEST_P(StreamedReading, GivesTheUnpackedPicture) {
  const SameCase& c = GetParam();
  Decoded streamed, unpacked;
  DecodeFile(RawDecoder(), c.file, c.minLongSide, streamed);
  DecodeFile(RawDecoderUnpacked(), c.file, c.minLongSide, unpacked);
  ASSERT_TRUE(streamed.result.ok) << streamed.result.reason;
  ASSERT_TRUE(unpacked.result.ok) << unpacked.result.reason;
  EXPECT_EQ(streamed.from, RawSource::kMosaic);
  EXPECT_TRUE(streamed.streamed);
  EXPECT_EQ(unpacked.from, RawSource::kMosaic);
  EXPECT_FALSE(unpacked.streamed);
  EXPECT_EQ(streamed.sink.width, c.width);
  EXPECT_EQ(streamed.sink.height, c.height);
  EXPECT_EQ(streamed.sink.fullWidth, unpacked.sink.fullWidth);
  EXPECT_EQ(streamed.sink.fullHeight, unpacked.sink.fullHeight);
  ASSERT_EQ(streamed.sink.width, unpacked.sink.width);
  ASSERT_EQ(streamed.sink.height, unpacked.sink.height);
  ASSERT_TRUE(streamed.sink.AllRowsSeen());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < streamed.sink.pixels.size(); ++i)
    differing += streamed.sink.pixels[i] != unpacked.sink.pixels[i];
  EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StreamedReading,
    ::testing::Values(
        SameCase{"mosaic.dng", 20, 48, 32},  // one 16-bit strip
        SameCase{"mosaic.dng", 10, 24, 16},  // shrunk by 2 while read
        SameCase{"mosaic_turned.dng", 20, 48, 32}, SameCase{"mosaic_turned.dng", 10, 24, 16},
        SameCase{"xtrans.dng", 20, 32, 22}, SameCase{"mosaic_black_pattern.dng", 20, 48, 32},
        SameCase{"layout_strips_be.dng", 20, 48, 32},  // big-endian, 5-row strips
        SameCase{"layout_packed12.dng", 20, 48, 32},   // 12 bits packed, turned
        SameCase{"layout_packed10.dng", 20, 49, 32},
        SameCase{"layout_ljpeg.dng", 20, 48, 32},  // every predictor, 1, 2, 4 components
        SameCase{"layout_ljpeg.dng", 7, 16, 11}, SameCase{"layout_ljpeg_turned.dng", 20, 48, 32},
        SameCase{"layout_ljpeg16.dng", 20, 48, 32}),  // 16 bits, differences of 2^15, restarts
    [](const ::testing::TestParamInfo<SameCase>& param) {
      std::string name = param.param.file;
      name = name.substr(0, name.find('.')) + "_" + std::to_string(param.param.minLongSide);
      return name;
    });

// Files LibRaw reads wrongly (it fails on uncompressed tiles, reads strips as if they followed
// one another, and ignores a lossless JPEG's point transform) against a twin with the same cells
// stored in a way it reads right; the lossless JPEG tiles also against plain 16-bit strips, so that
// LibRaw is not the JPEG decoder's only judge.
TEST(StreamedReading, GivesTheCellsOfATwinStoredAnotherWay) {
  const std::pair<const char*, const char*> twins[] = {
      {"layout_tiles.dng", "layout_strips_be.dng"},
      {"layout_ljpeg.dng", "layout_strips_be.dng"},
      {"layout_ljpeg_strips.dng", "xtrans.dng"},
      {"layout_packed12_gaps.dng", "layout_packed12.dng"},
      {"layout_ljpeg_pt.dng", "layout_quantised.dng"},  // LibRaw ignores the point transform
  };
  for (const auto& [file, twin] : twins) {
    SCOPED_TRACE(file);
    Decoded one, other;
    DecodeFile(RawDecoder(), file, 20, one);
    DecodeFile(RawDecoder(), twin, 20, other);
    ASSERT_TRUE(one.result.ok) << one.result.reason;
    ASSERT_TRUE(other.result.ok) << other.result.reason;
    EXPECT_TRUE(one.streamed && other.streamed);
    EXPECT_TRUE(one.sink.AllRowsSeen());
    EXPECT_EQ(one.sink.width, other.sink.width);
    EXPECT_EQ(one.sink.pixels, other.sink.pixels);
  }
}

TEST(StreamedReading, ReadsFromAnOpenFile) {
  for (const char* file : {"layout_ljpeg.dng", "layout_packed12.dng"}) {
    CollectSink sink;
    FileSource source(DataPath(std::string("raw/") + file));
    ASSERT_TRUE(source.IsOpen());
    const DecodeResult result = RawDecoder().Decode(source, sink, DecodeOptions{20});
    ASSERT_TRUE(result.ok) << file << ": " << result.reason;
    EXPECT_EQ(result.route.rawSource, RawSource::kMosaic) << file;
    EXPECT_TRUE(result.route.rawStreamed) << file;
    EXPECT_TRUE(sink.AllRowsSeen()) << file;
  }
  // Full size is LibRaw's processing, as before.
  CollectSink sink;
  MemorySource source(ReadFile(DataPath("raw/layout_ljpeg.dng")));
  const DecodeResult full = RawDecoder().Decode(source, sink, DecodeOptions{});
  ASSERT_TRUE(full.ok);
  EXPECT_EQ(full.route.rawSource, RawSource::kLibRaw);
  EXPECT_FALSE(full.route.rawStreamed);
}

TEST(StreamedReading, FuzzSeedsReachIt) {
  // The raw fuzz target asks for 64 pixels: these seeds must take the streamed reader there.
  for (const char* file : {"seed_ljpeg_136x24.dng", "seed_packed12_136x24.dng"}) {
    Decoded decoded;
    DecodeFile(RawDecoder(), file, 64, decoded);
    EXPECT_TRUE(decoded.result.ok) << file << ": " << decoded.result.reason;
    EXPECT_TRUE(decoded.streamed) << file;
  }
}

struct BrokenCase {
  const char* file;
  const char* reason;  // part of the expected reason
};

class BrokenDng : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenDng, FailsWithAReason) {
  const BrokenCase& c = GetParam();
  Decoded decoded;
  DecodeFile(RawDecoder(), c.file, 20, decoded);
  EXPECT_FALSE(decoded.result.ok);
  const std::string reason = decoded.result.reason;
  EXPECT_EQ(reason.rfind("the raw file", 0), 0u) << reason;
  EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  EXPECT_FALSE(decoded.sink.badRows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenDng,
    ::testing::Values(BrokenCase{"broken_ljpeg_truncated.dng", "data ends early"},
                      BrokenCase{"broken_tiles_truncated.dng", "data ends early"},
                      BrokenCase{"broken_ljpeg_offset_past_end.dng", "past the end of the file"},
                      BrokenCase{"broken_ljpeg_absurd_count.dng", "tiles do not match"},
                      BrokenCase{"broken_ljpeg_bad_huffman.dng", "data is damaged"},
                      BrokenCase{"broken_ljpeg_small_frame.dng", "a tile is too small"}),
    [](const ::testing::TestParamInfo<BrokenCase>& param) {
      std::string name = param.param.file;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace quenmoor::imaging::testing
