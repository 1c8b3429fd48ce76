/*
 * Lays out and paints the print-quality graph of the PrintAnalysis record. LayOutGraph works out
 * every position into a GraphLayout from the client size and font metrics; DrawGraph then paints
 * bands, scale, columns, curve and band names in that order from the layout, so nothing is
 * measured while drawing. Describe walks the same columns to give screen readers a text version.
 * OnCreate makes the pens, brushes, fonts and the balloon tip, and the destructor deletes them.
 */
#include "ui/graphview.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "analysis/format_text.h"
#include "analysis/print_analysis.h"

namespace quenmoor::ui {

using namespace quenmoor::win;

namespace {

// Every running value of the drawing is a 32-bit float, rounded after each step; positions
// depend on it (column 4 lies at 93.99999, so at pixel 93).
float AsFloat(double v) {
  return static_cast<float>(v);
}
// Pixel positions drop the fraction (toward zero), as the float-to-int conversion does.
int Truncated(double v) {
  return static_cast<int>(v);
}

constexpr int kMarginLeft = 20;
constexpr int kMarginBottom = 30;
// Print sides under this, in the units of printW, take a column out of range.
constexpr double kMinPrintSide = 24.0;
// Upper limit for the shorter side, which the record's portrait flag picks.
constexpr double kMaxShorterSide = 221.0;

bool IsLabelColumn(int column) {
  return std::find(std::begin(LabelColumns), std::end(LabelColumns), column) !=
         std::end(LabelColumns);
}

// A text drawn with its cell's top left at (x, y) in the font selected on `dc`.
GraphText Measured(HDC dc, const TEXTMETRICW& tm, std::wstring text, int x, int y) {
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  GraphText measured{std::move(text), POINT{x, y}, RECT{}};
  // The letters' box runs from below the internal leading down to the baseline, so overlap tests
  // ignore the empty top and the descent of the cell.
  measured.letters = RECT{x, y + tm.tmInternalLeading, x + extent.cx, y + tm.tmAscent};
  return measured;
}

// The previous object is put back, so `dc` keeps whatever font it had.
TEXTMETRICW MetricsOf(HDC dc, HFONT font) {
  const HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, previous);
  return tm;
}

void MoveText(GraphText& text, int dx) {
  text.origin.x += dx;
  OffsetRect(&text.letters, dx, 0);
}

// Moves `text` sideways into the view when it crosses a side; false when it cannot be whole
// inside (wider than the view, or crossing the top or bottom).
bool MoveInside(GraphText& text, int width, int height) {
  // Right edge first, then left. With width 100, letters at 90..130 move by -30 to 60..100; a text
  // wider than the view ends with its left at 0 and fails the right-edge test.
  if (text.letters.right > width) MoveText(text, width - text.letters.right);
  if (text.letters.left < 0) MoveText(text, -text.letters.left);
  return text.letters.right <= width && text.letters.top >= 0 && text.letters.bottom <= height;
}

// A column stands for a print when it lies inside the plot and its print is neither too small
// nor too large to order.
bool ColumnInRange(const PrintAnalysisState& record, float x, int width, float printW,
                   float printH) {
  const float shorter = record.portrait == 1 ? printW : printH;
  // The column must lie strictly between the left margin and the same margin from the right edge.
  return x > kMarginLeft && static_cast<double>(x) < width - kMarginLeft &&
         printW >= kMinPrintSide && printH >= kMinPrintSide && shorter <= kMaxShorterSide;
}

bool RunsInto(const GraphText& text, const std::vector<const GraphText*>& others) {
  for (const GraphText* other : others) {
    RECT common{};
    // IntersectRect reports only a non-empty overlap, so labels that just touch do not count as
    // running into each other.
    if (IntersectRect(&common, &text.letters, &other->letters)) return true;
  }
  return false;
}

std::wstring SizeLabel(const PrintAnalysisState& record, float printW, float printH) {
  wchar_t text[kTextCapacity];
  // With units 0 the sizes are printed rounded as they are and the caller adds " cm"; otherwise
  // they are divided by centimetres per inch and rounded up, so 30 cm reads as 12 in.
  if (record.units == 0) {
    FormatText(text, kTextCapacity, L"%0.0f x %0.0f", printW, printH);
  } else {
    const double inch = kCentimetresPerInch;
    const double w = std::ceil(AsFloat(printW / inch));
    const double h = std::ceil(AsFloat(printH / inch));
    FormatText(text, kTextCapacity, L"%0.0f x %0.0f", w, h);
  }
  return text;
}

}  // namespace

