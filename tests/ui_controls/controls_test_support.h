// A dialog-like parent on the headless host for the custom controls: a solid background of its
// own, a font for WM_GETFONT, and a record of the commands and notifications it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "platform/win/gdi.h"
#include "platform/win/window.h"
#include "tests/win/win_test_support.h"

namespace quenmoor::ui::testing {

using namespace quenmoor::win;

constexpr COLORREF kParentBackground = RGB(20, 90, 160);

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  NMHDR header;  // WM_NOTIFY only
};

struct ParentState {
  HFONT font = nullptr;
  std::vector<Received> received;
  // Runs inside the parent's WM_COMMAND handler.
  std::function<void(WPARAM, LPARAM)> onCommand;
};

inline ParentState& Parent() {
  static ParentState state;
  return state;
}

inline LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH brush = CreateSolidBrush(kParentBackground);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(Parent().font);
    case WM_LBUTTONDOWN:
      Parent().received.push_back(Received{msg, wParam, lParam, {}});
      return 0;
    case WM_COMMAND:
      Parent().received.push_back(Received{msg, wParam, lParam, {}});
      if (Parent().onCommand) Parent().onCommand(wParam, lParam);
      return 0;
    case WM_NOTIFY: {
      Received r{msg, wParam, lParam, {}};
      if (lParam != 0) r.header = *reinterpret_cast<const NMHDR*>(lParam);
      Parent().received.push_back(r);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// A window procedure of no class in particular.
inline LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

using win::testing::RegisterTestClass;

// A child control of `cls` with the given id.
inline HWND CreateControl(LPCWSTR cls, HWND parent, LPCWSTR text, DWORD style, int x, int y, int w,
                          int h, int id) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

// Wide text as plain ASCII for test traces.
inline std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text != L'\0'; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Parent() = ParentState{};
    // The dialog's font: 8-point "MS Sans Serif" at 96 pixels per inch.
    Parent().font =
        CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
    RegisterTestClass(L"UiControlsParent", ParentProc, 0, nullptr);
    top_ = CreateWindowExW(0, L"UiControlsParent", L"", WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 400, 260,
                           nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
  }
  void TearDown() override {
    if (top_ != nullptr) DestroyWindow(top_);
    DeleteObject(Parent().font);
    Parent() = ParentState{};
  }

  void Show() {
    ShowWindow(top_, SW_SHOW);
    host_.Pump();
  }

  COLORREF At(int x, int y) const { return host_.Pixel(top_, x, y); }

  // Saves the window when QUENMOOR_SNAPSHOT_DIR names a folder, for looking at by eye.
  void Snapshot(const std::string& name) const {
    if (const char* dir = std::getenv("QUENMOOR_SNAPSHOT_DIR")) {
      host_.SavePng(top_, std::string(dir) + "/" + name + ".png");
    }
  }

  host::HeadlessHost host_;
  HWND top_ = nullptr;
};

}  // namespace quenmoor::ui::testing
