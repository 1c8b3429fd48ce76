// The quality graph: bands, scale, column lines, size labels, curve and band names of the
// worked examples and of the range limits, checked at the pixels the rules give for the width
// the scale font really has.
#include "ui/graphview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui_views/views_test_support.h"

namespace quenmoor::ui::test {
namespace {

constexpr POINT kOrigin{400, 430};
constexpr int kW = 390;
constexpr int kH = 140;
constexpr COLORREF kGreen = RGB(200, 255, 200);
constexpr COLORREF kBlue = RGB(200, 200, 255);
constexpr COLORREF kRed = RGB(255, 200, 200);
constexpr COLORREF kGray = RGB(200, 200, 200);
constexpr COLORREF kOrange = RGB(251, 108, 6);
constexpr COLORREF kSentinel = RGB(1, 2, 3);

// Truncated column positions of the 390-pixel view (the running float gives 93, not 94).
constexpr int kColumnX[15] = {20,  44,  69,  93,  118, 143, 168, 192,
                              217, 242, 266, 291, 316, 340, 365};
// The scale rows 65% .. 100%: where each text's top and each line lie.
constexpr int kScaleTextY[8] = {103, 89, 75, 61, 48, 34, 20, 6};
constexpr int kScaleLineY[8] = {110, 96, 82, 68, 55, 41, 27, 13};
constexpr POINT kCurve[15] = {{40, 13},  {44, 13},  {69, 13},  {93, 13},  {118, 13},
                              {143, 13}, {168, 13}, {192, 13}, {217, 27}, {242, 41},
                              {266, 55}, {291, 68}, {316, 82}, {340, 96}, {365, 110}};

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

bool IsLabelColumn(int column) {
  for (int c : LabelColumns) {
    if (c == column) return true;
  }
  return false;
}

bool IsScaleLineRow(int y) {
  for (int row : kScaleLineY) {
    if (row == y) return true;
  }
  return false;
}

class GraphViewTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    ASSERT_NE(view_.Create(parent_, RECT{400, 430, 790, 570}, L"mGraphView", 0x56000000, 0, 11),
              nullptr);
    host_.Pump();
    // The average character width the scale and label font really has here.
    Reference probe(1, 1, RGB(255, 255, 255));
    HFONT font = VardenaFont(14, FW_NORMAL);
    HGDIOBJ old = SelectObject(probe.dc(), font);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(probe.dc(), &tm));
    a_ = tm.tmAveCharWidth;
    SelectObject(probe.dc(), old);
    DeleteObject(font);
    ASSERT_GT(a_, 0);
    background_ = GetSysColor(COLOR_WINDOW);
  }
  void TearDown() override {
    if (view_.IsWindow()) view_.DestroyWindow();
    ViewFixture::TearDown();
  }

  void Analyse(std::uint32_t w, std::uint32_t h, int units) {
    AnalysisTexts texts{};
    AnalyzePicture(PrintAnalysis, w, h, texts);
    PrintAnalysis.units = units;
  }

  COLORREF At(int x, int y) const { return PixelAt(kOrigin, x, y); }

  // The three band names as the rules place them, drawn opaque on a sentinel colour: the
  // pixels that are not the sentinel are the names' text cells.
  void DrawNames(Reference& ref) const {
    HFONT font = VardenaFont(20, FW_BOLD);
    HGDIOBJ old = SelectObject(ref.dc(), font);
    SetBkMode(ref.dc(), OPAQUE);
    SetTextColor(ref.dc(), RGB(150, 150, 150));
    struct Name {
      const wchar_t* text;
      RECT rect;
      COLORREF colour;
    };
    const Name names[] = {{L"Excellent", {230, -2, 590, 28}, kGreen},
                          {L"Good", {35, 26, 395, 69}, kBlue},
                          {L"Not Recommended", {35, 67, 395, 110}, kRed}};
    for (const Name& n : names) {
      RECT r = n.rect;
      SetBkColor(ref.dc(), n.colour);
      DrawTextW(ref.dc(), n.text, -1, &r, DT_SINGLELINE | DT_VCENTER);
    }
    SelectObject(ref.dc(), old);
    DeleteObject(font);
  }

  // Checks that the dark core of `text` drawn in the 14-pixel font at (x, y) is dark in the
  // view too; what the view drew over it in grid grey or in a band name does not count.
  // Returns the number of core pixels that are not dark.
  int MissingInk(const wchar_t* text, int x, int y, int* core = nullptr) const {
    Reference ref(kW, kH, RGB(255, 255, 255));
    HFONT font = VardenaFont(14, FW_NORMAL);
    HGDIOBJ old = SelectObject(ref.dc(), font);
    SetBkMode(ref.dc(), TRANSPARENT);
    TextOutW(ref.dc(), x, y, text, static_cast<int>(std::wcslen(text)));
    SelectObject(ref.dc(), old);
    DeleteObject(font);
    int missing = 0;
    int total = 0;
    for (int py = 0; py < kH; ++py) {
      for (int px = 0; px < kW; ++px) {
        if (Luminance(ref.At(px, py)) >= 60) continue;
        if (names_->At(px, py) != kSentinel) continue;
        const COLORREF seen = At(px, py);
        if (seen == kGray) continue;
        ++total;
        if (Luminance(seen) >= 128) ++missing;
      }
    }
    if (core != nullptr) *core = total;
    return missing;
  }

  // Where a size label stands: centred on its column by the average character width, moved
  // left so that it ends at the view's right edge when it would cross it.
  int LabelLeft(int column, const wchar_t* text) const {
    const int n = static_cast<int>(std::wcslen(text));
    const int left = kColumnX[column - 1] - n * a_ / 2;
    return std::min(left, kW - Extent(text));
  }

  static int Extent(const wchar_t* text) {
    Reference probe(1, 1, RGB(255, 255, 255));
    HFONT font = VardenaFont(14, FW_NORMAL);
    HGDIOBJ old = SelectObject(probe.dc(), font);
    SIZE size{};
    GetTextExtentPoint32W(probe.dc(), text, static_cast<int>(std::wcslen(text)), &size);
    SelectObject(probe.dc(), old);
    DeleteObject(font);
    return size.cx;
  }

  void ExpectText(const wchar_t* text, int x, int y) const {
    int core = 0;
    EXPECT_EQ(MissingInk(text, x, y, &core), 0) << "text at " << x << "," << y;
    EXPECT_GT(core, 10);
  }

  // What every graph shows: bands, scale texts and lines, band names.
  void ExpectFrame(bool curve) {
    names_ = std::make_unique<Reference>(kW, kH, kSentinel);
    DrawNames(*names_);
    int cells = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const COLORREF want = names_->At(x, y);
        if (want == kSentinel) continue;
        ++cells;
        ASSERT_EQ(At(x, y), want) << "band name cell at " << x << "," << y;
      }
    }
    EXPECT_GT(cells, 500);
    auto covered = [this](int x, int y) { return names_->At(x, y) != kSentinel; };

    // Bands from x 30, each drawn 2 pixels into the one above. Without an outline a rectangle
    // fills one pixel less to the right and below, so the last row and column are background.
    const struct {
      int y;
      COLORREF colour;
    } rows[] = {{0, kGreen}, {26, kGreen}, {28, kBlue},        {67, kBlue},
                {69, kRed},  {109, kRed},  {111, background_}, {139, background_}};
    for (const auto& r : rows) {
      EXPECT_EQ(At(385, r.y), r.colour) << "band row " << r.y;
    }
    EXPECT_EQ(At(29, 2), background_);
    EXPECT_EQ(At(30, 2), kGreen);
    EXPECT_EQ(At(388, 2), kGreen);
    EXPECT_EQ(At(389, 2), background_);

    // Scale rows: the text half a row above its line; the line from n·a + 15 to the right edge.
    for (int row = 0; row < 8; ++row) {
      wchar_t text[8];
      std::swprintf(text, 8, L"%d%%", 65 + 5 * row);
      SCOPED_TRACE(testing::Message() << "scale row " << 65 + 5 * row);
      ExpectText(text, 0, kScaleTextY[row]);
      const int y = kScaleLineY[row];
      const int start = static_cast<int>(std::wcslen(text)) * a_ + 15;
      EXPECT_EQ(At(389, y), kGray);
      // The curve runs along the 100% line from x 40.
      const bool underCurve = curve && row == 7 && start >= 38;
      if (!covered(start, y) && !covered(start - 1, y) && !underCurve) {
        EXPECT_EQ(At(start, y), kGray);
        EXPECT_NE(At(start - 1, y), kGray);
      }
    }
  }

  struct Label {
    int column;  // 1-based
    const wchar_t* text;
  };

  // Column lines (0: none) and labels, checked at the places the rules give.
  void ExpectColumns(const int (&lineTop)[15], const std::vector<Label>& labels, bool curve) {
    auto isLabel = [&labels](int column) {
      for (const Label& l : labels) {
        if (l.column == column) return true;
      }
      return false;
    };
    for (int i = 1; i <= 15; ++i) {
      const int x = kColumnX[i - 1];
      const int top = lineTop[i - 1];
      SCOPED_TRACE(testing::Message() << "column " << i);
      if (top == 0) {
        for (int y = 0; y < kH; ++y) {
          if (!IsScaleLineRow(y)) {
            ASSERT_NE(At(x, y), kGray) << "line pixel at y " << y;
          }
        }
        continue;
      }
      ASSERT_EQ(names_->At(x, 30), kSentinel);
      EXPECT_EQ(At(x, 30), kGray);
      EXPECT_EQ(At(x, top), kGray);
      if (isLabel(i)) {
        for (int my = top - 2; my < top + 2; ++my) {
          for (int mx = x - 2; mx < x + 2; ++mx) EXPECT_EQ(At(mx, my), kGray) << mx << "," << my;
        }
      } else {
        EXPECT_NE(At(x, top + 1), kGray);
        EXPECT_NE(At(x - 2, 113), kGray);  // no marker on either label row
        EXPECT_NE(At(x - 2, 122), kGray);
      }
    }
    for (const Label& l : labels) {
      SCOPED_TRACE(testing::Message() << "label of column " << l.column);
      ExpectText(l.text, LabelLeft(l.column, l.text), lineTop[l.column - 1]);
    }
    int orange = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) orange += At(x, y) == kOrange ? 1 : 0;
    }
    if (!curve) {
      EXPECT_EQ(orange, 0) << "no curve expected";
      return;
    }
    for (const POINT& p : kCurve) EXPECT_EQ(At(p.x, p.y), kOrange) << p.x << "," << p.y;
    EXPECT_NE(At(36, 13), kOrange);  // the curve starts at x 40
  }

  CGraphView view_;
  int a_ = 0;
  COLORREF background_ = 0;
  std::unique_ptr<Reference> names_;
};

