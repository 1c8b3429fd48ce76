// Pictures are kept as a photo viewer shows them: the EXIF orientation of JPEG, PNG and TIFF
// files turns and mirrors the store, and the pixel sizes are the displayed ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/imaging/decoder.h"
#include "platform/imaging/ximage.h"
#include "tests/imaging/encode.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;
using testing::Channel;
using testing::Picture;
using testing::PixelAt;

// Three by two blocks of distinct flat colours, as stored in the file. Blocks of 16 pixels keep
// JPEG's 16-pixel colour blocks inside one colour.
constexpr std::uint32_t kBlock = 16;
constexpr std::uint32_t kWidth = 3 * kBlock;
constexpr std::uint32_t kHeight = 2 * kBlock;
constexpr std::uint8_t kColours[6][3] = {{220, 30, 30},  {30, 200, 40},  {40, 40, 220},
                                         {230, 220, 40}, {200, 40, 200}, {40, 210, 210}};

Picture Stored() {
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  p.rgba.resize(std::size_t{kWidth} * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const auto* c = kColours[(y / kBlock) * 3 + x / kBlock];
      std::uint8_t* px = p.rgba.data() + (std::size_t{y} * kWidth + x) * 4;
      px[0] = c[0], px[1] = c[1], px[2] = c[2], px[3] = 255;
    }
  }
  return p;
}

struct Corner {
  int right, bottom;  // 0 or 1: which displayed corner
};

// Where the stored picture's top left, top right and bottom left corners appear when shown, as
// EXIF words each orientation ("row 0 is the visual right side, column 0 the visual top" ...).
struct Turn {
  std::uint16_t orientation;
  Corner topLeft, topRight, bottomLeft;
};
constexpr Turn kTurns[] = {
    {1, {0, 0}, {1, 0}, {0, 1}}, {2, {1, 0}, {0, 0}, {1, 1}}, {3, {1, 1}, {0, 1}, {1, 0}},
    {4, {0, 1}, {1, 1}, {0, 0}}, {5, {0, 0}, {0, 1}, {1, 0}}, {6, {1, 0}, {1, 1}, {0, 0}},
    {7, {1, 1}, {1, 0}, {0, 1}}, {8, {0, 1}, {0, 0}, {1, 1}},
};

// The displayed position of stored pixel (x, y), from the corners the turn moves.
void Displayed(const Turn& t, std::uint32_t dw, std::uint32_t dh, std::uint32_t x, std::uint32_t y,
               std::uint32_t& dx, std::uint32_t& dy) {
  const auto at = [&](const Corner& c, bool horizontal) {
    return static_cast<long>(horizontal ? c.right * (dw - 1) : c.bottom * (dh - 1));
  };
  const auto sign = [](long v) { return v > 0 ? 1L : v < 0 ? -1L : 0L; };
  const long ox = at(t.topLeft, true), oy = at(t.topLeft, false);
  const long xdx = sign(at(t.topRight, true) - ox), xdy = sign(at(t.topRight, false) - oy);
  const long ydx = sign(at(t.bottomLeft, true) - ox), ydy = sign(at(t.bottomLeft, false) - oy);
  dx = static_cast<std::uint32_t>(ox + xdx * x + ydx * y);
  dy = static_cast<std::uint32_t>(oy + xdy * x + ydy * y);
}

struct Format {
  const char* name;
  std::uint32_t type;
  int tolerance;         // per channel
  std::uint32_t margin;  // pixels next to a block edge left out (JPEG rings there)
  Bytes (*encode)(const Picture&, std::uint16_t orientation);
};

const Format kFormats[] = {
    {"jpeg", kTypeJpeg, 10, 3,
     [](const Picture& p, std::uint16_t o) {
       testing::JpegOptions options;
       options.quality = 100;
       return testing::EncodeJpeg(p, options, testing::ExifBlock(o, true));
     }},
    {"png", kTypePng, 0, 0,
     [](const Picture& p, std::uint16_t o) {
       return testing::EncodePng(p, {}, testing::ExifBlock(o));
     }},
    {"tiff", kTypeTiff, 0, 0,
     [](const Picture& p, std::uint16_t o) {
       testing::TiffOptions options;
       options.samples = 3;
       return testing::EncodeTiff(p, options, o);
     }},
    {"tiff rgba", kTypeTiff, 0, 0,  // through libtiff's general reader
     [](const Picture& p, std::uint16_t o) {
       testing::TiffOptions options;
       options.tiled = true;
       return testing::EncodeTiff(p, options, o);
     }},
};

