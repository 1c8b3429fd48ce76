// The message queue of the one GUI thread: posted and input messages first, then the quit
// message, then WM_PAINT for windows that wait for painting, then due timers.
#include <algorithm>
#include <thread>

#include "platform/win/window_internal.h"

namespace quenmoor::win {
namespace detail {

namespace {

// The window system's clock: the steady clock, moved on by hosts that script time
// (HostAdvanceClock), or stopped while they drive it alone (HostFreezeClock).
struct Clock {
  // Total offset added to every clock reading. HostAdvanceClock grows it, and HostFreezeClock
  // resets it so that Now() never jumps when the clock is frozen or thawed.
  std::chrono::steady_clock::duration shift{0};
  bool frozen = false;
  // The steady-clock reading taken when the freeze state last changed. It is only read while
  // frozen is true.
  std::chrono::steady_clock::time_point frozenAt{};
};

// Function-local static, so it is built on first use and is ready even for timers set during
// static initialisation.
Clock& TheClock() {
  static Clock clock;
  return clock;
}

// Timers and GetTickCount follow it.
std::chrono::steady_clock::time_point Now() {
  const Clock& c = TheClock();
  return (c.frozen ? c.frozenAt : std::chrono::steady_clock::now()) + c.shift;
}

// A null filter matches every message. Otherwise the message must be for the filter window itself
// or for one of its descendants.
bool Matches(HWND msgWindow, HWND filter) {
  if (filter == nullptr) return true;
  return msgWindow == filter || IsChild(filter, msgWindow);
}

// A range of 0..0 means no filtering. Otherwise both ends are inclusive: min = max = WM_PAINT
// accepts only WM_PAINT, and min > max accepts nothing.
bool InRange(UINT message, UINT min, UINT max) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

bool IsMouseMessage(UINT m) {
  return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
}

// keyDown is indexed by the low byte of wParam. keyToggled flips only on an up-to-down change, so
// auto-repeated key-downs leave it alone. Mouse buttons use the fixed VK_ button slots, because
// their wParam is not a key code.
void NoteKey(const MSG& m) {
  State& s = S();
  const auto vk = static_cast<size_t>(m.wParam & 0xFF);
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!s.keyDown[vk]) s.keyToggled[vk] = !s.keyToggled[vk];
      s.keyDown[vk] = true;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      s.keyDown[vk] = false;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      s.keyDown[VK_LBUTTON] = true;
      break;
    case WM_LBUTTONUP:
      s.keyDown[VK_LBUTTON] = false;
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      s.keyDown[VK_RBUTTON] = true;
      break;
    case WM_RBUTTONUP:
      s.keyDown[VK_RBUTTON] = false;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      s.keyDown[VK_MBUTTON] = true;
      break;
    case WM_MBUTTONUP:
      s.keyDown[VK_MBUTTON] = false;
      break;
    default:
      break;
  }
}

// Called for a message as it leaves the queue.
void OnRemoved(const MSG& m) {
  State& s = S();
  // Stamps the time GetMessageTime reports from the message that was just taken out, so that value
  // always belongs to the last removed message.
  s.messageTime = m.time;
  NoteKey(m);
  // While modal work is running, mouse input only shows the wait cursor, and WM_SETCURSOR is not
  // sent.
  if (IsMouseMessage(m.message) && s.modalWork > 0) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return;
  }
  // The cursor query goes only to a window that still exists, and only when no window holds the
  // capture. The wheel is left out. The hit code is always HTCLIENT, and the high word carries the
  // mouse message.
  if (IsMouseMessage(m.message) && m.message != WM_MOUSEWHEEL && s.capture == nullptr &&
      Find(m.hwnd) != nullptr) {
    SendMessageW(m.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m.hwnd),
                 MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(m.message)));
  }
}

