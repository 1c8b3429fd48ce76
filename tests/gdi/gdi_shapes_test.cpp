// Lines, rectangles, fills, clipping, objects and memory contexts, pixel by pixel.
#include <vector>

#include "tests/gdi/gdi_test_support.h"

namespace quenmoor::win::test {
namespace {

using LineTest = SurfaceTest;

// One line drawn from a fresh pen position; name labels the case in the failure trace.
struct LineCase {
  const char* name;
  POINT from;
  POINT to;
};

TEST_F(LineTest, OnePixelLinesLeaveOutTheirLastPixel) {
  const LineCase cases[] = {
      {"right", {2, 5}, {10, 5}},   {"left", {10, 5}, {2, 5}},    {"down", {4, 2}, {4, 12}},
      {"up", {4, 12}, {4, 2}},      {"diagonal", {2, 2}, {9, 9}}, {"anti", {9, 2}, {2, 9}},
      {"shallow", {1, 1}, {21, 6}}, {"steep", {30, 1}, {27, 20}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh all-white surface, so the counts below see only its own line.
    Make(40, 30);
    MoveToEx(dc_, c.from.x, c.from.y, nullptr);
    ASSERT_TRUE(LineTo(dc_, c.to.x, c.to.y));
    // A one-pixel line draws one pixel per step along its major axis and leaves out the end. The
    // expected count is therefore the larger of the two spans: the shallow case (1, 1) to (21, 6)
    // gives 20.
    const int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
    EXPECT_EQ(At(c.from.x, c.from.y), kBlack) << "first pixel drawn";
    EXPECT_EQ(At(c.to.x, c.to.y), kWhite) << "last pixel left out";
    EXPECT_EQ(CountPixels(surface_, kBlack), steps) << "one pixel per step, no smoothing";
    // Every pixel is either pure black or pure white, which rules out antialiased edges.
    EXPECT_EQ(CountPixels(surface_, kBlack) + CountPixels(surface_, kWhite), 40 * 30);
    // Every inked pixel lies within the line's box, the end excluded on its major axis.
    const RECT ink = Ink();
    EXPECT_GE(ink.left, std::min(c.from.x, c.to.x));
    // The ink box's right edge is exclusive, so it may reach one past the larger end coordinate.
    EXPECT_LE(ink.right, std::max(c.from.x, c.to.x) + 1);
    POINT position{};
    // LineTo moves the current position to its end point even though that pixel stays white, so
    // the next LineTo starts there.
    GetCurrentPositionEx(dc_, &position);
    EXPECT_EQ(position.x, c.to.x);
    EXPECT_EQ(position.y, c.to.y);
  }
}

TEST_F(LineTest, JoinedLinesCloseTheCornerAndZeroLengthDrawsNothing) {
  MoveToEx(dc_, 2, 2, nullptr);
  // A line from a point to itself has no steps, so nothing is inked and the box stays empty.
  LineTo(dc_, 2, 2);
  EXPECT_EQ(Edges(Ink()), Edges(RECT{0, 0, 0, 0}));
  LineTo(dc_, 8, 2);
  LineTo(dc_, 8, 6);  // starts on the pixel the first line left out
  EXPECT_EQ(At(8, 2), kBlack);
  EXPECT_EQ(At(8, 6), kWhite);
  // The first line inks x 2 to 7 on row 2 and the second inks x 8 on rows 2 to 5. Written with
  // exclusive right and bottom edges, that is {2, 2, 9, 6}.
  EXPECT_EQ(Edges(Ink()), Edges(RECT{2, 2, 9, 6}));
}

TEST_F(LineTest, NullPenMovesWithoutDrawingAndWidePensAreThick) {
  SelectObject(dc_, GetStockObject(NULL_PEN));
  MoveToEx(dc_, 2, 2, nullptr);
  LineTo(dc_, 30, 2);
  // With the null pen, LineTo still moves the position, but every pixel stays white.
  EXPECT_EQ(CountPixels(surface_, kWhite), 40 * 30);

  HPEN wide = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  SelectObject(dc_, wide);
  MoveToEx(dc_, 5, 10, nullptr);
  LineTo(dc_, 25, 10);
  // A pen of width 3 centred on row 10 covers rows 9 to 11; row 13 lies outside the stroke.
  EXPECT_EQ(At(15, 9), RGB(255, 0, 0));
  EXPECT_EQ(At(15, 10), RGB(255, 0, 0));
  EXPECT_EQ(At(15, 11), RGB(255, 0, 0));
  EXPECT_EQ(At(15, 13), kWhite);
  SelectObject(dc_, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(wide));
}

TEST_F(LineTest, FarReachingLinesDrawOnlyTheirVisiblePart) {
  // The span from -2000000000 to 2000000000 exceeds what an int can hold, yet only row 7 across
  // the 40-pixel surface is expected to be inked.
  MoveToEx(dc_, -2000000000, 7, nullptr);
  LineTo(dc_, 2000000000, 7);
  EXPECT_EQ(Edges(Ink()), Edges(RECT{0, 7, 40, 8}));
  MoveToEx(dc_, -1000000, -1000000, nullptr);
  LineTo(dc_, 1000000, 1000000);  // passes through the diagonal of the surface
  EXPECT_EQ(At(20, 20), kBlack);
  EXPECT_EQ(At(21, 20), kWhite);
}

using RectangleTest = SurfaceTest;

TEST_F(RectangleTest, OutlineWithPenInteriorWithBrushRightAndBottomLeftOut) {
  const COLORREF red = RGB(255, 0, 0);
  HBRUSH brush = CreateSolidBrush(red);
  SelectObject(dc_, brush);
  ASSERT_TRUE(Rectangle(dc_, 2, 3, 8, 7));
  // Right and bottom (8, 7) are exclusive, so the pen covers columns 2 to 7 and rows 3 to 6.
  EXPECT_EQ(Edges(Ink()), Edges(RECT{2, 3, 8, 7}));
  for (int x = 2; x < 8; ++x) {
    EXPECT_EQ(At(x, 3), kBlack);
    EXPECT_EQ(At(x, 6), kBlack);
  }
  for (int y = 3; y < 7; ++y) {
    EXPECT_EQ(At(2, y), kBlack);
    EXPECT_EQ(At(7, y), kBlack);
  }
  // The brush fills only inside the outline: columns 3 to 6 and rows 4 to 5, which is 4 x 2
  // pixels.
  EXPECT_EQ(CountPixels(surface_, red), 4 * 2);
  EXPECT_EQ(At(3, 4), red);
  EXPECT_EQ(At(6, 5), red);
  // The brush is swapped for a stock one first, because a selected object cannot be deleted.
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

TEST_F(RectangleTest, NullPenFillsOnePixelLessAndNullBrushLeavesTheInside) {
  const COLORREF green = RGB(0, 200, 0);
  HBRUSH brush = CreateSolidBrush(green);
  SelectObject(dc_, brush);
  SelectObject(dc_, GetStockObject(NULL_PEN));
  Rectangle(dc_, 8, 6, 2, 3);  // corners in any order
  // The corners (8, 6) and (2, 3) become the box 2..8 by 3..6. Without a pen the fill loses its
  // right column and bottom row, leaving 2..6 by 3..4, which is 5 x 2 pixels.
  EXPECT_EQ(Edges(Ink()), Edges(RECT{2, 3, 7, 5}));
  EXPECT_EQ(CountPixels(surface_, green), 5 * 2);

  Make(40, 30);
  SelectObject(dc_, GetStockObject(NULL_BRUSH));
  Rectangle(dc_, 2, 3, 8, 7);
  // With the null brush only the outline is drawn: two rows of 6, plus the two side columns on the
  // 2 rows between them, 16 pixels in all.
  EXPECT_EQ(CountPixels(surface_, kBlack), 2 * 6 + 2 * 2);
  EXPECT_EQ(At(4, 4), kWhite);
  EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(RectangleTest, FillRectAndFrameRectCoverExactlyTheRectangle) {
  const COLORREF blue = RGB(0, 0, 255);
  HBRUSH brush = CreateSolidBrush(blue);
  const RECT r{3, 4, 10, 9};
  EXPECT_EQ(FillRect(dc_, &r, brush), 1);
  EXPECT_EQ(Edges(Ink()), Edges(r));
  // FillRect treats right and bottom as exclusive: 7 columns from 3 to 9 and 5 rows from 4 to 8.
  EXPECT_EQ(CountPixels(surface_, blue), 7 * 5);
  EXPECT_EQ(At(5, 5), blue) << "FillRect uses no pen";

  Make(40, 30);
  EXPECT_EQ(FrameRect(dc_, &r, brush), 1);
  EXPECT_EQ(Edges(Ink()), Edges(r));
  // FrameRect draws a one-pixel frame: top and bottom rows of 7, plus side columns on the 3 rows
  // between them, 20 pixels.
  EXPECT_EQ(CountPixels(surface_, blue), 2 * 7 + 2 * 3);
  const RECT inverted{10, 9, 3, 4};
  // An inverted rectangle still returns 1, while nothing is painted.
  EXPECT_EQ(FillRect(dc_, &inverted, brush), 1);
  EXPECT_EQ(CountPixels(surface_, blue), 2 * 7 + 2 * 3) << "an inverted rectangle is empty";
  EXPECT_TRUE(DeleteObject(brush));
}

// The hyperlink label's gradient: bands of Rectangle(left, top, right + 1, bottom) with the
// null pen meet without gaps or overlaps.
TEST_F(RectangleTest, NullPenBandsTileWithoutGaps) {
  // Band i is Rectangle(5 + 5i, 2, 11 + 5i, 10). The null pen drops its last column and row, so it
  // fills 5 + 5i to 9 + 5i on rows 2 to 8 (5 x 7 pixels), and the next band starts just after it.
  SelectObject(dc_, GetStockObject(NULL_PEN));
  for (int i = 0; i < 4; ++i) {
    // Each band gets its own colour, so the counts below show that every band kept all 35 of its
    // pixels and none overlapped.
    HBRUSH brush = CreateSolidBrush(RGB(static_cast<BYTE>(10 + i), 0, 0));
    HGDIOBJ previous = SelectObject(dc_, brush);
    Rectangle(dc_, 5 + 5 * i, 2, 5 + 5 * (i + 1) + 1, 10);
    SelectObject(dc_, previous);
    EXPECT_TRUE(DeleteObject(brush));
  }
  EXPECT_EQ(Edges(Ink()), Edges(RECT{5, 2, 25, 9}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(CountPixels(surface_, RGB(static_cast<BYTE>(10 + i), 0, 0)), 5 * 7);
  }
}

TEST_F(RectangleTest, EllipseStaysInsideItsBoxAndFillsItsMiddle) {
  const COLORREF red = RGB(255, 0, 0);
  HBRUSH brush = CreateSolidBrush(red);
  SelectObject(dc_, brush);
  ASSERT_TRUE(Ellipse(dc_, 4, 6, 24, 20));
  EXPECT_EQ(Edges(Ink()), Edges(RECT{4, 6, 24, 20}));
  EXPECT_EQ(At(14, 13), red);
  // The curve touches each side of its box, but the box's corners lie outside the ellipse.
  EXPECT_EQ(At(4, 6), kWhite) << "corners stay outside";
  EXPECT_EQ(At(23, 19), kWhite);
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(brush));
}

using ClipTest = SurfaceTest;

TEST_F(ClipTest, OriginViewportAndClipPlaceAndLimitDrawing) {
  // The fixture's DC is replaced by one with origin (10, 10) and a clip given in surface
  // coordinates, as the ink box equal to it shows.
  ReleaseSurfaceDC(dc_);
  const RECT clip{12, 12, 20, 18};
  dc_ = CreateSurfaceDC(surface_, POINT{10, 10}, &clip);
  HBRUSH black = GetStockObject(BLACK_BRUSH);
  const RECT all{-100, -100, 100, 100};
  FillRect(dc_, &all, black);
  EXPECT_EQ(Edges(Ink()), Edges(clip));

  Make(40, 30);
  ReleaseSurfaceDC(dc_);
  dc_ = CreateSurfaceDC(surface_, POINT{10, 10}, nullptr);
  POINT previous{-1, -1};
  // Logical (0, 0) now lands on surface (15, 12): the DC origin (10, 10) plus the viewport origin
  // (5, 2).
  SetViewportOrgEx(dc_, 5, 2, &previous);
  EXPECT_EQ(previous.x, 0);
  const RECT small{0, 0, 2, 2};
  FillRect(dc_, &small, black);
  EXPECT_EQ(Edges(Ink()), Edges(RECT{15, 12, 17, 14}));
  EXPECT_EQ(GetPixel(dc_, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(dc_, 2, 0), kWhite);
  // Logical x -16 lands on surface x -1, before the first column.
  EXPECT_EQ(GetPixel(dc_, -16, 0), CLR_INVALID) << "off the surface";

  POINT points[2] = {{0, 21}, {0, 0}};
  // Device coordinates are relative to the DC origin, so device x 0 converts to logical -5 by
  // removing only the viewport origin. Nothing is scaled, so the distance of 21 is kept.
  ASSERT_TRUE(DPtoLP(dc_, points, 2));
  EXPECT_EQ(points[0].y - points[1].y, 21);
  EXPECT_EQ(points[1].x, -5);
  ASSERT_TRUE(LPtoDP(dc_, points, 2));
  EXPECT_EQ(points[1].x, 0);
}

TEST_F(ClipTest, ClipRectanglesAndRegionsCombine) {
  HBRUSH black = GetStockObject(BLACK_BRUSH);
  const RECT all{0, 0, 40, 30};
  // The first clip is a single rectangle; cutting a rectangle out of it makes the clip complex.
  EXPECT_EQ(IntersectClipRect(dc_, 5, 5, 25, 15), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(dc_, 10, 5, 20, 15), COMPLEXREGION);  // a hole, like a child window
  RECT box{};
  EXPECT_EQ(GetClipBox(dc_, &box), COMPLEXREGION);
  // The clip box stays the bounding rectangle even with the hole.
  EXPECT_EQ(Edges(box), Edges(RECT{5, 5, 25, 15}));
  FillRect(dc_, &all, black);
  // Two 5 x 10 strips remain on either side of the hole, 100 pixels.
  EXPECT_EQ(CountPixels(surface_, kBlack), 2 * 5 * 10);
  EXPECT_EQ(At(15, 10), kWhite);
  // SetPixel inside the excluded part draws nothing and reports CLR_INVALID.
  EXPECT_EQ(SetPixel(dc_, 15, 10, kBlack), CLR_INVALID);

  Make(40, 30);
  HRGN region = CreateRectRgn(0, 0, 4, 4);
  HRGN other = CreateRectRgn(2, 2, 6, 6);
  EXPECT_EQ(CombineRgn(region, region, other, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(SelectClipRgn(dc_, region), COMPLEXREGION);
  FillRect(dc_, &all, black);
  // Two 4 x 4 squares overlapping on a 2 x 2 square give 16 + 16 - 4 = 28 pixels.
  EXPECT_EQ(CountPixels(surface_, kBlack), 16 + 16 - 4);
  EXPECT_EQ(SelectClipRgn(dc_, nullptr), SIMPLEREGION);
  EXPECT_TRUE(DeleteObject(region));
  EXPECT_TRUE(DeleteObject(other));
  EXPECT_EQ(SelectClipRgn(dc_, region), ERROR) << "deleted region";
}

TEST_F(ClipTest, CairoContextFollowsOriginViewportAndClip) {
  ReleaseSurfaceDC(dc_);
  const RECT clip{0, 0, 30, 20};
  dc_ = CreateSurfaceDC(surface_, POINT{4, 3}, &clip);
  SetViewportOrgEx(dc_, 2, 1, nullptr);
  IntersectClipRect(dc_, 0, 0, 50, 50);
  cairo_t* cr = CairoFromDC(dc_);
  ASSERT_NE(cr, nullptr);
  {
    const CairoSaved saved(cr);
    cairo_rectangle(cr, 0, 0, 100, 100);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
  }
  // The context applies origin plus viewport, (4 + 2, 3 + 1) = (6, 4), and the DC clip intersected
  // with the logical clip. A 100 x 100 fill therefore inks only 6..29 by 4..19.
  EXPECT_EQ(Edges(Ink()), Edges(RECT{6, 4, 30, 20}));
  // A handle that is no DC yields no context.
  EXPECT_EQ(CairoFromDC(reinterpret_cast<HDC>(0x1234)), nullptr);
}

TEST(GdiObjects, SelectReturnsThePreviousObjectOfItsKind) {
  const CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4)};
  HDC dc = CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"VARDENA");
  // A new DC starts with the black pen, the white brush and the system font, which the first
  // selections hand back.
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), pen);

  // Selected objects cannot be deleted; once let go, they can, and then they are gone.
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(font));
  // The pen was let go when the null pen replaced it, so it deletes. A second delete, or any later
  // select of it, then fails.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(SelectObject(dc, pen), nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(NULL_PEN));
  ReleaseSurfaceDC(dc);  // releasing the DC lets its objects go
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(font));
  // After release the handle is dead: selection returns null, SetBkMode 0, SetTextColor
  // CLR_INVALID, and LineTo fails.
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr) << "released DC";
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
  EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
  EXPECT_FALSE(LineTo(dc, 1, 1));
  ReleaseSurfaceDC(dc);  // a second release is ignored
}