std::vector<const GraphText*> GraphLayout::Texts() const {
  std::vector<const GraphText*> texts;
  // Scale texts, then labelled column labels, then band names. The pointers point into this
  // layout.
  for (int i = 0; i < scaleRows; ++i) texts.push_back(&scale[i].text);
  for (const Column& column : columns) {
    if (column.labelled) texts.push_back(&column.label);
  }
  for (const GraphText& name : names) texts.push_back(&name);
  return texts;
}

CGraphView::~CGraphView() {
  // The tip window goes first; then each GDI object is deleted, skipping null handles that were
  // never created.
  if (mTip.IsWindow()) mTip.DestroyWindow();
  for (HGDIOBJ object :
       {static_cast<HGDIOBJ>(mFontScale), static_cast<HGDIOBJ>(mFontBand),
        static_cast<HGDIOBJ>(mFontSize), static_cast<HGDIOBJ>(mPenGrid),
        static_cast<HGDIOBJ>(mPenTick), static_cast<HGDIOBJ>(mPenCurve),
        static_cast<HGDIOBJ>(mPenNull), static_cast<HGDIOBJ>(mBrushExcellent),
        static_cast<HGDIOBJ>(mBrushGood), static_cast<HGDIOBJ>(mBrushNotRecommended),
        static_cast<HGDIOBJ>(mBrushMarker)}) {
    if (object != nullptr) DeleteObject(object);
  }
}

LRESULT CGraphView::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  mPenGrid = CreatePen(PS_SOLID, 1, kGridGray);
  mPenTick = CreatePen(PS_SOLID, 1, kGridGray);
  mPenCurve = CreatePen(PS_SOLID, 2, kAccentOrange);
  mPenNull = CreatePen(PS_NULL, 0, 0);

  mBrushExcellent = CreateSolidBrush(kExcellentGreen);
  mBrushGood = CreateSolidBrush(kGoodBlue);
  mBrushNotRecommended = CreateSolidBrush(kPoorRed);
  mBrushMarker = CreateSolidBrush(kGridGray);

  // A positive height asks for that cell height in logical units, which bandMetrics.tmHeight later
  // reports.
  const auto font = [](int height, LONG weight) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                       L"VARDENA");
  };
  mFontScale = font(14, FW_NORMAL);
  mFontBand = font(20, FW_BOLD);
  mFontSize = font(14, FW_NORMAL);

  // One balloon tip over the whole view; it explains the band colours.
  mTip.Create(m_hWnd, nullptr, nullptr, TTS_BALLOON | TTS_NOPREFIX, 0, 0);
  TOOLINFOW lTool{};
  lTool.cbSize = sizeof lTool;
  // TTF_IDISHWND makes uId the view's handle, so the tool covers the whole view; TTF_SUBCLASS lets
  // the tip watch the view's mouse messages itself.
  lTool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  lTool.hwnd = GetParent();
  lTool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  lTool.lpszText = const_cast<LPWSTR>(GraphTipText);
  mTip.AddTool(&lTool);
  mTip.SetMaxTipWidth(0);
  mTip.Activate(TRUE);
  // In milliseconds: one second before the tip shows, five seconds shown.
  mTip.SetDelayTime(TTDT_INITIAL, 1000);
  mTip.SetDelayTime(TTDT_AUTOPOP, 5000);
  mTip.SetDelayTime(TTDT_RESHOW, 2000);
  return 0;
}

LRESULT CGraphView::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(m_hWnd, &ps);
  // EndPaint still runs when no DC was given, to end the paint cycle.
  if (dc != nullptr) DrawGraph(dc);
  EndPaint(m_hWnd, &ps);
  return 0;
}

