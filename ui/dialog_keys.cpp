/*
 * Answers dialog keys: a key counts as held when GetKeyState sets its high bit, and Ctrl+C is the
 * dialog's copy unless an edit field has text selected.
 */
#include "ui/dialog_keys.h"

#include <string_view>

namespace quenmoor::ui {

using namespace quenmoor::win;

bool KeyHeld(int vk) {
  return (GetKeyState(vk) & 0x8000) != 0;
}

bool IsCtrlKey(const MSG& msg, WPARAM key) {
  return msg.message == WM_KEYDOWN && msg.wParam == key && KeyHeld(VK_CONTROL) && !KeyHeld(VK_MENU);
}

namespace {

bool EditWithSelection(HWND hWnd) {
  wchar_t name[16] = {};
  if (hWnd == nullptr || GetClassNameW(hWnd, name, 16) == 0 || std::wstring_view(name) != L"Edit") {
    return false;
  }
  DWORD start = 0, end = 0;
  SendMessageW(hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Equal start and end from EM_GETSEL mean only a caret, with nothing selected.
  return start != end;
}

}  // namespace

bool IsDialogCopy(const MSG& msg) {
  return IsCtrlKey(msg, 'C') && !EditWithSelection(msg.hwnd);
}

}  // namespace quenmoor::ui
