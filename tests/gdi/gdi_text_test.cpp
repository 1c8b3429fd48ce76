// Fonts and text: metrics, placement by alignment, background modes, DrawTextW's layout flags.
// Positions are checked through the bounding box of inked pixels, never against one machine's
// glyph shapes.
#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/text/wide_text.h"

#include "tests/gdi/gdi_test_support.h"

namespace quenmoor::win::test {
namespace {

// Only the faces of fonts-dejavu-core, whatever else this machine has.
const bool kFontsChosen = [] {
  // Runs during static initialization of this file, before any test creates a font, so every font
  // lookup goes through the configuration named by the build; the last argument 1 replaces any
  // value already in the environment.
  setenv("FONTCONFIG_FILE", QUENMOOR_GDI_FONTS_CONF, 1);
  return true;
}();

// Width 0 lets the font mapper choose the width from the height; italic and strike-out stay off.
// The caller owns the returned font and must delete it, or hand it to Use, which takes it over.
HFONT MakeFont(int height, int weight, const wchar_t* face, BYTE quality = ANTIALIASED_QUALITY,
               BYTE underline = 0) {
  return CreateFontW(height, 0, 0, 0, weight, 0, underline, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, quality, 0, face);
}

class TextTest : public SurfaceTest {
 protected:
  // Replaces the base SetUp rather than calling it, so the 40x30 surface is never made; the
  // assertion also makes each test depend on the font-configuration initializer above.
  void SetUp() override {
    ASSERT_TRUE(kFontsChosen);
    Make(240, 80);
    Use(MakeFont(20, FW_NORMAL, L"VARDENA"));
  }
  void TearDown() override {
    SurfaceTest::TearDown();  // lets the font go
    if (font_ != nullptr) {
      EXPECT_TRUE(DeleteObject(font_));
    }
  }
  // Selects the new font before deleting the old one, so the old font is no longer in the DC when
  // DeleteObject runs. After this call font_ is the only font the fixture owns.
  void Use(HFONT font) {
    ASSERT_NE(font, nullptr);
    SelectObject(dc_, font);
    if (font_ != nullptr) {
      EXPECT_TRUE(DeleteObject(font_));
    }
    font_ = font;
  }
  // Make releases the DC and builds a new white surface and DC, and only the font is selected
  // again. Background mode, colours and alignment set on the old DC are not carried over, which is
  // why callers set them again after each Fresh.
  void Fresh() {
    Make(240, 80);
    SelectObject(dc_, font_);
  }
  // The text must be null-terminated because its length comes from wcslen; if the call fails, the
  // failure is recorded and a zero size is returned.
  SIZE Extent(const wchar_t* text) {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc_, text, static_cast<int>(std::wcslen(text)), &size));
    return size;
  }
  TEXTMETRICW Metrics() {
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc_, &tm));
    return tm;
  }
  // Edges compare as half-open rectangles, so inner may touch outer's right and bottom edges and
  // still count as inside.
  bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }

  HFONT font_ = nullptr;
};

struct FontCase {
  const wchar_t* face;
  int height;
  int weight;
};

TEST_F(TextTest, MetricsFollowTheHeightRuleAndStayStable) {
  // Positive heights ask for the cell height, negative ones for the em height (cell minus internal
  // leading), and the empty face with height 0 and FW_DONTCARE asks for the default font.
  const FontCase cases[] = {
      {L"VARDENA", 14, FW_NORMAL},      {L"VARDENA", 20, FW_BOLD},
      {L"VARDENA", 40, FW_NORMAL},      {L"MS Sans Serif", -11, FW_NORMAL},
      {L"MS Sans Serif", -21, FW_BOLD}, {L"", 0, FW_DONTCARE},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.weight);
    Use(MakeFont(c.height, c.weight, c.face));
    const TEXTMETRICW tm = Metrics();
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    EXPECT_GT(tm.tmDescent, 0);
    if (c.height > 0) {
      EXPECT_EQ(tm.tmHeight, c.height) << "positive: the cell height";
    }
    if (c.height < 0) {
      EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, -c.height, 1) << "negative: the em height";
    }
    EXPECT_GE(tm.tmInternalLeading, 0);
    // For a 20-pixel font the average width must fall strictly between 4 and 20.
    EXPECT_GT(tm.tmAveCharWidth, tm.tmHeight / 5);
    EXPECT_LT(tm.tmAveCharWidth, tm.tmHeight);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    // FW_DONTCARE is 0, and the font is expected to report it as FW_NORMAL.
    EXPECT_EQ(tm.tmWeight, c.weight == FW_DONTCARE ? FW_NORMAL : c.weight);
    // The same description gives the same numbers, in another DC and from another font object.
    HFONT twin = MakeFont(c.height, c.weight, c.face);
    HDC other = CreateCompatibleDC(dc_);
    SelectObject(other, twin);
    TEXTMETRICW again{};
    ASSERT_TRUE(GetTextMetricsW(other, &again));
    // A byte-for-byte comparison, so every field of the two TEXTMETRICW results has to match, not
    // just the ones checked above.
    EXPECT_EQ(std::memcmp(&tm, &again, sizeof tm), 0);
    DeleteDC(other);
    EXPECT_TRUE(DeleteObject(twin));
  }
}

