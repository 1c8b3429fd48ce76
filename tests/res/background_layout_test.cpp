// The background picture carries the painted boxes that the window's fields are moved into; these
// checks keep a redrawn picture at the same pixel places.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "res/resources.h"

namespace quenmoor::res {
namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* At(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)) *
                 4];
  }
};

Picture Background() {
  Picture picture;
  for (const EmbeddedResource& r : EmbeddedResources()) {
    if (std::wstring(r.type) != L"PNG" || r.id != kBackgroundId || r.variant != 0) continue;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, r.data, r.size)) break;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) picture = {};
  }
  return picture;
}

bool IsWhite(const std::uint8_t* p) {
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}
bool IsOutline(const std::uint8_t* p) {  // light grey, clearly neither white nor dark
  return p[0] < 245 && p[0] > 150 && p[0] == p[1] && p[1] == p[2];
}

TEST(BackgroundLayout, BoxesSitAtTheirPixelPlaces) {
  const Picture bg = Background();
  ASSERT_EQ(bg.width, 797);
  ASSERT_EQ(bg.height, 571);
  for (std::size_t i = 3; i < bg.rgba.size(); i += 4) ASSERT_EQ(bg.rgba[i], 255) << "opaque";

  struct Box {
    int left, right, top, bottom;  // interior, inclusive
  };
  const Box boxes[] = {
      // value boxes
      {581, 747, 79, 98},
      {581, 747, 111, 129},
      {581, 747, 142, 193},
      {581, 747, 206, 225},
      {581, 747, 237, 255},
      // caption boxes (their right part is free of the caption's letters)
      {451, 568, 79, 98},
      {451, 568, 111, 129},
      {451, 568, 142, 161},
      {451, 568, 206, 225},
      {451, 568, 237, 255},
      // the wide box under the orange caption
      {451, 747, 285, 305},
  };
  for (const Box& b : boxes) {
    SCOPED_TRACE(testing::Message()
                 << b.left << ".." << b.right << " x " << b.top << ".." << b.bottom);
    for (int y = b.top; y <= b.bottom; ++y) {
      EXPECT_TRUE(IsWhite(bg.At(b.right, y))) << y;
      EXPECT_TRUE(IsOutline(bg.At(b.right + 1, y))) << y;
      EXPECT_TRUE(IsOutline(bg.At(b.left - 1, y))) << y;
    }
    for (int x = b.left; x <= b.right; ++x) {
      EXPECT_TRUE(IsWhite(bg.At(x, b.top))) << x;
      EXPECT_TRUE(IsWhite(bg.At(x, b.bottom))) << x;
      EXPECT_TRUE(IsOutline(bg.At(x, b.top - 1))) << x;
      EXPECT_TRUE(IsOutline(bg.At(x, b.bottom + 1))) << x;
    }
  }
}

TEST(BackgroundLayout, PanelsCaptionAndGround) {
  const Picture bg = Background();
  ASSERT_EQ(bg.width, 797);
  // The preview's dark panel is under the whole preview window (40,70)-(390,420).
  for (const auto& [x, y] : {std::pair{40, 70}, {389, 70}, {40, 419}, {389, 419}, {215, 245}}) {
    const std::uint8_t* p = bg.At(x, y);
    EXPECT_LT(p[0] + p[1] + p[2], 3 * 90) << x << "," << y;
  }
  // The information panel is light grey, not white.
  for (const auto& [x, y] : {std::pair{440, 70}, {760, 320}, {575, 200}}) {
    const std::uint8_t* p = bg.At(x, y);
    EXPECT_FALSE(IsWhite(p)) << x << "," << y;
    EXPECT_GT(p[0], 200) << x << "," << y;
  }
  // Orange lettering inside 451..670 x 266..278.
  int orange = 0;
  for (int y = 266; y <= 278; ++y) {
    for (int x = 451; x <= 670; ++x) {
      const std::uint8_t* p = bg.At(x, y);
      if (p[0] > 230 && p[1] > 80 && p[1] < 150 && p[2] < 60) ++orange;
    }
  }
  EXPECT_GT(orange, 100);
  // White ground where the graph and the buttons stand.
  for (const auto& [x, y] : {std::pair{5, 5}, {420, 500}, {780, 560}, {100, 500}}) {
    EXPECT_TRUE(IsWhite(bg.At(x, y))) << x << "," << y;
  }
}

}  // namespace
}  // namespace quenmoor::res
