/*
 * Paints the two views of the print-sizes dialog and picks the band colour of a quality.
 * CSizeTable keeps its rows and a selected index; keys and clicks both go through Select, which
 * repaints and tells the parent by a WM_COMMAND carrying kSelectionChanged. CPaperView keeps a
 * picture pointer, its pixel size and the paper's sides. Its paint fits the picture into the view
 * and, once a paper is set, uses cairo to shade what the print crops off. BandColour gives the
 * table's verdict cells the colours the graph uses.
 */
#include "ui/printsizes_views.h"

#include <cairo.h>

#include <algorithm>

#include "analysis/print_sizes.h"
#include "platform/win/gdi_selection.h"
#include "platform/win/gdi_surface.h"
#include "ui/graphview.h"
#include "ui/image_draw.h"

namespace quenmoor::ui {

using namespace quenmoor::win;

namespace {

constexpr COLORREF kHeaderFace = RGB(235, 235, 235);
constexpr COLORREF kRule = RGB(200, 200, 200);
constexpr COLORREF kSelection = RGB(255, 226, 200);  // the accent orange, pale

// Column edges as shares of the table's width: size, per unit, cropped, verdict, sharp from.
constexpr double kColumnStart[] = {0.0, 0.27, 0.43, 0.56, 0.79, 1.0};

// A brush is made and deleted on each call, so callers hold no GDI object afterwards.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Falls back to the stock GUI font when the parent answers WM_GETFONT with no font.
HFONT ParentFont(HWND hwnd) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0));
  return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

// Thresholds are tested from the highest down with >=, so a quality exactly at a threshold takes
// the higher band.
COLORREF BandColour(std::int32_t quality) {
  if (quality >= kExcellentQuality) return CGraphView::kExcellentGreen;
  if (quality >= kGoodQuality) return CGraphView::kGoodBlue;
  return CGraphView::kPoorRed;
}

void CSizeTable::SetRows(std::vector<SizeRow> rows) {
  rows_ = std::move(rows);
  // A selection still in range survives new rows; an out-of-range one is cleared without notifying
  // the parent.
  if (selected_ >= static_cast<int>(rows_.size())) selected_ = -1;
  Invalidate(TRUE);
}

void CSizeTable::Select(int row) {
  // Out-of-range rows and the row already selected are ignored, so the parent hears only real
  // changes; -1 clears the selection.
  if (row < -1 || row >= static_cast<int>(rows_.size()) || row == selected_) return;
  selected_ = row;
  Invalidate(TRUE);
  ::quenmoor::win::SendMessageW(GetParent(), WM_COMMAND,
                                MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), kSelectionChanged),
                                reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CSizeTable::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  // With no rows, last is -1, so every key ends in a Select that does nothing. With three rows and
  // none selected, Down picks min(2, 0) = row 0.
  const int last = static_cast<int>(rows_.size()) - 1;
  switch (wParam) {
    case VK_UP:
      Select(std::max(0, selected_ - 1));
      return 0;
    case VK_DOWN:
      Select(std::min(last, selected_ + 1));
      return 0;
    case VK_HOME:
      Select(0);
      return 0;
    case VK_END:
      Select(last);
      return 0;
    default:
      // Other keys stay unhandled so the dialog still gets them, such as Tab.
      bHandled = FALSE;
      return 0;
  }
}

LRESULT CSizeTable::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&) {
  ::quenmoor::win::SetFocus(m_hWnd);
  // A click at y = 57 gives 37 / 18 = row 2. Header clicks give a negative y and are dropped.
  // Clicks below the last row fail Select's range check.
  const int y = GET_Y_LPARAM(lParam) - kHeaderHeight;
  if (y >= 0) Select(y / kRowHeight);
  return 0;
}

// Repaints on gaining or losing focus so the focus rectangle is drawn or removed.
LRESULT CSizeTable::OnFocus(UINT, WPARAM, LPARAM, BOOL&) {
  Invalidate(TRUE);
  return 0;
}

