// The small-format decoders against the fixtures of tests/data/make_small_fixtures.py: good
// pictures decode to their known pixels, malformed ones fail cleanly, and no cut or damaged
// copy of a good picture makes a decoder misbehave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/imaging_small/decoders.h"
#include "tests/imaging_small/support.h"

namespace quenmoor::imaging::test {
namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& relative) {
  return relative.substr(0, relative.find('/'));
}

// "folder/name.ext width height" per good picture.
struct Fixture {
  std::string path;
  std::uint32_t width = 0, height = 0;
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.path; }

std::vector<Fixture> GoodFixtures() {
  std::vector<Fixture> all;
  std::ifstream list(DataPath("small_fixtures.txt"));
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Fixture f;
    fields >> f.path >> f.width >> f.height;
    if (SmallDecoders().count(FolderOf(f.path))) all.push_back(f);
  }
  return all;
}

std::vector<std::string> BadFixtures() {
  std::vector<std::string> names;
  for (const auto& [folder, decoder] : SmallDecoders()) {
    const fs::path dir = DataPath(folder + "/bad");
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(folder + "/bad/" + entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Path(const std::string& s) { return s; }
std::string Path(const Fixture& f) { return f.path; }

template <typename T>
std::string TestName(const testing::TestParamInfo<T>& info) {
  std::string name = Path(info.param);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

DecodeResult Decode(const Decoder& decoder, std::vector<std::uint8_t> bytes, PictureSink& sink,
                    bool exposeMemory = true) {
  MemorySource source(std::move(bytes), exposeMemory);
  return decoder.Decode(source, sink, DecodeOptions{});
}

// A decode that claims success must have delivered the whole picture, and only valid rows.
void ExpectConsistent(const DecodeResult& result, const PictureSink& sink) {
  EXPECT_EQ(sink.badRows, 0);
  EXPECT_LE(sink.begins, 1);
  if (result.ok) {
    EXPECT_EQ(sink.begins, 1);
    EXPECT_TRUE(sink.AllRows());
    EXPECT_STREQ(result.reason, "");
  } else {
    EXPECT_STRNE(result.reason, "");
  }
}

class GoodFixture : public testing::TestWithParam<Fixture> {
 protected:
  const Decoder& decoder() const { return SmallDecoders().at(FolderOf(GetParam().path)); }
  std::vector<std::uint8_t> bytes() const { return ReadFileBytes(DataPath(GetParam().path)); }
};

TEST_P(GoodFixture, DecodesToKnownPixelsFromMemoryAndFromAStream) {
  const std::string path = DataPath(GetParam().path);
  const std::uint32_t w = GetParam().width, h = GetParam().height;
  const auto expected = ReadFileBytes(path.substr(0, path.rfind('.')) + ".rgba");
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
  const std::span<const std::uint8_t> first(head.data(), std::min<std::size_t>(head.size(), 64));
  for (const auto& [folder, other] : SmallDecoders()) {
    const bool own = other.type == decoder().type;
    EXPECT_EQ(other.Sniff(first), own) << other.name;
  }
}

// Every prefix of a good file either fails or still delivers a whole picture, never anything
// in between, and never reads out of bounds (the sanitizer build checks that).
TEST_P(GoodFixture, EveryTruncationFailsCleanlyOrDeliversEveryRow) {
  const auto all = bytes();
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
    const int flips = 1 + round % 4;
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = random() % damaged.size();
      damaged[at] = static_cast<std::uint8_t>(round % 3 == 0 ? 0xFF : random());
    }
    PictureSink sink;
    const auto result = Decode(decoder(), std::move(damaged), sink, round % 2);
    ExpectConsistent(result, sink);
  }
}

INSTANTIATE_TEST_SUITE_P(Small, GoodFixture, testing::ValuesIn(GoodFixtures()), TestName<Fixture>);

class BadFixture : public testing::TestWithParam<std::string> {};

TEST_P(BadFixture, FailsCleanly) {
  const Decoder& decoder = SmallDecoders().at(FolderOf(GetParam()));
  for (bool memory : {true, false}) {
    PictureSink sink;
    const auto result = Decode(decoder, ReadFileBytes(DataPath(GetParam())), sink, memory);
    EXPECT_FALSE(result.ok);
    ExpectConsistent(result, sink);
  }
}

INSTANTIATE_TEST_SUITE_P(Small, BadFixture, testing::ValuesIn(BadFixtures()),
                         TestName<std::string>);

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
    EXPECT_EQ(sink.rows, 0);
  }
}

}  // namespace
}  // namespace quenmoor::imaging::test
