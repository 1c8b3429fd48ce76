// Shared by the standard controls' sources only.
#pragma once

#include "platform/owners/cairo_owners.h"
#include "platform/win/accessible.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_selection.h"
#include "platform/win/window.h"

namespace quenmoor::win::controls {

// Each control keeps its state object behind the first pointer of its window data.
constexpr int kStateSlot = 0;
constexpr int kStateBytes = static_cast<int>(sizeof(void*));

template <typename T>
T* StateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, kStateSlot));
}

template <typename T>
void AttachState(HWND hwnd, T* state) {
  SetWindowLongPtrW(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(state));
}

template <typename T>
void FreeState(HWND hwnd) {
  delete StateOf<T>(hwnd);
  SetWindowLongPtrW(hwnd, kStateSlot, 0);
}

// A control's state lives from WM_NCCREATE to WM_NCDESTROY: made (and set up by `init` from the
// creation parameters) at the first, freed at the second. True when `msg` was one of them; the
// procedure then returns *result.
template <typename T, typename Init>
bool ManageState(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result, Init init) {
  if (msg == WM_NCCREATE) {
    auto* st = new T;
    init(*st, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    AttachState(hwnd, st);
    *result = DefWindowProcW(hwnd, msg, wParam, lParam);
    return true;
  }
  if (msg == WM_NCDESTROY) {
    FreeState<T>(hwnd);
    *result = 0;
    return true;
  }
  return false;
}

template <typename T>
bool ManageState(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ManageState<T>(hwnd, msg, wParam, lParam, result, [](T&, const CREATESTRUCTW*) {});
}

// WM_SETTEXT, WM_SETFONT and WM_GETFONT of a control that draws its window text with `font`:
// a new text or font (when asked) repaints it. True when `msg` was one of them.
inline bool TextAndFont(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HFONT& font,
                        LRESULT* result) {
  switch (msg) {
    case WM_SETTEXT:
      *result = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return true;
    case WM_SETFONT:
      font = reinterpret_cast<HFONT>(wParam);
      if (lParam != 0) InvalidateRect(hwnd, nullptr, TRUE);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = reinterpret_cast<LRESULT>(font);
      return true;
    default:
      return false;
  }
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The font a control draws with: its own (WM_SETFONT), else its parent's (the dialog font),
// else the stock GUI font.
HFONT ControlFont(HWND hwnd, HFONT own);

// Asks the parent for the control's colours (WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, ...) with the
// control's DC. Returns the brush to paint the background with, never null: a parent that
// answers 0 gets the default colours of DefWindowProc.
HBRUSH ColorsFromParent(HWND hwnd, HDC dc, UINT msg);

// FillRect that also takes the COLOR_x + 1 values that classes use as brushes.
void FillWithBrush(HDC dc, const RECT& rect, HBRUSH brush);
void FillWithColor(HDC dc, const RECT& rect, COLORREF color);

// Sends WM_COMMAND with the notification code to the parent. False when the control did not
// survive it.
bool NotifyParent(HWND hwnd, WORD code);

// Paint helpers that take the DC of WM_PRINTCLIENT or begin a paint.
class PaintScope {
 public:
  PaintScope(HWND hwnd, WPARAM printDc);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
  bool began_;
  PAINTSTRUCT ps_{};
  int saved_ = 0;
};

}  // namespace quenmoor::win::controls
