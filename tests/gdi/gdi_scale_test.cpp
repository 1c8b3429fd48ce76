// GDI on a surface of a high-density screen (cairo device scale 2): coordinates stay logical,
// every logical pixel is a 2 x 2 block of device pixels, and pixel reads and copies work in
// logical pixels.
#include "tests/gdi/gdi_test_support.h"

namespace quenmoor::win::test {
namespace {

constexpr int kScale = 2;

class ScaledSurfaceTest : public SurfaceTest {
 protected:
  void SetUp() override { Make(40, 30, CAIRO_FORMAT_RGB24, kScale); }

  // The colour of the whole block of a logical pixel; CLR_INVALID when its device pixels differ.
  COLORREF Block(cairo_surface_t* surface, int x, int y) const {
    const COLORREF c = SurfacePixel(surface, x * kScale, y * kScale);
    for (int dy = 0; dy < kScale; ++dy)
      for (int dx = 0; dx < kScale; ++dx)
        if (SurfacePixel(surface, x * kScale + dx, y * kScale + dy) != c) return CLR_INVALID;
    return c;
  }
  COLORREF Block(int x, int y) const { return Block(surface_, x, y); }
};

TEST_F(ScaledSurfaceTest, MeasuresInLogicalPixels) {
  EXPECT_EQ(GetDeviceCaps(dc_, HORZRES), 40);
  EXPECT_EQ(GetDeviceCaps(dc_, VERTRES), 30);
  RECT box{};
  GetClipBox(dc_, &box);
  EXPECT_EQ(Edges(box), (std::array<LONG, 4>{0, 0, 40, 30}));
}

TEST_F(ScaledSurfaceTest, LinesAndFillsCoverWholeBlocks) {
  MoveToEx(dc_, 2, 5, nullptr);
  LineTo(dc_, 10, 5);  // the last pixel left out, as at 1x
  const RECT fill{20, 10, 24, 13};
  FillRect(dc_, &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  for (int x = 0; x < 40; ++x) {
    for (int y = 0; y < 30; ++y) {
      const bool line = y == 5 && x >= 2 && x < 10;
      const bool filled = x >= 20 && x < 24 && y >= 10 && y < 13;
      ASSERT_EQ(Block(x, y), line || filled ? kBlack : kWhite) << x << "," << y;
    }
  }
}

TEST_F(ScaledSurfaceTest, GetPixelReadsTheLogicalPixel) {
  EXPECT_EQ(SetPixel(dc_, 7, 8, RGB(10, 200, 30)), RGB(10, 200, 30));
  EXPECT_EQ(GetPixel(dc_, 7, 8), RGB(10, 200, 30));
  EXPECT_EQ(Block(7, 8), RGB(10, 200, 30));
  EXPECT_EQ(GetPixel(dc_, 8, 8), kWhite);
  EXPECT_EQ(GetPixel(dc_, 39, 29), kWhite);
  EXPECT_EQ(GetPixel(dc_, 40, 0), CLR_INVALID);  // past the logical width, inside the device one
  // Half of a block black: the logical pixel is their mean.
  {
    const CairoContext cr{cairo_create(surface_)};
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 3, 2, 0.5, 1);  // device pixels (6, 4) and (6, 5)
    cairo_fill(cr);
  }
  EXPECT_EQ(GetPixel(dc_, 3, 2), RGB(128, 128, 128));
}

TEST_F(ScaledSurfaceTest, TextIsDrawnAtDeviceResolution) {
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                           ANTIALIASED_QUALITY, 0, L"DejaVu Sans");
  HGDIOBJ old = SelectObject(dc_, font);
  SetBkMode(dc_, TRANSPARENT);
  TextOutW(dc_, 2, 4, L"Hxg", 3);
  SelectObject(dc_, old);
  DeleteObject(font);
  // Enlarged 1x text would be whole blocks; text at device resolution splits many of them.
  int split = 0, inked = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const COLORREF c = Block(x, y);
      split += c == CLR_INVALID ? 1 : 0;
      inked += c != kWhite ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 40);
  EXPECT_GT(split * 2, inked) << split << " of " << inked << " inked blocks split";
}

TEST_F(ScaledSurfaceTest, CompatibleBitmapsHaveTheDensityAndCopyBackSharp) {
  HDC memory = CreateCompatibleDC(dc_);
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, 10, 8);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 10);  // logical, as the program asked
  EXPECT_EQ(info.bmHeight, 8);
  HGDIOBJ old = SelectObject(memory, bitmap);
  cairo_surface_t* pixels = SurfaceFromDC(memory);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(pixels), 20);
  EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 10);
  const RECT all{0, 0, 10, 8};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Half a logical pixel of ink at device resolution, which only a dense bitmap can hold.
  {
    cairo_t* cr = CairoFromDC(memory);
    ASSERT_NE(cr, nullptr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 3, 2, 0.5, 4);
    cairo_fill(cr);
  }
  SetPixel(memory, 8, 1, kBlack);
  EXPECT_TRUE(BitBlt(dc_, 5, 6, 10, 8, memory, 0, 0, SRCCOPY));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EXPECT_EQ(Block(13, 7), kBlack);  // the pixel set at (8, 1), moved by (5, 6)
  EXPECT_EQ(Block(12, 7), kWhite);
  // The half-pixel stroke lands on device column (5 + 3) * 2 only.
  for (int y = (6 + 2) * kScale; y < (6 + 6) * kScale; ++y) {
    EXPECT_EQ(SurfacePixel(surface_, 16, y), kBlack) << y;
    EXPECT_EQ(SurfacePixel(surface_, 17, y), kWhite) << y;
  }
}

TEST_F(ScaledSurfaceTest, OverlappingCopiesOnOneSurfaceKeepTheDensity) {
  {
    const CairoContext cr{cairo_create(surface_)};
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 2, 2, 0.5, 3);  // device column 4 only
    cairo_fill(cr);
  }
  EXPECT_TRUE(BitBlt(dc_, 3, 2, 6, 4, dc_, 2, 2, SRCCOPY));
  for (int y = 2 * kScale; y < 5 * kScale; ++y) {
    EXPECT_EQ(SurfacePixel(surface_, 4, y), kBlack) << y;  // the source, left of the copy
    EXPECT_EQ(SurfacePixel(surface_, 6, y), kBlack) << y;  // moved one logical pixel
    EXPECT_EQ(SurfacePixel(surface_, 7, y), kWhite) << y;
  }
}

}  // namespace
}  // namespace quenmoor::win::test
