// CWindow: a window handle and the operations on it. It holds the handle and nothing else and
// never destroys the window by itself.
#pragma once

#include "platform/win/win.h"

namespace quenmoor::toolkit {

using namespace quenmoor::win;

class CWindow {
 public:
  HWND m_hWnd = nullptr;

  // Not explicit, so a bare HWND converts to a CWindow wherever one is expected.
  CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
  CWindow& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
  // Lets a CWindow be passed straight to any API that takes an HWND.
  operator HWND() const { return m_hWnd; }

  // Overwrites the handle without touching the window it held; Detach hands the handle back and
  // leaves this object null.
  void Attach(HWND hWnd) { m_hWnd = hWnd; }
  HWND Detach() {
    HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    return hWnd;
  }

  // The rectangle becomes position and size: {0, 0, 300, 200} gives a 300 by 200 window at the
  // origin. id goes in the menu slot and param reaches the window as its creation parameter; on
  // failure m_hWnd becomes null.
  HWND Create(LPCWSTR className, HWND parent, const RECT& rect, LPCWSTR name = nullptr,
              DWORD style = 0, DWORD exStyle = 0, UINT id = 0, LPVOID param = nullptr) {
    m_hWnd = ::quenmoor::win::CreateWindowExW(
        exStyle, className, name, style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
        param);
    return m_hWnd;
  }
  // The handle is cleared only when destruction succeeds; after a failure it still names the
  // window.
  BOOL DestroyWindow() {
    if (!::quenmoor::win::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }

  // A null or stale handle gives FALSE, so this is the check to make before using a handle that
  // may be gone.
  BOOL IsWindow() const { return ::quenmoor::win::IsWindow(m_hWnd); }
  BOOL IsWindowVisible() const { return ::quenmoor::win::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::quenmoor::win::IsWindowEnabled(m_hWnd); }
  BOOL ShowWindow(int cmd) { return ::quenmoor::win::ShowWindow(m_hWnd, cmd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::quenmoor::win::EnableWindow(m_hWnd, enable); }

  HWND GetParent() const { return ::quenmoor::win::GetParent(m_hWnd); }
  HWND GetDlgItem(int id) const { return ::quenmoor::win::GetDlgItem(m_hWnd, id); }
  int GetDlgCtrlID() const { return ::quenmoor::win::GetDlgCtrlID(m_hWnd); }

  // The LONG from GetWindowLongW is reinterpreted as a DWORD so style bits can be masked directly.
  DWORD GetStyle() const {
    return static_cast<DWORD>(::quenmoor::win::GetWindowLongW(m_hWnd, GWL_STYLE));
  }
  DWORD GetExStyle() const {
    return static_cast<DWORD>(::quenmoor::win::GetWindowLongW(m_hWnd, GWL_EXSTYLE));
  }
  // Removes then adds style bits; SWP flags other than 0 also refresh the frame.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0) {
    return ModifyStyleAt(GWL_STYLE, remove, add, swpFlags);
  }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0) {
    return ModifyStyleAt(GWL_EXSTYLE, remove, add, swpFlags);
  }
  LONG_PTR GetWindowLongPtr(int index) const {
    return ::quenmoor::win::GetWindowLongPtrW(m_hWnd, index);
  }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) {
    return ::quenmoor::win::SetWindowLongPtrW(m_hWnd, index, value);
  }

  BOOL SetWindowText(LPCWSTR text) { return ::quenmoor::win::SetWindowTextW(m_hWnd, text); }
  int GetWindowText(LPWSTR buffer, int maxCount) const {
    return ::quenmoor::win::GetWindowTextW(m_hWnd, buffer, maxCount);
  }
  int GetWindowTextLength() const { return ::quenmoor::win::GetWindowTextLengthW(m_hWnd); }

  // const because it only reads the handle; the result is whatever the target window's procedure
  // returns.
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::quenmoor::win::SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::quenmoor::win::PostMessageW(m_hWnd, msg, wParam, lParam);
  }

  BOOL GetWindowRect(RECT* rect) const { return ::quenmoor::win::GetWindowRect(m_hWnd, rect); }
  BOOL GetClientRect(RECT* rect) const { return ::quenmoor::win::GetClientRect(m_hWnd, rect); }
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    return ::quenmoor::win::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  // rect must not be null; its edges are turned into width and height as in Create.
  BOOL MoveWindow(const RECT* rect, BOOL repaint = TRUE) {
    return MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                      repaint);
  }
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::quenmoor::win::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
  }
  BOOL ClientToScreen(POINT* point) const { return ::quenmoor::win::ClientToScreen(m_hWnd, point); }
  BOOL ScreenToClient(POINT* point) const { return ::quenmoor::win::ScreenToClient(m_hWnd, point); }
  // Centres the window on `reference`, or in the work area when it is null.
  BOOL CenterWindow(HWND reference = nullptr) {
    return ::quenmoor::win::CenterWindowInWorkArea(m_hWnd, reference);
  }

  BOOL Invalidate(BOOL erase = TRUE) {
    return ::quenmoor::win::InvalidateRect(m_hWnd, nullptr, erase);
  }
  BOOL InvalidateRect(const RECT* rect, BOOL erase = TRUE) {
    return ::quenmoor::win::InvalidateRect(m_hWnd, rect, erase);
  }
  BOOL UpdateWindow() { return ::quenmoor::win::UpdateWindow(m_hWnd); }
  // The default flags invalidate and erase the whole window and repaint it before returning.
  BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::quenmoor::win::RedrawWindow(m_hWnd, rect, region, flags);
  }
  // Each device context obtained here must go back through ReleaseDC on the same window.
  HDC GetDC() { return ::quenmoor::win::GetDC(m_hWnd); }
  int ReleaseDC(HDC hdc) { return ::quenmoor::win::ReleaseDC(m_hWnd, hdc); }

  // Returns the window that held the capture before, or null.
  HWND SetCapture() { return ::quenmoor::win::SetCapture(m_hWnd); }
  HWND SetFocus() { return ::quenmoor::win::SetFocus(m_hWnd); }

  void SetFont(HFONT font, BOOL redraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  // big picks ICON_BIG, else ICON_SMALL; the result is the icon previously set at that size.
  HICON SetIcon(HICON icon, BOOL big = TRUE) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }

 private:
  // FALSE when the handle is not a window or when nothing would change; only then is the style
  // left unwritten.
  BOOL ModifyStyleAt(int index, DWORD remove, DWORD add, UINT swpFlags) {
    if (!IsWindow()) return FALSE;
    const DWORD style = static_cast<DWORD>(::quenmoor::win::GetWindowLongW(m_hWnd, index));
    // Removal comes before addition, so a bit in both masks ends up set. Example: style 0x3,
    // remove 0x1, add 0x4 gives 0x6.
    const DWORD updated = (style & ~remove) | add;
    if (updated == style) return FALSE;
    ::quenmoor::win::SetWindowLongW(m_hWnd, index, static_cast<LONG>(updated));
    if (swpFlags != 0) {
      // SWP_NOSIZE, SWP_NOMOVE and SWP_NOZORDER make the zero position and size ignored;
      // SWP_FRAMECHANGED makes the new frame styles take effect, and the caller's flags are added
      // on top.
      SetWindowPos(
          nullptr, 0, 0, 0, 0,
          SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | swpFlags);
    }
    return TRUE;
  }
};

}  // namespace quenmoor::toolkit