TEST_F(GraphViewTest, WorkedExampleOf3000x2000InCentimetres) {
  Analyse(3000, 2000, 0);
  Repaint();
  ExpectFrame(true);
  const int tops[15] = {0, 115, 115, 115, 115, 124, 115, 115, 115, 124, 115, 115, 115, 115, 115};
  ExpectColumns(tops, {{4, L"120 x 80"}, {6, L"180 x 120"}, {8, L"240 x 160"}, {10, L"300 x 200"}},
                true);
  // The text check tells a label one pixel off from the right one.
  EXPECT_GT(MissingInk(L"120 x 80", 93 - 4 * a_ + 1, 115), 0);
  EXPECT_GT(MissingInk(L"120 x 80", 93 - 4 * a_, 116), 0);
  EXPECT_GT(MissingInk(L"999 x 999", 93 - 4 * a_, 115), 0);
}

// Screen readers hear the graph as a picture described band by band, with the sizes it labels.
TEST_F(GraphViewTest, DescribesItsBandsWithTheSizesLabelledInThem) {
  const std::wstring none =
      L"Excellent (95% and above): no print size; Good (80% to 90%): no print size; "
      L"Not Recommended (below 80%): no print size";
  EXPECT_EQ(view_.Describe(), none);
  Analyse(3000, 2000, 0);
  const std::wstring worked =
      L"Excellent (95% and above): 120 x 80 cm, 180 x 120 cm, 240 x 160 cm; "
      L"Good (80% to 90%): 300 x 200 cm; Not Recommended (below 80%): no print size";
  EXPECT_EQ(view_.Describe(), worked);
  AccessibleInfo info;
  ASSERT_TRUE(GetAccessibleInfo(view_, &info));
  EXPECT_EQ(info.role, ROLE_SYSTEM_GRAPHIC);
  EXPECT_EQ(info.name, L"Print quality");
  EXPECT_EQ(info.description, worked);
  PrintAnalysis.ResetAnalysis();
  EXPECT_EQ(view_.Describe(), none);
}

