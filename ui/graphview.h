// CGraphView: the quality graph. Print quality against pixel pitch over fixed pitches, with the
// print sizes that the analysed picture gives. It keeps nothing between paints: every paint
// reads the analysis record afresh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A text of the graph, where it is drawn and the box its letters take, in view coordinates: from
// its left edge across its advance, from below the font's internal leading down to the baseline
// (the graph's texts have no descenders).
struct GraphText {
  std::wstring text;
  win::POINT origin{};  // the top left of the text's cell
  win::RECT letters{};
};

// What one paint of the graph draws, worked out before anything is drawn.
struct GraphLayout {
  int width = 0;
  int height = 0;
  int aveCharWidth = 0;  // of the scale font: every text width of the rules uses it
  win::RECT bands[3]{};  // Excellent, Good, Not Recommended
  struct ScaleRow {
    GraphText text;
    int lineLeft = 0;
    int lineY = 0;
  };
  ScaleRow scale[8];
  int scaleRows = 0;
  struct Column {
    int x = 0;
    bool line = false;  // a line from lineTop up to the top edge
    int lineTop = 0;
    bool labelled = false;  // a marker at lineTop and the size label
    GraphText label;
  };
  Column columns[15];
  bool curve = false;
  win::POINT curvePoints[15]{};
  win::RECT nameRects[3]{};  // where each band name is drawn (single line, centred vertically)
  GraphText names[3];

  // Every text of the graph: the scale, the size labels drawn and the band names.
  std::vector<const GraphText*> Texts() const;
};

class CGraphView
    : public toolkit::CWindowImpl<
          CGraphView, toolkit::CWindow,
          toolkit::CWinTraits<
              win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN | win::WS_CLIPSIBLINGS, 0>> {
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
  MESSAGE_HANDLER(win::WM_GETOBJECT, OnGetObject)
  END_MSG_MAP()

  win::LRESULT OnCreate(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
                        win::BOOL& bHandled);
  win::LRESULT OnPaint(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam, win::BOOL& bHandled);
  // To screen readers the graph is a picture described by its bands (Describe).
  win::LRESULT OnGetObject(win::UINT uMsg, win::WPARAM wParam, win::LPARAM lParam,
                           win::BOOL& bHandled);
  // The graph in words for the current analysis record: each band with the print sizes labelled
  // in it, "Excellent (95% and above): 20 x 13 in, ...; Good (80% to 90%): ...; ...".
  std::wstring Describe();

  // Draws the whole graph from the analysis record on `dc`, leaving its pen, brush and font as
  // they were.
  void DrawGraph(win::HDC dc);
  // Where everything of the graph goes for the current analysis record, measured with the view's
  // fonts on `dc` (whose selected font it leaves as it was). A size label that would cross the
  // view's edge moves inside; one that would still cross it, or run into another text, is left
  // out together with its marker.
  GraphLayout LayOutGraph(win::HDC dc);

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

 private:
  // The layers of the graph, bottom to top.
  void DrawBands(win::HDC dc, const GraphLayout& layout);
  void DrawScale(win::HDC dc, const GraphLayout& layout);
  void DrawColumns(win::HDC dc, const GraphLayout& layout);
  void DrawCurve(win::HDC dc, const GraphLayout& layout);
  void DrawBandNames(win::HDC dc, const GraphLayout& layout);
};

}  // namespace quenmoor::ui
