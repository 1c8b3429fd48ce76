// "Edit": single and multi-line text fields.
#include <string>

#include "platform/win/controls_internal.h"
#include "platform/win/system.h"

namespace quenmoor::win::controls {

namespace {

struct EditState {
  HFONT font = nullptr;
};

void Paint(HWND hwnd, WPARAM printDc) {
  EditState* st = StateOf<EditState>(hwnd);
  if (st == nullptr) return;
  const HFONT font = ControlFont(hwnd, st->font);
  PaintScope paint(hwnd, printDc);
  HDC dc = paint.dc();
  if (dc == nullptr) return;
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const bool readOnly = (style & ES_READONLY) != 0 || !IsWindowEnabled(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH brush = ColorsFromParent(hwnd, dc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillWithBrush(dc, rc, brush);
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  SelectObject(dc, font);
  RECT box{rc.left + 1, rc.top, rc.right - 1, rc.bottom};
  const UINT format = (style & ES_MULTILINE) != 0 ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE | DT_NOPREFIX;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    AttachState(hwnd, new EditState);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_NCDESTROY) {
    FreeState<EditState>(hwnd);
    return 0;
  }
  EditState* st = StateOf<EditState>(hwnd);
  if (st == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      if (lParam != 0) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      Paint(hwnd, msg == WM_PRINTCLIENT ? wParam : 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace quenmoor::win::controls