// With no picture, and after a picture the kit refused (the record reset), the graph shows
// bands, scale and names only.
TEST_F(GraphViewTest, NoPictureAndARefusedPictureShowNoColumnsLabelsOrCurve) {
  const int none[15] = {};
  Repaint();
  ExpectFrame(false);
  ExpectColumns(none, {}, false);

  Analyse(3000, 2000, 0);
  PrintAnalysis.ResetAnalysis();
  Repaint();
  ExpectFrame(false);
  ExpectColumns(none, {}, false);
}

struct RangeCase {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  int units;
  int lineTop[15];
  std::vector<std::pair<int, const wchar_t*>> labels;
  bool curve;
};

class GraphRangeTest : public GraphViewTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(GraphRangeTest, LinesLabelsAndCurveFollowTheRangeRule) {
  const RangeCase& c = GetParam();
  Analyse(c.width, c.height, c.units);
  Repaint();
  ExpectFrame(c.curve);
  std::vector<Label> labels;
  for (const auto& [column, text] : c.labels) labels.push_back({column, text});
  ExpectColumns(c.lineTop, labels, c.curve);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, GraphRangeTest,
    ::testing::Values(
        RangeCase{"Inches3000x2000",
                  3000,
                  2000,
                  1,
                  {0, 115, 115, 115, 115, 124, 115, 115, 115, 124, 115, 115, 115, 115, 115},
                  {{4, L"48 x 32"}, {6, L"71 x 48"}, {8, L"95 x 63"}, {10, L"119 x 79"}},
                  true},
        // Portrait: the 221 limit applies to the print width.
        RangeCase{"Portrait2000x3000",
                  2000,
                  3000,
                  0,
                  {0, 115, 115, 115, 115, 124, 115, 115, 115, 124, 115, 115, 115, 115, 115},
                  {{4, L"80 x 121"}, {6, L"120 x 182"}, {8, L"160 x 242"}, {10, L"200 x 303"}},
                  true},
        RangeCase{"Portrait2210x3000",
                  2210,
                  3000,
                  0,
                  {0, 115, 115, 115, 115, 124, 115, 115, 115, 124, 124, 124, 124, 124, 124},
                  {{4, L"88 x 121"}, {6, L"133 x 182"}, {8, L"177 x 242"}, {10, L"221 x 303"}},
                  true},
        // A side below 24 cm keeps columns 2 to 7 out of range.
        RangeCase{"Small400x300",
                  400,
                  300,
                  0,
                  {0, 0, 0, 0, 0, 0, 0, 115, 115, 124, 115, 115, 115, 115, 124},
                  {{8, L"32 x 24"}, {10, L"40 x 30"}, {12, L"48 x 36"}, {15, L"60 x 45"}},
                  true},
        // The limits are inclusive: exactly 24 and exactly 221 pass, 23.9 and 221.5 fail.
        RangeCase{"Exactly24",
                  240,
                  240,
                  0,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 115, 115, 124, 115, 115, 115},
                  {{10, L"24 x 24"}, {12, L"29 x 29"}, {15, L"36 x 36"}},
                  true},
        RangeCase{"Below24",
                  239,
                  239,
                  0,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 115, 115, 115, 115, 124},
                  {{12, L"29 x 29"}, {15, L"36 x 36"}},
                  true},
        RangeCase{"Exactly221",
                  2210,
                  2210,
                  0,
                  {0, 115, 115, 115, 115, 124, 115, 115, 115, 124, 124, 124, 124, 124, 124},
                  {{4, L"88 x 88"}, {6, L"133 x 133"}, {8, L"177 x 177"}, {10, L"221 x 221"}},
                  true},
        RangeCase{"Above221",
                  2215,
                  2215,
                  0,
                  {0, 115, 115, 115, 115, 124, 115, 115, 115, 115, 115, 115, 115, 115, 115},
                  {{4, L"89 x 89"}, {6, L"133 x 133"}, {8, L"177 x 177"}},
                  true},
        // Not printable, 24 x 24 cm at the last pitch: one line, no label, no curve.
        RangeCase{"NotPrintable160x160",
                  160,
                  160,
                  0,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 115},
                  {},
                  false},
        // 600 cm already at column 2: no column in range, the curve alone.
        RangeCase{"Huge30000x30000", 30000, 30000, 0, {}, {}, true},
        // More than 100 times taller than wide: the truncated ratio is 0.00, the heights come
        // from the picture's own ratio instead of being infinite.
        RangeCase{"Tall200x30000",
                  200,
                  30000,
                  0,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 115, 115, 115, 124},
                  {{12, L"24 x 3600"}, {15, L"30 x 4500"}},
                  true}),
    [](const auto& p) { return std::string(p.param.name); });