LRESULT CSizeTable::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps;
  HDC dc = ::quenmoor::win::BeginPaint(m_hWnd, &ps);
  RECT client;
  GetClientRect(&client);
  Fill(dc, client, RGB(255, 255, 255));
  const int width = client.right;
  // The span is inset 4 pixels on each side: at width 400, column 1 runs from 112 to 168.
  const auto column = [width](int i, int top, int bottom) {
    return RECT{static_cast<LONG>(width * kColumnStart[i]) + 4, top,
                static_cast<LONG>(width * kColumnStart[i + 1]) - 4, bottom};
  };
  SelectionGuard font(dc, ParentFont(m_hWnd));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  Fill(dc, RECT{0, 0, width, kHeaderHeight}, kHeaderFace);
  static const wchar_t* const kHeaders[] = {L"Size", L"Pixels per", L"Cropped", L"Verdict",
                                            L"Sharp from"};
  for (int i = 0; i < 5; ++i) {
    RECT r = column(i, 0, kHeaderHeight);
    DrawTextW(dc, kHeaders[i], -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    const SizeRow& row = rows_[i];
    const int top = kHeaderHeight + static_cast<int>(i) * kRowHeight;
    const RECT line{0, top, width, top + kRowHeight};
    if (static_cast<int>(i) == selected_) Fill(dc, line, kSelection);
    // The band reaches 3 pixels further left and stays 2 pixels off the row's edges, so the
    // selection tint still shows around it.
    RECT verdictCell = column(3, top + 2, top + kRowHeight - 2);
    verdictCell.left -= 3;
    Fill(dc, verdictCell, BandColour(row.quality));
    const std::wstring* texts[] = {&row.size, &row.perUnit, &row.cropped, &row.verdict,
                                   &row.sharpFrom};
    for (int c = 0; c < 5; ++c) {
      RECT r = column(c, top, top + kRowHeight);
      DrawTextW(dc, texts[c]->c_str(), static_cast<int>(texts[c]->size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    Fill(dc, RECT{0, top + kRowHeight - 1, width, top + kRowHeight}, kRule);
  }
  // The frame, and the focus on the selected row (or the whole table while none is).
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(160, 160, 160));
  {
    // The block deselects the pen before DeleteObject. The null brush makes Rectangle draw only
    // the frame.
    SelectionGuard selectedPen(dc, pen);
    SelectionGuard brush(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, client.right, client.bottom);
  }
  DeleteObject(pen);
  if (::quenmoor::win::GetFocus() == m_hWnd) {
    RECT focus = selected_ >= 0 ? RECT{2, kHeaderHeight + selected_ * kRowHeight, width - 2,
                                       kHeaderHeight + (selected_ + 1) * kRowHeight - 1}
                                : RECT{2, 2, width - 2, client.bottom - 2};
    DrawFocusRect(dc, &focus);
  }
  ::quenmoor::win::EndPaint(m_hWnd, &ps);
  return 0;
}

// Only the pointer is kept, so the image must outlive any later paint.
void CPaperView::SetPicture(const imaging::CxImage* image, std::uint32_t width,
                            std::uint32_t height) {
  image_ = image;
  width_ = width;
  height_ = height;
  Invalidate(TRUE);
}

void CPaperView::SetPaper(double width, double height) {
  paperWidth_ = width;
  paperHeight_ = height;
  Invalidate(TRUE);
}

LRESULT CPaperView::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps;
  HDC dc = ::quenmoor::win::BeginPaint(m_hWnd, &ps);
  RECT client;
  GetClientRect(&client);
  Fill(dc, client, GetSysColor(COLOR_BTNFACE));
  if (width_ > 0 && height_ > 0) {
    // The picture fitted in the view with a margin for the outline.
    constexpr int kMargin = 6;
    // The smaller of the two scales fits both sides. For a 200 x 150 client and a 3000 x 2000
    // picture, room = 188 / 3000, so cx = 188, cy = 125, x = 6, y = 12.
    const double room = std::min((client.right - 2.0 * kMargin) / width_,
                                 (client.bottom - 2.0 * kMargin) / height_);
    const int cx = std::max(1, static_cast<int>(width_ * room));
    const int cy = std::max(1, static_cast<int>(height_ * room));
    const int x = (client.right - cx) / 2;
    const int y = (client.bottom - cy) / 2;
    // The grey block is drawn when there is no image or it cannot be drawn.
    if (image_ == nullptr || !DrawImage(dc, *image_, x, y, cx, cy, nullptr, true)) {
      Fill(dc, RECT{x, y, x + cx, y + cy}, RGB(170, 170, 170));
    }
    if (cairo_t* cr = CairoFromDC(dc); cr != nullptr && paperWidth_ > 0 && paperHeight_ > 0) {
      // The print fills the paper: the picture is cropped to the paper's shape, centred.
      double keepX = cx;
      double keepY = cy;
      // A picture wider than the paper loses width. For 188 x 125 on 10 x 8 paper, keepX = 125 *
      // 10 / 8 = 156.25 and left = 6 + 15.875.
      if (static_cast<double>(cx) / cy > paperWidth_ / paperHeight_) {
        keepX = cy * paperWidth_ / paperHeight_;
      } else {
        keepY = cx * paperHeight_ / paperWidth_;
      }
      const double left = x + (cx - keepX) / 2;
      const double top = y + (cy - keepY) / 2;
      cairo_save(cr);
      // Under even-odd, the outer and inner rectangles fill only the ring between them, which is
      // the cropped part.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_rectangle(cr, x, y, cx, cy);
      cairo_rectangle(cr, left, top, keepX, keepY);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
      cairo_fill(cr);
      // The inset of 1 keeps the 2-pixel stroke inside the kept area.
      cairo_rectangle(cr, left + 1, top + 1, keepX - 2, keepY - 2);
      cairo_set_source_rgb(cr, 251 / 255.0, 108 / 255.0, 6 / 255.0);  // the accent orange
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      cairo_restore(cr);
    }
  }
  ::quenmoor::win::EndPaint(m_hWnd, &ps);
  return 0;
}

}  // namespace quenmoor::ui
