// CBitmapButtonImpl: the state and mouse handling of a picture button that draws itself. The
// derived class T supplies the picture with `void DoPaint(HDC dc)`; this base keeps the pressed
// and pointer-over bits, the capture while the left button is held, the click command and the
// tooltip, which it feeds by relaying the mouse messages (no TTF_SUBCLASS).
//
// States (pressed wins over pointer-over):
//   normal  --first move, no capture (hover mode)-->  over   (leave notification requested)
//   over    --WM_MOUSELEAVE-->                          normal
//   any     --left down-->                              pressed, captured
//   pressed --pointer leaves the window, captured-->    not pressed (still captured)
//   not pressed, captured --pointer back inside-->      pressed
//   pressed --left up-->  WM_COMMAND to the parent, then the capture goes and
//                         WM_CAPTURECHANGED clears pressed
//   captured, not pressed --left up-->                  capture released, no command
//   not captured --Space down-->                        pressed (Space held)
//   Space held --Space up-->                            WM_COMMAND to the parent, not pressed
//   Space held --Esc, focus lost, left down-->          not pressed, no command
#pragma once

#include <cwchar>
#include <memory>
#include <new>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/window_impl.h"

namespace quenmoor::toolkit {

// Bits of the extended style word.
constexpr DWORD BMPBTN_HOVER = 0x00000001;

template <class T, class TBase = CButton, class TWinTraits = CControlWinTraits>
class CBitmapButtonImpl : public CWindowImpl<T, TBase, TWinTraits> {
 public:
  // The base's flag word; BMPBTN_HOVER tracks the pointer over the button.
  DWORD m_dwExtendedStyle = 0;
  // Created when a window is taken over; ends with the button's window.
  CToolTipCtrl m_tip;
  // A private copy of the tooltip text, or null.
  std::unique_ptr<wchar_t[]> m_tipText;
  unsigned m_mouseOver : 1 = 0;
  unsigned m_pressed : 1 = 0;
  unsigned m_spaceDown : 1 = 0;

  CBitmapButtonImpl() = default;
  CBitmapButtonImpl(const CBitmapButtonImpl&) = delete;
  CBitmapButtonImpl& operator=(const CBitmapButtonImpl&) = delete;

  // Mask 0 replaces the whole word; otherwise only the bits under the mask change. Returns the
  // previous word.
  DWORD SetStyleFlags(DWORD style, DWORD mask = 0) {
    const DWORD previous = m_dwExtendedStyle;
    m_dwExtendedStyle = mask == 0 ? style : (m_dwExtendedStyle & ~mask) | (style & mask);
    return previous;
  }
  DWORD GetStyleFlags() const { return m_dwExtendedStyle; }

  // Null switches the tooltip off. False only when the copy cannot be made (the old text is
  // gone by then).
  bool SetTipText(LPCWSTR text) {
    m_tipText.reset();
    if (text == nullptr) {
      if (m_tip.IsWindow()) m_tip.Activate(FALSE);
      return true;
    }
    const std::size_t length = std::wcslen(text);
    m_tipText.reset(new (std::nothrow) wchar_t[length + 1]);
    if (!m_tipText) return false;
    std::wmemcpy(m_tipText.get(), text, length + 1);
    if (m_tip.IsWindow()) {
      m_tip.Activate(TRUE);
      AddTool();
    }
    return true;
  }
  LPCWSTR GetTipText() const { return m_tipText.get(); }

  // Takes over an existing button: owner-drawn from now on, with a tooltip of its own.
  BOOL SubclassWindow(HWND hWnd) {
    if (!CWindowImplBase::SubclassWindow(hWnd)) return FALSE;
    Init();
    return TRUE;
  }

  // Repaints the whole button before returning.
  void RepaintNow() {
    this->InvalidateRect(nullptr, TRUE);
    this->UpdateWindow();
  }

  // Pictures are drawn by T.
  void DoPaint(HDC) {}

  BEGIN_MSG_MAP(CBitmapButtonImpl)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, WM_MOUSELAST, OnMouseMessage)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
  MESSAGE_HANDLER(WM_SETFOCUS, OnFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnFocus)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
  MESSAGE_HANDLER(WM_ENABLE, OnEnable)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
  MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
  MESSAGE_HANDLER(WM_KEYUP, OnKey)
  MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
  MESSAGE_HANDLER(WM_UPDATEUISTATE, OnUpdateUiState)
  END_MSG_MAP()

 protected:
  void Init() {
    const LONG style = ::quenmoor::win::GetWindowLongW(this->m_hWnd, GWL_STYLE);
    ::quenmoor::win::SetWindowLongW(this->m_hWnd, GWL_STYLE,
                                    style | static_cast<LONG>(BS_OWNERDRAW));
    m_tip.Create(this->m_hWnd);
    if (m_tip.IsWindow() && m_tipText) {
      m_tip.Activate(TRUE);
      AddTool();
    }
  }