TEST(GdiObjects, StockAndMadeUpHandles) {
  const int stock[] = {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH,       BLACK_PEN,
                       WHITE_PEN,   NULL_PEN,    DEFAULT_GUI_FONT, SYSTEM_FONT};
  // Each stock index returns the same handle every time, and deleting it leaves it valid.
  for (int index : stock) {
    HGDIOBJ object = GetStockObject(index);
    ASSERT_NE(object, nullptr) << index;
    EXPECT_EQ(GetStockObject(index), object);
    DeleteObject(object);  // harmless
    EXPECT_NE(GetObjectType(object), 0U) << "stock object " << index << " survives deletion";
  }
  EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));
  EXPECT_EQ(GetStockObject(999), nullptr);
  // A handle no call created is rejected by every function that takes it.
  HGDIOBJ madeUp = reinterpret_cast<HGDIOBJ>(0xDEADBEE0);
  EXPECT_FALSE(DeleteObject(madeUp));
  EXPECT_EQ(GetObjectW(madeUp, 0, nullptr), 0);
  const RECT r{0, 0, 1, 1};
  EXPECT_EQ(FillRect(reinterpret_cast<HDC>(madeUp), &r, GetStockObject(BLACK_BRUSH)), 0);
  // 42 is no pen style, so no pen is made.
  EXPECT_EQ(CreatePen(42, 1, 0), nullptr);
}