TEST_F(TextTest, BoldAndLargerFontsAreWider) {
  const LONG normal = Extent(L"Excellent").cx;
  Use(MakeFont(20, FW_BOLD, L"VARDENA"));
  EXPECT_GT(Extent(L"Excellent").cx, normal);
  Use(MakeFont(40, FW_NORMAL, L"VARDENA"));
  // Doubling the height from 20 to 40 must widen the word by more than half: for example, 80
  // pixels at height 20 must become more than 120.
  EXPECT_GT(Extent(L"Excellent").cx, normal * 3 / 2);
  EXPECT_GT(Extent(L"WWWW").cx, Extent(L"iiii").cx);
  EXPECT_EQ(Extent(L"").cx, 0);
  // An empty string has no width but still has the height of one line.
  EXPECT_EQ(Extent(L"").cy, Metrics().tmHeight);
}

TEST_F(TextTest, SubstitutedFacesRenderInsideTheirCell) {
  // Besides a real face, this covers a face unknown to any machine and one ending in a lone high
  // surrogate; all of them must fall back to some font that still draws.
  for (const wchar_t* face : {L"VARDENA", L"MS Sans Serif", L"No Such Face At All", L"Bad\xD800"}) {
    SCOPED_TRACE(testing::Message() << BytesFromWide(face));
    Use(MakeFont(-21, FW_BOLD, face));
    Fresh();
    SetBkMode(dc_, TRANSPARENT);
    const SIZE size = Extent(L"Hg");
    ASSERT_TRUE(TextOutW(dc_, 30, 20, L"Hg", 2));
    const RECT ink = Ink();
    EXPECT_GT(ink.right - ink.left, size.cx / 2) << "something was drawn";
    // Two pixels of slack on each side allow glyph overhang past the advance width; no slack is
    // given vertically.
    EXPECT_TRUE(Inside(ink, RECT{30 - 2, 20, 30 + size.cx + 2, 20 + size.cy}))
        << "ink " << ink.left << "," << ink.top << "-" << ink.right << "," << ink.bottom << " cell "
        << size.cx << "x" << size.cy;
  }
}

TEST_F(TextTest, OpaqueFillsTheCellTransparentKeepsThePixels) {
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  HBRUSH redBrush = CreateSolidBrush(red);
  const RECT all{0, 0, 240, 80};
  const SIZE size = Extent(L"Good");
  SetTextColor(dc_, blue);

  // The whole surface starts red so that any pixel the text call touches, whether text colour or
  // background, differs from red; the red-differing bounding box is then exactly the opaque cell.
  FillRect(dc_, &all, redBrush);
  EXPECT_EQ(SetBkMode(dc_, OPAQUE), OPAQUE) << "the classic default";
  // SetBkColor returns the previous colour, which is expected to be the white default.
  EXPECT_EQ(SetBkColor(dc_, green), RGB(255, 255, 255));
  TextOutW(dc_, 10, 10, L"Good", 4);
  EXPECT_EQ(Edges(InkBounds(surface_, red)), Edges(RECT{10, 10, 10 + size.cx, 10 + size.cy}));
  EXPECT_EQ(At(10, 10), green);
  EXPECT_EQ(At(10 + size.cx - 1, 10 + size.cy - 1), green);

  FillRect(dc_, &all, redBrush);
  EXPECT_EQ(SetBkMode(dc_, TRANSPARENT), OPAQUE);
  TextOutW(dc_, 10, 10, L"Good", 4);
  EXPECT_EQ(CountPixels(surface_, green), 0);
  EXPECT_EQ(At(10, 10), red);
  // Blue pixels can come only from glyph cores, since nothing else on the surface is blue.
  EXPECT_GT(CountPixels(surface_, blue), 10);
  EXPECT_TRUE(DeleteObject(redBrush));
}

