// Drawing a kit picture on a device context: the DC's logical coordinates, its clipping and the
// caller's clip rectangle all apply, and the DC is left as it was.
#include "ui/image_draw.h"

#include <gtest/gtest.h>

#include "tests/imaging/encode.h"
#include "tests/ui_views/views_test_support.h"

namespace quenmoor::ui::test {
namespace {

namespace enc = quenmoor::imaging::testing;

constexpr COLORREF kBack = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A 2 x 2 picture: red, green / blue, black.
imaging::CxImage FourColours() {
  enc::Picture p;
  p.width = 2;
  p.height = 2;
  p.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255};
  imaging::CxImage image;
  EXPECT_TRUE(image.LoadFromMemory(enc::EncodePng(p), imaging::kTypePng));
  return image;
}

TEST(ImageDrawTest, ScalesWithNearestPixelsInTheDCsLogicalCoordinates) {
  const imaging::CxImage image = FourColours();
  Reference ref(20, 20, kBack);
  SetViewportOrgEx(ref.dc(), 5, 5, nullptr);
  EXPECT_TRUE(DrawImage(ref.dc(), image, 1, 1, 4, 4));
  // Logical (1,1)-(5,5) is surface (6,6)-(10,10); each source pixel covers 2 x 2.
  EXPECT_EQ(ref.At(5, 5), kBack);
  EXPECT_EQ(ref.At(6, 6), kRed);
  EXPECT_EQ(ref.At(7, 7), kRed);
  EXPECT_EQ(ref.At(8, 6), kGreen);
  EXPECT_EQ(ref.At(9, 7), kGreen);
  EXPECT_EQ(ref.At(6, 9), kBlue);
  EXPECT_EQ(ref.At(9, 9), kBlack);
  EXPECT_EQ(ref.At(10, 9), kBack);
  EXPECT_EQ(ref.At(9, 10), kBack);

  // A negative size stands for the picture's own.
  EXPECT_TRUE(DrawImage(ref.dc(), image, 10, 0, -1, -1));
  EXPECT_EQ(ref.At(15, 5), kRed);
  EXPECT_EQ(ref.At(16, 6), kBlack);
  EXPECT_EQ(ref.At(17, 6), kBack);
}

TEST(ImageDrawTest, KeepsToTheClipRectangleAndTheDCsClipping) {
  const imaging::CxImage image = FourColours();
  Reference ref(20, 20, kBack);
  const RECT clip{0, 0, 3, 20};  // logical
  EXPECT_TRUE(DrawImage(ref.dc(), image, 0, 0, 8, 8, &clip));
  EXPECT_EQ(ref.At(2, 2), kRed);
  EXPECT_EQ(ref.At(3, 2), kBack);
  EXPECT_EQ(ref.At(2, 6), kBlue);

  IntersectClipRect(ref.dc(), 10, 10, 12, 12);
  EXPECT_TRUE(DrawImage(ref.dc(), image, 10, 10, 8, 8));
  EXPECT_EQ(ref.At(11, 11), kRed);
  EXPECT_EQ(ref.At(12, 11), kBack);
  EXPECT_EQ(ref.At(11, 12), kBack);

  // The DC itself is left as it was: its pen still draws and its clip still holds.
  HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
  HGDIOBJ old = SelectObject(ref.dc(), pen);
  MoveToEx(ref.dc(), 10, 10, nullptr);
  LineTo(ref.dc(), 19, 10);
  EXPECT_EQ(ref.At(10, 10), kBlue);
  EXPECT_EQ(ref.At(11, 10), kBlue);
  EXPECT_EQ(ref.At(12, 10), kBack);
  SelectObject(ref.dc(), old);
  DeleteObject(pen);
}

TEST(ImageDrawTest, DrawsNothingWithoutAPictureASizeOrAContext) {
  const imaging::CxImage image = FourColours();
  const imaging::CxImage empty;
  Reference ref(8, 8, kBack);
  EXPECT_FALSE(DrawImage(ref.dc(), empty, 0, 0, 8, 8));
  EXPECT_FALSE(DrawImage(ref.dc(), image, 0, 0, 0, 8));
  const RECT emptyClip{4, 4, 4, 8};
  EXPECT_FALSE(DrawImage(ref.dc(), image, 0, 0, 8, 8, &emptyClip));
  EXPECT_FALSE(DrawImage(nullptr, image, 0, 0, 8, 8));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(ref.At(x, y), kBack) << x << "," << y;
  }
}

}  // namespace
}  // namespace quenmoor::ui::test