// Sources are tried strictly in this order: the first matching queued message (front to back),
// then quit, then paint, then timers. With remove false nothing changes, so a peek followed by a
// get returns the same message. The quit message ignores both the window filter and the range
// filter.
bool Retrieve(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  State& s = S();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!Matches(it->hwnd, filter) || !InRange(it->message, min, max)) continue;
    *out = *it;
    if (remove) {
      // The message is already copied into *out, so the WM_SETCURSOR sent by OnRemoved may change
      // the queue freely after the erase.
      s.queue.erase(it);
      OnRemoved(*out);
    }
    return true;
  }
  if (s.quitPending) {
    *out = MSG{nullptr, WM_QUIT,        static_cast<WPARAM>(static_cast<LONG_PTR>(s.quitCode)),
               0,       GetTickCount(), s.cursorPos};
    if (remove) s.quitPending = false;
    return true;
  }
  if (InRange(WM_PAINT, min, max)) {
    // WM_PAINT is never taken off anything here. It keeps being returned for as long as
    // FindWindowToPaint names a window.
    if (HWND h = FindWindowToPaint(filter)) {
      *out = MSG{h, WM_PAINT, 0, 0, GetTickCount(), s.cursorPos};
      return true;
    }
  }
  if (InRange(WM_TIMER, min, max)) {
    const auto now = Now();
    Timer* best = nullptr;
    for (Timer& t : s.timers) {
      if (t.due > now) continue;
      // Thread timers (null hwnd) are seen only with a null filter. Among due timers the earliest
      // wins, and on a tie the first one in the list wins.
      if (t.hwnd == nullptr ? filter != nullptr : !Matches(t.hwnd, filter)) continue;
      if (best == nullptr || t.due < best->due) best = &t;
    }
    if (best != nullptr) {
      *out = MSG{best->hwnd,     WM_TIMER,   best->id, reinterpret_cast<LPARAM>(best->proc),
                 GetTickCount(), s.cursorPos};
      if (remove) {
        // The next run is scheduled from now, not from the old due time, so a late timer fires
        // once instead of catching up. Example: interval 100, due at 1000, taken at 1250, next due
        // at 1350.
        best->due = now + std::chrono::milliseconds(best->interval);
        // Timers skip OnRemoved, so the message time is set here instead.
        s.messageTime = out->time;
      }
      return true;
    }
  }
  return false;
}

// Milliseconds until the next timer is due; -1 when there is none.
int NextTimerDelay() {
  const auto now = Now();
  long long best = -1;
  for (const Timer& t : S().timers) {
    const long long ms = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count() + 1);
    if (best < 0 || ms < best) best = ms;
  }
  return static_cast<int>(std::min<long long>(best, 0x7FFFFFFF));
}

// Waits for the host, or for the next timer when there is no host. False when nothing can
// ever arrive.
bool Wait() {
  State& s = S();
  const int delay = NextTimerDelay();
  if (s.host != nullptr) {
    s.host->WaitForEvents(delay);
    return true;
  }
  if (delay < 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return true;
}

// For letters, Control gives codes 1 to 26 (Ctrl+C gives 3) and Shift gives upper case. Caps Lock
// is not consulted. Control suppresses every other key. A result of 0 means the key has no
// character.
wchar_t CharForKey(UINT vk, bool shift, bool control) {
  if (vk >= 'A' && vk <= 'Z') {
    if (control) return static_cast<wchar_t>(vk - 'A' + 1);
    return static_cast<wchar_t>(shift ? vk : vk - 'A' + 'a');
  }
  if (control) return 0;
  if (vk >= '0' && vk <= '9') {
    static constexpr wchar_t kShifted[] = L")!@#$%^&*(";
    return shift ? kShifted[vk - '0'] : static_cast<wchar_t>(vk);
  }
  switch (vk) {
    case VK_SPACE:
      return L' ';
    case VK_RETURN:
      return L'\r';
    case VK_TAB:
      return L'\t';
    case VK_BACK:
      return L'\b';
    case VK_ESCAPE:
      return 0x1B;
    default:
      return 0;
  }
}

}  // namespace

// Only exact matches are removed from the queue; messages for child windows stay.
void RemoveMessagesOf(HWND hwnd) {
  std::erase_if(S().queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

void RemoveTimersOf(HWND hwnd) {
  std::erase_if(S().timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

// Clears every handle the state keeps for this window, along with its queued messages and timers,
// so none of them points at a window that is gone.
void WindowGone(HWND hwnd) {
  State& s = S();
  RemoveMessagesOf(hwnd);
  RemoveTimersOf(hwnd);
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
  if (s.trackLeave == hwnd) s.trackLeave = nullptr;
  if (s.lastMouseWindow == hwnd) s.lastMouseWindow = nullptr;
  if (s.leftWhileCaptured == hwnd) s.leftWhileCaptured = nullptr;
  if (s.lastClickWindow == hwnd) s.lastClickWindow = nullptr;
}

void NotifyHostCreated(Window* w) {
  State& s = S();
  if (s.host == nullptr) return;
  TopLevelInfo info;
  const POINT o = ClientOriginScreen(*w);
  const RECT c = ClientRectOf(*w);
  // ClientRectOf's right and bottom are used as width and height. Example: origin (100,50) with a
  // 300x200 client area gives {100,50,400,250}.
  info.clientScreen = RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
  // WS_CAPTION is two bits, and both must be set. A popup counts as one only when it has no
  // caption.
  info.captioned = (w->style & WS_CAPTION) == WS_CAPTION;
  info.popup = (w->style & WS_POPUP) != 0 && !info.captioned;
  info.owner = w->owner;
  info.title = w->text;
  w->hostKnows = true;
  s.host->TopLevelCreated(w->hwnd, info);
}

}  // namespace detail

using namespace detail;

void SetHost(Host* host) {
  S().host = host;
}
Host* GetHost() {
  return S().host;
}

void HostAdvanceClock(DWORD ms) {
  TheClock().shift += std::chrono::milliseconds(ms);
}

// Now() is read before the switch, and shift is chosen so that Now() continues from that value.
// Example: frozen at a reading of 500 and advanced 100 to 600, then thawed at real time 900: shift
// becomes 600 - 900 = -300, so Now() reads 600.
void HostFreezeClock(bool frozen) {
  Clock& c = TheClock();
  if (frozen == c.frozen) return;
  const auto now = Now();
  c.frozen = frozen;
  c.frozenAt = std::chrono::steady_clock::now();
  c.shift = now - c.frozenAt;  // the clock goes on from where it stood
}

// A null hwnd posts a thread message. The message is appended, so posted messages come out in
// order, stamped with the time and cursor position at posting.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd != nullptr && Find(hwnd) == nullptr) return FALSE;
  State& s = S();
  s.queue.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), s.cursorPos});
  return TRUE;
}