// Every text of the graph whole inside the view and apart from every other, for pictures of any
// shape: checked on the boxes the layout gives, and on the pixels of a drawing made on a surface
// larger than the view, so that whatever would cross the view's edge shows.
class GraphTextsTest : public GraphViewTest {
 protected:
  // Fails with the first two texts that run into each other or a text that leaves the view.
  void ExpectTextsWholeAndApart(const GraphLayout& layout) const {
    const std::vector<const GraphText*> texts = layout.Texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const RECT& r = texts[i]->letters;
      SCOPED_TRACE(Narrow(texts[i]->text));
      EXPECT_LT(r.left, r.right);
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, layout.width);
      EXPECT_LE(r.bottom, layout.height);
      for (std::size_t j = i + 1; j < texts.size(); ++j) {
        RECT common{};
        EXPECT_FALSE(IntersectRect(&common, &r, &texts[j]->letters))
            << "runs into " << Narrow(texts[j]->text);
      }
    }
  }

  // The black texts (scale and size labels; the band names are grey) drawn on a surface larger
  // than the view: every dark pixel lies in the box of one of them, each of them has ink, and
  // nothing dark lies beyond the view.
  void ExpectInkInsideTheBoxes(const GraphLayout& layout) {
    Reference big(kW + 200, kH + 100, RGB(255, 255, 255));
    view_.DrawGraph(big.dc());
    std::vector<const GraphText*> black;
    for (int i = 0; i < layout.scaleRows; ++i) black.push_back(&layout.scale[i].text);
    for (const GraphLayout::Column& column : layout.columns) {
      if (column.labelled) black.push_back(&column.label);
    }
    std::vector<int> ink(black.size(), 0);
    int stray = 0;
    for (int y = 0; y < big.height(); ++y) {
      for (int x = 0; x < big.width(); ++x) {
        if (Luminance(big.At(x, y)) >= 100) continue;
        bool inBox = false;
        for (std::size_t i = 0; i < black.size(); ++i) {
          const POINT p{x, y};
          if (PtInRect(&black[i]->letters, p)) {
            ++ink[i];
            inBox = true;
          }
        }
        if (!inBox) ++stray;
        EXPECT_TRUE(x < kW && y < kH) << "ink beyond the view at " << x << "," << y;
      }
    }
    EXPECT_EQ(stray, 0);
    for (std::size_t i = 0; i < black.size(); ++i) {
      EXPECT_GT(ink[i], 10) << Narrow(black[i]->text);
    }
  }

  GraphLayout LayOut() {
    Reference probe(1, 1, RGB(255, 255, 255));
    return view_.LayOutGraph(probe.dc());
  }
};

