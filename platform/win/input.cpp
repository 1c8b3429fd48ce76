// Mouse and keyboard: input from the host becomes queued messages for the window under the
// pointer (or the capture) and for the focus; capture, mouse-leave tracking, cursors, focus.
#include <cstdlib>

#include "platform/win/system.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {

using namespace detail;

namespace {

// Pressed state of every virtual key, kept as host input arrives, indexed by the low byte of the
// key code. GetAsyncKeyState and the MK_ flags of mouse messages read it.
bool asyncDown[256] = {};

// Cursor handles are not allocated: each is this base plus the resource id, so ShapeOf can recover
// the id by subtraction.
constexpr UINT_PTR kCursorBase = 0x6E000000;

HCURSOR SystemCursor(UINT_PTR id) {
  return reinterpret_cast<HCURSOR>(kCursorBase + id);
}

// Any value at or below the base, a null cursor included, and any id without a case here show as
// the arrow.
CursorShape ShapeOf(HCURSOR cursor) {
  const auto value = reinterpret_cast<UINT_PTR>(cursor);
  if (value <= kCursorBase) return CursorShape::Arrow;
  switch (value - kCursorBase) {
    case 32649:
      return CursorShape::Hand;
    case 32513:
      return CursorShape::IBeam;
    case 32514:
      return CursorShape::Wait;
    case 32515:
      return CursorShape::Cross;
    case 32646:
      return CursorShape::SizeAll;
    case 32648:
      return CursorShape::No;
    default:
      return CursorShape::Arrow;
  }
}

// Runs after HostMouseButton updates the button's entry, so a button-down message carries its own
// MK_ flag and a button-up message does not.
WPARAM MouseKeys() {
  WPARAM keys = 0;
  if (asyncDown[VK_LBUTTON]) keys |= MK_LBUTTON;
  if (asyncDown[VK_RBUTTON]) keys |= MK_RBUTTON;
  if (asyncDown[VK_MBUTTON]) keys |= MK_MBUTTON;
  if (asyncDown[VK_SHIFT]) keys |= MK_SHIFT;
  if (asyncDown[VK_CONTROL]) keys |= MK_CONTROL;
  return keys;
}

// The window that gets a mouse message at `client` of `top`, and the point in its client area.
HWND MouseTarget(HWND topLevel, POINT client, POINT* local) {
  // Each call also records the screen position of the pointer in cursorPos, even when no target is
  // found.
  State& s = S();
  Window* top = FindAlive(topLevel);
  if (top == nullptr || top->parent != nullptr) return nullptr;
  const POINT origin = ClientOriginScreen(*top);
  s.cursorPos = POINT{origin.x + client.x, origin.y + client.y};
  // While a window holds the capture it gets every mouse message, even outside its rectangle and
  // even if disabled. Only the window found by hit testing must be enabled along its parent chain.
  HWND target = s.capture;
  if (target == nullptr) {
    target = HitTest(top, client);
    Window* w = Find(target);
    if (w == nullptr || !EnabledChain(*w)) return nullptr;  // disabled windows take no input
  }
  Window* tw = Find(target);
  if (tw == nullptr) return nullptr;
  const POINT to = ClientOriginScreen(*tw);
  *local = POINT{s.cursorPos.x - to.x, s.cursorPos.y - to.y};
  return target;
}

// TrackMouseEvent is one-shot: once the pointer is over another window, or over no window, the
// tracked window gets WM_MOUSELEAVE and must arm tracking again.
void NoteHover(HWND target) {
  State& s = S();
  s.lastMouseWindow = target;
  if (s.trackLeave != nullptr && s.trackLeave != target) {
    PostMessageW(s.trackLeave, WM_MOUSELEAVE, 0, 0);
    s.trackLeave = nullptr;
  }
}

// The focus gets keys only when it lies inside this top-level window; otherwise the top-level
// window itself gets them. A disabled top-level window gets nothing.
HWND KeyTarget(HWND topLevel) {
  State& s = S();
  Window* top = FindAlive(topLevel);
  if (top == nullptr || top->parent != nullptr || !EnabledChain(*top)) return nullptr;
  if (s.focus != nullptr && GetAncestorTopLevel(s.focus) == topLevel) return s.focus;
  return topLevel;
}

}  // namespace