GraphLayout CGraphView::LayOutGraph(HDC dc) {
  const PrintAnalysisState& record = PrintAnalysis;
  GraphLayout layout;
  RECT lRect{};
  GetClientRect(&lRect);
  const int W = lRect.right - lRect.left;
  const int H = lRect.bottom - lRect.top;
  layout.width = W;
  layout.height = H;
  const TEXTMETRICW scaleMetrics = MetricsOf(dc, mFontScale);
  const TEXTMETRICW sizeMetrics = MetricsOf(dc, mFontSize);
  const TEXTMETRICW bandMetrics = MetricsOf(dc, mFontBand);
  const int a = scaleMetrics.tmAveCharWidth;
  layout.aveCharWidth = a;
  const HGDIOBJ lOldFont = SelectObject(dc, mFontScale);

  const double xLeft = kMarginLeft;
  const double xRight = W;
  // Fifteen column steps across: with W 320, xStep is 20 and columns stand at 20, 40, ..., 300.
  const float xStep = AsFloat((xRight - kMarginLeft) / 15.0);
  const double yBottom = H;
  // Eight rows above the bottom margin: with H 270, yStep is 30.
  const float yStep = AsFloat((H - kMarginBottom) / 8.0);

  // Bands: each starts 2 pixels above the bottom of the one above and is drawn over it.
  layout.bands[0] =
      RECT{Truncated(xLeft + 10), 0, Truncated(xRight), Truncated(yBottom - 8.0 * yStep)};
  // With H 270 and yStep 30 the bands cover 0..30, 28..120 and 118..210.
  layout.bands[1] = RECT{Truncated(xLeft + 10), Truncated(yBottom - 8.0 * yStep - 2),
                         Truncated(xRight), Truncated(yBottom - 5.0 * yStep)};
  layout.bands[2] = RECT{Truncated(xLeft + 10), Truncated(yBottom - 5.0 * yStep - 2),
                         Truncated(xRight), Truncated(yBottom - 2.0 * yStep)};

  // Percentage scale, 65% at the bottom row to 100% at the top.
  wchar_t lTmpStr[kTextCapacity];
  float pct = 65.0f;
  float yOff = 30.0f;
  // Lines go up from 30 above the bottom by one step per row, for 65% to 100% in steps of 5, so at
  // most eight rows; a short view stops once the offset passes its height. With H 270 the lines
  // lie at y 240 down to 30.
  while (yOff <= yBottom && layout.scaleRows < 8) {
    const int n = static_cast<int>(FormatText(lTmpStr, kTextCapacity, L"%0.f%%", pct));
    GraphLayout::ScaleRow& row = layout.scale[layout.scaleRows++];
    // The text's top is half a step above its line: 270 - 30 - 15 gives 225 for the 65% row.
    row.text = Measured(dc, scaleMetrics, lTmpStr, 0, Truncated(yBottom - yOff - yStep / 2.0));
    row.lineY = Truncated(yBottom - yOff);
    // The grid line starts after the text, estimated as n average character widths plus 15: "65%"
    // with width 6 starts at 33.
    row.lineLeft = n * a + 15;
    pct = AsFloat(pct + 5.0);
    yOff = AsFloat(static_cast<double>(yOff) + yStep);
    if (pct > 100.0f) break;
  }

  // Band names, each moved a little right and up from its band, centred on one line.
  SelectObject(dc, mFontBand);
  const wchar_t* const names[3] = {L"Excellent", L"Good", L"Not Recommended"};
  const int nameShift[3] = {200, 5, 5};
  for (int i = 0; i < 3; ++i) {
    RECT& rect = layout.nameRects[i];
    rect = layout.bands[i];
    OffsetRect(&rect, nameShift[i], -2);
    // Centres the band font's cell height in the shifted rectangle: -2..28 with height 20 gives
    // top 3.
    const int top = (rect.top + rect.bottom - bandMetrics.tmHeight) / 2;
    layout.names[i] = Measured(dc, bandMetrics, names[i], rect.left, top);
  }
  // Column labels are tested against the scale and names; column labels join the list as each is
  // placed.
  std::vector<const GraphText*> placed = layout.Texts();

  // Columns: a line from the first pitch whose print lies within the limits on; a label with a
  // marker under some of them, on two alternating rows so that neighbours do not overlap.
  SelectObject(dc, mFontSize);
  int alt = 0;
  bool haveLineTop = false;
  int lineTop = 0;
  float x = static_cast<float>(kMarginLeft);
  for (int i = 1; i <= 15; ++i) {
    GraphLayout::Column& column = layout.columns[i - 1];
    column.x = Truncated(x);
    const float printW =
        AsFloat(static_cast<double>(record.imageSize[0]) * QualityTable[i - 1].pitch);
    // The record's print height: it stays finite where the truncated ratio is 0.00.
    const float printH = record.PrintHeight(printW);
    if (ColumnInRange(record, x, W, printW, printH)) {
      // Labelled columns alternate between 25 and 16 pixels above the bottom; alt flips only after
      // a label is placed, so consecutive labels change rows.
      lineTop = Truncated(yBottom - 25 + 9 * alt);
      haveLineTop = true;
      if (record.printable == 1) {
        bool labelled = false;
        if (IsLabelColumn(i)) {
          std::wstring text = SizeLabel(record, printW, printH);
          const int n = static_cast<int>(text.size());
          // The label is centred on the column by the estimate n times the average character
          // width.
          column.label = Measured(dc, sizeMetrics, std::move(text),
                                  Truncated(static_cast<double>(x) - (n * a) / 2), lineTop);
          // A label stays only if it fits inside the view after moving and overlaps nothing placed
          // so far.
          labelled = MoveInside(column.label, W, H) && !RunsInto(column.label, placed);
        }
        if (labelled) {
          column.labelled = true;
          placed.push_back(&column.label);
          alt = 1 - alt;
        } else {
          // An unlabelled column's line goes back to the upper row, so the next label starts there
          // too.
          lineTop = Truncated(yBottom - 25);
        }
      }
    }
    // Once any column has been in range, every later column draws its line with the last lineTop,
    // in range or not.
    column.line = haveLineTop;
    column.lineTop = lineTop;
    x = AsFloat(static_cast<double>(x) + xStep);
  }

  // The quality curve: the same for every printable picture; it starts at x = 40.
  layout.curve = record.printable == 1;
  x = static_cast<float>(kMarginLeft);
  for (int j = 1; j <= 15; ++j) {
    // Rows above the 65% line: quality 90 gives 5, and with H 270 and yStep 30 the point lies at y
    // 90, on the 90% grid line.
    const float s = AsFloat((QualityTable[j - 1].quality - 65) / 5.0);
    const int y = Truncated(yBottom - static_cast<double>(yStep) * s - 30);
    layout.curvePoints[j - 1] = POINT{j == 1 ? Truncated(x + 20.0) : Truncated(x), y};
    x = AsFloat(static_cast<double>(x) + xStep);
  }

  SelectObject(dc, lOldFont);
  return layout;
}