struct Picture {
  std::uint32_t width;
  std::uint32_t height;
};

TEST_F(GraphTextsTest, EveryTextStaysWholeAndApartForPicturesOfAnyShape) {
  const Picture pictures[] = {{10000, 1000}, {20000, 200}, {167, 167},   {65535, 65535},
                              {6000, 4000},  {3000, 2000}, {4000, 3000}, {1000, 1000},
                              {400, 300},    {200, 30000}, {2210, 3000}};
  int labels = 0;
  for (const Picture& p : pictures) {
    for (const bool turned : {false, true}) {
      for (const int units : {0, 1}) {
        const std::uint32_t w = turned ? p.height : p.width;
        const std::uint32_t h = turned ? p.width : p.height;
        SCOPED_TRACE(testing::Message() << w << " x " << h << (units == 0 ? " cm" : " in"));
        Analyse(w, h, units);
        const GraphLayout layout = LayOut();
        ExpectTextsWholeAndApart(layout);
        ExpectInkInsideTheBoxes(layout);
        for (const GraphLayout::Column& column : layout.columns) labels += column.labelled ? 1 : 0;
      }
    }
  }
  EXPECT_GT(labels, 100);  // the table does draw labels
}

// The panorama of 10000 x 1000: every label of the rules is drawn, the last one moved left so
// that it ends at the view's edge instead of being cut there.
TEST_F(GraphTextsTest, PanoramaKeepsEveryLabelAndMovesTheLastInside) {
  struct Case {
    int units;
    std::vector<std::wstring> texts;
  };
  const Case cases[] = {
      {0, {L"400 x 40", L"600 x 60", L"800 x 80", L"1000 x 100", L"1200 x 120", L"1500 x 150"}},
      {1, {L"158 x 16", L"237 x 24", L"315 x 32", L"394 x 40", L"473 x 48", L"591 x 60"}}};
  for (const Case& c : cases) {
    Analyse(10000, 1000, c.units);
    const GraphLayout layout = LayOut();
    std::vector<std::wstring> texts;
    for (const GraphLayout::Column& column : layout.columns) {
      if (column.labelled) texts.push_back(column.label.text);
    }
    EXPECT_EQ(texts, c.texts);
    const GraphText& last = layout.columns[14].label;
    EXPECT_EQ(last.letters.right, kW);
    EXPECT_EQ(last.origin.x, kW - Extent(last.text.c_str()));
    Repaint();
    ExpectFrame(true);
    ExpectText(last.text.c_str(), last.origin.x, last.origin.y);
  }
}