struct AlignCase {
  const char* name;
  UINT align;
  int dx;  // cell left = x + dx * width / 2
  int dy;  // 0: top at y, 1: baseline at y, 2: bottom at y
};

TEST_F(TextTest, AlignmentPlacesTheCellAroundTheReferencePoint) {
  const AlignCase cases[] = {
      {"left top", TA_LEFT | TA_TOP, 0, 0},       {"right top", TA_RIGHT | TA_TOP, -2, 0},
      {"center top", TA_CENTER | TA_TOP, -1, 0},  {"left baseline", TA_BASELINE, 0, 1},
      {"left bottom", TA_LEFT | TA_BOTTOM, 0, 2}, {"center bottom", TA_CENTER | TA_BOTTOM, -1, 2},
  };
  const SIZE size = Extent(L"HHH");
  const TEXTMETRICW tm = Metrics();
  const int x = 120, y = 40;
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    SetBkColor(dc_, RGB(0, 0, 0));  // OPAQUE: the cell itself is inked
    SetTextAlign(dc_, c.align);
    ASSERT_TRUE(TextOutW(dc_, x, y, L"HHH", 3));
    // Integer division truncates toward zero: with dx -1 and a width of 61, left is 120 - 30 = 90.
    const int left = x + c.dx * size.cx / 2;
    // The bottom case subtracts tmHeight while the expected rectangle uses size.cy, so this relies
    // on the extent height equalling tmHeight.
    const int top = c.dy == 0 ? y : c.dy == 1 ? y - tm.tmAscent : y - tm.tmHeight;
    EXPECT_EQ(Edges(Ink()), Edges(RECT{left, top, left + size.cx, top + size.cy}));
  }
}

TEST_F(TextTest, EscapementTurnsTextAroundTheReferencePoint) {
  // Escapement and orientation are in tenths of a degree, so 900 is 90 degrees; zero output and
  // clip precision take the defaults.
  HFONT upright = CreateFontW(20, 0, 900, 900, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                              ANTIALIASED_QUALITY, 0, L"VARDENA");
  Use(upright);
  const SIZE size = Extent(L"Rotated");
  SetBkColor(dc_, RGB(0, 0, 0));
  ASSERT_TRUE(TextOutW(dc_, 100, 70, L"Rotated", 7));
  // 90 degrees anticlockwise: the cell runs up from the reference point, its top to the left.
  const RECT ink = Ink();
  EXPECT_NEAR(ink.left, 100, 1);
  // After the turn the cell's height runs horizontally and its width vertically; one pixel of
  // tolerance covers rounding in the rotation.
  EXPECT_NEAR(ink.right, 100 + size.cy, 1);
  EXPECT_NEAR(ink.bottom, 70, 1);
  EXPECT_NEAR(ink.top, 70 - size.cx, 1);
}

TEST_F(TextTest, UpdateCurrentPositionChainsTexts) {
  SetBkColor(dc_, RGB(0, 0, 0));
  // SetTextAlign returns the previous alignment, expected to be the default TA_LEFT | TA_TOP.
  EXPECT_EQ(SetTextAlign(dc_, TA_UPDATECP), TA_LEFT | TA_TOP);
  MoveToEx(dc_, 5, 7, nullptr);
  TextOutW(dc_, 100, 100, L"ab", 2);  // x and y are not used
  TextOutW(dc_, 100, 100, L"cd", 2);
  POINT position{};
  GetCurrentPositionEx(dc_, &position);
  // Each TextOutW starts at the current position and advances it by its own extent, while y stays
  // put.
  EXPECT_EQ(position.x, 5 + Extent(L"ab").cx + Extent(L"cd").cx);
  EXPECT_EQ(position.y, 7);
  // The ink running unbroken from 5 to position.x shows the two cells abut with no gap or overlap.
  EXPECT_EQ(Edges(Ink()), Edges(RECT{5, 7, position.x, 7 + Metrics().tmHeight}));
}

