// What assistive technology needs of the windows: each window's role, name, value, states and
// place, its default action, and events when any of it changes. The window system works these
// out from classes, styles and texts as the classic proxies do; a window of its own class may
// answer WM_GETOBJECT to say more. A host shows them to the desktop's accessibility layer.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

namespace quenmoor::win {

// Roles.
constexpr DWORD ROLE_SYSTEM_WINDOW = 0x09;
constexpr DWORD ROLE_SYSTEM_CLIENT = 0x0A;
constexpr DWORD ROLE_SYSTEM_TOOLTIP = 0x0D;
constexpr DWORD ROLE_SYSTEM_DIALOG = 0x12;
constexpr DWORD ROLE_SYSTEM_GROUPING = 0x14;
constexpr DWORD ROLE_SYSTEM_LINK = 0x1E;
constexpr DWORD ROLE_SYSTEM_GRAPHIC = 0x28;
constexpr DWORD ROLE_SYSTEM_STATICTEXT = 0x29;
constexpr DWORD ROLE_SYSTEM_TEXT = 0x2A;
constexpr DWORD ROLE_SYSTEM_PUSHBUTTON = 0x2B;
constexpr DWORD ROLE_SYSTEM_CHECKBUTTON = 0x2C;
constexpr DWORD ROLE_SYSTEM_RADIOBUTTON = 0x2D;

// States.
constexpr DWORD STATE_SYSTEM_UNAVAILABLE = 0x00000001;
constexpr DWORD STATE_SYSTEM_FOCUSED = 0x00000004;
constexpr DWORD STATE_SYSTEM_PRESSED = 0x00000008;
constexpr DWORD STATE_SYSTEM_CHECKED = 0x00000010;
constexpr DWORD STATE_SYSTEM_MIXED = 0x00000020;
constexpr DWORD STATE_SYSTEM_READONLY = 0x00000040;
constexpr DWORD STATE_SYSTEM_DEFAULT = 0x00000100;
constexpr DWORD STATE_SYSTEM_INVISIBLE = 0x00008000;
constexpr DWORD STATE_SYSTEM_FOCUSABLE = 0x00100000;
constexpr DWORD STATE_SYSTEM_LINKED = 0x00400000;

// Events.
constexpr DWORD EVENT_OBJECT_CREATE = 0x8000;
constexpr DWORD EVENT_OBJECT_DESTROY = 0x8001;
constexpr DWORD EVENT_OBJECT_SHOW = 0x8002;
constexpr DWORD EVENT_OBJECT_HIDE = 0x8003;
constexpr DWORD EVENT_OBJECT_FOCUS = 0x8005;
constexpr DWORD EVENT_OBJECT_STATECHANGE = 0x800A;
constexpr DWORD EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
constexpr DWORD EVENT_OBJECT_NAMECHANGE = 0x800C;
constexpr DWORD EVENT_OBJECT_DESCRIPTIONCHANGE = 0x800D;
constexpr DWORD EVENT_OBJECT_VALUECHANGE = 0x800E;

// Objects of a window.
constexpr LONG OBJID_WINDOW = 0;
constexpr LONG OBJID_CLIENT = -4;
constexpr LONG CHILDID_SELF = 0;

// What a window is to assistive technology. GetAccessibleInfo fills it from the window's class,
// style and text, then sends WM_GETOBJECT (wParam: this structure, lParam: OBJID_CLIENT): a
// window that handles it may change any field and returns nonzero.
struct AccessibleInfo {
  DWORD role = ROLE_SYSTEM_CLIENT;
  std::wstring name;           // what a screen reader calls it ("Dimensions", "Inch")
  std::wstring description;    // more about it, read after the name
  std::wstring value;          // the text an edit holds
  std::wstring defaultAction;  // "Press", "Check", "Jump"...; empty when it has none
  DWORD state = 0;             // STATE_SYSTEM_*
  bool multiLine = false;      // an edit of several lines
  DWORD selectionStart = 0;    // of an edit's text, in characters; equal when nothing is selected
  DWORD selectionEnd = 0;
  RECT bounds{};  // the window's rectangle in its top-level window's client coordinates
};

// False for handles that are not windows.
bool GetAccessibleInfo(HWND hwnd, AccessibleInfo* info);
// The windows shown as accessible children of `hwnd`: its visible children, top of the z order
// first.
std::vector<HWND> AccessibleChildren(HWND hwnd);
// Carries out the window's default action as a user would, once the current message is done (it
// is posted, so an accessibility request never runs a modal loop). False when it has none.
BOOL AccessibleDoDefaultAction(HWND hwnd);

// Tells the host that something of a window changed (EVENT_OBJECT_*). The window system sends
// the events of its own windows and controls; a window that draws its own content sends
// NAMECHANGE or DESCRIPTIONCHANGE when what it shows changes.
void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild);

}  // namespace quenmoor::win