  void AddTool() {
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND;
    info.hwnd = this->GetParent();
    info.uId = reinterpret_cast<UINT_PTR>(this->m_hWnd);
    info.lpszText = m_tipText.get();
    m_tip.AddTool(&info);
  }

  bool HoldsCapture() const { return ::quenmoor::win::GetCapture() == this->m_hWnd; }

  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (m_tip.IsWindow()) m_tip.DestroyWindow();
    m_tip.m_hWnd = nullptr;
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (m_tip.IsWindow()) {
      MSG msg{this->m_hWnd, uMsg, wParam, lParam, 0, POINT{0, 0}};
      m_tip.RelayEvent(&msg);
    }
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }

  LRESULT OnPaint(UINT, WPARAM wParam, LPARAM, BOOL&) {
    T* self = static_cast<T*>(this);
    if (wParam != 0) {
      self->DoPaint(reinterpret_cast<HDC>(wParam));
    } else {
      PAINTSTRUCT ps;
      HDC dc = ::quenmoor::win::BeginPaint(this->m_hWnd, &ps);
      if (dc != nullptr) self->DoPaint(dc);
      ::quenmoor::win::EndPaint(this->m_hWnd, &ps);
    }
    return 0;
  }

  LRESULT OnFocus(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_KILLFOCUS && m_spaceDown != 0) {
      m_spaceDown = 0;
      m_pressed = 0;
    }
    RepaintNow();
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&) {
    m_spaceDown = 0;  // the mouse takes over
    this->SetCapture();
    if (HoldsCapture()) {
      m_pressed = 1;
      RepaintNow();
    }
    return 0;
  }

  LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&) {
    if (!HoldsCapture()) this->SetCapture();
    if (m_pressed == 0) {
      m_pressed = 1;
      RepaintNow();
    }
    return 0;
  }

  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
    if (HoldsCapture()) {
      // The parent's command runs while the button still shows pressed and holds the capture.
      if (m_pressed != 0) {
        HWND self = this->m_hWnd;
        const int id = this->GetDlgCtrlID();
        ::quenmoor::win::SendMessageW(this->GetParent(), WM_COMMAND,
                                      MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                                      reinterpret_cast<LPARAM>(self));
      }
      ::quenmoor::win::ReleaseCapture();
    }
    return 0;
  }

  LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (m_pressed != 0) {
      m_pressed = 0;
      RepaintNow();
    }
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    RepaintNow();
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    if (HoldsCapture()) {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      this->ClientToScreen(&point);
      RECT window{};
      this->GetWindowRect(&window);
      const bool inside = ::quenmoor::win::PtInRect(&window, point) != FALSE;
      if (inside != (m_pressed != 0)) {
        if (inside) {
          m_pressed = 1;
        } else {
          m_pressed = 0;
        }
        RepaintNow();
      }
    } else if ((m_dwExtendedStyle & BMPBTN_HOVER) != 0 && m_mouseOver == 0) {
      m_mouseOver = 1;
      RepaintNow();
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof track;
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = this->m_hWnd;
      track.dwHoverTime = 0;
      ::quenmoor::win::_TrackMouseEvent(&track);
    }
    bHandled = FALSE;
    return 0;
  }

  LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
    if (m_mouseOver != 0) {
      m_mouseOver = 0;
      RepaintNow();
    }
    return 0;
  }

  // Space pushes the button and clicks it when released, as the left button does; Esc or the
  // focus going elsewhere in between lets go without a click.
  LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (uMsg == WM_KEYDOWN && wParam == VK_SPACE) {
      if (m_spaceDown == 0 && !HoldsCapture()) {
        m_spaceDown = 1;
        m_pressed = 1;
        RepaintNow();
      }
      return 0;
    }
    if (uMsg == WM_KEYUP && wParam == VK_SPACE) {
      if (m_spaceDown != 0) {
        HWND self = this->m_hWnd;
        const int id = this->GetDlgCtrlID();
        m_spaceDown = 0;
        ::quenmoor::win::SendMessageW(this->GetParent(), WM_COMMAND,
                                      MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                                      reinterpret_cast<LPARAM>(self));
        if (::quenmoor::win::IsWindow(self) && m_pressed != 0 && !HoldsCapture()) {
          m_pressed = 0;
          RepaintNow();
        }
      }
      return 0;
    }
    if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE && m_spaceDown != 0) {
      m_spaceDown = 0;
      m_pressed = 0;
      RepaintNow();
      return 0;
    }
    bHandled = FALSE;
    return 0;
  }

  // While Space holds the button, Esc is the button's (it cancels the click), not the dialog's.
  LRESULT OnGetDlgCode(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    LRESULT code = this->DefWindowProc(uMsg, wParam, lParam);
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (m_spaceDown != 0 && msg != nullptr && msg->message == WM_KEYDOWN &&
        msg->wParam == VK_ESCAPE) {
      code |= DLGC_WANTMESSAGE;
    }
    return code;
  }

  LRESULT OnUpdateUiState(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
};

}  // namespace quenmoor::toolkit
