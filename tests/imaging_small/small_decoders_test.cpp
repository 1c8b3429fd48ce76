// The small-format decoders against the fixtures of tests/data/make_small_fixtures.py: good
// pictures decode to their known pixels, malformed ones fail cleanly, and no cut or damaged
// copy of a good picture makes a decoder misbehave.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/imaging_small/decoders.h"
#include "tests/imaging_small/fixtures.h"
#include "tests/imaging_small/support.h"

namespace quenmoor::imaging::test {
namespace {

// Drops fixtures whose folder has no entry in SmallDecoders, so GoodFixture::decoder() can use
// at() without throwing.
std::vector<Fixture> OwnGoodFixtures() {
  std::vector<Fixture> all = GoodFixtures();
  std::erase_if(all, [](const Fixture& f) { return !SmallDecoders().count(FolderOf(f.path)); });
  return all;
}

DecodeResult Decode(const Decoder& decoder, std::vector<std::uint8_t> bytes, PictureSink& sink,
                    bool exposeMemory = true) {
  // exposeMemory picks between the memory and the streaming mode of the source, the two modes the
  // tests name "memory" and "stream".
  MemorySource source(std::move(bytes), exposeMemory);
  return decoder.Decode(source, sink, DecodeOptions{});
}

// A decode that claims success must have delivered the whole picture, and only valid rows.
void ExpectConsistent(const DecodeResult& result, const PictureSink& sink) {
  // These hold on either outcome: no invalid row is ever delivered, and Begin is called at most
  // once. Success then requires exactly one Begin, every row and an empty reason; failure requires
  // a non-empty reason.
  EXPECT_EQ(sink.badRows, 0);
  EXPECT_LE(sink.begins, 1);
  if (result.ok) {
    EXPECT_EQ(sink.begins, 1);
    EXPECT_TRUE(sink.AllRows());
    EXPECT_EQ(result.reason, "");
  } else {
    EXPECT_NE(result.reason, "");
  }
}

class GoodFixture : public testing::TestWithParam<Fixture> {
 protected:
  // The decoder is chosen by the fixture's folder, so a bmp fixture always goes to the BMP
  // decoder.
  const Decoder& decoder() const { return SmallDecoders().at(FolderOf(GetParam().path)); }
  std::vector<std::uint8_t> bytes() const { return ReadFileBytes(DataPath(GetParam().path)); }
};

TEST_P(GoodFixture, DecodesToKnownPixelsFromMemoryAndFromAStream) {
  const std::uint32_t w = GetParam().width, h = GetParam().height;
  const auto expected = ExpectedPixels(GetParam());
  // The reference file must hold exactly four bytes per pixel: a 3 x 2 picture needs 24 bytes.
  ASSERT_EQ(expected.size(), std::size_t{w} * h * 4);
  for (bool memory : {true, false}) {
    SCOPED_TRACE(memory ? "memory" : "stream");
    PictureSink sink;
    const auto result = Decode(decoder(), bytes(), sink, memory);
    ASSERT_TRUE(result.ok) << result.reason;
    ExpectConsistent(result, sink);
    EXPECT_EQ(sink.width, w);
    EXPECT_EQ(sink.height, h);
    ASSERT_EQ(sink.pixels.size(), expected.size());
    int wrong = 0;
    // After five mismatches the inner loop's condition stops it on every remaining row, so at most
    // five pixel failures are reported per mode.
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w && wrong < 5; ++x) {
        const std::uint8_t* got = sink.At(x, y);
        const std::uint8_t* want = &expected[(y * w + x) * 4];
        wrong += !std::equal(got, got + 4, want);
        EXPECT_TRUE(std::equal(got, got + 4, want))
            << "pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
            << int(got[2]) << "," << int(got[3]) << " instead of " << int(want[0]) << ","
            << int(want[1]) << "," << int(want[2]) << "," << int(want[3]);
      }
  }
}

TEST_P(GoodFixture, IsRecognisedByItsOwnSniffAndNoOtherSmallFormat) {
  const auto head = bytes();
  // Sniff is given at most the first 64 bytes, or the whole file when it is shorter.
  const std::span<const std::uint8_t> first(head.data(), std::min<std::size_t>(head.size(), 64));
  for (const auto& [folder, other] : SmallDecoders()) {
    // Exactly one sniff must say yes: the decoder whose type equals this fixture's own decoder's
    // type.
    const bool own = other.type == decoder().type;
    EXPECT_EQ(other.Sniff(first), own) << other.name;
  }
}

// Every prefix of a good file either fails or still delivers a whole picture, never anything
// in between, and never reads out of bounds (the sanitizer build checks that).
TEST_P(GoodFixture, EveryTruncationFailsCleanlyOrDeliversEveryRow) {
  const auto all = bytes();
  // n runs from 0, the empty input, to one byte short of the whole file. n % 2 alternates the
  // modes: even lengths stream and odd ones read from memory.
  for (std::size_t n = 0; n < all.size(); ++n) {
    SCOPED_TRACE(n);
    PictureSink sink;
    const auto result =
        Decode(decoder(), std::vector<std::uint8_t>(all.begin(), all.begin() + n), sink, n % 2);
    ExpectConsistent(result, sink);
  }
}

TEST_P(GoodFixture, SurvivesRandomDamage) {
  const auto all = bytes();
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    auto damaged = all;
    // The number of overwritten bytes cycles through 1, 2, 3, 4. The fixed seed 1234 makes every
    // round the same on each run, so a failure can be reproduced.
    const int flips = 1 + round % 4;
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = random() % damaged.size();
      // Every third round writes 0xFF, a value likely to push lengths and counts to their maximum.
      // The other rounds write a random byte.
      damaged[at] = static_cast<std::uint8_t>(round % 3 == 0 ? 0xFF : random());
    }
    PictureSink sink;
    const auto result = Decode(decoder(), std::move(damaged), sink, round % 2);
    ExpectConsistent(result, sink);
  }
}

