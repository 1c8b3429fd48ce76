// A parent window that records what its controls tell it and answers their colour questions,
// on the headless host.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "platform/win/controls.h"
#include "platform/win/win.h"

namespace quenmoor::win::testing {

// Only the faces of fonts-dejavu-core, whatever else this machine has. Set before main: Pango
// reads the environment from a thread of its own once text is first drawn.
inline const bool kFontsChosen = [] {
  setenv("FONTCONFIG_FILE", QUENMOOR_CONTROLS_FONTS_CONF, 0);
  return true;
}();

struct Command {
  int id;
  WORD code;
  HWND control;
};

struct ParentLog {
  std::vector<Command> commands;
  std::vector<UINT> drawItemStates;
  int clicks = 0;                                // WM_LBUTTONDOWN reaching the parent itself
  std::vector<std::pair<UINT, HWND>> colorAsks;  // WM_CTLCOLOR* and the control that asked
  // WM_CTLCOLORSTATIC / WM_CTLCOLOREDIT answers: 0 leaves the default colours.
  HBRUSH colorBrush = nullptr;
  COLORREF textColor = 0;
  bool transparent = false;
};

inline ParentLog& Parent() {
  static ParentLog log;
  return log;
}

inline LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ParentLog& log = Parent();
  switch (msg) {
    case WM_COMMAND:
      log.commands.push_back(
          Command{LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
      return 0;
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      log.drawItemStates.push_back(dis->itemState);
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      ++log.clicks;
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      log.colorAsks.emplace_back(msg, reinterpret_cast<HWND>(lParam));
      if (log.colorBrush == nullptr || msg == WM_CTLCOLORBTN) break;
      if (log.transparent) SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      SetTextColor(reinterpret_cast<HDC>(wParam), log.textColor);
      return reinterpret_cast<LRESULT>(log.colorBrush);
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

constexpr COLORREF kOrange = RGB(251, 108, 6);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kParentBackground = RGB(40, 60, 90);

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Parent() = ParentLog{};
    WNDCLASSEXW probe;
    if (!GetClassInfoExW(nullptr, L"ControlsTestParent", &probe)) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = ParentProc;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.hbrBackground = CreateSolidBrush(kParentBackground);
      wc.lpszClassName = L"ControlsTestParent";
      RegisterClassExW(&wc);
    }
    top_ = CreateWindowExW(0, L"ControlsTestParent", L"controls", WS_POPUP | WS_VISIBLE, 0, 0, 400,
                           300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
    host_.Pump();
  }
  void TearDown() override {
    if (IsWindow(top_)) DestroyWindow(top_);
    host_.Pump();
    if (Parent().colorBrush != nullptr) DeleteObject(Parent().colorBrush);
  }

  HWND Child(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, top_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    return c;
  }

  // Commands with the given code from the given control id.
  int Commands(int id, WORD code) const {
    int n = 0;
    for (const Command& c : Parent().commands) n += (c.id == id && c.code == code) ? 1 : 0;
    return n;
  }

  COLORREF Pixel(int x, int y) { return host_.Pixel(top_, x, y); }

  // How many pixels of the rectangle (client coordinates of the top window) have the colour.
  int CountColor(const RECT& r, COLORREF color) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) n += Pixel(x, y) == color ? 1 : 0;
    }
    return n;
  }

  // Pixels whose colour is near `color` (anti-aliased text has few exact matches).
  int CountNear(const RECT& r, COLORREF color, int tolerance) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF p = Pixel(x, y);
        n += (std::abs(GetRValue(p) - GetRValue(color)) <= tolerance &&
              std::abs(GetGValue(p) - GetGValue(color)) <= tolerance &&
              std::abs(GetBValue(p) - GetBValue(color)) <= tolerance)
                 ? 1
                 : 0;
      }
    }
    return n;
  }

  // Ctrl+key, as the keyboard sends it.
  void ControlKey(HWND top, UINT vk) {
    host_.KeyDown(top, VK_CONTROL);
    host_.Key(top, vk);
    host_.KeyUp(top, VK_CONTROL);
  }
  void ShiftKey(HWND top, UINT vk, int times = 1) {
    host_.KeyDown(top, VK_SHIFT);
    for (int i = 0; i < times; ++i) host_.Key(top, vk);
    host_.KeyUp(top, VK_SHIFT);
  }

  static std::wstring Text(HWND hwnd) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  static std::pair<DWORD, DWORD> Selection(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  host::HeadlessHost host_;
  HWND top_ = nullptr;
};

}  // namespace quenmoor::win::testing
