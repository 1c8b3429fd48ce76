// The committed pictures of tests/data/{jpeg,png,tiff,gif}: each good one loads with its true size
// and colours, each bad_* one fails, whatever type it is asked as.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

// The root of the committed data directories; fixture paths are relative to it.
const std::string kData = QUENMOOR_TEST_DATA;

// A pixel to check and the colour expected there.
struct Spot {
  int x, y;
  std::uint32_t argb;  // premultiplied
};

struct Fixture {
  const char* path;
  ImageTypeId type;
  std::uint32_t width, height;
  // The largest allowed difference per 8-bit channel: 10 for lossy JPEG, 1 for TIFF, and 0
  // elsewhere.
  int tolerance;
  Spot spots[3];
};

// Spot colours: the gradient the fixtures were written from (R along x, G along y, B = x + y;
// "translucent" pictures have varying alpha), premultiplied as the store keeps them.
const Fixture kFixtures[] = {
    {"jpeg/gradient_40x24.jpg",
     kTypeJpeg,
     40,
     24,
     10,
     {{0, 0, 0xFF000000}, {39, 23, 0xFFFFFF3E}, {20, 8, 0xFF82581C}}},
    {"jpeg/progressive_40x24.jpg",
     kTypeJpeg,
     40,
     24,
     10,
     {{0, 0, 0xFF000000}, {39, 23, 0xFFFFFF3E}, {20, 8, 0xFF82581C}}},
    {"jpeg/gray_33x17.jpg",
     kTypeJpeg,
     33,
     17,
     10,
     {{0, 0, 0xFF000000}, {32, 16, 0xFFFFFFFF}, {16, 5, 0xFF7F7F7F}}},
    {"jpeg/cmyk_24x16.jpg",
     kTypeJpeg,
     24,
     16,
     10,
     {{0, 0, 0xFF000000}, {23, 15, 0xFFFFFF26}, {12, 5, 0xFF855511}}},
    {"png/rgba_37x23.png",
     kTypePng,
     37,
     23,
     0,
     {{0, 0, 0x0F000000}, {36, 22, 0x7777771B}, {18, 7, 0xB3593912}}},
    {"png/interlaced_37x23.png",
     kTypePng,
     37,
     23,
     0,
     {{0, 0, 0x0F000000}, {36, 22, 0x7777771B}, {18, 7, 0xB3593912}}},
    {"png/rgba16_9x7.png",
     kTypePng,
     9,
     7,
     0,
     {{0, 0, 0x0F000000}, {8, 6, 0xE7E7E70D}, {4, 2, 0xC7634205}}},
    {"png/palette_16x16.png",
     kTypePng,
     16,
     16,
     0,
     {{0, 0, 0xFF000000}, {15, 15, 0xFFFFFF1E}, {8, 5, 0xFF88550D}}},
    {"png/size_1000.png",
     kTypePng,
     5,
     4,
     0,
     {{0, 0, 0xFF000000}, {4, 3, 0xFFFFFF07}, {2, 1, 0xFF7F5503}}},
    {"png/png_content.jpg",
     kTypeJpeg,
     12,
     8,
     0,  // a PNG under a JPEG name
     {{0, 0, 0xFF000000}, {11, 7, 0xFFFFFF12}, {6, 2, 0xFF8B4808}}},
    {"tiff/strips_37x29.tif",
     kTypeTiff,
     37,
     29,
     1,
     {{0, 0, 0x0F000000}, {36, 28, 0xCFCFCF34}, {18, 9, 0x7B3D270D}}},
    {"tiff/tiled_37x29.tif",
     kTypeTiff,
     37,
     29,
     1,
     {{0, 0, 0x0F000000}, {36, 28, 0xCFCFCF34}, {18, 9, 0x7B3D270D}}},
    {"tiff/bottom_up_37x29.tif",
     kTypeTiff,
     37,
     29,
     1,
     {{0, 0, 0x0F000000}, {36, 28, 0xCFCFCF34}, {18, 9, 0x7B3D270D}}},
    {"tiff/rgba16_deflate_37x29.tif",
     kTypeTiff,
     37,
     29,
     1,
     {{0, 0, 0x0F000000}, {36, 28, 0xCFCFCF34}, {18, 9, 0x7B3D270D}}},
    {"gif/gradient_16x16.gif",
     kTypeGif,
     16,
     16,
     0,
     {{0, 0, 0xFF000000}, {15, 15, 0xFFFFFF1E}, {8, 5, 0xFF88550D}}},
    {"gif/interlaced_16x16.gif",
     kTypeGif,
     16,
     16,
     0,
     {{0, 0, 0xFF000000}, {15, 15, 0xFFFFFF1E}, {8, 5, 0xFF88550D}}},
    {"gif/transparent_16x16.gif",
     kTypeGif,
     16,
     16,
     0,
     {{0, 0, 0x00000000}, {15, 15, 0xFFFFFF1E}, {8, 5, 0xFF88550D}}},
};

// Loads each fixture as its listed type, then checks its size and three spots channel by channel.
// The spots follow the gradient: in the 40 x 24 JPEG, pixel (20, 8) has red 20 * 255 / 39 = 130
// (0x82), green 8 * 255 / 23 = 88 (0x58) and blue 28 (0x1C), hence 0xFF82581C.
TEST(Fixtures, GoodPicturesLoadWithTheirSizeAndColours) {
  for (const Fixture& f : kFixtures) {
    const std::wstring path = WideFromBytes(kData + "/" + f.path);
    CxImage image;
    image.SetMinLongSide(0);
    ASSERT_TRUE(image.LoadFromFile(path.c_str(), f.type)) << f.path << ": " << image.LastError();
    EXPECT_EQ(image.PixelWidth(), f.width) << f.path;
    EXPECT_EQ(image.PixelHeight(), f.height) << f.path;
    for (const Spot& s : f.spots) {
      const std::uint32_t got = testing::PixelAt(image.Store(), s.x, s.y);
      // Shifts 0, 8, 16 and 24 compare the four 8-bit channels separately, so the tolerance
      // applies to each channel on its own.
      for (int shift = 0; shift < 32; shift += 8) {
        EXPECT_NEAR(testing::Channel(got, shift), testing::Channel(s.argb, shift), f.tolerance)
            << f.path << " at " << s.x << "," << s.y << std::hex << ": " << got << " not "
            << s.argb;
      }
    }
  }
}

// Every file whose name starts with bad_ must fail under each explicit type and under
// kTypeUnknown, and must leave the image invalid.
TEST(Fixtures, MalformedPicturesFailWhateverTheType) {
  int count = 0;
  for (const char* family : {"jpeg", "png", "tiff", "gif"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/" + family)) {
      // rfind from position 0 matches only a prefix.
      if (entry.path().filename().string().rfind("bad_", 0) != 0) continue;
      ++count;
      const std::wstring path = WideFromBytes(entry.path().string());
      for (const ImageTypeId type : {kTypeJpeg, kTypePng, kTypeTiff, kTypeGif, kTypeUnknown}) {
        CxImage image;
        EXPECT_FALSE(image.LoadFromFile(path.c_str(), type)) << entry.path() << " as " << type;
        EXPECT_FALSE(image.IsValid());
      }
    }
  }
  // At least 30 bad files must be found, so an empty or missing directory cannot pass unnoticed.
  EXPECT_GE(count, 30);  // the set is there at all
}

}  // namespace
}  // namespace quenmoor::imaging