void HostMouseMove(HWND topLevel, POINT client, DWORD time) {
  // The pointer came back inside the client area of the window it left during a capture, so
  // ReleaseCapture no longer owes it a leave.
  if (S().leftWhileCaptured == topLevel) {
    Window* top = FindAlive(topLevel);
    const RECT inside = top != nullptr ? ClientRectOf(*top) : RECT{};
    if (PtInRect(&inside, client)) S().leftWhileCaptured = nullptr;
  }
  POINT local{};
  HWND target = MouseTarget(topLevel, client, &local);
  NoteHover(target);
  if (target == nullptr) return;
  State& s = S();
  s.queue.push_back(
      MSG{target, WM_MOUSEMOVE, MouseKeys(), MakePointLParam(local.x, local.y), time, s.cursorPos});
}

void HostMouseButton(HWND topLevel, MouseButton button, bool down, POINT client, DWORD time) {
  POINT local{};
  HWND target = MouseTarget(topLevel, client, &local);
  NoteHover(target);
  const UINT vk = button == MouseButton::Left    ? VK_LBUTTON
                  : button == MouseButton::Right ? VK_RBUTTON
                                                 : VK_MBUTTON;
  // The button's state is kept even when no window takes the message, so a later MouseKeys stays
  // right.
  asyncDown[vk] = down;
  if (target == nullptr) return;
  State& s = S();
  const UINT base = button == MouseButton::Left    ? WM_LBUTTONDOWN
                    : button == MouseButton::Right ? WM_RBUTTONDOWN
                                                   : WM_MBUTTONDOWN;
  // The down, up and double-click messages of each button are consecutive, so base + 1 is the up
  // message and base + 2 the double click.
  UINT message = down ? base : base + 1;
  if (down) {
    Window* w = Find(target);
    // A second press counts as a double click only on the same window, with the same button and
    // within the double-click time. Each coordinate must also be within half the metric: with
    // SM_CXDOUBLECLK at 4, the pointer may move at most 2 pixels. The unsigned time difference
    // makes an earlier timestamp huge, so an out-of-order event is no double click.
    const bool doubleClick =
        w != nullptr && (w->cls->style & CS_DBLCLKS) != 0 && s.lastClickWindow == target &&
        s.lastClickMessage == base && time - s.lastClickTime <= GetDoubleClickTime() &&
        std::abs(s.cursorPos.x - s.lastClickPos.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
        std::abs(s.cursorPos.y - s.lastClickPos.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (doubleClick) {
      message = base + 2;
      s.lastClickWindow = nullptr;  // a third click starts again
    } else {
      s.lastClickWindow = target;
      s.lastClickMessage = base;
      s.lastClickTime = time;
      s.lastClickPos = s.cursorPos;
    }
  }
  s.queue.push_back(
      MSG{target, message, MouseKeys(), MakePointLParam(local.x, local.y), time, s.cursorPos});
}

void HostMouseLeft(HWND topLevel) {
  State& s = S();
  // During a capture no leave is sent. The top-level window is remembered so that ReleaseCapture
  // can deliver the leave later.
  if (s.capture != nullptr) {  // the capture keeps the pointer until it is released
    s.leftWhileCaptured = topLevel;
    return;
  }
  // Only tracking and hover state that belong to this top-level window are cleared. Another
  // top-level window keeps its own.
  if (s.trackLeave != nullptr && GetAncestorTopLevel(s.trackLeave) == topLevel) {
    PostMessageW(s.trackLeave, WM_MOUSELEAVE, 0, 0);
    s.trackLeave = nullptr;
  }
  if (s.lastMouseWindow != nullptr && GetAncestorTopLevel(s.lastMouseWindow) == topLevel)
    s.lastMouseWindow = nullptr;
}

void HostKey(HWND topLevel, UINT vk, bool down) {
  // Masked so that the code always indexes the 256-entry table.
  vk &= 0xFF;
  // Read before the table is updated, so a key pressed with Alt already down is flagged as an Alt
  // combination. Releasing Alt itself still sees Alt held.
  const bool altHeld = asyncDown[VK_MENU];
  asyncDown[vk] = down;
  // The left and right variants also set the generic key. A generic VK_SHIFT, VK_CONTROL or
  // VK_MENU does not set the variants.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) asyncDown[VK_SHIFT] = down;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) asyncDown[VK_CONTROL] = down;
  if (vk == VK_LMENU || vk == VK_RMENU) asyncDown[VK_MENU] = down;
  HWND target = KeyTarget(topLevel);
  if (target == nullptr) return;
  // Alt combinations, Alt itself and F10 become system keys, but not while Control is down.
  const bool system = (altHeld || vk == VK_MENU || vk == VK_F10) && !asyncDown[VK_CONTROL];
  UINT message = down ? WM_KEYDOWN : WM_KEYUP;
  if (system) message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  // The lParam holds a repeat count of 1. Bit 29 is set when Alt is held, and bits 30 and 31 mark
  // a key-up as previously down and now released.
  LPARAM lParam = 1;
  if (altHeld) lParam |= 0x20000000;
  if (!down) lParam |= static_cast<LPARAM>(0xC0000000U);
  State& s = S();
  s.queue.push_back(MSG{target, message, vk, lParam, GetTickCount(), s.cursorPos});
}

void HostChar(HWND topLevel, wchar_t ch) {
  HWND target = KeyTarget(topLevel);
  if (target == nullptr) return;
  State& s = S();
  s.queue.push_back(MSG{target, WM_CHAR, static_cast<WPARAM>(ch), 1, GetTickCount(), s.cursorPos});
}

void HostClose(HWND topLevel) {
  Window* w = FindAlive(topLevel);
  // Child windows and disabled top-level windows cannot be closed this way. The close is posted as
  // SC_CLOSE so that the window's own WM_SYSCOMMAND handling decides.
  if (w == nullptr || w->parent != nullptr || !EnabledChain(*w)) return;
  PostMessageW(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0);
}

HWND SetCapture(HWND hwnd) {
  State& s = S();
  // A dead window leaves the capture unchanged and returns null. Setting it again on the same
  // window sends nothing.
  if (FindAlive(hwnd) == nullptr) return nullptr;
  const HWND previous = s.capture;
  if (previous == hwnd) return previous;
  // The new capture is stored before WM_CAPTURECHANGED goes out, so the losing window's handler
  // already sees who holds it.
  s.capture = hwnd;
  if (previous != nullptr && Find(previous) != nullptr) {
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return previous;
}

BOOL ReleaseCapture() {
  State& s = S();
  const HWND previous = s.capture;
  s.capture = nullptr;
  if (previous != nullptr && Find(previous) != nullptr)
    SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  // A pointer that went away while captured (into a modal dialog, say) leaves now.
  if (s.capture == nullptr && s.leftWhileCaptured != nullptr) {
    const HWND top = s.leftWhileCaptured;
    s.leftWhileCaptured = nullptr;
    HostMouseLeft(top);
  }
  return TRUE;
}

HWND GetCapture() {
  return S().capture;
}

BOOL _TrackMouseEvent(TRACKMOUSEEVENT* track) {
  // The classic 32-bit layout is 16 bytes; accept it as well as ours.
  if (track == nullptr || track->cbSize < 16) return FALSE;
  State& s = S();
  // Only one window is tracked at a time. Arming a new one replaces the old without sending it a
  // leave.
  if ((track->dwFlags & TME_QUERY) != 0) {
    track->dwFlags = s.trackLeave != nullptr ? TME_LEAVE : 0;
    track->hwndTrack = s.trackLeave;
    track->dwHoverTime = 0;
    return TRUE;
  }
  // A cancel clears tracking only when it names the window now tracked.
  if ((track->dwFlags & TME_CANCEL) != 0) {
    if ((track->dwFlags & TME_LEAVE) != 0 && s.trackLeave == track->hwndTrack)
      s.trackLeave = nullptr;
    return TRUE;
  }
  if (FindAlive(track->hwndTrack) == nullptr) return FALSE;
  if ((track->dwFlags & TME_LEAVE) != 0) {
    // A window the pointer is not over, and that does not hold the capture, gets its leave at once
    // instead of being tracked.
    const bool over = s.lastMouseWindow == track->hwndTrack || s.capture == track->hwndTrack;
    if (!over) {
      PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);  // already outside
    } else {
      s.trackLeave = track->hwndTrack;
    }
  }
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  return _TrackMouseEvent(track);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Only system cursors exist: the ids listed below become handles. An id with no case in ShapeOf,
  // such as 32512, shows as the arrow.
  if (instance != nullptr || !IS_INTRESOURCE(name)) return nullptr;  // no cursor resources
  const auto id = reinterpret_cast<UINT_PTR>(name);
  switch (id) {
    case 32512:
    case 32513:
    case 32514:
    case 32515:
    case 32646:
    case 32648:
    case 32649:
      return SystemCursor(id);
    default:
      return nullptr;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  State& s = S();
  const HCURSOR previous = s.cursor;
  s.cursor = cursor;
  // The handle is remembered even without a host, so GetCursor still returns it.
  if (s.host != nullptr) s.host->SetCursor(ShapeOf(cursor));
  return previous;
}

HCURSOR GetCursor() {
  return S().cursor;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  *point = S().cursorPos;
  return TRUE;
}

HWND SetFocus(HWND hwnd) {
  State& s = S();
  const HWND previous = s.focus;
  // A null window clears the focus. The window losing it gets WM_KILLFOCUS with no successor.
  if (hwnd == nullptr) {
    s.focus = nullptr;
    if (previous != nullptr && Find(previous) != nullptr)
      SendMessageW(previous, WM_KILLFOCUS, 0, 0);
    return previous;
  }
  Window* w = FindAlive(hwnd);
  // A window whose own style is disabled is refused, with null returned and the focus unchanged.
  if (w == nullptr || (w->style & WS_DISABLED) != 0) return nullptr;
  if (previous == hwnd) return previous;
  // The focus is stored first. WM_SETFOCUS and the accessibility event go out only if no
  // WM_KILLFOCUS handler moved the focus elsewhere or destroyed the window.
  s.focus = hwnd;
  if (previous != nullptr && Find(previous) != nullptr) {
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  if (s.focus == hwnd && Find(hwnd) != nullptr) {
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  if (s.focus == hwnd) NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, CHILDID_SELF);
  return previous;
}

HWND GetFocus() {
  return S().focus;
}

HWND GetActiveWindow() {
  return S().active;
}

HWND SetActiveWindow(HWND hwnd) {
  State& s = S();
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return nullptr;
  // Any window activates its top-level window. The previous one gets WA_INACTIVE before the new
  // one gets WA_ACTIVE, and the second message is skipped if the first handler activated another
  // window.
  const HWND top = TopLevelOf(w)->hwnd;
  const HWND previous = s.active;
  if (previous == top) return previous;
  s.active = top;
  if (previous != nullptr && Find(previous) != nullptr) {
    SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
  }
  if (s.active == top)
    SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  return previous;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (FindAlive(hwnd) == nullptr) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

short GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  const State& s = S();
  bool down = s.keyDown[vk];
  // The generic Shift, Control and Alt codes report down when either side's variant is down. The
  // low bit reports the toggle state.
  if (vk == static_cast<int>(VK_SHIFT)) down = down || s.keyDown[VK_LSHIFT] || s.keyDown[VK_RSHIFT];
  if (vk == static_cast<int>(VK_CONTROL))
    down = down || s.keyDown[VK_LCONTROL] || s.keyDown[VK_RCONTROL];
  if (vk == static_cast<int>(VK_MENU)) down = down || s.keyDown[VK_LMENU] || s.keyDown[VK_RMENU];
  return static_cast<short>((down ? 0x8000 : 0) | (s.keyToggled[vk] ? 1 : 0));
}

short GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return static_cast<short>(asyncDown[vk] ? 0x8000 : 0);
}

UINT GetDoubleClickTime() {
  return 500;
}

}  // namespace quenmoor::win
