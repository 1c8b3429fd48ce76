// CLabel on the headless host: attaching, the font rules, see-through and off-screen painting,
// the text layout by static style, the click, the cursor, blinking and the gradient.
#include "ui/atllabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "platform/owners/cairo_owners.h"
#include "platform/win/gdi_surface.h"
#include "platform/win/system.h"
#include "tests/ui_controls/controls_test_support.h"

namespace quenmoor::ui {
namespace {

using testing::ControlsTest;
using testing::kParentBackground;
using testing::Parent;

constexpr COLORREF kOrange = RGB(251, 108, 6);
constexpr COLORREF kGray = RGB(150, 150, 150);
constexpr COLORREF kCustom = RGB(40, 200, 90);
constexpr int kStaticId = 1016;

// Ink of one colour class inside a rectangle of the window.
struct Ink {
  RECT bounds{0, 0, 0, 0};
  int count = 0;
};

class LabelTest : public ControlsTest {
 protected:
  // A static at (x, y, w, h) of the parent, attached to `label`.
  HWND AttachStatic(CLabel& label, LPCWSTR text, DWORD style = SS_CENTER, int x = 40, int y = 30,
                    int w = 200, int h = 60, int id = kStaticId) {
    HWND hwnd = testing::CreateControl(L"Static", top_, text, style, x, y, w, h, id);
    EXPECT_NE(hwnd, nullptr);
    EXPECT_TRUE(label.AttachToControl(hwnd));
    rect_ = RECT{x, y, x + w, y + h};
    return hwnd;
  }

  // The main dialog's setup of the largest-print label (see-through, 16 pt, bold, orange).
  void SetUpValueLabel(CLabel& label) {
    label.SetSeeThrough(1);
    label.SetCaptionPointSize(16);
    label.SetCaptionBold(1);
    label.SetCaptionColor(kOrange);
    label.SetClickable(0, 0);
  }

  // Pixels inside the label that differ from `background`.
  Ink InkOver(COLORREF background) const {
    Ink ink;
    bool any = false;
    for (int y = rect_.top; y < rect_.bottom; ++y) {
      for (int x = rect_.left; x < rect_.right; ++x) {
        if (At(x, y) == background) continue;
        ++ink.count;
        if (!any) ink.bounds = RECT{x, y, x + 1, y + 1};
        ink.bounds.left = std::min<LONG>(ink.bounds.left, x);
        ink.bounds.top = std::min<LONG>(ink.bounds.top, y);
        ink.bounds.right = std::max<LONG>(ink.bounds.right, x + 1);
        ink.bounds.bottom = std::max<LONG>(ink.bounds.bottom, y + 1);
        any = true;
      }
    }
    return ink;
  }

  int CountOf(COLORREF color) const {
    int n = 0;
    for (int y = rect_.top; y < rect_.bottom; ++y) {
      for (int x = rect_.left; x < rect_.right; ++x) n += At(x, y) == color ? 1 : 0;
    }
    return n;
  }

  RECT rect_{};
};

TEST_F(LabelTest, AttachingTakesTheParentFontAndMakesTheStaticNotify) {
  CLabel label;
  HWND hwnd = AttachStatic(label, L"0 x 0", SS_CENTER);
  EXPECT_EQ(label.m_hWnd, hwnd);
  EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(SS_NOTIFY), 0);
  EXPECT_EQ(label.m_hasText, 1);
  EXPECT_EQ(label.m_logFont.lfHeight, -11);
  EXPECT_EQ(std::wstring(label.m_logFont.lfFaceName), L"MS Sans Serif");
  EXPECT_NE(label.m_hFont, nullptr);