TEST(GdiObjects, DescriptionsComeBackAsGiven) {
  LOGFONTW in{};
  in.lfHeight = -21;
  in.lfWeight = FW_BOLD;
  in.lfItalic = 1;
  in.lfCharSet = ANSI_CHARSET;
  in.lfQuality = ANTIALIASED_QUALITY;
  const wchar_t face[] = L"MS Sans Serif";
  std::copy(std::begin(face), std::end(face), in.lfFaceName);
  HFONT font = CreateFontIndirectW(&in);
  LOGFONTW out{};
  // A null buffer asks for the size of the description.
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  ASSERT_EQ(GetObjectW(font, sizeof out, &out), static_cast<int>(sizeof(LOGFONTW)));
  // in was zero-initialised, so the byte-for-byte compare also covers the unused tail of the face
  // name.
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);

  HPEN pen = CreatePen(PS_SOLID, 2, RGB(251, 108, 6));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof(LOGPEN)));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_SOLID));
  EXPECT_EQ(lp.lopnWidth.x, 2);
  // RGB packs red in the lowest byte: 251 + 108 x 256 + 6 x 65536 = 421115.
  EXPECT_EQ(lp.lopnColor, 421115U);

  HBRUSH brush = CreateSolidBrush(RGB(200, 255, 200));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof(LOGBRUSH)));
  EXPECT_EQ(lb.lbStyle, BS_SOLID);
  // 200 + 255 x 256 + 200 x 65536 = 13172680.
  EXPECT_EQ(lb.lbColor, 13172680U);

  for (HGDIOBJ object : {font, pen, brush}) EXPECT_TRUE(DeleteObject(object));
  EXPECT_EQ(GetObjectW(font, sizeof out, &out), 0);
}