std::wstring CGraphView::Describe() {
  const PrintAnalysisState& record = PrintAnalysis;
  RECT client{};
  GetClientRect(&client);
  const int W = client.right - client.left;
  const wchar_t* const names[3] = {L"Excellent (95% and above)", L"Good (80% to 90%)",
                                   L"Not Recommended (below 80%)"};
  std::wstring sizes[3];
  const float xStep = AsFloat((W - kMarginLeft) / 15.0);
  float x = static_cast<float>(kMarginLeft);
  // A record that is not printable leaves every group empty.
  for (int i = 1; i <= 15 && record.printable == 1; ++i) {
    const float printW =
        AsFloat(static_cast<double>(record.imageSize[0]) * QualityTable[i - 1].pitch);
    const float printH = record.PrintHeight(printW);
    // Describe has the same stepping and range test as LayOutGraph but neither the fitting nor the
    // overlap test, so it lists label columns whose labels may not be drawn.
    if (IsLabelColumn(i) && ColumnInRange(record, x, W, printW, printH)) {
      const std::int32_t quality = QualityTable[i - 1].quality;
      // Grouped by the quality thresholds into the three band names.
      std::wstring& list = sizes[quality >= kExcellentQuality ? 0
                                 : quality >= kGoodQuality    ? 1
                                                              : 2];
      if (!list.empty()) list += L", ";
      list += SizeLabel(record, printW, printH) + (record.units == 0 ? L" cm" : L" in");
    }
    x = AsFloat(static_cast<double>(x) + xStep);
  }
  std::wstring text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += L"; ";
    text += names[i];
    text += L": ";
    // For example "Excellent (95% and above): 20 x 30 cm; Good (80% to 90%): no print size; ...".
    text += sizes[i].empty() ? L"no print size" : sizes[i];
  }
  return text;
}

LRESULT CGraphView::OnGetObject(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  auto* info = reinterpret_cast<AccessibleInfo*>(wParam);
  // Only the client object is described.
  if (info == nullptr || lParam != OBJID_CLIENT) return 0;
  info->role = ROLE_SYSTEM_GRAPHIC;
  info->name = L"Print quality";
  info->description = Describe();
  return 1;
}