  // Once only, and only windows.
  CLabel other;
  EXPECT_FALSE(label.AttachToControl(hwnd));
  EXPECT_FALSE(other.AttachToControl(hwnd));
  EXPECT_FALSE(other.AttachToControl(nullptr));
  EXPECT_FALSE(other.AttachToControl(reinterpret_cast<HWND>(0x7777)));
}

TEST_F(LabelTest, StaticsWithoutTextAreLeftToTheirOwnPainting) {
  struct Case {
    DWORD type;
    int hasText;
  };
  const Case cases[] = {
      {SS_LEFT, 1},      {SS_CENTER, 1},     {SS_RIGHT, 1},       {SS_ICON, 0},
      {SS_BLACKRECT, 0}, {SS_GRAYRECT, 0},   {SS_WHITERECT, 0},   {SS_BLACKFRAME, 0},
      {SS_GRAYFRAME, 0}, {SS_WHITEFRAME, 0}, {SS_SIMPLE, 1},      {SS_LEFTNOWORDWRAP, 1},
      {SS_OWNERDRAW, 0}, {SS_BITMAP, 0},     {SS_ENHMETAFILE, 0}, {SS_ETCHEDHORZ, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CLabel label;
    HWND hwnd = AttachStatic(label, L"text", c.type);
    EXPECT_EQ(label.m_hasText, c.hasText);
    // Without text the label takes no font either.
    EXPECT_EQ(label.m_hFont != nullptr, c.hasText == 1);
    DestroyWindow(hwnd);
  }
}

TEST_F(LabelTest, ATextlessStaticPaintsNothingOfItsOwn) {
  Show();
  CLabel label;
  AttachStatic(label, L"Caption", SS_BLACKFRAME);
  label.SetSeeThrough(0);  // would fill the face colour if the label painted
  label.SetCaptionColor(kOrange);
  host_.Pump();
  EXPECT_EQ(CountOf(GetSysColor(COLOR_BTNFACE)), 0);
  EXPECT_EQ(CountOf(kOrange), 0);
}

TEST_F(LabelTest, OnlyStaticsGetTheNotifyStyle) {
  testing::RegisterTestClass(L"NotAStatic", testing::PlainProc, 0, nullptr);
  HWND hwnd = CreateWindowExW(0, L"NotAStatic", L"x", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 50, 20,
                              top_, nullptr, nullptr, nullptr);
  CLabel label;
  ASSERT_TRUE(label.AttachToControl(hwnd));
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(SS_NOTIFY), 0);
  EXPECT_EQ(label.m_hasText, 1);  // the type bits mean nothing outside a static
}

// Points become a negative pixel height at the screen's 96 pixels per inch; every other part of
// the font description stays.
TEST_F(LabelTest, PointSizeSetsOnlyTheHeight) {
  struct Case {
    int points;
    LONG height;
  };
  const Case cases[] = {{8, -11}, {10, -13}, {12, -16}, {16, -21}, {24, -32}, {72, -96}};
  CLabel label;
  AttachStatic(label, L"x");
  label.SetCaptionFace(L"VARDENA", 0);
  label.SetCaptionBold(1);
  label.SetCaptionItalic(1);
  label.SetCaptionUnderline(1);
  label.m_logFont.lfWidth = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    label.SetCaptionPointSize(c.points);
    EXPECT_EQ(label.m_logFont.lfHeight, c.height);
    EXPECT_EQ(label.m_logFont.lfWidth, 0);
    EXPECT_EQ(label.m_logFont.lfWeight, FW_BOLD);
    EXPECT_EQ(label.m_logFont.lfItalic, 1);
    EXPECT_EQ(label.m_logFont.lfUnderline, 1);
    EXPECT_EQ(label.m_logFont.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(std::wstring(label.m_logFont.lfFaceName), L"VARDENA");
    // The font in use is the one described.
    LOGFONTW used{};
    ASSERT_NE(GetObjectW(label.m_hFont, sizeof used, &used), 0);
    EXPECT_EQ(used.lfHeight, c.height);
  }
}

TEST_F(LabelTest, FontSettersChangeTheirFieldAndRebuildTheFont) {
  CLabel label;
  AttachStatic(label, L"x");
  label.SetCaptionBold(1);
  EXPECT_EQ(label.m_logFont.lfWeight, FW_BOLD);
  label.SetCaptionBold(0);
  EXPECT_EQ(label.m_logFont.lfWeight, FW_NORMAL);
  label.SetCaptionItalic(0x101);  // only the low byte counts
  EXPECT_EQ(label.m_logFont.lfItalic, 1);
  label.SetCaptionUnderline(0x100);
  EXPECT_EQ(label.m_logFont.lfUnderline, 0);
  label.SetCaptionFace(L"DejaVu Sans", 0x1EE);
  EXPECT_EQ(label.m_logFont.lfCharSet, 0xEE);
  label.SetCaptionAngle(90, 1);
  EXPECT_EQ(label.m_logFont.lfEscapement, 900);
  EXPECT_EQ(label.m_logFont.lfOrientation, 900);
  EXPECT_EQ(label.m_rotated, 1);

  // Face names keep at most 31 characters.
  const std::wstring longName(40, L'F');
  label.SetCaptionFace(longName.c_str(), 0);
  EXPECT_EQ(std::wstring(label.m_logFont.lfFaceName), std::wstring(31, L'F'));

  LOGFONTW used{};
  ASSERT_NE(GetObjectW(label.m_hFont, sizeof used, &used), 0);
  EXPECT_EQ(used.lfEscapement, 900);
  EXPECT_EQ(used.lfCharSet, 0);
  EXPECT_EQ(std::wstring(used.lfFaceName), std::wstring(31, L'F'));
}

TEST_F(LabelTest, StyleSetters) {
  CLabel label;
  HWND hwnd = AttachStatic(label, L"x");
  auto style = [&] { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); };
  auto exStyle = [&] { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)); };

  label.SetClickable(0, 1);
  EXPECT_EQ(style() & SS_NOTIFY, 0u);
  EXPECT_EQ(label.m_notifyParent, 1);
  label.SetClickable(1, 0);
  EXPECT_NE(style() & SS_NOTIFY, 0u);
  EXPECT_EQ(label.m_notifyParent, 0);

  label.SetStaticEdge(1);
  EXPECT_NE(exStyle() & WS_EX_STATICEDGE, 0u);
  label.SetStaticEdge(0);
  EXPECT_EQ(exStyle() & WS_EX_STATICEDGE, 0u);
  label.SetThinBorder(1);
  EXPECT_NE(style() & WS_BORDER, 0u);
  label.SetThinBorder(0);
  EXPECT_EQ(style() & WS_BORDER, 0u);

  // See-through adds WS_EX_TRANSPARENT and never takes it away.
  label.SetSeeThrough(0);
  EXPECT_NE(exStyle() & WS_EX_TRANSPARENT, 0u);
  label.SetSeeThrough(1);
  label.SetSeeThrough(0);
  EXPECT_NE(exStyle() & WS_EX_TRANSPARENT, 0u);
  EXPECT_EQ(label.m_seeThrough, 0);

  // Each setter hands back the label, so that calls chain.
  EXPECT_EQ(&label.SetCaptionColor(kGray).SetReliefColor(kOrange).UseHandCursor(), &label);
}

