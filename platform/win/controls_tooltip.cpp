// "tooltips_class32": a popup that shows a tool's text when the pointer rests over the tool.
#include <string>
#include <vector>

#include "platform/win/controls_internal.h"

namespace quenmoor::win::controls {

namespace {

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::wstring text;
  bool callback = false;
  LPARAM lParam = 0;
};

struct TooltipState {
  std::vector<Tool> tools;
  bool active = true;
  int maxWidth = -1;
  UINT initial = 500;
  UINT autopop = 5000;
  UINT reshow = 100;
  HFONT font = nullptr;
};

}  // namespace

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    AttachState(hwnd, new TooltipState);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_NCDESTROY) {
    FreeState<TooltipState>(hwnd);
    return 0;
  }
  TooltipState* st = StateOf<TooltipState>(hwnd);
  if (st == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case TTM_ACTIVATE:
      st->active = wParam != 0;
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      const int old = st->maxWidth;
      st->maxWidth = static_cast<int>(lParam);
      return old;
    }
    case TTM_ADDTOOLW: {
      const auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (info == nullptr) return FALSE;
      Tool tool;
      tool.flags = info->uFlags;
      tool.hwnd = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      if (info->lpszText == LPSTR_TEXTCALLBACKW) {
        tool.callback = true;
      } else if (info->lpszText != nullptr && !IS_INTRESOURCE(info->lpszText)) {
        tool.text = info->lpszText;
      }
      st->tools.push_back(std::move(tool));
      return TRUE;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(st->tools.size());
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace quenmoor::win::controls
