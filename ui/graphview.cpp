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
float AsFloat(double v) { return static_cast<float>(v); }
// Pixel positions drop the fraction (toward zero), as the float-to-int conversion does.
int Truncated(double v) { return static_cast<int>(v); }

constexpr int kMarginLeft = 20;
constexpr int kMarginBottom = 30;
constexpr double kMinPrintSide = 24.0;
constexpr double kMaxShorterSide = 221.0;

bool IsLabelColumn(int column) {
  return std::find(std::begin(LabelColumns), std::end(LabelColumns), column) !=
         std::end(LabelColumns);
}

}  // namespace

CGraphView::~CGraphView() {
  if (mTip.IsWindow()) mTip.DestroyWindow();
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(mFontScale), static_cast<HGDIOBJ>(mFontBand),
                         static_cast<HGDIOBJ>(mFontSize), static_cast<HGDIOBJ>(mPenGrid),
                         static_cast<HGDIOBJ>(mPenTick), static_cast<HGDIOBJ>(mPenCurve),
                         static_cast<HGDIOBJ>(mPenNull), static_cast<HGDIOBJ>(mBrushExcellent),
                         static_cast<HGDIOBJ>(mBrushGood),
                         static_cast<HGDIOBJ>(mBrushNotRecommended),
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

  const auto font = [](int height, LONG weight) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH, L"VARDENA");
  };
  mFontScale = font(14, FW_NORMAL);
  mFontBand = font(20, FW_BOLD);
  mFontSize = font(14, FW_NORMAL);

  // One balloon tip over the whole view; it explains the band colours.
  mTip.Create(m_hWnd, nullptr, nullptr, TTS_BALLOON | TTS_NOPREFIX, 0, 0);
  TOOLINFOW lTool{};
  lTool.cbSize = sizeof lTool;
  lTool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  lTool.hwnd = GetParent();
  lTool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
  lTool.lpszText = const_cast<LPWSTR>(GraphTipText);
  mTip.AddTool(&lTool);
  mTip.SetMaxTipWidth(0);
  mTip.Activate(TRUE);
  mTip.SetDelayTime(TTDT_INITIAL, 1000);
  mTip.SetDelayTime(TTDT_AUTOPOP, 5000);
  mTip.SetDelayTime(TTDT_RESHOW, 2000);
  return 0;
}

LRESULT CGraphView::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(m_hWnd, &ps);
  if (dc != nullptr) DrawGraph(dc);
  EndPaint(m_hWnd, &ps);
  return 0;
}