TEST_F(LabelTest, SettersWithoutAWindowDoNoHarm) {
  CLabel label;
  label.SetCaption(L"nothing").SetCaptionColor(kOrange).SetCaptionPointSize(16).SetSeeThrough(1);
  label.SetBackground(kCustom, 0, 0).SetBlinkCaption(1).SetClickable(1, 0).UseHandCursor();
  EXPECT_EQ(label.m_hWnd, nullptr);
  EXPECT_EQ(label.m_logFont.lfHeight, -21);
  EXPECT_NE(label.m_hCursor, nullptr);
}

// The four labels of the main dialog draw over the parent's background, which stays visible all
// around the caption.
TEST_F(LabelTest, SeeThroughLabelKeepsTheParentPixelsAroundTheCaption) {
  Show();
  CLabel label;
  AttachStatic(label, L"0 x 0");
  SetUpValueLabel(label);
  label.SetCaption(L"20 x 30");
  host_.Pump();
  Snapshot("label_value_see_through");

  const Ink ink = InkOver(kParentBackground);
  ASSERT_GT(ink.count, 0);
  EXPECT_GT(CountOf(kOrange), 20);
  // Centred at the top: the parent shows on both sides and below.
  EXPECT_GT(ink.bounds.left, rect_.left + 10);
  EXPECT_LT(ink.bounds.right, rect_.right - 10);
  EXPECT_NEAR((ink.bounds.left + ink.bounds.right) / 2.0, (rect_.left + rect_.right) / 2.0, 3);
  EXPECT_LT(ink.bounds.top, rect_.top + 10);
  EXPECT_LT(ink.bounds.bottom, rect_.bottom - 20);
  // 16-point bold text is about 21 pixels high.
  EXPECT_GE(ink.bounds.bottom - ink.bounds.top, 12);
  EXPECT_EQ(CountOf(GetSysColor(COLOR_BTNFACE)), 0);
}

// Ink pixels of one row inside the label, and how far they spread.
struct RowInk {
  int count = 0;
  int left = INT_MAX;
  int right = INT_MIN;
};

class LabelEffectsTest : public LabelTest {
 protected:
  // Draws `caption` in a fresh see-through label, has `effect` applied, and returns its ink.
  template <typename Effect>
  Ink Draw(const wchar_t* caption, Effect effect, int w = 200, int h = 60) {
    CLabel label;
    HWND hwnd = AttachStatic(label, caption, SS_LEFT, 40, 30, w, h);
    label.SetSeeThrough(1);
    label.SetCaptionPointSize(14);
    label.SetCaptionColor(kOrange);
    effect(label);
    host_.Pump();
    const Ink ink = InkOver(kParentBackground);
    rows_.clear();
    for (int y = rect_.top; y < rect_.bottom; ++y) {
      RowInk row;
      for (int x = rect_.left; x < rect_.right; ++x) {
        if (At(x, y) == kParentBackground) continue;
        ++row.count;
        row.left = std::min(row.left, x);
        row.right = std::max(row.right, x + 1);
      }
      rows_.push_back(row);
    }
    DestroyWindow(hwnd);
    host_.Pump();
    return ink;
  }

