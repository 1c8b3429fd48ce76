// A recording window class for the window-system tests.
#pragma once

#include <string>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "platform/win/win.h"

namespace quenmoor::win::testing {

// One recorded message: the window that received it and both parameters, captured before default
// processing.
struct Entry {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// A function-local static, so every test in the process appends to the same list; fixtures clear
// it in SetUp, and tests clear it again before the steps they check.
inline std::vector<Entry>& Log() {
  static std::vector<Entry> log;
  return log;
}

// Messages of interest only; the rest would make the expectations noisy.
inline bool Interesting(UINT msg) {
  switch (msg) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_TIMER:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CAPTURECHANGED:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSELEAVE:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_SETCURSOR:
    case WM_CLOSE:
    case WM_USER:
      return true;
    default:
      return false;
  }
}

inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only messages Interesting accepts are recorded, but every message goes on to DefWindowProcW,
  // so windows of the class behave as default windows apart from the log.
  if (Interesting(msg)) Log().push_back(Entry{hwnd, msg, wParam, lParam});
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registers a class once per name.
inline void RegisterTestClass(LPCWSTR name, WNDPROC proc = RecordingProc, UINT style = 0,
                              HBRUSH background = nullptr) {
  WNDCLASSEXW probe;
  // A name that is already registered returns here, so a later call with another procedure, style
  // or brush keeps the first registration.
  if (GetClassInfoExW(nullptr, name, &probe)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

inline HBRUSH SysBrush(int color) {
  // A system colour index plus one, cast to a brush, follows the Win32 rule for class background
  // values.
  return reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(color + 1));
}

// Messages of one kind in the log, in order.
inline std::vector<HWND> WindowsFor(UINT msg) {
  std::vector<HWND> out;
  for (const Entry& e : Log()) {
    if (e.msg == msg) out.push_back(e.hwnd);
  }
  return out;
}

// Counts only entries that match both the window and the message, giving 0 when there are none.
inline int Count(HWND hwnd, UINT msg) {
  int n = 0;
  for (const Entry& e : Log()) n += (e.hwnd == hwnd && e.msg == msg) ? 1 : 0;
  return n;
}

}  // namespace quenmoor::win::testing
