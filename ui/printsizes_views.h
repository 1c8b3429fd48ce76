// The two views of the print-sizes dialog: the table of judged sizes (a row selected with the
// arrows or the mouse) and the drawing of the selected size over the picture.
#pragma once

#include <string>
#include <vector>

#include "analysis/print_sizes.h"
#include "platform/imaging/ximage.h"
#include "platform/toolkit/toolkit.h"

namespace quenmoor::ui {

// One row of the table, as shown.
struct SizeRow {
  std::wstring size;
  std::wstring perUnit;
  std::wstring cropped;
  std::wstring verdict;
  std::wstring sharpFrom;
  std::int32_t quality = 0;  // sets the verdict's band colour
};

class CSizeTable : public toolkit::CWindowImpl<
                       CSizeTable, toolkit::CWindow,
                       toolkit::CWinTraits<win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, 0>> {
 public:
  // Sent to the parent as WM_COMMAND when the selected row changes.
  static constexpr win::WORD kSelectionChanged = 1;
  static constexpr int kHeaderHeight = 20;
  static constexpr int kRowHeight = 18;

  BEGIN_MSG_MAP(CSizeTable)
  MESSAGE_HANDLER(win::WM_PAINT, OnPaint)
  MESSAGE_HANDLER(win::WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(win::WM_GETDLGCODE, OnGetDlgCode)
  MESSAGE_HANDLER(win::WM_KEYDOWN, OnKeyDown)
  MESSAGE_HANDLER(win::WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(win::WM_SETFOCUS, OnFocus)
  MESSAGE_HANDLER(win::WM_KILLFOCUS, OnFocus)
  END_MSG_MAP()

  win::LRESULT OnPaint(win::UINT, win::WPARAM, win::LPARAM, win::BOOL&);
  win::LRESULT OnEraseBackground(win::UINT, win::WPARAM, win::LPARAM, win::BOOL&) { return 1; }
  win::LRESULT OnGetDlgCode(win::UINT, win::WPARAM, win::LPARAM, win::BOOL&) {
    return win::DLGC_WANTARROWS;
  }
  win::LRESULT OnKeyDown(win::UINT, win::WPARAM, win::LPARAM, win::BOOL&);
  win::LRESULT OnLButtonDown(win::UINT, win::WPARAM, win::LPARAM, win::BOOL&);
  win::LRESULT OnFocus(win::UINT, win::WPARAM, win::LPARAM, win::BOOL&);

  void SetRows(std::vector<SizeRow> rows);
  // -1: none selected.
  void Select(int row);
  int Selected() const { return selected_; }
  const std::vector<SizeRow>& Rows() const { return rows_; }

 private:
  std::vector<SizeRow> rows_;
  int selected_ = -1;
};

// The paper's outline over the picture's thumbnail, the parts the print crops off shaded.
class CPaperView
    : public toolkit::CWindowImpl<CPaperView, toolkit::CWindow,
                                  toolkit::CWinTraits<win::WS_CHILD | win::WS_VISIBLE, 0>> {
 public:
  BEGIN_MSG_MAP(CPaperView)
  MESSAGE_HANDLER(win::WM_PAINT, OnPaint)
  MESSAGE_HANDLER(win::WM_ERASEBKGND, OnEraseBackground)
  END_MSG_MAP()

  win::LRESULT OnPaint(win::UINT, win::WPARAM, win::LPARAM, win::BOOL&);
  win::LRESULT OnEraseBackground(win::UINT, win::WPARAM, win::LPARAM, win::BOOL&) { return 1; }

  // The picture (its store may be empty: a grey stand-in is drawn) and its full size in pixels.
  void SetPicture(const imaging::CxImage* image, std::uint32_t width, std::uint32_t height);
  // The print's sides turned to the picture; 0 x 0 draws the picture alone.
  void SetPaper(double width, double height);

 private:
  const imaging::CxImage* image_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  double paperWidth_ = 0.0;
  double paperHeight_ = 0.0;
};

// The band colour of a quality, as the graph paints its bands.
win::COLORREF BandColour(std::int32_t quality);

}  // namespace quenmoor::ui