  // The mean x of the ink in the rows [top, bottom) of the label's client area.
  double MeanX(int top, int bottom) const {
    double sum = 0;
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      const RowInk& row = rows_[static_cast<std::size_t>(y - rect_.top)];
      if (row.count == 0) continue;
      sum += (row.left + row.right) / 2.0;
      ++n;
    }
    return n == 0 ? 0.0 : sum / n;
  }

  const RowInk& Row(int y) const { return rows_[static_cast<std::size_t>(y - rect_.top)]; }

  std::vector<RowInk> rows_;
};

TEST_F(LabelEffectsTest, UnderlineDrawsALineUnderTheWholeCaption) {
  Show();
  const Ink plain = Draw(L"Underlined", [](CLabel&) {});
  const Ink under = Draw(L"Underlined", [](CLabel& l) { l.SetCaptionUnderline(1); });
  ASSERT_GT(plain.count, 50);
  EXPECT_GT(under.count, plain.count + 40);
  // Its lowest row is one long stroke from the first letter to the last.
  const RowInk& line = Row(under.bounds.bottom - 1);
  EXPECT_GT(line.right - line.left, (plain.bounds.right - plain.bounds.left) * 9 / 10);
  EXPECT_GT(line.count, (plain.bounds.right - plain.bounds.left) * 8 / 10);
  EXPECT_GE(under.bounds.bottom, plain.bounds.bottom);
}

TEST_F(LabelEffectsTest, ItalicLeansTheLettersRight) {
  Show();
  const Ink plain = Draw(L"IIIIIIII", [](CLabel&) {});
  const int top = plain.bounds.top;
  const int bottom = plain.bounds.bottom;
  const int third = (bottom - top) / 3;
  const double plainLean = MeanX(top, top + third) - MeanX(bottom - third, bottom);
  const Ink italic = Draw(L"IIIIIIII", [](CLabel& l) { l.SetCaptionItalic(1); });
  const int itop = italic.bounds.top;
  const int ibottom = italic.bounds.bottom;
  const int ithird = (ibottom - itop) / 3;
  const double italicLean = MeanX(itop, itop + ithird) - MeanX(ibottom - ithird, ibottom);
  EXPECT_NEAR(plainLean, 0.0, 0.6);
  EXPECT_GT(italicLean, 1.5);
}

// Turned by 90 degrees the caption runs upwards from the middle of the label, its letters left
// of the baseline.
TEST_F(LabelEffectsTest, RotatedCaptionRunsUpFromTheMiddle) {
  Show();
  const Ink flat = Draw(
      L"Rotated", [](CLabel&) {}, 160, 160);
  const Ink turned = Draw(
      L"Rotated", [](CLabel& l) { l.SetCaptionAngle(90, 1); }, 160, 160);
  ASSERT_GT(turned.count, 50);
  const int flatWidth = flat.bounds.right - flat.bounds.left;
  const int flatHeight = flat.bounds.bottom - flat.bounds.top;
  EXPECT_NEAR(turned.bounds.bottom - turned.bounds.top, flatWidth, 3);
  EXPECT_NEAR(turned.bounds.right - turned.bounds.left, flatHeight, 3);
  const int middleX = rect_.left + 80;
  const int middleY = rect_.top + 80;
  EXPECT_LE(turned.bounds.right, middleX + 1);
  EXPECT_NEAR(turned.bounds.bottom, middleY, 3);
}

// "&L" underlines the L alone; "&&" shows one ampersand and underlines nothing.
TEST_F(LabelEffectsTest, PrefixUnderlinesTheNextLetterOnly) {
  Show();
  const Ink plain = Draw(L"Label", [](CLabel&) {});
  const Ink prefixed = Draw(L"&Label", [](CLabel&) {});
  EXPECT_NEAR(prefixed.bounds.left, plain.bounds.left, 1);
  EXPECT_EQ(prefixed.bounds.right, plain.bounds.right);
  ASSERT_GT(prefixed.bounds.bottom, plain.bounds.bottom);
  const RowInk& mark = Row(prefixed.bounds.bottom - 1);
  const int width = plain.bounds.right - plain.bounds.left;
  EXPECT_GT(mark.right - mark.left, 3);
  EXPECT_LT(mark.right - mark.left, width / 3);
  EXPECT_LE(mark.left, plain.bounds.left + 2);

  const Ink both = Draw(L"A&&B", [](CLabel&) {});
  const Ink two = Draw(L"AB", [](CLabel&) {});
  EXPECT_GT(both.bounds.right - both.bounds.left, two.bounds.right - two.bounds.left + 5);
  EXPECT_LE(both.bounds.bottom, two.bounds.bottom + 1);  // nothing underlined
}