void CGraphView::DrawGraph(HDC dc) {
  const PrintAnalysisState& record = PrintAnalysis;
  RECT lRect{};
  GetClientRect(&lRect);
  const int W = lRect.right - lRect.left;
  const int H = lRect.bottom - lRect.top;

  SetBkMode(dc, TRANSPARENT);
  const HGDIOBJ lOldFont = SelectObject(dc, mFontScale);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int a = tm.tmAveCharWidth;
  const HGDIOBJ lOldPen = SelectObject(dc, mPenNull);

  const double xLeft = kMarginLeft;
  const double xRight = W;
  const float xStep = AsFloat((xRight - kMarginLeft) / 15.0);
  const double yBottom = H;
  const float yStep = AsFloat((H - kMarginBottom) / 8.0);

  // Bands: each starts 2 pixels above the bottom of the one above and is drawn over it.
  const HGDIOBJ lOldBrush = SelectObject(dc, mBrushExcellent);
  RECT lRectLevelExcellent{Truncated(xLeft + 10), 0, Truncated(xRight), Truncated(yBottom - 8.0 * yStep)};
  Rectangle(dc, lRectLevelExcellent.left, lRectLevelExcellent.top, lRectLevelExcellent.right,
            lRectLevelExcellent.bottom);
  SelectObject(dc, mBrushGood);
  RECT lRectLevelGood{Truncated(xLeft + 10), Truncated(yBottom - 8.0 * yStep - 2), Truncated(xRight),
                      Truncated(yBottom - 5.0 * yStep)};
  Rectangle(dc, lRectLevelGood.left, lRectLevelGood.top, lRectLevelGood.right,
            lRectLevelGood.bottom);
  SelectObject(dc, mBrushNotRecommended);
  RECT lRectLevelNotRecommended{Truncated(xLeft + 10), Truncated(yBottom - 5.0 * yStep - 2), Truncated(xRight),
                                Truncated(yBottom - 2.0 * yStep)};
  Rectangle(dc, lRectLevelNotRecommended.left, lRectLevelNotRecommended.top,
            lRectLevelNotRecommended.right, lRectLevelNotRecommended.bottom);
  SelectObject(dc, lOldBrush);

  // Percentage scale, 65% at the bottom row to 100% at the top.
  SelectObject(dc, mPenGrid);
  wchar_t lTmpStr[kTextCapacity];
  float pct = 65.0f;
  float yOff = 30.0f;
  while (yOff <= yBottom) {
    const int n = static_cast<int>(FormatText(lTmpStr, kTextCapacity, L"%0.f%%", pct));
    TextOutW(dc, 0, Truncated(yBottom - yOff - yStep / 2.0), lTmpStr, n);
    const int y = Truncated(yBottom - yOff);
    MoveToEx(dc, n * a + 15, y, nullptr);
    LineTo(dc, W, y);
    pct = AsFloat(pct + 5.0);
    yOff = AsFloat(static_cast<double>(yOff) + yStep);
    if (pct > 100.0f) break;
  }

  // Columns: a line from the first pitch whose print lies within the limits on; a label with a
  // marker under some of them, on two alternating rows so that neighbours do not overlap.
  SelectObject(dc, mFontSize);
  SelectObject(dc, mPenTick);
  SelectObject(dc, mBrushMarker);
  int alt = 0;
  bool haveLineTop = false;
  int lineTop = 0;
  float x = static_cast<float>(kMarginLeft);
  for (int i = 1; i <= 15; ++i) {
    const float printW = AsFloat(static_cast<double>(record.imageSize[0]) * QualityTable[i - 1].pitch);
    // The record's print height: it stays finite where the truncated ratio is 0.00.
    const float printH = record.PrintHeight(printW);
    const float shorter = record.portrait == 1 ? printW : printH;
    const bool inRange = x > kMarginLeft && static_cast<double>(x) < W - kMarginLeft && printW >= kMinPrintSide &&
                         printH >= kMinPrintSide && shorter <= kMaxShorterSide;
    if (inRange) {
      lineTop = Truncated(yBottom - 25 + 9 * alt);
      haveLineTop = true;
      if (record.printable == 1) {
        if (IsLabelColumn(i)) {
          int n = 0;
          if (record.units == 0) {
            n = static_cast<int>(
                FormatText(lTmpStr, kTextCapacity, L"%0.0f x %0.0f", printW, printH));
          } else {
            const double inch = kCentimetresPerInch;
            const double w = std::ceil(AsFloat(printW / inch));
            const double h = std::ceil(AsFloat(printH / inch));
            n = static_cast<int>(FormatText(lTmpStr, kTextCapacity, L"%0.0f x %0.0f", w, h));
          }
          Rectangle(dc, Truncated(x - 2.0), lineTop - 2, Truncated(x + 2.0), lineTop + 2);
          TextOutW(dc, Truncated(static_cast<double>(x) - (n * a) / 2), lineTop, lTmpStr, n);
          alt = 1 - alt;
        } else {
          lineTop = Truncated(yBottom - 25);
        }
      }
    }
    if (haveLineTop) {
      MoveToEx(dc, Truncated(x), lineTop, nullptr);
      LineTo(dc, Truncated(x), 0);
    }
    x = AsFloat(static_cast<double>(x) + xStep);
  }

  // The quality curve: the same for every printable picture; it starts at x = 40.
  SelectObject(dc, mPenCurve);
  if (record.printable == 1) {
    x = static_cast<float>(kMarginLeft);
    for (int j = 1; j <= 15; ++j) {
      const float s = AsFloat((QualityTable[j - 1].quality - 65) / 5.0);
      const int y = Truncated(yBottom - static_cast<double>(yStep) * s - 30);
      if (j == 1) {
        MoveToEx(dc, Truncated(x + 20.0), y, nullptr);
      } else {
        LineTo(dc, Truncated(x), y);
      }
      x = AsFloat(static_cast<double>(x) + xStep);
    }
  }

  // Band names on their band's colour, over whatever lies beneath.
  SetBkMode(dc, OPAQUE);
  SetTextColor(dc, kTextGray);
  SelectObject(dc, mFontBand);
  SetBkColor(dc, kExcellentGreen);
  OffsetRect(&lRectLevelExcellent, 200, -2);
  DrawTextW(dc, L"Excellent", -1, &lRectLevelExcellent, DT_SINGLELINE | DT_VCENTER);
  SetBkColor(dc, kGoodBlue);
  OffsetRect(&lRectLevelGood, 5, -2);
  DrawTextW(dc, L"Good", -1, &lRectLevelGood, DT_SINGLELINE | DT_VCENTER);
  SetBkColor(dc, kPoorRed);
  OffsetRect(&lRectLevelNotRecommended, 5, -2);
  DrawTextW(dc, L"Not Recommended", -1, &lRectLevelNotRecommended, DT_SINGLELINE | DT_VCENTER);

  SelectObject(dc, lOldPen);
  SelectObject(dc, lOldBrush);
  SelectObject(dc, lOldFont);
}

}  // namespace quenmoor::ui
