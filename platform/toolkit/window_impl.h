// CWindowImpl and CDialogImpl: a C++ object behind a window, reached through its message map.
//
// Each window of an implementation is tied to its object in a table; the window procedure looks
// the object up, offers the message to the map and hands what the map leaves to the default
// procedure (the class's, or the subclassed window's previous one).
#pragma once

#include <string>
#include <typeinfo>

#include "platform/toolkit/cwindow.h"
#include "platform/toolkit/message_map.h"

namespace quenmoor::toolkit {

// Styles of a window an implementation creates itself.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
struct CWinTraits {
  static DWORD GetWndStyle(DWORD style) { return style == 0 ? t_dwStyle : style; }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? t_dwExStyle : exStyle; }
};
using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;

class CWindowImplRoot : public CWindow, public CMessageMap {
 public:
  // The message being processed (valid inside a handler).
  const MSG* m_pCurrentMsg = nullptr;

  ~CWindowImplRoot() override;
  // Called after the window's last message (WM_NCDESTROY); the object may end itself here.
  virtual void OnFinalMessage(HWND) {}

  // The object tied to a window, or null.
  static CWindowImplRoot* FromHandle(HWND hWnd);

 protected:
  // Default processing of the current message.
  virtual LRESULT DefaultProcessing(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  LRESULT Dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled);
  static void Bind(HWND hWnd, CWindowImplRoot* object);
  static void Unbind(HWND hWnd);
  // The object whose window is being created on this thread (its first message ties them).
  static CWindowImplRoot*& Creating();
};

class CWindowImplBase : public CWindowImplRoot {
 public:
  WNDPROC m_pfnSuperWindowProc = ::quenmoor::win::DefWindowProcW;

  // A window taken over by an object that ends before it gets its previous procedure back, so
  // that the control still cleans up after itself when it is destroyed.
  ~CWindowImplBase() override;

  // Takes over an existing window: its procedure becomes ours and the previous one does the
  // default processing. False when the handle is not a window or is already taken over.
  BOOL SubclassWindow(HWND hWnd);
  HWND UnsubclassWindow();

  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::quenmoor::win::CallWindowProcW(m_pfnSuperWindowProc, m_hWnd, msg, wParam, lParam);
  }
  LRESULT DefWindowProc() {
    return m_pCurrentMsg
               ? DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam)
               : 0;
  }

  static LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT StartWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  LRESULT DefaultProcessing(UINT msg, WPARAM wParam, LPARAM lParam) override {
    return DefWindowProc(msg, wParam, lParam);
  }
  // Registers (once) a class of this name with the toolkit's procedure and creates the window.
  HWND CreateWithClass(LPCWSTR className, UINT classStyle, HWND parent, const RECT& rect,
                       LPCWSTR name, DWORD style, DWORD exStyle, UINT id, LPVOID param);
};

// A window class of its own for T, registered on first creation: CS_HREDRAW | CS_VREDRAW |
// CS_DBLCLKS, the window colour as background, the arrow cursor, a generated name.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBase {
 public:
  HWND Create(HWND parent, const RECT& rect, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, UINT id = 0, LPVOID param = nullptr) {
    static const std::wstring className = GeneratedClassName(typeid(T).name());
    return CreateWithClass(className.c_str(), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, parent, rect,
                           name, TWinTraits::GetWndStyle(style), TWinTraits::GetWndExStyle(exStyle),
                           id, param);
  }

 private:
  static std::wstring GeneratedClassName(const char* typeName) {
    std::wstring name = L"Quenmoor:";
    for (const char* p = typeName; *p != '\0'; ++p) name += static_cast<wchar_t>(*p);
    return name;
  }
};

// A dialog made from the template T::IDD: modeless (Create) or modal (DoModal).
class CDialogImplBase : public CWindowImplRoot {
 public:
  static INT_PTR DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static INT_PTR StartDialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Destroys a modeless dialog's window.
  BOOL DestroyWindow() { return CWindow::DestroyWindow(); }
  // Ends a modal dialog: DoModal returns `result` once the message being handled is done.
  BOOL EndDialog(INT_PTR result);

 protected:
  // Dialogs leave what their map does not handle to the dialog manager.
  LRESULT DefaultProcessing(UINT, WPARAM, LPARAM) override { return 0; }
  HWND CreateFromTemplate(int templateId, HWND parent, LPARAM initParam);
  // Makes the dialog, disables `owner`'s top-level window and runs a loop of its own until
  // EndDialog, the dialog's end or the quit message (posted again for the loop outside). Each
  // message goes first to the thread's message loop filters (a modal dialog registers its own
  // keyboard handling there), else to the dialog manager. -1 when the dialog cannot be made.
  INT_PTR RunModal(int templateId, HWND owner, LPARAM initParam);

 private:
  bool modalEnded_ = false;
  INT_PTR modalResult_ = 0;
};

template <class T>
class CDialogImpl : public CDialogImplBase {
 public:
  HWND Create(HWND parent, LPARAM initParam = 0) {
    return CreateFromTemplate(T::IDD, parent, initParam);
  }
  INT_PTR DoModal(HWND owner, LPARAM initParam = 0) { return RunModal(T::IDD, owner, initParam); }
};

}  // namespace quenmoor::toolkit