// A caption box narrower than the caption: the caption is drawn smaller, whole, inside the box;
// one that fits stays where it was.
TEST_F(LabelEffectsTest, CaptionBoxKeepsTheCaptionWholeInsideIt) {
  Show();
  const RECT box{20, 20, 170, 100};  // parent coordinates; the label spans 40..240 x 30..90
  const Ink free = Draw(L"1000 X 100 cm", [](CLabel& l) { l.SetCaptionPointSize(16); });
  ASSERT_GT(free.bounds.right - free.bounds.left, box.right - 40);
  const Ink boxed = Draw(L"1000 X 100 cm", [&](CLabel& l) {
    l.SetCaptionPointSize(16);
    l.SetCaptionBox(box);
  });
  ASSERT_GT(boxed.count, 50);
  EXPECT_GE(boxed.bounds.left, 40);
  EXPECT_LE(boxed.bounds.right, box.right);
  EXPECT_LT(boxed.bounds.bottom - boxed.bounds.top, free.bounds.bottom - free.bounds.top);
  EXPECT_GT(boxed.bounds.right - boxed.bounds.left, (box.right - 40) * 3 / 4);

  const Ink shortFree = Draw(L"20 x 30", [](CLabel&) {});
  const Ink shortBoxed = Draw(L"20 x 30", [&](CLabel& l) { l.SetCaptionBox(box); });
  EXPECT_EQ(shortBoxed.bounds.left, shortFree.bounds.left);
  EXPECT_EQ(shortBoxed.bounds.right, shortFree.bounds.right);
  EXPECT_EQ(shortBoxed.count, shortFree.count);
}

TEST_F(LabelTest, OpaqueLabelFillsItsBackgroundOffScreen) {
  Show();
  CLabel label;
  AttachStatic(label, L"Opaque");
  label.SetCaptionPointSize(16);
  label.SetCaptionColor(kOrange);
  host_.Pump();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(At(rect_.left, rect_.top), face);
  EXPECT_EQ(At(rect_.right - 1, rect_.bottom - 1), face);
  EXPECT_EQ(InkOver(kParentBackground).count,
            (rect_.right - rect_.left) * (rect_.bottom - rect_.top));
  EXPECT_GT(CountOf(kOrange), 10);
  EXPECT_EQ(At(rect_.left - 1, rect_.top), kParentBackground);

  label.SetBackground(kCustom);
  host_.Pump();
  Snapshot("label_opaque_custom");
  EXPECT_EQ(At(rect_.left, rect_.top), kCustom);
  EXPECT_EQ(At(rect_.right - 1, rect_.bottom - 1), kCustom);
  EXPECT_GT(CountOf(kOrange), 10);

  // Back to see-through: the parent shows again.
  label.SetSeeThrough(1);
  host_.Pump();
  EXPECT_EQ(At(rect_.left, rect_.top), kParentBackground);
  EXPECT_EQ(CountOf(kCustom), 0);
}

TEST_F(LabelTest, GradientBackgroundRunsFromStartToEnd) {
  Show();
  CLabel label;
  AttachStatic(label, L"");
  label.SetBackground(RGB(0, 0, 0), RGB(200, 100, 50), 1);
  host_.Pump();
  Snapshot("label_gradient");
  EXPECT_EQ(label.m_customBrush, nullptr);
  // 200 pixels in 100 bands of 2.
  EXPECT_EQ(At(rect_.left, rect_.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(At(rect_.left + 1, rect_.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(At(rect_.left + 2, rect_.top + 5), RGB(2, 1, 0));
  EXPECT_EQ(At(rect_.left + 100, rect_.top + 5), RGB(100, 50, 25));
  EXPECT_EQ(At(rect_.right - 1, rect_.top + 5), RGB(198, 99, 49));
  // The bands reach the bottom row and the right column, and not beyond.
  EXPECT_EQ(At(rect_.left + 100, rect_.bottom - 1), RGB(100, 50, 25));
  EXPECT_EQ(At(rect_.right - 1, rect_.bottom - 1), RGB(198, 99, 49));
  EXPECT_EQ(At(rect_.left + 100, rect_.bottom), kParentBackground);
  EXPECT_EQ(At(rect_.right, rect_.top + 5), kParentBackground);
}

// Bands of the fixed-point gradient, on a bare surface.
TEST(LabelGradient, BandsFollowTheFixedPointSteps) {
  struct Case {
    int width;
    int steps;
    COLORREF start;
    COLORREF end;
    std::array<std::pair<int, COLORREF>, 3> probes;
  };
  const Case cases[] = {
      // Steps cut to the width: ten 1-pixel bands, red rises by 25.5 and is cut toward zero.
      {10,
       100,
       RGB(0, 0, 0),
       RGB(255, 0, 0),
       {{{0, RGB(0, 0, 0)}, {1, RGB(25, 0, 0)}, {9, RGB(229, 0, 0)}}}},
      // 250 pixels, 100 bands of 2; the last band reaches the right edge.
      {250,
       100,
       RGB(0, 0, 200),
       RGB(100, 0, 0),
       {{{3, RGB(1, 0, 198)}, {197, RGB(98, 0, 4)}, {249, RGB(99, 0, 2)}}}},
      // Falling channels step down toward zero as well.
      {4,
       4,
       RGB(255, 255, 255),
       RGB(0, 0, 0),
       {{{0, RGB(255, 255, 255)}, {1, RGB(191, 191, 191)}, {3, RGB(63, 63, 63)}}}},
      // One step: a single band of the start colour.
      {30,
       1,
       RGB(9, 8, 7),
       RGB(250, 250, 250),
       {{{0, RGB(9, 8, 7)}, {15, RGB(9, 8, 7)}, {29, RGB(9, 8, 7)}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.width, 10)};
    HDC dc = CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
    ASSERT_NE(dc, nullptr);
    CLabel::FillGradient(dc, RECT{0, 0, c.width, 10}, c.start, c.end, c.steps);
    for (const auto& [x, color] : c.probes) {
      SCOPED_TRACE(x);
      EXPECT_EQ(GetPixel(dc, x, 3), color);
      EXPECT_EQ(GetPixel(dc, x, 9), color);  // down to the last row
    }
    // The pen is the DC's again.
    EXPECT_NE(GetCurrentObject(dc, OBJ_PEN), GetStockObject(NULL_PEN));
    ReleaseSurfaceDC(dc);
  }
}

// A shorter caption replaces a longer one without leaving any of it behind.
TEST_F(LabelTest, ShorterCaptionLeavesNoTraceOfTheLongerOne) {
  Show();
  CLabel label;
  AttachStatic(label, L"0 x 0");
  SetUpValueLabel(label);
  label.SetCaption(L"WWWWWWWWWW");
  host_.Pump();
  const Ink wide = InkOver(kParentBackground);
  label.SetCaption(L"I");
  host_.Pump();
  const Ink narrow = InkOver(kParentBackground);
  ASSERT_GT(narrow.count, 0);
  EXPECT_LT(narrow.bounds.right - narrow.bounds.left, (wide.bounds.right - wide.bounds.left) / 4);
  EXPECT_LT(narrow.count, wide.count / 4);
}

// Static styles pick the layout: alignment, word wrap, and vertical centring of single lines.
TEST_F(LabelTest, StaticStyleChoosesTheLayout) {
  enum class H { Left, Centre, Right };
  enum class V { Top, Middle };
  struct Case {
    DWORD style;
    const wchar_t* caption;
    H h;
    V v;
    int lines;
  };
  const Case cases[] = {
      {SS_LEFT, L"Left", H::Left, V::Top, 1},
      {SS_CENTER, L"Centre", H::Centre, V::Top, 1},
      {SS_RIGHT, L"Right", H::Right, V::Top, 1},
      {SS_LEFTNOWORDWRAP, L"Left", H::Left, V::Top, 1},
      {SS_LEFT | SS_CENTERIMAGE, L"Middle", H::Centre, V::Middle, 1},
      {SS_RIGHT | SS_CENTERIMAGE, L"Two\r\nlines", H::Centre, V::Top, 2},
      // Word wrap breaks a long caption; without it the caption stays on one line.
      {SS_LEFT, L"one two three four five six seven", H::Left, V::Top, 2},
      {SS_LEFTNOWORDWRAP, L"one two three four five six seven", H::Left, V::Top, 1},
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Narrow(c.caption));
    CLabel label;
    HWND hwnd = AttachStatic(label, c.caption, c.style, 40, 30, 120, 70);
    label.SetSeeThrough(1);
    label.SetCaptionPointSize(10);
    label.SetCaptionColor(kOrange);
    host_.Pump();
    const Ink ink = InkOver(kParentBackground);
    ASSERT_GT(ink.count, 0);
    const int left = ink.bounds.left - rect_.left;
    const int right = rect_.right - ink.bounds.right;
    const int top = ink.bounds.top - rect_.top;
    const int bottom = rect_.bottom - ink.bounds.bottom;
    switch (c.h) {
      case H::Left:
        EXPECT_LE(left, 2);
        break;
      case H::Right:
        EXPECT_LE(right, 2);
        EXPECT_GT(left, 10);
        break;
      case H::Centre:
        EXPECT_NEAR(left, right, 3);
        break;
    }
    if (c.v == V::Top) {
      EXPECT_LE(top, 5);
    } else {
      EXPECT_NEAR(top, bottom, 4);
    }
    const int height = ink.bounds.bottom - ink.bounds.top;
    if (c.lines == 1) {
      EXPECT_LE(height, 16);
    } else {
      EXPECT_GE(height, 20);
    }
    DestroyWindow(hwnd);
    host_.Pump();
  }
}

TEST_F(LabelTest, ReliefDrawsTheCaptionAgainOffsetInItsColour) {
  Show();
  for (const int lowerRight : {1, 0}) {
    SCOPED_TRACE(lowerRight);
    CLabel plain;
    HWND first = AttachStatic(plain, L"Relief", SS_LEFT, 40, 30, 120, 40);
    plain.SetSeeThrough(1);
    plain.SetCaptionPointSize(16);
    plain.SetCaptionColor(kOrange);
    host_.Pump();
    const Ink before = InkOver(kParentBackground);
    DestroyWindow(first);
    host_.Pump();

    CLabel raised;
    HWND second = AttachStatic(raised, L"Relief", SS_LEFT, 40, 30, 120, 40);
    raised.SetSeeThrough(1);
    raised.SetCaptionPointSize(16);
    raised.SetCaptionColor(kOrange);
    raised.SetReliefColor(kCustom);
    raised.SetCaptionRelief(1, lowerRight);
    host_.Pump();
    const Ink after = InkOver(kParentBackground);
    const int d = lowerRight ? 1 : -1;
    EXPECT_EQ(after.bounds.left, before.bounds.left + std::min(d, 0));
    EXPECT_EQ(after.bounds.right, before.bounds.right + std::max(d, 0));
    EXPECT_GT(CountOf(kCustom), 10);  // the second drawing lies on top
    DestroyWindow(second);
    host_.Pump();
  }
}

// A link opens its address on the button-down; moving away before the release changes nothing.
TEST_F(LabelTest, LinkOpensItsAddressOnButtonDown) {
  Show();
  CLabel link;
  AttachStatic(link, L"Tell a friend", SS_CENTER, 40, 30, 120, 20, 1023);
  link.SetSeeThrough(1);
  link.SetCaptionPointSize(8);
  link.SetCaptionFace(L"VARDENA", 0);
  link.SetCaptionBold(1);
  link.SetCaptionColor(kGray);
  link.SetClickable(1, 0);
  link.SetLinkTarget(L"https://example.com/send_a_friend.asp");
  link.UseHandCursor();
  host_.Pump();
  Snapshot("label_link");

  host_.MouseMove(top_, 100, 40);
  host_.Pump();
  EXPECT_EQ(host_.Cursor(), CursorShape::Hand);
  host_.MouseDown(top_, 100, 40);
  host_.Pump();
  ASSERT_EQ(host_.OpenedAddresses().size(), 1u);
  EXPECT_EQ(host_.OpenedAddresses()[0], L"https://example.com/send_a_friend.asp");
  host_.MouseMove(top_, 300, 200);
  host_.MouseUp(top_, 300, 200);
  host_.Pump();
  EXPECT_EQ(host_.OpenedAddresses().size(), 1u);
  EXPECT_TRUE(Parent().received.empty());
}

// The value label is not clickable: clicks and the cursor belong to the dialog under it.
TEST_F(LabelTest, ValueLabelLetsTheMouseThrough) {
  Show();
  CLabel value;
  AttachStatic(value, L"0 x 0");
  SetUpValueLabel(value);
  host_.MouseMove(top_, 140, 40);
  host_.Pump();
  EXPECT_EQ(host_.Cursor(), CursorShape::Arrow);
  host_.MouseDown(top_, 140, 40);
  host_.Pump();
  EXPECT_TRUE(host_.OpenedAddresses().empty());
  ASSERT_EQ(Parent().received.size(), 1u);
  EXPECT_EQ(Parent().received[0].msg, WM_LBUTTONDOWN);
  EXPECT_EQ(GET_X_LPARAM(Parent().received[0].lParam), 140);
}

TEST_F(LabelTest, LinkCanNotifyTheParentInstead) {
  Show();
  CLabel link;
  HWND hwnd = AttachStatic(link, L"About us", SS_CENTER, 40, 30, 120, 20, 1025);
  link.SetClickable(1, 1);
  link.SetLinkTarget(L"https://example.com/page.asp?pageId=5");
  host_.Click(top_, 100, 40);
  host_.Pump();
  EXPECT_TRUE(host_.OpenedAddresses().empty());
  ASSERT_EQ(Parent().received.size(), 1u);
  const testing::Received& r = Parent().received[0];
  EXPECT_EQ(r.msg, WM_NOTIFY);
  EXPECT_EQ(r.wParam, 1025u);
  EXPECT_EQ(r.header.hwndFrom, hwnd);
  EXPECT_EQ(r.header.idFrom, 1025u);
  EXPECT_EQ(r.header.code, CLabel::LabelLinkClicked);
}

TEST_F(LabelTest, CursorAnswer) {
  CLabel label;
  HWND hwnd = AttachStatic(label, L"x");
  const LPARAM overClient =
      MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_MOUSEMOVE));
  SetCursor(LoadCursorW(nullptr, IDC_CROSS));
  EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), overClient), FALSE);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_CROSS));  // left alone, not the class cursor
  label.UseHandCursor();
  EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), overClient), TRUE);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

// Blinking hides the caption in the background colour and shows it again at every tick.
TEST_F(LabelTest, BlinkingCaptionTogglesWithTheTimer) {
  Show();
  CLabel label;
  HWND hwnd = AttachStatic(label, L"Blink");
  label.SetCaptionPointSize(16);
  label.SetBackground(kCustom);
  label.SetCaptionColor(kOrange);
  host_.Pump();
  ASSERT_GT(CountOf(kOrange), 10);

  label.SetBlinkCaption(1);
  label.RefreshLabel();
  EXPECT_EQ(CountOf(kOrange), 0);  // phase 0: caption in the background colour
  const int full = (rect_.right - rect_.left) * (rect_.bottom - rect_.top);
  EXPECT_EQ(CountOf(kCustom), full);

  // The next tick of the 500 ms timer shows it, the one after hides it again.
  for (const bool shown : {true, false}) {
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, hwnd, WM_TIMER, WM_TIMER));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, CLabel::kBlinkTimerId);
    DispatchMessageW(&msg);
    EXPECT_EQ(CountOf(kOrange) > 10, shown);
  }

  // Off: the timer is gone and the caption stays.
  label.SetBlinkCaption(0);
  EXPECT_FALSE(KillTimer(hwnd, CLabel::kBlinkTimerId));
  label.RefreshLabel();
  EXPECT_GT(CountOf(kOrange), 10);
}

TEST_F(LabelTest, BlinkingWithoutABackgroundColourUsesBlack) {
  Show();
  CLabel label;
  HWND hwnd = AttachStatic(label, L"Blink");
  label.SetCaptionPointSize(16);
  label.SetSeeThrough(1);
  label.SetCaptionColor(kOrange);
  label.SetBlinkCaption(1);
  label.RefreshLabel();
  EXPECT_EQ(CountOf(kOrange), 0);
  EXPECT_GT(CountOf(RGB(0, 0, 0)), 10);
  // Background blinking only repaints; the caption keeps its colour.
  label.SetBlinkBackground(1);
  EXPECT_EQ(label.m_blinkKind, 2);
  SendMessageW(hwnd, WM_TIMER, CLabel::kBlinkTimerId, 0);
  EXPECT_GT(CountOf(kOrange), 10);
  SendMessageW(hwnd, WM_TIMER, CLabel::kBlinkTimerId, 0);
  EXPECT_GT(CountOf(kOrange), 10);
  label.SetBlinkBackground(0);
  EXPECT_FALSE(KillTimer(hwnd, CLabel::kBlinkTimerId));
}

TEST_F(LabelTest, SystemColourChangeRemakesTheFaceBrush) {
  Show();
  CLabel label;
  HWND hwnd = AttachStatic(label, L"x");
  HBRUSH before = label.m_faceBrush;
  SendMessageW(hwnd, WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_NE(label.m_faceBrush, nullptr);
  EXPECT_NE(label.m_faceBrush, before);
  LOGBRUSH brush{};
  ASSERT_NE(GetObjectW(label.m_faceBrush, sizeof brush, &brush), 0);
  EXPECT_EQ(brush.lbColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(rect_.left, rect_.top), GetSysColor(COLOR_BTNFACE));
}

}  // namespace
}  // namespace quenmoor::ui
