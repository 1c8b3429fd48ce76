// JPEG XL files made by cjxl at test time: what the decoder delivers, at full size and averaged
// 8 x 8 for a reduced picture, matches djxl's own decode of the same file, averaged the same way.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/imaging/decoders/jxl_decoder.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

constexpr std::uint32_t kWidth = 512, kHeight = 384;

struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Gradients, a checker of fine detail and a disc; with alpha, a soft-edged ellipse.
void WriteSource(const std::string& path, bool alpha) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", kWidth,
               kHeight, alpha ? 4 : 3, alpha ? "RGB_ALPHA" : "RGB");
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const int dx = static_cast<int>(x) - 300, dy = static_cast<int>(y) - 180;
      const bool disc = dx * dx + dy * dy < 90 * 90;
      const bool checker = x < 128 && y > 256 && ((x / 4 + y / 4) % 2 == 0);
      std::uint8_t px[4] = {static_cast<std::uint8_t>(disc ? 230 : x * 255 / kWidth),
                            static_cast<std::uint8_t>(checker ? 240 : y * 255 / kHeight),
                            static_cast<std::uint8_t>(disc ? 40 : (x + y) % 256), 255};
      const double ex = (x - 256.0) / 230.0, ey = (y - 192.0) / 170.0;
      const double r = ex * ex + ey * ey;
      px[3] = static_cast<std::uint8_t>(r < 0.8 ? 255 : r > 1.0 ? 0 : (1.0 - r) / 0.2 * 255);
      std::fwrite(px, 1, alpha ? 4 : 3, f);
    }
  }
  std::fclose(f);
}

// A PPM (P6) or PAM (P7) as djxl writes them, as RGBA.
Picture ReadNetpbm(const std::string& path) {
  Picture p;
  const Bytes bytes = ReadFile(path);
  const std::string text(bytes.begin(), bytes.end());
  std::size_t data = 0;
  unsigned depth = 3;
  if (text.starts_with("P7")) {
    const std::size_t end = text.find("ENDHDR\n");
    if (end == std::string::npos) return p;
    std::sscanf(text.c_str() + text.find("WIDTH"), "WIDTH %u", &p.width);
    std::sscanf(text.c_str() + text.find("HEIGHT"), "HEIGHT %u", &p.height);
    std::sscanf(text.c_str() + text.find("DEPTH"), "DEPTH %u", &depth);
    data = end + 7;
  } else {
    unsigned maxval = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "P6 %u %u %u%n", &p.width, &p.height, &maxval, &used) != 3) {
      return p;
    }
    data = static_cast<std::size_t>(used) + 1;
  }
  const std::size_t count = std::size_t{p.width} * p.height;
  if ((depth != 3 && depth != 4) || bytes.size() < data + count * depth) return {};
  p.rgba.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    for (unsigned c = 0; c < 4; ++c) {
      p.rgba[i * 4 + c] = c < depth ? bytes[data + i * depth + c] : 255;
    }
  }
  return p;
}

// The decoder's own reduction: premultiplied averages over 8 x 8 blocks, rounded.
Picture Averaged(const Picture& in, std::uint32_t f) {
  Picture out;
  out.width = (in.width + f - 1) / f;
  out.height = (in.height + f - 1) / f;
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  for (std::uint32_t gy = 0; gy < out.height; ++gy) {
    for (std::uint32_t gx = 0; gx < out.width; ++gx) {
      std::uint64_t s[4] = {};
      std::uint64_t n = 0;
      for (std::uint32_t y = gy * f; y < std::min(in.height, gy * f + f); ++y) {
        for (std::uint32_t x = gx * f; x < std::min(in.width, gx * f + f); ++x, ++n) {
          const std::uint8_t* p = &in.rgba[(std::size_t{y} * in.width + x) * 4];
          for (int c = 0; c < 3; ++c) s[c] += std::uint64_t{p[c]} * p[3];
          s[3] += p[3];
        }
      }
      std::uint8_t* o = &out.rgba[(std::size_t{gy} * out.width + gx) * 4];
      o[3] = static_cast<std::uint8_t>((s[3] + n / 2) / n);
      for (int c = 0; c < 3; ++c) {
        o[c] = static_cast<std::uint8_t>(s[3] == 0 ? 0 : (s[c] + s[3] / 2) / s[3]);
      }
    }
  }
  return out;
}

bool Shell(const std::string& command) {
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

class JxlAgainstDjxl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Shell("command -v cjxl") || !Shell("command -v djxl")) {
      GTEST_SKIP() << "cjxl and djxl (libjxl-tools) are needed";
    }
    char dir[] = "/tmp/quenmoor-jxl-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

// Each sample is rounded to 8 bits once, by libjxl for djxl and by the decoder here (from the
// floats libjxl hands over): a lossless file's samples are whole levels and come out exact, a
// lossy file's may round the other way by one level.
TEST_F(JxlAgainstDjxl, FullAndReducedPicturesMatchDjxl) {
  const struct {
    const char* name;
    const char* options;
    bool alpha;
    int tolerance;
  } cases[] = {
      {"lossy", "-d 1 -e 3", false, 1},
      {"lossless", "-d 0 -e 1", false, 0},
      {"lossy_alpha", "-d 1 -e 3", true, 1},
      {"lossless_alpha", "-d 0 -e 2", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir_ + "/" + c.name;
    const std::string decoded = base + (c.alpha ? "_djxl.pam" : "_djxl.ppm");
    WriteSource(base + ".pam", c.alpha);
    ASSERT_TRUE(
        Shell("cjxl --quiet " + std::string(c.options) + " " + base + ".pam " + base + ".jxl"));
    ASSERT_TRUE(Shell("djxl " + base + ".jxl " + decoded));
    const Picture reference = ReadNetpbm(decoded);
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);
    for (const std::uint32_t minLongSide : {0u, kWidth / 8}) {
      SCOPED_TRACE(minLongSide);
      const Picture want = minLongSide == 0 ? reference : Averaged(reference, 8);
      CollectSink sink;
      FileSource source(base + ".jxl");
      const DecodeResult result = JpegXlDecoder().Decode(source, sink, DecodeOptions{minLongSide});
      ASSERT_TRUE(result.ok) << result.reason;
      ASSERT_EQ(sink.width, want.width);
      ASSERT_EQ(sink.height, want.height);
      ASSERT_TRUE(sink.AllRowsSeen());
      int worst = 0;
      for (std::size_t i = 0; i < want.rgba.size(); ++i) {
        worst = std::max(worst, std::abs(int{sink.pixels[i]} - int{want.rgba[i]}));
      }
      EXPECT_LE(worst, c.tolerance);
    }
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