// Labels in a font too wide for their places: those that would run into an earlier one are
// left out, marker and all, and the rows alternate over the labels that are drawn.
TEST_F(GraphTextsTest, LabelsThatWouldRunIntoAnotherAreLeftOut) {
  const HFONT wide = VardenaFont(16, FW_BOLD);
  const HFONT usual = view_.mFontSize;
  view_.mFontSize = wide;
  Analyse(3000, 2000, 0);
  const GraphLayout layout = LayOut();
  ExpectTextsWholeAndApart(layout);
  ExpectInkInsideTheBoxes(layout);
  int drawn = 0;
  int row = 0;
  for (int i = 0; i < 15; ++i) {
    const GraphLayout::Column& column = layout.columns[i];
    if (!column.labelled) {
      if (column.line) {
        EXPECT_EQ(column.lineTop, kH - 25) << "column " << i + 1;
      }
      continue;
    }
    EXPECT_EQ(column.lineTop, kH - 25 + 9 * row) << "column " << i + 1;
    row = 1 - row;
    ++drawn;
  }
  EXPECT_GE(drawn, 1);
  EXPECT_LT(drawn, 4);  // four labels fit in the usual font
  // A left-out label's column has no marker: nothing grey on either label row beside its line.
  Repaint();
  for (int i = 0; i < 15; ++i) {
    const GraphLayout::Column& column = layout.columns[i];
    if (column.labelled || !IsLabelColumn(i + 1) || !column.line) continue;
    EXPECT_NE(At(column.x - 2, kH - 27), kGray) << "column " << i + 1;
    EXPECT_NE(At(column.x - 2, kH - 18), kGray) << "column " << i + 1;
  }
  view_.mFontSize = usual;
  DeleteObject(wide);
}