TEST(Orientation, EveryOrientationGivesTheDisplayedSizeAndAnUprightStore) {
  const Picture stored = Stored();
  for (const Format& f : kFormats) {
    for (const Turn& t : kTurns) {
      const std::string what = std::string(f.name) + " " + std::to_string(t.orientation);
      CxImage image;
      ASSERT_TRUE(image.LoadFromMemory(f.encode(stored, t.orientation), f.type)) << what;
      const bool swapped = t.orientation >= 5;
      const std::uint32_t dw = swapped ? kHeight : kWidth;
      const std::uint32_t dh = swapped ? kWidth : kHeight;
      EXPECT_EQ(image.PixelWidth(), dw) << what;
      EXPECT_EQ(image.PixelHeight(), dh) << what;
      EXPECT_EQ(image.Orientation(), t.orientation) << what;
      const PixelStore& store = image.Store();
      ASSERT_EQ(static_cast<int>(store.Width()), static_cast<int>(dw)) << what;
      ASSERT_EQ(static_cast<int>(store.Height()), static_cast<int>(dh)) << what;
      int worst = 0;
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
          const std::uint32_t bx = x % kBlock, by = y % kBlock;
          if (bx < f.margin || by < f.margin || bx >= kBlock - f.margin ||
              by >= kBlock - f.margin) {
            continue;
          }
          std::uint32_t dx = 0, dy = 0;
          Displayed(t, dw, dh, x, y, dx, dy);
          const std::uint32_t got = PixelAt(store, static_cast<int>(dx), static_cast<int>(dy));
          const std::uint8_t* want = stored.At(x, y);
          EXPECT_EQ(Channel(got, 24), 255) << what;
          for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(Channel(got, 16 - 8 * c) - want[c]));
          }
        }
      }
      EXPECT_LE(worst, f.tolerance) << what;
    }
  }
}

TEST(Orientation, AShrunkStoreIsTurnedToo) {
  // A factor of 2: blocks of the store average whole stored blocks of one colour.
  const Picture stored = Stored();
  for (const Turn& t : kTurns) {
    CxImage image;
    ASSERT_TRUE(image.LoadFromMemory(
        testing::EncodePng(stored, {}, testing::ExifBlock(t.orientation)), kTypePng, kWidth / 2));
    const bool swapped = t.orientation >= 5;
    const std::uint32_t dw = (swapped ? kHeight : kWidth) / 2;
    const std::uint32_t dh = (swapped ? kWidth : kHeight) / 2;
    EXPECT_EQ(image.PixelWidth(), swapped ? kHeight : kWidth);
    const PixelStore& store = image.Store();
    ASSERT_EQ(static_cast<int>(store.Width()), static_cast<int>(dw));
    ASSERT_EQ(static_cast<int>(store.Height()), static_cast<int>(dh));
    for (std::uint32_t y = 0; y < kHeight / 2; ++y) {
      for (std::uint32_t x = 0; x < kWidth / 2; ++x) {
        std::uint32_t dx = 0, dy = 0;
        Displayed(t, dw, dh, x, y, dx, dy);
        const std::uint32_t got = PixelAt(store, static_cast<int>(dx), static_cast<int>(dy));
        const std::uint8_t* want = stored.At(x * 2, y * 2);
        EXPECT_EQ(testing::Argb(255, want[0], want[1], want[2]), got) << t.orientation;
      }
    }
  }
}

TEST(Orientation, DamagedOrMissingOrientationKeepsTheStoredPicture) {
  const Picture stored = Stored();
  for (int o : {0, 9, 255}) {
    CxImage image;
    ASSERT_TRUE(image.LoadFromMemory(
        testing::EncodePng(stored, {}, testing::ExifBlock(static_cast<std::uint16_t>(o))),
        kTypePng));
    EXPECT_EQ(image.PixelWidth(), kWidth) << o;
    EXPECT_EQ(image.Orientation(), 1) << o;
  }
  CxImage plain;
  ASSERT_TRUE(plain.LoadFromMemory(testing::EncodeJpeg(stored), kTypeJpeg));
  EXPECT_EQ(plain.Orientation(), 1);
  EXPECT_EQ(plain.PixelWidth(), kWidth);
}

}  // namespace
}  // namespace quenmoor::imaging