// Quit is a flag, not a queue entry, so only one WM_QUIT is pending and a later call replaces the
// exit code.
void PostQuitMessage(int exitCode) {
  S().quitPending = true;
  S().quitCode = exitCode;
}

// Returns -1 for a null msg, an unknown window, or when nothing can ever arrive. It returns FALSE
// for WM_QUIT and otherwise loops, waiting until something matches.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) return -1;
  if (hwnd != nullptr && Find(hwnd) == nullptr) return -1;
  for (;;) {
    if (Retrieve(msg, hwnd, filterMin, filterMax, true))
      return msg->message == WM_QUIT ? FALSE : TRUE;
    if (!Wait()) {
      *msg = MSG{};
      return -1;
    }
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) return FALSE;
  // A zero wait lets the host hand over pending events before the look. Without a host, Peek never
  // waits.
  if (S().host != nullptr) S().host->WaitForEvents(0);
  return Retrieve(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// The probe is unfiltered and removes nothing. The host is asked to wait only when nothing is
// ready yet.
BOOL WaitMessage() {
  MSG probe;
  if (Retrieve(&probe, nullptr, 0, 0, false)) return TRUE;
  return Wait() ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  // The timer may have been killed or reset between retrieval and dispatch, so the procedure is
  // checked against the live list. Timer messages that carry a procedure are never sent to the
  // window, and they return 0.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // Only a procedure that a live timer still names is called.
    const bool live = std::any_of(S().timers.begin(), S().timers.end(), [&](const Timer& t) {
      return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
    });
    if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Uses the Shift and Control state at the time of the call, not at the time of the message.
// Control counts only for WM_KEYDOWN, so a WM_SYSKEYDOWN letter still gives the letter.
BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  const auto vk = static_cast<UINT>(msg->wParam);
  const bool shift = (GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) != 0;
  const bool control = (GetKeyState(static_cast<int>(VK_CONTROL)) & 0x8000) != 0;
  const wchar_t ch = CharForKey(vk, shift, control && msg->message == WM_KEYDOWN);
  if (ch == 0) return FALSE;
  const UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // The character comes next, before anything else waiting.
  S().queue.push_front(
      MSG{msg->hwnd, charMessage, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
  return TRUE;
}

DWORD GetMessageTime() {
  return S().messageTime;
}

DWORD GetTickCount() {
  // Counts from the first call. The DWORD wraps after 2^32 ms.
  static const auto start = Now();  // the same clock, frozen or not: never before it
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Now() - start).count());
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  State& s = S();
  if (hwnd != nullptr && FindAlive(hwnd) == nullptr) return 0;
  // A thread timer ignores the id it is given and always gets a fresh one from 0x7001 upward, so
  // each call adds a new timer.
  if (hwnd == nullptr) {
    static UINT_PTR nextThreadTimer = 0x7000;
    id = ++nextThreadTimer;
  }
  // Intervals below 10 ms are raised to 10, so 0 becomes 10.
  const UINT interval = std::max<UINT>(elapseMs, 10);
  const auto due = Now() + std::chrono::milliseconds(interval);
  // The same window and id reset the existing timer instead of adding a second one.
  for (Timer& t : s.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = interval;
      t.proc = proc;
      t.due = due;
      // An id of 0 is reported as 1, so success is never the failure value 0.
      return id == 0 ? 1 : id;
    }
  }
  s.timers.push_back(Timer{hwnd, id, interval, proc, due});
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = S().timers;
  const auto before = timers.size();
  std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // TRUE only if at least one timer was removed.
  return timers.size() != before ? TRUE : FALSE;
}

}  // namespace quenmoor::win
