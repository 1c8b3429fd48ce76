// Large baseline JPEGs with restart markers are decoded in two parts at once; the rows must be
// the very bytes one pass gives, and a damaged file must fail as it does in one pass.
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imaging/decoders/helper_thread.h"
#include "platform/imaging/decoders/jpeg_decoder.h"
#include "tests/imaging_formats/test_support.h"
#include "tests/imaging_mem/jpeg_writer.h"

namespace quenmoor::imaging::testing {
namespace {

struct Outcome {
  bool ok = false;
  std::string reason;
  bool split = false;
  CollectSink sink;
};

Outcome Decode(ByteSource& source, std::uint32_t minLongSide) {
  Outcome out;
  const DecodeResult result = JpegDecoder().Decode(source, out.sink, DecodeOptions{minLongSide});
  out.ok = result.ok;
  out.reason = result.reason;
  out.split = result.route.splitInTwo;
  return out;
}

void ExpectSame(const Outcome& reference, const Outcome& split, const char* how) {
  SCOPED_TRACE(how);
  EXPECT_EQ(split.ok, reference.ok);
  EXPECT_EQ(split.reason, reference.reason);
  EXPECT_EQ(split.sink.width, reference.sink.width);
  EXPECT_EQ(split.sink.height, reference.sink.height);
  EXPECT_EQ(split.sink.seen, reference.sink.seen);
  EXPECT_FALSE(split.sink.badRows);
  EXPECT_TRUE(split.sink.pixels == reference.sink.pixels);
}

// The file decoded through a memory source and through a file (both can be read twice), next to
// the one-pass reference. A file that loads is read in two parts from both when `split`: a
// helper that gave up falls back to one pass, which the rows alone would not show.
void ExpectLikeOnePass(const Bytes& file, std::uint32_t minLongSide, bool expectOk,
                       bool split = false) {
  const HelpersOnAnyMachine anyMachine;
  StreamOnly stream(file);
  const Outcome reference = Decode(stream, minLongSide);
  ASSERT_EQ(reference.ok, expectOk) << reference.reason;
  EXPECT_FALSE(reference.split);

  MemorySource memory(file);
  const Outcome fromMemory = Decode(memory, minLongSide);
  ExpectSame(reference, fromMemory, "from memory");
  EXPECT_EQ(fromMemory.split, split && expectOk) << "from memory";

  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("quenmoor_restart_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
        "_" + std::to_string(file.size()) + ".jpg"))
          .string();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  FileSource onDisk(path);
  const Outcome fromFile = Decode(onDisk, minLongSide);
  ExpectSame(reference, fromFile, "from a file");
  EXPECT_EQ(fromFile.split, split && expectOk) << "from a file";
  std::filesystem::remove(path);
}

struct Layout {
  const char* name;
  J_COLOR_SPACE colour;
  int hY, vY;
  unsigned restart;  // in MCUs; 0: one MCU row
  std::uint32_t minLongSide;
  bool split;  // read in two parts
};

class RestartSplit : public ::testing::TestWithParam<Layout> {};

Bytes Write(const Layout& l, std::uint32_t width, std::uint32_t height) {
  ProgressiveLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colour = l.colour;
  layout.hY = l.hY;
  layout.vY = l.vY;
  layout.progressive = false;
  layout.noise = 40;
  const std::uint32_t mcuWidth =
      8u * static_cast<std::uint32_t>(l.colour == JCS_GRAYSCALE ? 1 : l.hY);
  layout.restartInterval = l.restart != 0 ? l.restart : (width + mcuWidth - 1) / mcuWidth;
  return WriteProgressive(layout);
}

TEST_P(RestartSplit, RowsAreTheBytesOfOnePass) {
  // Past the size where the second part is worth a thread; odd sizes leave partial MCUs.
  const Bytes file = Write(GetParam(), 2403, 1797);
  ExpectLikeOnePass(file, GetParam().minLongSide, true, GetParam().split);
}

TEST_P(RestartSplit, DamageFailsAsInOnePass) {
  const Bytes file = Write(GetParam(), 2403, 1797);
  // Cut in either part, and a restart marker of the second part out of sequence.
  for (const double at : {0.3, 0.8}) {
    SCOPED_TRACE(at);
    ExpectLikeOnePass(
        Bytes(file.begin(),
              file.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(file.size()) * at)),
        GetParam().minLongSide, false);
  }
  Bytes wrong = file;
  for (std::size_t i = wrong.size() * 3 / 4; i + 1 < wrong.size(); ++i) {
    if (wrong[i] == 0xFF && wrong[i + 1] >= 0xD0 && wrong[i + 1] <= 0xD7) {
      wrong[i + 1] = static_cast<std::uint8_t>(0xD0 + ((wrong[i + 1] - 0xD0 + 3) & 7));
      break;
    }
  }
  StreamOnly stream(wrong);
  const Outcome reference = Decode(stream, GetParam().minLongSide);
  MemorySource memory(wrong);
  ExpectSame(reference, Decode(memory, GetParam().minLongSide), "a marker out of sequence");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RestartSplit,
    ::testing::Values(Layout{"ycc420_row", JCS_YCbCr, 2, 2, 0, 300, true},
                      Layout{"ycc420_7mcus", JCS_YCbCr, 2, 2, 7, 300, true},
                      Layout{"ycc422_row", JCS_YCbCr, 2, 1, 0, 300, true},
                      // Chroma stretched vertically: its rows need the MCU row above.
                      Layout{"ycc440_row", JCS_YCbCr, 1, 2, 0, 300, false},
                      Layout{"ycc444_quarter", JCS_YCbCr, 1, 1, 0, 600, true},
                      Layout{"ycc420_quarter", JCS_YCbCr, 2, 2, 0, 600, true},
                      Layout{"grey_row", JCS_GRAYSCALE, 1, 1, 0, 300, true},
                      Layout{"cmyk_row", JCS_CMYK, 1, 1, 0, 300, true}),
    [](const ::testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quenmoor::imaging::testing
