// Wrappers of the standard controls and the tooltip control: handles with typed operations.
#pragma once

#include "platform/toolkit/cwindow.h"

namespace quenmoor::toolkit {

// Each wrapper holds just the CWindow handle; assigning a handle replaces it without destroying
// the window it held before.
class CButton : public CWindow {
 public:
  CButton(HWND hWnd = nullptr) : CWindow(hWnd) {}
  CButton& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class CStatic : public CWindow {
 public:
  CStatic(HWND hWnd = nullptr) : CWindow(hWnd) {}
  CStatic& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
};

class CEdit : public CWindow {
 public:
  CEdit(HWND hWnd = nullptr) : CWindow(hWnd) {}
  CEdit& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
  // start goes in wParam and end in lParam, the order EM_SETSEL takes.
  void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void SetReadOnly(BOOL readOnly = TRUE) { SendMessage(EM_SETREADONLY, readOnly); }
};

class CToolTipCtrl : public CWindow {
 public:
  CToolTipCtrl(HWND hWnd = nullptr) : CWindow(hWnd) {}
  CToolTipCtrl& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
  // An owned tooltip window ("tooltips_class32"); a null rectangle takes the default place.
  HWND Create(HWND owner, const RECT* rect = nullptr, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, UINT id = 0) {
    // Without a rectangle, position and size are all CW_USEDEFAULT. With one, width and height
    // come from its edges: {10, 20, 110, 70} gives x 10, y 20, width 100, height 50.
    const RECT place =
        rect ? *rect : RECT{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    // WS_POPUP is always added to the style, the owner goes in the parent slot and id travels in
    // the menu slot; on failure m_hWnd becomes null.
    m_hWnd = ::quenmoor::win::CreateWindowExW(
        exStyle, L"tooltips_class32", name, WS_POPUP | style, place.left, place.top,
        rect ? place.right - place.left : CW_USEDEFAULT,
        rect ? place.bottom - place.top : CW_USEDEFAULT, owner,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    return m_hWnd;
  }
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
  // The control copies what it needs from info during the call; the result is the control's
  // success flag.
  BOOL AddTool(const TOOLINFOW* info) {
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(info)));
  }
  void DelTool(const TOOLINFOW* info) {
    SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(info));
  }
  void RelayEvent(const MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  // Returns the width that was in force before.
  int SetMaxTipWidth(int width) {
    return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width));
  }
  void SetDelayTime(DWORD which, int milliseconds) {
    // which selects the delay; only the low 16 bits of milliseconds reach the control, in the low
    // word of lParam with a zero high word.
    SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(static_cast<WORD>(milliseconds), 0));
  }
};

}  // namespace quenmoor::toolkit
