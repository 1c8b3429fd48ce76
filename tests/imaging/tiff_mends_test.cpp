// TIFF answers as every other format: a strip shorter than its rows fails, and an orientation
// outside 1 to 8 reads as 1, in the full load and in the header probe alike.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoder.h"
#include "platform/imaging/probe.h"
#include "platform/imaging/ximage.h"
#include "tests/imaging/encode.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;

// An uncompressed picture of `samples` 8-bit samples in strips of `rowsPerStrip` rows, the last
// strip `missing` bytes shorter than its rows need. libtiff replaces the count of a single strip
// with its own estimate; the decoder checks the others.
Bytes Strips(std::uint16_t photometric, std::uint16_t samples, std::uint32_t rowsPerStrip,
             std::uint32_t missing) {
  constexpr std::uint32_t kWidth = 40, kHeight = 30;
  return testing::WriteTiff([&](TIFF* tif) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<std::uint8_t> strip(std::size_t{kWidth} * rowsPerStrip * samples, 0x40);
    for (std::uint32_t i = 0; i * rowsPerStrip < kHeight; ++i) {
      TIFFWriteRawStrip(
          tif, i, strip.data(),
          static_cast<tmsize_t>(strip.size() - ((i + 1) * rowsPerStrip >= kHeight ? missing : 0)));
    }
  });
}

TEST(TiffMends, AStripShorterThanItsRowsFails) {
  struct Case {
    const char* what;
    std::uint16_t photometric;
    std::uint16_t samples;
  } cases[] = {{"CMYK", PHOTOMETRIC_SEPARATED, 4},
               {"RGB", PHOTOMETRIC_RGB, 3},
               {"grey", PHOTOMETRIC_MINISBLACK, 1}};
  for (const Case& c : cases) {
    for (const std::uint32_t rowsPerStrip : {30u, 10u}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(rowsPerStrip));
      // Data follows each strip, which a short strip must not read as pixels.
      CxImage whole;
      EXPECT_TRUE(
          whole.LoadFromMemory(Strips(c.photometric, c.samples, rowsPerStrip, 0), kTypeTiff))
          << whole.LastError();
      CxImage cut;
      EXPECT_FALSE(
          cut.LoadFromMemory(Strips(c.photometric, c.samples, rowsPerStrip, 100), kTypeTiff));
      EXPECT_STREQ(cut.LastError(), "the picture data ends before its last row");
      CxImage oneByte;
      EXPECT_FALSE(
          oneByte.LoadFromMemory(Strips(c.photometric, c.samples, rowsPerStrip, 1), kTypeTiff));
    }
  }
}

// Sets the value of the orientation tag of a little-endian TIFF's first directory.
void PatchOrientation(Bytes& tiff, std::uint16_t value) {
  const auto u16 = [&](std::size_t at) { return std::uint32_t{tiff[at]} | tiff[at + 1] << 8; };
  const std::size_t ifd = u16(4) | u16(6) << 16;
  for (std::size_t i = 0, n = u16(ifd); i < n; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != TIFFTAG_ORIENTATION) continue;
    tiff[entry + 8] = static_cast<std::uint8_t>(value);
    tiff[entry + 9] = static_cast<std::uint8_t>(value >> 8);
    return;
  }
  FAIL() << "no orientation tag";
}

TEST(TiffMends, AnOrientationOutsideOneToEightCountsAsOne) {
  for (const std::uint16_t value : {std::uint16_t{0}, std::uint16_t{9}, std::uint16_t{65535}}) {
    SCOPED_TRACE(value);
    Bytes tiff = testing::EncodeTiff(testing::Gradient(6, 4), {}, 6);
    PatchOrientation(tiff, value);
    CxImage image;
    ASSERT_TRUE(image.LoadFromMemory(tiff, kTypeTiff)) << image.LastError();
    EXPECT_EQ(image.Orientation(), 1);
    EXPECT_EQ(image.PixelWidth(), 6u);
    MemoryByteSource source(tiff);
    const ProbeResult probe = ProbeSource(source, kTypeTiff);
    ASSERT_TRUE(probe.ok) << probe.reason;
    EXPECT_EQ(probe.orientation, 1);
    EXPECT_EQ(probe.width, 6u);
  }
}

}  // namespace
}  // namespace quenmoor::imaging
