/*
 * Checks the MNG decoder on fixture files. Sniffing must accept the MNG and JNG fixtures and
 * reject a PNG signature and a three-byte prefix. Each good fixture must decode its first frame at
 * full size, with chosen pixels matching. Truncated, altered or oversized files must fail with a
 * reason. Every decode reads from a MemorySource into a CollectSink, which records the sizes told,
 * how many pictures were begun, which rows arrived and their pixels.
 */
#include <gtest/gtest.h>

#include "platform/imaging/decoders/mng_decoder.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

// The whole fixture is read into memory, and every fixture decode in this file uses the same
// DecodeOptions{700}.
DecodeResult DecodeFixture(const std::string& name, CollectSink& sink) {
  MemorySource source(ReadFile(DataPath("mng/" + name)));
  return MngDecoder().Decode(source, sink, DecodeOptions{700});
}

TEST(Mng, SniffsMngAndJng) {
  Decoder decoder = MngDecoder();
  EXPECT_EQ(decoder.type, kTypeMng);
  EXPECT_TRUE(decoder.Sniff(ReadFile(DataPath("mng/single.mng"))));
  EXPECT_TRUE(decoder.Sniff(ReadFile(DataPath("mng/photo.jng"))));
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_FALSE(decoder.Sniff(png));
  // A three-byte prefix is too short to hold any signature, so Sniff has to say no without reading
  // past it.
  EXPECT_FALSE(decoder.Sniff(std::span(png).first(3)));
}

struct PixelCheck {
  std::uint32_t x, y;
  Rgba expected;
  int tolerance;
};

struct MngCase {
  const char* file;
  std::uint32_t width, height;
  std::vector<PixelCheck> pixels;
};

class MngPixels : public ::testing::TestWithParam<MngCase> {};

// fullWidth and width are both expected to equal the file's size, so none of these fixtures is
// reduced under DecodeOptions{700}.
TEST_P(MngPixels, DecodesTheFirstFrameAtItsTrueSize) {
  const MngCase& c = GetParam();
  CollectSink sink;
  DecodeResult result = DecodeFixture(c.file, sink);
  ASSERT_TRUE(result.ok) << c.file << ": " << result.reason;
  EXPECT_EQ(sink.fullWidth, c.width);
  EXPECT_EQ(sink.fullHeight, c.height);
  EXPECT_EQ(sink.width, c.width);
  EXPECT_EQ(sink.height, c.height);
  EXPECT_TRUE(sink.AllRowsSeen());
  for (const PixelCheck& p : c.pixels) {
    Rgba got = sink.At(p.x, p.y);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(got[k], p.expected[k], p.tolerance)
          << c.file << " at " << p.x << "," << p.y << " channel " << k;
  }
}

// The JNG checks allow 4 levels because its picture is JPEG-coded; all the others must match
// exactly, including the alpha of 128 in single.mng and the fully transparent pixels of
// offset.mng.
INSTANTIATE_TEST_SUITE_P(
    Files, MngPixels,
    ::testing::Values(
        MngCase{"single.mng",
                8,
                6,
                {{1, 1, {255, 0, 0, 255}, 0},
                 {6, 4, {0, 0, 255, 255}, 0},
                 {3, 5, {255, 255, 255, 128}, 0}}},
        MngCase{"animated.mng", 6, 4, {{0, 0, {0, 200, 0, 255}, 0}, {5, 3, {0, 200, 0, 255}, 0}}},
        MngCase{"offset.mng",
                10,
                6,
                {{2, 1, {0, 200, 0, 255}, 0},
                 {4, 2, {0, 200, 0, 255}, 0},
                 {1, 1, {0, 0, 0, 0}, 0},
                 {5, 1, {0, 0, 0, 0}, 0}}},
        MngCase{"loop.mng", 4, 4, {{3, 3, {0, 200, 0, 255}, 0}}},
        MngCase{"photo.jng",
                16,
                8,
                {{2, 3, {0x30, 0xA0, 0x50, 255}, 4}, {13, 4, {0xE0, 0x20, 0x20, 255}, 4}}}));

TEST(Mng, MalformedFilesFailCleanly) {
  Bytes good = ReadFile(DataPath("mng/single.mng"));
  Bytes jng = ReadFile(DataPath("mng/photo.jng"));
  ASSERT_FALSE(good.empty());
  std::vector<std::pair<std::string, Bytes>> cases;
  for (const char* name :
       {"bad_huge.mng", "bad_big_canvas.mng", "bad_zero.mng", "bad_huge_ihdr.mng", "bad_crc.mng",
        "bad_empty_loop.mng", "bad_iend_crc.jng", "bad_wide_ihdr.mng", "bad_magnified.mng"})
    cases.emplace_back(name, ReadFile(DataPath(std::string("mng/") + name)));
  cases.emplace_back("empty", Bytes{});
  // Cuts at 8 bytes (signature only), 20 bytes (inside the header), 30 bytes short of the end, and
  // half of the JNG each stop the stream at a different stage.
  cases.emplace_back("signature only", Bytes(good.begin(), good.begin() + 8));
  cases.emplace_back("cut in the header", Bytes(good.begin(), good.begin() + 20));
  cases.emplace_back("cut in the image", Bytes(good.begin(), good.begin() + good.size() - 30));
  cases.emplace_back("jng cut", Bytes(jng.begin(), jng.begin() + jng.size() / 2));
  Bytes magic = good;
  // Changing byte 1 breaks the signature while the rest of the file stays valid.
  magic[1] = 'X';
  cases.emplace_back("wrong magic", magic);

  for (auto& [name, bytes] : cases) {
    ASSERT_FALSE(name.empty());
    CollectSink sink;
    MemorySource source(bytes);
    DecodeResult result = MngDecoder().Decode(source, sink, DecodeOptions{});
    EXPECT_FALSE(result.ok) << name;
    EXPECT_NE(std::string(result.reason), "") << name;
    // A damaged body fails after its header was told.
    EXPECT_LE(sink.begins, 1) << name;
    // If the picture was begun, some rows must be missing, so a failed decode never looks like a
    // finished picture.
    EXPECT_FALSE(sink.begins == 1 && sink.AllRowsSeen()) << name;
  }
}

// Files that libmng itself would mishandle are stopped before it sees them, for these reasons.
TEST(Mng, HostileClaimsAreStoppedForTheirReason) {
  // The reasons are compared whole with EXPECT_EQ, so each text must match exactly.
  const std::pair<const char*, const char*> cases[] = {
      {"bad_big_canvas.mng", "the MNG picture is too large"},
      {"bad_zero.mng", "the MNG claims an empty picture"},
      {"bad_wide_ihdr.mng", "the MNG picture is too large"},
      {"bad_magnified.mng", "the MNG picture is too large when magnified"},
      {"bad_huge_ihdr.mng", "the MNG picture is too large"},
  };
  for (const auto& [file, reason] : cases) {
    CollectSink sink;
    DecodeResult result = DecodeFixture(file, sink);
    EXPECT_FALSE(result.ok) << file;
    EXPECT_EQ(result.reason, reason) << file;
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