TEST(GdiObjects, PointSizesBecomePixelHeights) {
  // The label's rule: -MulDiv(LOGPIXELSY, points * 10, 720).
  const CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)};
  HDC dc = CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  EXPECT_EQ(dpi, 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  // 96 x 160 / 720 is 21.33, giving -21; 96 x 80 / 720 is 10.67, rounding to -11. The shorter form
  // 16 x 96 / 72 gives the same -21.
  EXPECT_EQ(-MulDiv(dpi, 16 * 10, 720), -21);
  EXPECT_EQ(-MulDiv(dpi, 8 * 10, 720), -11);
  EXPECT_EQ(-MulDiv(16, 96, 72), -21);
  ReleaseSurfaceDC(dc);
}

TEST(GdiObjects, MulDivRoundsHalvesAwayFromZeroAndReportsOverflow) {
  // Exact halves round away from zero: 5 x 6 / 4 = 7.5 gives 8, while 7 x 13 / 8 = 11.375 gives
  // 11. Division by zero and results past int range give -1, yet 0x7FFFFFFF x 2 / 2 must return
  // 0x7FFFFFFF even though the product exceeds int.
  struct Case {
    int a, b, c, expected;
  } const cases[] = {
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {3, 1, 4, 1},
      {5, 6, 4, 8},
      {-5, 6, 4, -8},
      {5, -6, -4, 8},
      {7, 13, 8, 11},
      {0, 5, 3, 0},
      {1, 1, 0, -1},
      {0x7FFFFFFF, 2, 1, -1},
      {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
      {-0x7FFFFFFF - 1, 1, 1, -0x7FFFFFFF - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
  }
}

TEST_F(SurfaceTest, MemoryContextBitmapsAndBitBlt) {
  HDC memory = CreateCompatibleDC(dc_);
  ASSERT_NE(memory, nullptr);
  // CreateCompatibleDC gives a memory DC, reported as OBJ_MEMDC.
  EXPECT_EQ(GetObjectType(memory), OBJ_MEMDC);
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, 6, 4);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(info.bmWidth, 6);
  EXPECT_EQ(info.bmHeight, 4);
  HGDIOBJ original = SelectObject(memory, bitmap);
  ASSERT_NE(original, nullptr);
  // A bitmap belongs to one memory DC at a time, cannot be deleted while selected, and cannot be
  // selected into a window DC.
  EXPECT_FALSE(DeleteObject(bitmap)) << "selected into a memory DC";
  HDC second = CreateCompatibleDC(dc_);
  EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "one memory DC at a time";
  EXPECT_EQ(SelectObject(dc_, bitmap), nullptr) << "a window DC takes no bitmap";
  DeleteDC(second);

  const RECT all{0, 0, 6, 4};
  FillRect(memory, &all, GetStockObject(BLACK_BRUSH));
  const RECT spot{1, 1, 2, 2};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(memory, &spot, red);
  EXPECT_EQ(GetPixel(memory, 1, 1), RGB(255, 0, 0));
  // (6, 0) lies just past the 6-pixel-wide bitmap.
  EXPECT_EQ(GetPixel(memory, 6, 0), CLR_INVALID);

  ASSERT_TRUE(BitBlt(dc_, 10, 20, 6, 4, memory, 0, 0, SRCCOPY));
  // The 6 x 4 copy lands at (10, 20), keeping the red spot at offset (1, 1).
  EXPECT_EQ(Edges(Ink()), Edges(RECT{10, 20, 16, 24}));
  EXPECT_EQ(At(11, 21), RGB(255, 0, 0));
  EXPECT_EQ(At(10, 20), kBlack);
  // A source rectangle reaching past the bitmap copies only what the bitmap has.
  ASSERT_TRUE(BitBlt(dc_, 30, 0, 20, 20, memory, 4, 2, SRCCOPY));
  // From (4, 2) the bitmap has only 2 x 2 black pixels, copied to 30..31 by 0..1. Added to the
  // first copy's 23 black pixels (24 minus the red one), that makes 27.
  EXPECT_EQ(CountPixels(surface_, kBlack), 6 * 4 - 1 + 2 * 2);

  // Putting the original bitmap back frees the bitmap, so it can be deleted after the DC.
  EXPECT_EQ(SelectObject(memory, original), bitmap);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_FALSE(BitBlt(dc_, 0, 0, 1, 1, memory, 0, 0, SRCCOPY)) << "deleted memory DC";
}

TEST_F(SurfaceTest, BitBltWithinOneSurfaceCopiesOverlappingAreas) {
  for (int x = 0; x < 10; ++x) {
    SetPixel(dc_, x, 0, RGB(static_cast<BYTE>(x * 20), 0, 0));
  }
  // Source and destination overlap by 7 pixels. A left-to-right in-place copy would read pixels it
  // had already overwritten, so every pixel must arrive shifted by 3 with its original colour.
  ASSERT_TRUE(BitBlt(dc_, 3, 0, 10, 1, dc_, 0, 0, SRCCOPY));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(At(x + 3, 0), RGB(static_cast<BYTE>(x * 20), 0, 0));
}

TEST_F(SurfaceTest, SavedStatesComeBackAndKeepTheirObjects) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
  // SaveDC returns the depth of the saved stack, 1 for the first save.
  const int level = SaveDC(dc_);
  EXPECT_EQ(level, 1);
  SelectObject(dc_, pen);
  SetBkMode(dc_, TRANSPARENT);
  IntersectClipRect(dc_, 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(dc_), 2);
  SelectObject(dc_, GetStockObject(WHITE_PEN));
  // The pen is no longer selected, but the second saved state still holds it.
  EXPECT_FALSE(DeleteObject(pen)) << "held by the saved state";
  // -1 restores the most recent save, which brings the pen back.
  EXPECT_TRUE(RestoreDC(dc_, -1));
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), pen);
  // Level 1 returns to the state before the pen, the transparent mode and the 1 x 1 clip.
  EXPECT_TRUE(RestoreDC(dc_, level));
  EXPECT_EQ(GetBkMode(dc_), OPAQUE);
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), GetStockObject(BLACK_PEN));
  const RECT all{0, 0, 40, 30};
  FillRect(dc_, &all, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(CountPixels(surface_, kBlack), 40 * 30) << "clip restored";
  // Both saves have been consumed.
  EXPECT_FALSE(RestoreDC(dc_, 1)) << "nothing saved any more";
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiSurfaces, TransparentSurfacesReadBackUnpremultiplied) {
  const CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8)};
  HDC dc = CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
  // The new ARGB32 surface is fully transparent and reads back as black.
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 0));
  EXPECT_EQ(SetPixel(dc, 3, 3, RGB(10, 200, 30)), RGB(10, 200, 30));
  // The colour is read back unpremultiplied, so it matches exactly what was set.
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(10, 200, 30));
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 8);
  ReleaseSurfaceDC(dc);
  // A null surface gives no DC.
  EXPECT_EQ(CreateSurfaceDC(nullptr, POINT{0, 0}, nullptr), nullptr);
}

}  // namespace
}  // namespace quenmoor::win::test
