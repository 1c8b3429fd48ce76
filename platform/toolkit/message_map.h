// Message maps: a window class lists the messages it handles, tried in order. A handler is
// entered with bHandled set; it clears the flag to let the later entries (and finally the default
// processing) see the message.
#pragma once

#include "platform/win/win.h"

namespace quenmoor::toolkit {

using namespace quenmoor::win;

// The interface a window procedure calls to offer a message to a class's map.
class CMessageMap {
 public:
  virtual ~CMessageMap() = default;
  // True when an entry handled the message; lResult then holds its result.
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& lResult, DWORD dwMsgMapID = 0) = 0;
};

}  // namespace quenmoor::toolkit

// Opens the ProcessWindowMessage override as a switch on dwMsgMapID, with map 0 as the default
// case; theClass is not used. The entries that follow are if-statements tried from top to bottom,
// and the first one whose handler leaves bHandled TRUE returns TRUE. The void casts keep a map
// with few entries free of unused-variable warnings. A base class must declare the virtual being
// overridden.
#define BEGIN_MSG_MAP(theClass)                                                               \
 public:                                                                                      \
  ::quenmoor::win::BOOL ProcessWindowMessage(                                                 \
      ::quenmoor::win::HWND hWnd, ::quenmoor::win::UINT uMsg, ::quenmoor::win::WPARAM wParam, \
      ::quenmoor::win::LPARAM lParam, ::quenmoor::win::LRESULT& lResult,                      \
      ::quenmoor::win::DWORD dwMsgMapID = 0) override {                                       \
    ::quenmoor::win::BOOL bHandled = TRUE;                                                    \
    (void)hWnd;                                                                               \
    (void)uMsg;                                                                               \
    (void)wParam;                                                                             \
    (void)lParam;                                                                             \
    (void)lResult;                                                                            \
    (void)bHandled;                                                                           \
    switch (dwMsgMapID) {                                                                     \
      case 0:

// LRESULT func(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
#define MESSAGE_HANDLER(msg, func)                  \
  if (uMsg == (msg)) {                              \
    bHandled = TRUE;                                \
    lResult = func(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                      \
  }

// Both ends are inclusive. In CBitmapButtonImpl this entry sits above the specific mouse handlers;
// its handler clears bHandled, so those later entries still see the message.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func) \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {       \
    bHandled = TRUE;                                   \
    lResult = func(uMsg, wParam, lParam, bHandled);    \
    if (bHandled) return TRUE;                         \
  }

// LRESULT func(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled)
#define COMMAND_ID_HANDLER(id, func)                                                    \
  if (uMsg == ::quenmoor::win::WM_COMMAND && ::quenmoor::win::LOWORD(wParam) == (id)) { \
    bHandled = TRUE;                                                                    \
    lResult = func(::quenmoor::win::HIWORD(wParam), ::quenmoor::win::LOWORD(wParam),    \
                   reinterpret_cast<::quenmoor::win::HWND>(lParam), bHandled);          \
    if (bHandled) return TRUE;                                                          \
  }

// Like COMMAND_ID_HANDLER, but the notification code in the high word must match as well. The
// handler gets the code, the id and the control's handle taken from lParam.
#define COMMAND_HANDLER(id, code, func)                                                 \
  if (uMsg == ::quenmoor::win::WM_COMMAND && ::quenmoor::win::LOWORD(wParam) == (id) && \
      ::quenmoor::win::HIWORD(wParam) == (code)) {                                      \
    bHandled = TRUE;                                                                    \
    lResult = func(::quenmoor::win::HIWORD(wParam), ::quenmoor::win::LOWORD(wParam),    \
                   reinterpret_cast<::quenmoor::win::HWND>(lParam), bHandled);          \
    if (bHandled) return TRUE;                                                          \
  }

// A qualified, non-virtual call into the named class's map that passes no map id, so that class's
// map 0 is searched whatever map is current; a TRUE result ends the search with lResult as set
// there.
#define CHAIN_MSG_MAP(theChainClass) \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// Closes the current case and opens another, so entries after it are seen only when dwMsgMapID
// equals mapId.
#define ALT_MSG_MAP(mapId) \
  break;                   \
  case mapId:

// Closes the last case, the switch and the function. A message no entry took, or an unknown map
// id, returns FALSE so the caller falls back to default processing.
#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }
