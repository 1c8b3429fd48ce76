// The resolution a file states for printing: read from JFIF, EXIF, PNG pHYs and TIFF, in dots per
// inch as the picture is shown; absent when the file states none or only an aspect ratio.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/exif.h"
#include "platform/imaging/probe.h"
#include "platform/imaging/ximage.h"
#include "tests/imaging/encode.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;

// An EXIF block (with JPEG's "Exif\0\0" first unless `bare`, as PNG stores it) with XResolution,
// YResolution (RATIONALs stored after the IFD), an optional ResolutionUnit and an optional
// orientation, in either byte order.
Bytes ExifResolutionBlock(bool big, std::uint32_t xNum, std::uint32_t xDen, std::uint32_t yNum,
                          std::uint32_t yDen, int unit, std::uint16_t orientation = 0,
                          bool bare = false) {
  Bytes out = {'E', 'x', 'i', 'f', 0, 0};
  if (bare) out.clear();
  const std::size_t base = out.size();
  auto u16 = [&](std::uint32_t v) {
    const auto hi = static_cast<std::uint8_t>(v >> 8), lo = static_cast<std::uint8_t>(v);
    out.push_back(big ? hi : lo);
    out.push_back(big ? lo : hi);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(big ? v >> 16 : v & 0xFFFF);
    u16(big ? v & 0xFFFF : v >> 16);
  };
  out.push_back(big ? 'M' : 'I');
  out.push_back(big ? 'M' : 'I');
  u16(42);
  u32(8);
  const std::uint32_t count = 2 + (unit != 0 ? 1 : 0) + (orientation != 0 ? 1 : 0);
  const std::uint32_t rationals = 8 + 2 + count * 12 + 4;
  u16(count);
  if (orientation != 0) u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
  u16(0x011A), u16(5), u32(1), u32(rationals);
  u16(0x011B), u16(5), u32(1), u32(rationals + 8);
  if (unit != 0) u16(0x0128), u16(3), u32(1), u16(static_cast<std::uint32_t>(unit)), u16(0);
  u32(0);
  EXPECT_EQ(out.size() - base, rationals);
  u32(xNum), u32(xDen), u32(yNum), u32(yDen);
  return out;
}

TEST(ExifResolution, ReadsRationalsAndTheirUnit) {
  const struct {
    bool big;
    std::uint32_t xNum, xDen, yNum, yDen;
    int unit;
    double x, y;  // 0: none
  } cases[] = {
      {false, 300, 1, 300, 1, 2, 300, 300},
      {true, 72, 1, 72, 1, 0, 72, 72},                   // inches when the unit is missing
      {false, 1181, 10, 1181, 10, 3, 299.974, 299.974},  // per centimetre
      {true, 600, 2, 900, 3, 2, 300, 300},
      {false, 300, 1, 300, 1, 1, 0, 0},  // 1: an aspect ratio only
      {false, 300, 0, 300, 1, 2, 0, 0},  // a zero denominator
      {false, 0, 1, 300, 1, 2, 0, 0},    // zero dots
      {false, 300, 1, 300, 1, 7, 0, 0},  // an unknown unit
  };
  for (const auto& c : cases) {
    const auto dpi =
        ExifResolution(ExifResolutionBlock(c.big, c.xNum, c.xDen, c.yNum, c.yDen, c.unit));
    if (c.x == 0) {
      EXPECT_FALSE(dpi.has_value()) << c.xNum << "/" << c.xDen << " unit " << c.unit;
      continue;
    }
    ASSERT_TRUE(dpi.has_value()) << c.xNum << "/" << c.xDen << " unit " << c.unit;
    EXPECT_NEAR(dpi->xDpi, c.x, 0.001);
    EXPECT_NEAR(dpi->yDpi, c.y, 0.001);
  }
  // A block cut inside the rationals states nothing.
  Bytes cut = ExifResolutionBlock(false, 300, 1, 300, 1, 2);
  cut.resize(cut.size() - 6);
  EXPECT_FALSE(ExifResolution(cut).has_value());
}

struct Stated {
  std::string name;
  Bytes file;
  std::uint32_t type;
  double x, y;  // 0: none stated
};

std::vector<Stated> Files() {
  const testing::Picture picture = testing::Gradient(48, 32);
  std::vector<Stated> files;
  testing::JpegOptions jfif;
  jfif.densityUnit = 1, jfif.xDensity = 300, jfif.yDensity = 300;
  files.push_back({"JFIF dots per inch", EncodeJpeg(picture, jfif), kTypeJpeg, 300, 300});
  testing::JpegOptions perCm;
  perCm.densityUnit = 2, perCm.xDensity = 118, perCm.yDensity = 59;
  files.push_back({"JFIF dots per cm", EncodeJpeg(picture, perCm), kTypeJpeg, 299.72, 149.86});
  files.push_back({"JFIF aspect only", EncodeJpeg(picture), kTypeJpeg, 0, 0});
  // EXIF wins over JFIF: it is what the camera or the editor set.
  files.push_back({"EXIF over JFIF",
                   EncodeJpeg(picture, jfif, ExifResolutionBlock(true, 72, 1, 72, 1, 2)), kTypeJpeg,
                   72, 72});
  // A quarter turn swaps the two.
  files.push_back({"EXIF turned",
                   EncodeJpeg(picture, {}, ExifResolutionBlock(false, 300, 1, 150, 1, 2, 6)),
                   kTypeJpeg, 150, 300});
  testing::PngOptions phys;
  phys.pixelsPerMetre = 11811;
  files.push_back({"PNG pHYs", EncodePng(picture, phys), kTypePng, 299.9994, 299.9994});
  files.push_back({"PNG eXIf",
                   EncodePng(picture, {}, ExifResolutionBlock(false, 240, 1, 240, 1, 2, 0, true)),
                   kTypePng, 240, 240});
  files.push_back({"PNG none", EncodePng(picture), kTypePng, 0, 0});
  testing::TiffOptions tiff;
  tiff.xResolution = 118.0f, tiff.yResolution = 118.0f, tiff.resolutionUnit = 3;
  files.push_back({"TIFF per cm", EncodeTiff(picture, tiff), kTypeTiff, 299.72, 299.72});
  tiff.xResolution = 300.0f, tiff.yResolution = 300.0f, tiff.resolutionUnit = 1;
  files.push_back({"TIFF no unit", EncodeTiff(picture, tiff), kTypeTiff, 0, 0});
  return files;
}

// The full load and the header alone (--fast) read the same resolution.
TEST(FileResolution, LoadAndProbeAgree) {
  for (const Stated& f : Files()) {
    SCOPED_TRACE(f.name);
    CxImage image;
    ASSERT_TRUE(image.LoadFromMemory(f.file, f.type));
    EXPECT_NEAR(image.XDpi(), f.x, 0.01);
    EXPECT_NEAR(image.YDpi(), f.y, 0.01);
    MemoryByteSource source(f.file);
    const ProbeResult probe = ProbeSource(source, f.type);
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(probe.xDpi, f.x, 0.01);
    EXPECT_NEAR(probe.yDpi, f.y, 0.01);
  }
}

}  // namespace
}  // namespace quenmoor::imaging