TEST_F(TextTest, DrawTextCentresASingleLineBothWays) {
  SetBkColor(dc_, RGB(0, 0, 0));
  const SIZE size = Extent(L"Image goes here");
  RECT band{0, 20, 240, 70};
  const int result =
      DrawTextW(dc_, L"Image goes here", -1, &band, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  // With a text height of 23, for example, top = (90 - 23) / 2 = 33.
  const int left = (240 - size.cx) / 2, top = (20 + 70 - size.cy) / 2;
  EXPECT_EQ(Edges(Ink()), Edges(RECT{left, top, left + size.cx, top + size.cy}));
  // The return value is expected to run from the band's top to the bottom of the centred text, not
  // just the line height.
  EXPECT_EQ(result, top - 20 + size.cy);

  // Left-aligned and vertically centred, as the graph's band names; DT_RIGHT and DT_BOTTOM.
  Fresh();
  SetBkColor(dc_, RGB(0, 0, 0));
  RECT r{35, 26, 200, 69};
  DrawTextW(dc_, L"Good", 4, &r, DT_SINGLELINE | DT_VCENTER);
  const SIZE good = Extent(L"Good");
  EXPECT_EQ(Edges(Ink()), Edges(RECT{35, (26 + 69 - good.cy) / 2, 35 + good.cx,
                                     (26 + 69 - good.cy) / 2 + good.cy}));
  Fresh();
  SetBkColor(dc_, RGB(0, 0, 0));
  // With DT_BOTTOM the text sits flush with the rectangle's bottom, so the return value is the
  // whole rectangle height, 43.
  EXPECT_EQ(DrawTextW(dc_, L"Good", 4, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM), 69 - 26);
  EXPECT_EQ(Edges(Ink()), Edges(RECT{200 - good.cx, 69 - good.cy, 200, 69}));
}

TEST_F(TextTest, WordBreakWrapsAndCalcRectMeasuresWithoutDrawing) {
  const wchar_t* text = L"Tell a friend about us";
  const TEXTMETRICW tm = Metrics();
  const LONG wide = Extent(text).cx;
  // Half the one-line width forces at least one wrap; the zero height is left for DT_CALCRECT to
  // fill in.
  RECT measure{10, 5, 10 + wide / 2, 5};
  const int height = DrawTextW(dc_, text, -1, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(Edges(Ink()), Edges(RECT{0, 0, 0, 0})) << "DT_CALCRECT draws nothing";
  EXPECT_GE(height, 2 * tm.tmHeight);
  EXPECT_EQ(height % tm.tmHeight, 0);
  EXPECT_EQ(measure.bottom, 5 + height);
  EXPECT_LE(measure.right, 10 + wide / 2);
  // DT_CALCRECT may narrow the rectangle to the widest wrapped line, but that line must still be
  // wider than a quarter of the full text.
  EXPECT_GT(measure.right, 10 + wide / 4);

  RECT box{10, 5, 10 + wide / 2, 80};
  SetBkColor(dc_, RGB(0, 0, 0));
  // Drawing without DT_CALCRECT must wrap the same way, so it returns the same height as the
  // measuring pass.
  EXPECT_EQ(DrawTextW(dc_, text, -1, &box, DT_CENTER | DT_WORDBREAK), height);
  const RECT ink = Ink();
  EXPECT_EQ(ink.top, 5);
  EXPECT_EQ(ink.bottom, 5 + height);
  EXPECT_TRUE(Inside(ink, box));

  // Without DT_WORDBREAK the same text stays on one line; DT_SINGLELINE ignores line breaks.
  RECT one{0, 0, 10, 0};
  // Without DT_WORDBREAK a 10-pixel-wide rectangle is widened to the whole text rather than
  // wrapping it.
  EXPECT_EQ(DrawTextW(dc_, text, -1, &one, DT_CALCRECT), tm.tmHeight);
  EXPECT_EQ(one.right, wide);
  RECT lines{0, 0, 200, 0};
  // A CR LF pair breaks the line even without DT_WORDBREAK.
  EXPECT_EQ(DrawTextW(dc_, L"a\r\nb", -1, &lines, DT_CALCRECT), 2 * tm.tmHeight);
  EXPECT_EQ(DrawTextW(dc_, L"a\r\nb", -1, &lines, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
}

TEST_F(TextTest, WordBreakKeepsWordsWholeAndCentresWithoutTrailingSpaces) {
  const TEXTMETRICW tm = Metrics();
  RECT tight{10, 0, 20, 0};
  // A 10-pixel width is narrower than every word, so each of the three words gets its own line and
  // none is split.
  EXPECT_EQ(DrawTextW(dc_, L"Tell a friendship", -1, &tight, DT_WORDBREAK | DT_CALCRECT),
            3 * tm.tmHeight);
  EXPECT_EQ(tight.right, 10 + Extent(L"friendship").cx) << "widened to the longest word";

  const LONG first = Extent(L"aaaa").cx, second = Extent(L"bb").cx;
  // Two pixels short of the one-line width forces the break at the space; the first line is
  // centred on the width of "aaaa" alone, without its trailing space.
  RECT box{0, 0, Extent(L"aaaa bb").cx - 2, 80};
  SetBkColor(dc_, RGB(0, 0, 0));
  EXPECT_EQ(DrawTextW(dc_, L"aaaa bb", -1, &box, DT_CENTER | DT_WORDBREAK), 2 * tm.tmHeight);
  const RECT row1{0, 0, 240, tm.tmHeight}, row2{0, tm.tmHeight, 240, 2 * tm.tmHeight};
  const LONG left1 = (box.right - first) / 2, left2 = (box.right - second) / 2;
  // Each row is searched on its own so the two lines' bounding boxes do not merge.
  EXPECT_EQ(Edges(InkBounds(surface_, kWhite, &row1)),
            Edges(RECT{left1, 0, left1 + first, tm.tmHeight}));
  EXPECT_EQ(Edges(InkBounds(surface_, kWhite, &row2)),
            Edges(RECT{left2, tm.tmHeight, left2 + second, 2 * tm.tmHeight}));
}

TEST_F(TextTest, HugeRectanglesDrawWhatIsVisible) {
  SetBkColor(dc_, RGB(0, 0, 0));
  // Right and bottom are the largest int, so any sum with them would overflow; only the part on
  // the surface is expected to be drawn.
  RECT huge{10, 10, 0x7FFFFFFF, 0x7FFFFFFF};
  EXPECT_EQ(DrawTextW(dc_, L"Help", -1, &huge, 0), Metrics().tmHeight);
  EXPECT_EQ(Edges(Ink()), Edges(RECT{10, 10, 10 + Extent(L"Help").cx, 10 + Metrics().tmHeight}));
  Fresh();
  // The rectangle spans the whole int range, so centring would overflow a plain int sum of left
  // and right; only a positive line height is required.
  RECT farAway{-0x7FFFFFFF - 1, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0x7FFFFFFF};
  EXPECT_GT(DrawTextW(dc_, L"Help", -1, &farAway, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  EXPECT_GT(DrawTextW(dc_, L"Help", -1, &farAway, DT_WORDBREAK), 0);
}

TEST_F(TextTest, DrawTextClipsToItsRectangleUnlessNoClip) {
  const SIZE size = Extent(L"Not Recommended");
  const int height = Metrics().tmHeight;
  SetBkColor(dc_, RGB(0, 0, 0));
  RECT narrow{20, 10, 50, 60};
  DrawTextW(dc_, L"Not Recommended", -1, &narrow, DT_SINGLELINE);
  // The clipped ink stops exactly at the rectangle's right edge, 50.
  EXPECT_EQ(Edges(Ink()), Edges(RECT{20, 10, 50, 10 + height}));
  Fresh();
  SetBkColor(dc_, RGB(0, 0, 0));
  DrawTextW(dc_, L"Not Recommended", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_EQ(Edges(Ink()), Edges(RECT{20, 10, 20 + size.cx, 10 + height}));
  // Shortened with an ellipsis, the text fits even without clipping.
  Fresh();
  SetBkColor(dc_, RGB(0, 0, 0));
  RECT wider{20, 10, 90, 60};
  DrawTextW(dc_, L"Not Recommended", -1, &wider, DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS);
  EXPECT_LE(Ink().right, 90);
  // The shortened text must be longer than the narrow clip used above yet end by 90, even without
  // clipping.
  EXPECT_GT(Ink().right, 50);
}

TEST_F(TextTest, PrefixesUnderlineTheNextCharacter) {
  auto width = [&](const wchar_t* text, UINT format) {
    RECT r{0, 0, 0, 0};
    // Starting from an empty rectangle, DT_CALCRECT sets right to the measured width of the single
    // line.
    DrawTextW(dc_, text, -1, &r, format | DT_CALCRECT | DT_SINGLELINE);
    return r.right;
  };
  EXPECT_EQ(width(L"&Save", 0), Extent(L"Save").cx);
  EXPECT_EQ(width(L"&Save", DT_NOPREFIX), Extent(L"&Save").cx);
  EXPECT_EQ(width(L"A&&B", 0), Extent(L"A&B").cx);
  // A doubled ampersand shows as one, and a trailing ampersand with nothing after it is dropped.
  EXPECT_EQ(width(L"end&", 0), Extent(L"end").cx);

  // Letters without descenders: whatever inks below them is underline.
  SetBkMode(dc_, TRANSPARENT);
  RECT r{10, 10, 200, 60};
  DrawTextW(dc_, L"HHHH", -1, &r, DT_SINGLELINE);
  // The region starts at the bottom of the plain text's ink; with no descenders in "HHHH", nothing
  // should ink there.
  const RECT below{0, Ink().bottom, 240, 80};
  EXPECT_EQ(Edges(InkBounds(surface_, kWhite, &below)), Edges(RECT{0, 0, 0, 0}));
  const LONG two = Extent(L"HH").cx, three = Extent(L"HHH").cx, four = Extent(L"HHHH").cx;

  Fresh();
  SetBkMode(dc_, TRANSPARENT);
  DrawTextW(dc_, L"HH&HH", -1, &r, DT_SINGLELINE);
  const RECT mark = InkBounds(surface_, kWhite, &below);
  EXPECT_GT(mark.bottom, mark.top) << "the underline lies below the letters";
  // One pixel of slack each side allows the underline to overlap its neighbours slightly; it must
  // lie between the second and third letters' advances.
  EXPECT_GE(mark.left, 10 + two - 1) << "under the third letter only";
  EXPECT_LE(mark.right, 10 + three + 1);

  // The font's own underline runs under the whole text.
  Use(MakeFont(20, FW_NORMAL, L"VARDENA", ANTIALIASED_QUALITY, 1));
  Fresh();
  SetBkMode(dc_, TRANSPARENT);
  DrawTextW(dc_, L"HHHH", -1, &r, DT_SINGLELINE);
  const RECT line = InkBounds(surface_, kWhite, &below);
  EXPECT_LE(line.left, 11);
  EXPECT_GE(line.right, 10 + four - 1);
}

TEST_F(TextTest, QualityChoosesGreyEdgesOrPlainPixels) {
  auto greys = [&] {
    const int black = CountPixels(surface_, kBlack), white = CountPixels(surface_, kWhite);
    // Counts pixels that are neither pure black nor pure white out of 19200, relying on the text
    // colour being black.
    return 240 * 80 - black - white;
  };
  SetBkMode(dc_, TRANSPARENT);
  TextOutW(dc_, 5, 5, L"Sorry. Cant load.", 17);
  EXPECT_GT(greys(), 0) << "anti-aliased text";
  Use(MakeFont(20, FW_NORMAL, L"VARDENA", NONANTIALIASED_QUALITY));
  Fresh();
  SetBkMode(dc_, TRANSPARENT);
  TextOutW(dc_, 5, 5, L"Sorry. Cant load.", 17);
  // Non-antialiased glyphs may use only the text colour and the untouched white background.
  EXPECT_EQ(greys(), 0);
  EXPECT_GT(CountPixels(surface_, kBlack), 20);
}

TEST_F(TextTest, BadArgumentsFailQuietly) {
  EXPECT_FALSE(TextOutW(dc_, 0, 0, nullptr, 3));
  // For TextOutW a count of -1 is an error, unlike DrawTextW, where -1 means the text is
  // null-terminated.
  EXPECT_FALSE(TextOutW(dc_, 0, 0, L"abc", -1));
  EXPECT_TRUE(TextOutW(dc_, 0, 0, nullptr, 0));
  EXPECT_EQ(DrawTextW(dc_, L"abc", -1, nullptr, 0), 0);
  RECT r{0, 0, 100, 40};
  EXPECT_EQ(DrawTextW(dc_, nullptr, 3, &r, 0), 0);
  // A lone high surrogate, a value beyond the Unicode range and an embedded null; the count of 5
  // passes the null and the 'b' after it as ordinary characters.
  const wchar_t broken[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0,
                            L'b'};
  EXPECT_TRUE(TextOutW(dc_, 0, 0, broken, 5));
  EXPECT_GT(DrawTextW(dc_, broken, 5, &r, DT_WORDBREAK), 0);
  EXPECT_TRUE(TextOutW(dc_, 2000000000, -2000000000, L"far", 3));
  // The handle is deleted at once, so every call below gets a DC that no longer exists and must
  // fail.
  HDC gone = CreateCompatibleDC(dc_);
  DeleteDC(gone);
  EXPECT_FALSE(TextOutW(gone, 0, 0, L"x", 1));
  TEXTMETRICW tm{};
  EXPECT_FALSE(GetTextMetricsW(gone, &tm));
  SIZE size{};
  EXPECT_FALSE(GetTextExtentPoint32W(gone, L"x", 1, &size));
}

}  // namespace
}  // namespace quenmoor::win::test