TEST_F(GraphViewTest, DrawingLeavesTheContextsObjectsAsItFoundThem) {
  Analyse(3000, 2000, 0);
  Reference ref(kW, kH, RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
  HBRUSH brush = CreateSolidBrush(RGB(2, 2, 2));
  HFONT font = VardenaFont(9, FW_NORMAL);
  HGDIOBJ oldPen = SelectObject(ref.dc(), pen);
  HGDIOBJ oldBrush = SelectObject(ref.dc(), brush);
  HGDIOBJ oldFont = SelectObject(ref.dc(), font);
  view_.DrawGraph(ref.dc());
  EXPECT_EQ(GetCurrentObject(ref.dc(), OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(ref.dc(), OBJ_BRUSH), brush);
  EXPECT_EQ(GetCurrentObject(ref.dc(), OBJ_FONT), font);
  EXPECT_EQ(ref.At(kCurve[4].x, kCurve[4].y), kOrange);  // it did draw
  SelectObject(ref.dc(), oldPen);
  SelectObject(ref.dc(), oldBrush);
  SelectObject(ref.dc(), oldFont);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
}

// What the view asks of its tooltip, recorded by a stand-in for the tooltip class, so that the
// view's part is checked whatever the platform's tooltip already does with it.
struct TipRecord {
  std::vector<std::pair<UINT, WPARAM>> calls;  // message and wParam, in order
  std::vector<LPARAM> values;
  UINT toolFlags = 0;
  HWND toolOwner = nullptr;
  UINT_PTR toolId = 0;
  std::wstring toolText;
};
TipRecord* gTipRecord = nullptr;

LRESULT RecordingTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (gTipRecord != nullptr && msg >= WM_USER && msg < WM_USER + 100) {
    gTipRecord->calls.emplace_back(msg, wParam);
    gTipRecord->values.push_back(lParam);
    if (msg == TTM_ADDTOOLW) {
      const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      gTipRecord->toolFlags = info->uFlags;
      gTipRecord->toolOwner = info->hwnd;
      gTipRecord->toolId = info->uId;
      gTipRecord->toolText = info->lpszText;
      return TRUE;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// One balloon tip over the whole view, with its three lines and delays.
TEST_F(GraphViewTest, SetsUpABalloonTipOverTheWholeView) {
  // The fixture's view and its tip use the platform's class, which is set aside here.
  const HWND platformTip = view_.mTip;
  view_.DestroyWindow();
  DestroyWindow(platformTip);  // a popup's owner is the top-level window, not the view
  WNDCLASSEXW platformClass{};
  const bool hadClass = GetClassInfoExW(nullptr, L"tooltips_class32", &platformClass);
  platformClass.lpszClassName = L"tooltips_class32";  // the class's own name goes with it
  if (hadClass) {
    ASSERT_TRUE(UnregisterClassW(L"tooltips_class32", nullptr));
  }
  TipRecord record;
  gTipRecord = &record;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingTipProc;
  wc.lpszClassName = L"tooltips_class32";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  CGraphView view;
  ASSERT_NE(view.Create(parent_, RECT{400, 430, 790, 570}, L"mGraphView", 0x56000000, 0, 11),
            nullptr);
  gTipRecord = nullptr;
  ASSERT_NE(view.mTip.m_hWnd, nullptr);
  const DWORD style = view.mTip.GetStyle();
  EXPECT_EQ(style & (TTS_BALLOON | TTS_NOPREFIX), TTS_BALLOON | TTS_NOPREFIX);
  EXPECT_EQ(record.toolFlags, TTF_IDISHWND | TTF_SUBCLASS);
  EXPECT_EQ(record.toolOwner, parent_);
  EXPECT_EQ(record.toolId, reinterpret_cast<UINT_PTR>(view.m_hWnd));
  EXPECT_EQ(record.toolText,
            L"Red - Below 80% quality is not recommended.\r\n"
            L"Blue - 85% - 95% quality is good.\r\n"
            L"Green - Above 95% quality is excellent.");
  const std::vector<std::pair<UINT, WPARAM>> calls = {{TTM_ADDTOOLW, 0},
                                                      {TTM_SETMAXTIPWIDTH, 0},
                                                      {TTM_ACTIVATE, TRUE},
                                                      {TTM_SETDELAYTIME, TTDT_INITIAL},
                                                      {TTM_SETDELAYTIME, TTDT_AUTOPOP},
                                                      {TTM_SETDELAYTIME, TTDT_RESHOW}};
  EXPECT_EQ(record.calls, calls);
  ASSERT_EQ(record.values.size(), 6u);
  EXPECT_EQ(record.values[1], 0);  // no maximum width
  EXPECT_EQ(record.values[3], MAKELPARAM(1000, 0));
  EXPECT_EQ(record.values[4], MAKELPARAM(5000, 0));
  EXPECT_EQ(record.values[5], MAKELPARAM(2000, 0));
  view.DestroyWindow();
  UnregisterClassW(L"tooltips_class32", nullptr);
  if (hadClass) RegisterClassExW(&platformClass);
}

// The graph of the worked example, saved to look at when QUENMOOR_VIEWS_PNG_DIR names a
// directory.
TEST_F(GraphViewTest, SavesTheGraphToLookAt) {
  const char* out = std::getenv("QUENMOOR_VIEWS_PNG_DIR");
  if (out == nullptr) GTEST_SKIP() << "QUENMOOR_VIEWS_PNG_DIR not set";
  Analyse(3000, 2000, 0);
  Repaint();
  EXPECT_TRUE(SaveArea(RECT{400, 430, 790, 570}, std::string(out) + "/graph_3000x2000.png"));
}

}  // namespace
}  // namespace quenmoor::ui::test