void CGraphView::DrawGraph(HDC dc) {
  // The layout is rebuilt from the current client size at each paint.
  const GraphLayout layout = LayOutGraph(dc);
  SetBkMode(dc, TRANSPARENT);
  const HGDIOBJ lOldFont = SelectObject(dc, mFontScale);
  // The null pen lets DrawBands fill without outlines; the brush is read rather than selected
  // because none has been selected yet.
  const HGDIOBJ lOldPen = SelectObject(dc, mPenNull);
  const HGDIOBJ lOldBrush = GetCurrentObject(dc, OBJ_BRUSH);
  DrawBands(dc, layout);
  // DrawScale relies on the scale font DrawGraph selected, so it must run before DrawColumns,
  // which selects another font and leaves it.
  DrawScale(dc, layout);
  DrawColumns(dc, layout);
  DrawCurve(dc, layout);
  DrawBandNames(dc, layout);
  SelectObject(dc, lOldPen);
  SelectObject(dc, lOldBrush);
  SelectObject(dc, lOldFont);
}

void CGraphView::DrawBands(HDC dc, const GraphLayout& layout) {
  // With the null pen only the interiors are filled.
  const HGDIOBJ lOldBrush = GetCurrentObject(dc, OBJ_BRUSH);
  const HBRUSH brushes[3] = {mBrushExcellent, mBrushGood, mBrushNotRecommended};
  for (int i = 0; i < 3; ++i) {
    SelectObject(dc, brushes[i]);
    const RECT& r = layout.bands[i];
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  SelectObject(dc, lOldBrush);
}

void CGraphView::DrawScale(HDC dc, const GraphLayout& layout) {
  SelectObject(dc, mPenGrid);
  for (int i = 0; i < layout.scaleRows; ++i) {
    const GraphLayout::ScaleRow& row = layout.scale[i];
    TextOutW(dc, row.text.origin.x, row.text.origin.y, row.text.text.c_str(),
             static_cast<int>(row.text.text.size()));
    MoveToEx(dc, row.lineLeft, row.lineY, nullptr);
    LineTo(dc, layout.width, row.lineY);
  }
}

void CGraphView::DrawColumns(HDC dc, const GraphLayout& layout) {
  SelectObject(dc, mFontSize);
  SelectObject(dc, mPenTick);
  SelectObject(dc, mBrushMarker);
  for (const GraphLayout::Column& column : layout.columns) {
    if (column.labelled) {
      const int x = column.x;
      // A 4 by 4 marker centred where the column line begins, outlined with the tick pen.
      Rectangle(dc, x - 2, column.lineTop - 2, x + 2, column.lineTop + 2);
      TextOutW(dc, column.label.origin.x, column.label.origin.y, column.label.text.c_str(),
               static_cast<int>(column.label.text.size()));
    }
    if (column.line) {
      MoveToEx(dc, column.x, column.lineTop, nullptr);
      // The column line reaches up to the top of the view.
      LineTo(dc, column.x, 0);
    }
  }
}

void CGraphView::DrawCurve(HDC dc, const GraphLayout& layout) {
  SelectObject(dc, mPenCurve);
  if (!layout.curve) return;
  MoveToEx(dc, layout.curvePoints[0].x, layout.curvePoints[0].y, nullptr);
  // Fifteen points joined by fourteen segments.
  for (int j = 1; j < 15; ++j) LineTo(dc, layout.curvePoints[j].x, layout.curvePoints[j].y);
}

void CGraphView::DrawBandNames(HDC dc, const GraphLayout& layout) {
  // On their band's colour, over whatever lies beneath.
  SetBkMode(dc, OPAQUE);
  SetTextColor(dc, kTextGray);
  SelectObject(dc, mFontBand);
  const COLORREF colours[3] = {kExcellentGreen, kGoodBlue, kPoorRed};
  for (int i = 0; i < 3; ++i) {
    SetBkColor(dc, colours[i]);
    RECT rect = layout.nameRects[i];
    // DT_SINGLELINE with DT_VCENTER centres the name in its rectangle; the measured origins serve
    // only the overlap tests.
    DrawTextW(dc, layout.names[i].text.c_str(), -1, &rect, DT_SINGLELINE | DT_VCENTER);
  }
}

}  // namespace quenmoor::ui
