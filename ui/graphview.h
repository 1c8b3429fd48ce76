// CGraphView: the quality graph. Print quality against pixel pitch over fixed pitches, with the
// print sizes that the analysed picture gives. It keeps nothing between paints: every paint
// reads the analysis record afresh.
#pragma once

#include <cstdint>

#include "analysis/print_sizes.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/window_impl.h"

namespace quenmoor::ui {

// The quality table lives with the print-size rules; the graph draws it.
using ::quenmoor::QualityRow;
using ::quenmoor::QualityTable;

// Columns (1-based) that carry a print-size label.
inline constexpr int LabelColumns[6] = {4, 6, 8, 10, 12, 15};

inline constexpr wchar_t GraphTipText[] =
    L"Red - Below 80% quality is not recommended.\r\n"
    L"Blue - 85% - 95% quality is good.\r\n"
    L"Green - Above 95% quality is excellent.";

class CGraphView
    : public toolkit::CWindowImpl<CGraphView, toolkit::CWindow,
                                  toolkit::CWinTraits<win::WS_CHILD | win::WS_VISIBLE |
                                                          win::WS_CLIPCHILDREN |
                                                          win::WS_CLIPSIBLINGS,
                                                      0>> {
 public:
  static constexpr win::COLORREF kExcellentGreen = win::RGB(200, 255, 200);
  static constexpr win::COLORREF kGoodBlue = win::RGB(200, 200, 255);
  static constexpr win::COLORREF kPoorRed = win::RGB(255, 200, 200);
  static constexpr win::COLORREF kGridGray = win::RGB(200, 200, 200);
  static constexpr win::COLORREF kAccentOrange = win::RGB(251, 108, 6);
  static constexpr win::COLORREF kTextGray = win::RGB(150, 150, 150);

  CGraphView() = default;
  ~CGraphView() override;
  CGraphView(const CGraphView&) = delete;
  CGraphView& operator=(const CGraphView&) = delete;

  BEGIN_MSG_MAP(CGraphView)
    MESSAGE_HANDLER(win::WM_CREATE, OnCreate)
    MESSAGE_HANDLER(win::WM_PAINT, OnPaint)
  END_MSG_MAP()

  win::LRESULT OnCreate(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam, win::BOOL& bHandled);
  win::LRESULT OnPaint(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam, win::BOOL& bHandled);

  // Draws the whole graph from the analysis record on `dc`, leaving its pen, brush and font as
  // they were.
  void DrawGraph(win::HDC dc);

  win::HFONT mFontScale = nullptr;
  win::HFONT mFontBand = nullptr;
  win::HFONT mFontSize = nullptr;
  toolkit::CToolTipCtrl mTip;
  win::HPEN mPenGrid = nullptr;
  win::HPEN mPenTick = nullptr;
  win::HPEN mPenCurve = nullptr;
  win::HPEN mPenNull = nullptr;
  win::HBRUSH mBrushExcellent = nullptr;
  win::HBRUSH mBrushGood = nullptr;
  win::HBRUSH mBrushNotRecommended = nullptr;
  win::HBRUSH mBrushMarker = nullptr;
};

}  // namespace quenmoor::ui
