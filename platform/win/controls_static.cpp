// "Static": text (left, centred, right, with or without word wrap), rectangles, frames and
// etched lines. Without SS_NOTIFY a static is transparent to the mouse.
#include <string>

#include "platform/win/controls_internal.h"
#include "platform/win/system.h"

namespace quenmoor::win::controls {

namespace {

// The font from WM_SETFONT; null until one arrives, and ControlFont then falls back to the
// parent's font or the stock GUI font when painting.
struct StaticState {
  HFONT font = nullptr;
};

// Builds the DrawText flags from the style. For example, SS_RIGHT|SS_NOPREFIX gives
// DT_EXPANDTABS|DT_RIGHT|DT_WORDBREAK|DT_NOPREFIX. SS_SIMPLE replaces the whole value, so it loses
// DT_EXPANDTABS, and SS_LEFTNOWORDWRAP keeps only DT_EXPANDTABS, since DT_LEFT is zero.
UINT TextFormat(DWORD style) {
  UINT format = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      format |= DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      format |= DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_SIMPLE:
      format = DT_SINGLELINE | DT_NOCLIP;
      break;
    case SS_LEFTNOWORDWRAP:
      break;
    default:
      format |= DT_LEFT | DT_WORDBREAK;
      break;
  }
  if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
  // DT_VCENTER works only with DT_SINGLELINE, so a centred image style gives up word wrap.
  if ((style & SS_CENTERIMAGE) != 0) {
    format &= ~DT_WORDBREAK;
    format |= DT_SINGLELINE | DT_VCENTER;
  }
  // The ellipsis styles share one two-bit field, so the mask is compared with SS_ENDELLIPSIS. Only
  // the end-ellipsis value changes the format here.
  if ((style & SS_WORDELLIPSIS) == SS_ENDELLIPSIS) {
    format &= ~DT_WORDBREAK;
    format |= DT_END_ELLIPSIS | DT_SINGLELINE;
  }
  return format;
}

// The five styles that Paint draws as window text. Every other type is either a shape drawn from
// system colours or left undrawn.
bool IsTextType(DWORD type) {
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
         type == SS_LEFTNOWORDWRAP;
}

// A one-pixel outline drawn with a temporary brush that is deleted right after use.
void Frame(HDC dc, const RECT& rc, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FrameRect(dc, &rc, brush);
  DeleteObject(brush);
}

// Shape types paint with system colours and return before the parent is asked for colours. Text
// types fill the client area with the parent's brush and then draw the text over it.
void Paint(HWND hwnd, WPARAM printDc) {
  StaticState* st = StateOf<StaticState>(hwnd);
  if (st == nullptr) return;
  const HFONT font = ControlFont(hwnd, st->font);
  PaintScope paint(hwnd, printDc);
  HDC dc = paint.dc();
  // A null DC means there is nothing to paint into, and the scope still ends the paint it began.
  if (dc == nullptr) return;
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const DWORD type = style & SS_TYPEMASK;
  RECT rc;
  GetClientRect(hwnd, &rc);
  switch (type) {
    case SS_BLACKRECT:
      FillWithColor(dc, rc, GetSysColor(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYRECT:
      FillWithColor(dc, rc, GetSysColor(COLOR_BTNSHADOW));
      return;
    case SS_WHITERECT:
      FillWithColor(dc, rc, GetSysColor(COLOR_WINDOW));
      return;
    case SS_BLACKFRAME:
      Frame(dc, rc, GetSysColor(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYFRAME:
      Frame(dc, rc, GetSysColor(COLOR_BTNSHADOW));
      return;
    case SS_WHITEFRAME:
      Frame(dc, rc, GetSysColor(COLOR_WINDOW));
      return;
    case SS_ETCHEDHORZ:
      // Etched lines are one pixel wide, along the top edge (horizontal) or the left edge
      // (vertical).
      FillWithColor(dc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, GetSysColor(COLOR_BTNSHADOW));
      return;
    case SS_ETCHEDVERT:
      FillWithColor(dc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom},
                    GetSysColor(COLOR_BTNSHADOW));
      return;
    case SS_ETCHEDFRAME:
      Frame(dc, rc, GetSysColor(COLOR_BTNSHADOW));
      return;
    default:
      break;
  }
  if (!IsTextType(type)) return;  // icons, bitmaps, owner-drawn: nothing of ours to draw
  // The parent may set the text colour and background mode on this DC while answering
  // WM_CTLCOLORSTATIC. The whole client area is filled here, which is why WM_ERASEBKGND skips text
  // types.
  HBRUSH brush = ColorsFromParent(hwnd, dc, WM_CTLCOLORSTATIC);
  FillWithBrush(dc, rc, brush);
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return;
  // One extra character holds the terminator. The string is then cut to the count actually copied,
  // in case the text changed between the two calls.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  SelectObject(dc, font);
  // A disabled static always draws in grey, overriding any text colour the parent chose.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, TextFormat(style));
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (LRESULT result; ManageState<StaticState>(hwnd, msg, wParam, lParam, &result)) return result;
  StaticState* st = StateOf<StaticState>(hwnd);
  // Messages that arrive before WM_NCCREATE or after the state is freed get default handling.
  if (st == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (LRESULT result; TextAndFont(hwnd, msg, wParam, lParam, st->font, &result)) return result;
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  switch (msg) {
    case WM_NCHITTEST:
      // HTTRANSPARENT sends the pointer to the window beneath, so without SS_NOTIFY no mouse
      // messages reach this control.
      return (style & SS_NOTIFY) != 0 ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if ((style & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if ((style & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      // NotifyParent returns false when the parent destroyed the control, and then the dead window
      // is not invalidated.
      if ((style & SS_NOTIFY) != 0 && !NotifyParent(hwnd, wParam != 0 ? STN_ENABLE : STN_DISABLE))
        return 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      // Text statics fill their background with the parent's brush when they paint.
      return IsTextType(style & SS_TYPEMASK) ? 1 : DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
    case WM_PRINTCLIENT:
      // Passing 0 for WM_PAINT makes PaintScope begin a real paint rather than use a given DC.
      Paint(hwnd, msg == WM_PRINTCLIENT ? wParam : 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace quenmoor::win::controls