INSTANTIATE_TEST_SUITE_P(Small, GoodFixture, testing::ValuesIn(OwnGoodFixtures()),
                         TestName<Fixture>);

class BadFixture : public testing::TestWithParam<std::string> {};

TEST_P(BadFixture, FailsCleanly) {
  // BadFixtures lists only the folders of FixtureFolders, each of which has a decoder, so at()
  // finds one.
  const Decoder& decoder = SmallDecoders().at(FolderOf(GetParam()));
  for (bool memory : {true, false}) {
    PictureSink sink;
    const auto result = Decode(decoder, ReadFileBytes(DataPath(GetParam())), sink, memory);
    EXPECT_FALSE(result.ok);
    ExpectConsistent(result, sink);
    // Huge claims are refused before the sink is asked to take the picture.
    if (GetParam().find("huge") != std::string::npos) {
      EXPECT_EQ(sink.begins, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Small, BadFixture, testing::ValuesIn(BadFixtures()),
                         TestName<std::string>);

// Trying by content must not misread other formats: the signature-less formats (TGA, WBMP) and
// the weak one (PCX) above all. Heads as real files of those formats begin, the rest zeros.
TEST(SmallDecoders, SniffsClaimNoOtherFormatsHead) {
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> heads = {
      {"PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0}},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1}},
      {"JPEG Exif", {0xFF, 0xD8, 0xFF, 0xE1, 0x1C, 0x45, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 13, 0, 5, 0, 0xF7, 0, 0}},
      {"TIFF II", {'I', 'I', 42, 0, 8, 0, 0, 0, 14, 0, 0, 1, 3, 0, 1, 0}},
      {"TIFF MM", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 14, 1, 0, 0, 3, 0, 0}},
      {"JP2", {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10, 0, 0, 0, 20, 'f', 't', 'y', 'p'}},
      {"JPEG 2000 code stream", {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0, 0, 0, 0, 13, 0, 0, 0, 5}},
      {"EMF", {1, 0, 0, 0, 108, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0}},
      {"WMF placeable", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x20, 3, 0x40, 2, 0xE8, 3}},
      {"WMF", {1, 0, 9, 0, 0, 3, 0x32, 0, 0, 0, 2, 0, 0x0A, 0, 0, 0, 0, 0}},
      {"MNG", {0x8A, 'M', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 28, 'M', 'H', 'D', 'R'}},
      {"JNG", {0x8B, 'J', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 16, 'J', 'H', 'D', 'R'}},
      {"Canon CRW", {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 2, 0}},
      {"Fuji RAF", {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W'}},
      {"Sigma X3F", {'F', 'O', 'V', 'b', 0, 0, 2, 0, 0, 0, 0, 0}},
      {"Minolta MRW", {0, 'M', 'R', 'M', 0, 0, 0, 0x68, 0, 'P', 'R', 'D', 0, 0, 0, 24}},
      {"ZIP", {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0}},
      {"text", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', 10}},
      {"zeros", {}},
  };
  // Each head is tried at its own length and again padded with zeros to 64 bytes, the length the
  // sniff test above passes.
  for (const auto& [name, start] : heads) {
    for (std::size_t length : {start.size(), std::size_t{64}}) {
      std::vector<std::uint8_t> head = start;
      // The floor of 1 turns the empty "zeros" head into a single zero byte, so Sniff is never
      // handed an empty span.
      head.resize(std::max(length, std::size_t{1}), 0);
      for (const auto& [folder, decoder] : SmallDecoders())
        EXPECT_FALSE(decoder.Sniff(head))
            << decoder.name << " claims a " << name << " head of " << head.size() << " bytes";
    }
  }
  // PAM (P7) is the PNM reader's own.
  const std::vector<std::uint8_t> pam = {'P', '7', 10, 'W', 'I', 'D', 'T', 'H', ' ', '1', '3', 10};
  // Only the decoder filed under "pnm" may accept the PAM head; every other decoder must refuse
  // it.
  for (const auto& [folder, decoder] : SmallDecoders())
    EXPECT_EQ(decoder.Sniff(pam), folder == "pnm") << decoder.name << " and a PAM head";
}

// Inputs the fuzzers kept (tests/data/fuzz/<format>/): each fails cleanly or decodes whole.
TEST(SmallDecoders, StoredFuzzInputsKeepTheContract) {
  // The count makes the test fail when no fuzz folder exists or every folder is empty, rather than
  // pass having checked nothing.
  int inputs = 0;
  for (const auto& [folder, decoder] : SmallDecoders()) {
    const std::filesystem::path dir = DataPath("fuzz/" + folder);
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      SCOPED_TRACE(entry.path().string());
      for (bool memory : {true, false}) {
        PictureSink sink;
        ExpectConsistent(Decode(decoder, ReadFileBytes(entry.path().string()), sink, memory), sink);
      }
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0);
}

// This catches a fixture list or bad folder that has lost a format: each decoder needs at least
// one good and one bad file.
TEST(SmallDecoders, EveryFormatHasGoodAndBadFixtures) {
  const auto good = GoodFixtures();
  const auto bad = BadFixtures();
  for (const auto& [folder, decoder] : SmallDecoders()) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(std::any_of(good.begin(), good.end(),
                            [&](const Fixture& f) { return FolderOf(f.path) == folder; }));
    EXPECT_TRUE(std::any_of(bad.begin(), bad.end(),
                            [&](const std::string& s) { return FolderOf(s) == folder; }));
  }
}

// A refusing sink stops the decode before any row.
TEST(SmallDecoders, StopWhenTheSinkRefusesThePicture) {
  // The sink refuses every picture by returning false from Begin, and counts any Row calls made
  // after that.
  class Refusing final : public RowSink {
   public:
    bool Begin(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
      return false;
    }
    void Row(std::uint32_t, const std::uint8_t*) override { ++rows; }
    int rows = 0;
  };
  for (const auto& fixture : GoodFixtures()) {
    SCOPED_TRACE(fixture.path);
    MemorySource source(ReadFileBytes(DataPath(fixture.path)));
    Refusing sink;
    EXPECT_FALSE(SmallDecoders().at(FolderOf(fixture.path)).Decode(source, sink, {}).ok);
    // A decoder must not deliver rows after Begin returned false, so the count stays zero.
    EXPECT_EQ(sink.rows, 0);
  }
}

}  // namespace
}  // namespace quenmoor::imaging::test
