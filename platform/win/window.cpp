// Window classes, the window tree, window data and texts, and the default window procedure.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/system.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {
namespace detail {

// Made on first use. That first call also queues InstallStandardControls; installers run lazily,
// on the first class lookup that misses or on InitCommonControlsEx.
State& S() {
  // Never destroyed: windows still open at exit must not outlive the GDI objects they hold.
  static State* state = new State;
  // The standard controls are always there for a window that asks for them.
  static const bool controls = (state->installers.push_back(InstallStandardControls), true);
  (void)controls;
  return *state;
}

// Finds any window still in the table, including one being destroyed, so WM_DESTROY and
// WM_NCDESTROY still reach it. Null and unknown handles give nullptr.
Window* Find(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  auto& windows = S().windows;
  auto it = windows.find(Key(hwnd));
  return it == windows.end() ? nullptr : it->second.get();
}

// Like Find, but a window marked by MarkDestroying counts as gone, so during teardown nothing is
// created under it, shown or enabled.
Window* FindAlive(HWND hwnd) {
  Window* w = Find(hwnd);
  return (w != nullptr && !w->destroying) ? w : nullptr;
}

Window::~Window() = default;

// The flag is set before running, so an installer that looks up a class does not start the list
// again. The list is copied because an installer may add another. AddClassInstaller clears the
// flag, so the next call runs the whole list again.
void RunClassInstallers() {
  State& s = S();
  if (s.installersRun) return;
  s.installersRun = true;
  const auto installers = s.installers;
  for (ClassInstaller install : installers) install();
}

// Copies at most maxCount - 1 characters, always terminates and returns the count copied: "Hello"
// with maxCount 3 gives "He" and 2. A null buffer or a maxCount of 0 or less copies nothing.
int CopyTextOut(const std::wstring& text, LPWSTR buffer, int maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(maxCount - 1));
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
  return static_cast<int>(n);
}

namespace {

// Integer names match the class atom, strings match through SameName. Classes are scanned in
// registration order.
std::shared_ptr<WindowClass> LookUpClass(LPCWSTR name) {
  if (name == nullptr) return nullptr;
  for (auto& c : S().classes) {
    if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<UINT_PTR>(name))
                             : SameName(c->name, name)) {
      return c;
    }
  }
  return nullptr;
}

// A miss runs the pending installers once and looks again, so standard classes can register on
// first need.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) {
  auto cls = LookUpClass(name);
  if (cls == nullptr && !S().installersRun) {
    RunClassInstallers();
    cls = LookUpClass(name);
  }
  return cls;
}

// Takes the window out of its parent's child list, or out of topLevels when it has no parent; its
// own children stay linked to it.
void Unlink(Window* w) {
  State& s = S();
  if (w->parent != nullptr) {
    if (Window* p = Find(w->parent)) {
      std::erase(p->children, w->hwnd);
    }
  } else {
    std::erase(s.topLevels, w->hwnd);
  }
}

// Walks up the parent chain from hwnd, so a window counts as inside its own subtree. Owned windows
// are not inside their owner's.
bool InSubtree(HWND root, HWND hwnd) {
  for (Window* w = Find(hwnd); w != nullptr; w = Find(w->parent)) {
    if (w->hwnd == root) return true;
  }
  return false;
}

// Marks the whole subtree before any message goes out, so WM_DESTROY handlers find no alive window
// there to create under or show.
void MarkDestroying(Window* w) {
  w->destroying = true;
  for (HWND c : w->children) {
    if (Window* cw = Find(c)) MarkDestroying(cw);
  }
}

// WM_DESTROY goes to a parent before its children. The window is looked up again after the message
// because its handler may have freed it. The child list is copied because handlers may change it.
void SendDestroy(HWND hwnd) {
  if (Find(hwnd) == nullptr) return;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  const auto children = w->children;
  for (HWND c : children) SendDestroy(c);
}

// Frees bottom-up. Children go first, then WM_NCDESTROY; then accessibility and the host are told,
// DCs forgotten, and the window unlinked and erased. Erasing the map entry deletes the Window, so
// w is dead after the last line.
void FreeWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  const auto children = w->children;
  for (HWND c : children) FreeWindow(c);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  w = Find(hwnd);
  if (w == nullptr) return;
  NotifyWinEvent(EVENT_OBJECT_DESTROY, hwnd, OBJID_WINDOW, CHILDID_SELF);
  WindowGone(hwnd);
  ForgetDCsOf(hwnd);
  const bool topLevel = w->parent == nullptr;
  Unlink(w);
  if (topLevel && w->hostKnows && S().host != nullptr) S().host->TopLevelDestroyed(hwnd);
  S().windows.erase(Key(hwnd));
}

}  // namespace
}  // namespace detail

using namespace detail;

// Refuses a null class, a null procedure, an integer or empty name, and a name already registered;
// installers do not run for this check. Negative extra sizes become 0. Atoms come from
// S().nextAtom in order.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
  if (IS_INTRESOURCE(wc->lpszClassName) || wc->lpszClassName[0] == L'\0') return 0;
  if (LookUpClass(wc->lpszClassName) != nullptr) return 0;  // already registered
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->atom = S().nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = std::max(0, wc->cbClsExtra);
  c->wndExtra = std::max(0, wc->cbWndExtra);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSmall = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  S().classes.push_back(c);
  return c->atom;
}

// A class stays registered while any window uses it, even one being destroyed.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  auto c = LookUpClass(className);
  if (c == nullptr) return FALSE;
  for (auto& [key, w] : S().windows) {
    if (w->cls == c) return FALSE;  // still in use
  }
  std::erase(S().classes, c);
  return TRUE;
}

// May run installers to find a standard class. lpszClassName points into the class record, so it
// is valid only while the class stays registered. Returns the atom, non-zero for any found class.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  auto c = FindClass(className);
  if (c == nullptr || wc == nullptr) return FALSE;
  wc->cbSize = sizeof(WNDCLASSEXW);
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = c->name.c_str();
  wc->hIconSm = c->iconSmall;
  return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  return CopyTextOut(w->cls->name, buffer, maxCount);
}

// Reads only the listed class fields. Other indices, class extra bytes included, give 0.
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  const WindowClass& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
      return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
      return c.style;
    default:
      return 0;
  }
}

void AddClassInstaller(ClassInstaller installer) {
  if (installer == nullptr) return;
  S().installers.push_back(installer);
  S().installersRun = false;
}

// The window enters the tables before WM_NCCREATE, so its procedure can use the handle at once.
// Any message can destroy it, so it is looked up again after each send, and null is returned once
// it is gone.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  State& s = S();
  auto cls = FindClass(className);
  if (cls == nullptr) return nullptr;
  Window* parentWindow = nullptr;
  if (parent != nullptr) {
    parentWindow = FindAlive(parent);
    if (parentWindow == nullptr) return nullptr;
  } else if ((style & WS_CHILD) != 0) {
    return nullptr;  // a child needs a parent
  }

  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  // Handles come from S().nextHandle in steps of 4 and serve as map keys.
  w->hwnd = reinterpret_cast<HWND>(s.nextHandle);
  s.nextHandle += 4;
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style & ~WS_VISIBLE;  // shown at the end, as ShowWindow would
  w->exStyle = exStyle;
  w->instance = instance;
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  // A child takes menu as its control id and starts with its parent's keyboard-cue state. A
  // non-child given a parent becomes an owned top-level window, owned by that parent's top-level
  // window rather than by the parent itself.
  if ((style & WS_CHILD) != 0) {
    w->parent = parent;
    w->id = reinterpret_cast<LONG_PTR>(menu);
    w->uiState = parentWindow->uiState;
  } else if (parentWindow != nullptr) {
    Window* top = TopLevelOf(parentWindow);
    w->owner = top->hwnd;
  }
  // CW_USEDEFAULT in x sets y too, and in width sets height too. A top-level window given both
  // gets (100, 100, 740, 580); a child gets (0, 0, 0, 0).
  if (x == CW_USEDEFAULT) {
    x = (style & WS_CHILD) ? 0 : 100;
    y = (style & WS_CHILD) ? 0 : 100;
  }
  if (width == CW_USEDEFAULT) {
    width = (style & WS_CHILD) ? 0 : 640;
    height = (style & WS_CHILD) ? 0 : 480;
  }
  width = std::max(0, width);
  height = std::max(0, height);
  w->rect = RECT{x, y, x + width, y + height};
  const HWND hwnd = w->hwnd;
  s.windows.emplace(Key(hwnd), std::move(owned));
  if (parentWindow != nullptr && w->parent != nullptr) {
    parentWindow->children.push_back(hwnd);  // new children go to the bottom of the z-order
  } else {
    s.topLevels.push_back(hwnd);  // its surface is made when it is first painted
  }

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  // A window that refuses WM_NCCREATE is freed without WM_DESTROY; it receives only WM_NCDESTROY.
  if (SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    if (Find(hwnd) != nullptr) {
      MarkDestroying(Find(hwnd));
      FreeWindow(hwnd);
    }
    return nullptr;
  }
  if (Find(hwnd) == nullptr) return nullptr;
  // The host hears of a top-level window only after WM_NCCREATE, whose default handling stores the
  // title.
  if (Window* created = Find(hwnd); created->parent == nullptr)
    NotifyHostCreated(created);  // with its title
  // WM_CREATE returning -1 goes through the full DestroyWindow, so WM_DESTROY is sent.
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  w = FindAlive(hwnd);
  if (w == nullptr) return nullptr;
  // The first WM_SIZE carries the client size and the first WM_MOVE the window rectangle's
  // top-left corner.
  const RECT client = ClientRectOf(*w);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  w = FindAlive(hwnd);
  if (w == nullptr) return nullptr;
  SendMessageW(hwnd, WM_MOVE, 0, MakePointLParam(w->rect.left, w->rect.top));
  NotifyWinEvent(EVENT_OBJECT_CREATE, hwnd, OBJID_WINDOW, CHILDID_SELF);
  // WS_VISIBLE was masked off above, so the window is shown here, through ShowWindow, once it is
  // complete.
  if ((style & WS_VISIBLE) != 0 && FindAlive(hwnd) != nullptr) ShowWindow(hwnd, SW_SHOW);
  return FindAlive(hwnd) != nullptr ? hwnd : nullptr;
}

// An unknown window, or one already being destroyed, gives FALSE, so a nested call during teardown
// does nothing.
BOOL DestroyWindow(HWND hwnd) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  State& s = S();
  // Owned windows (tooltips, popups) go first.
  std::vector<HWND> owned;
  // Collected first because destroying an owned window edits topLevels. Each one's own owned
  // windows go with it through the recursion.
  for (HWND t : s.topLevels) {
    Window* tw = Find(t);
    if (tw != nullptr && tw->owner == hwnd) owned.push_back(t);
  }
  for (HWND o : owned) DestroyWindow(o);
  w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;

  // Before anything is freed, a visible child's area is repainted in its parent, or the host is
  // told a top-level surface is hidden.
  if ((w->style & WS_VISIBLE) != 0) {
    if (w->parent != nullptr) {
      InvalidateParentArea(w);
    } else if (s.host != nullptr) {
      s.host->TopLevelShown(hwnd, false);
    }
  }
  MarkDestroying(w);
  // A capture holder inside the subtree gets WM_CAPTURECHANGED. Focus, activation and leave
  // tracking are just cleared, with no messages.
  if (s.capture != nullptr && InSubtree(hwnd, s.capture)) {
    const HWND old = s.capture;
    s.capture = nullptr;
    if (Find(old) != nullptr) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  }
  if (s.focus != nullptr && InSubtree(hwnd, s.focus)) s.focus = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.trackLeave != nullptr && InSubtree(hwnd, s.trackLeave)) s.trackLeave = nullptr;
  // WM_DESTROY runs top-down over the still-linked tree, then FreeWindow frees it bottom-up.
  SendDestroy(hwnd);
  FreeWindow(hwnd);
  return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (proc == nullptr) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

// The named indices read fields; any other non-negative index reads the extra bytes, where index
// plus the size of LONG_PTR must fit. With 16 extra bytes and an 8-byte LONG_PTR, offsets 0 to 8
// work and 9 gives 0. memcpy handles any offset, aligned or not.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent != nullptr ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    default:
      break;
  }
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
  LONG_PTR v = 0;
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

// Returns the old value. Style changes only store the bits; no message, repaint or host update
// follows. A zero procedure is refused and gives 0, so this call never makes the procedure null.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      if (value == 0) return 0;
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_HWNDPARENT:
      return 0;  // re-parenting is not supported
    default:
      break;
  }
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) return 0;
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

// Style values go through DWORD so a high bit such as 0x80000000 is not sign-extended. Other
// indices take the LONG sign-extended to LONG_PTR.
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    return static_cast<LONG>(
        SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
  }
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Also TRUE while the window is being destroyed.
BOOL IsWindow(HWND hwnd) {
  return Find(hwnd) != nullptr ? TRUE : FALSE;
}

// Only strict descendants along the parent chain count. A window is not its own child, and an
// owned window is not its owner's child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || Find(parent) == nullptr) return FALSE;
  for (Window* p = Find(w->parent); p != nullptr; p = Find(p->parent)) {
    if (p->hwnd == parent) return TRUE;
  }
  return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return (w != nullptr && VisibleChain(*w)) ? TRUE : FALSE;
}

// Reads only the window's own WS_DISABLED bit, not its ancestors'.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return (w != nullptr && (w->style & WS_DISABLED) == 0) ? TRUE : FALSE;
}

// Returns the visibility before the call. WM_SHOWWINDOW is sent before the style changes, and the
// window is looked up again because the handler may destroy it.
BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  const bool show = cmd != SW_HIDE;
  if (show == wasVisible) {
    // A visible top-level window can still change between minimised, maximised and normal.
    if (show && w->parent == nullptr && cmd != SW_SHOW && cmd != SW_SHOWNA && S().host != nullptr) {
      S().host->TopLevelShowCommand(hwnd, cmd);
    }
    return wasVisible ? TRUE : FALSE;
  }
  SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  w = FindAlive(hwnd);
  if (w == nullptr) return wasVisible ? TRUE : FALSE;
  State& s = S();
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateAll(w, true);
    if (w->parent == nullptr) {
      if (s.host != nullptr) {
        s.host->TopLevelShown(hwnd, true);
        s.host->TopLevelShowCommand(hwnd, cmd);
      }
      // A top-level window becomes active when shown; the no-activate commands and WS_POPUP
      // windows do not activate.
      const bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                            cmd != SW_SHOWMINNOACTIVE && (w->style & WS_POPUP) == 0;
      if (activate) SetActiveWindow(hwnd);
    }
  } else {
    w->style &= ~WS_VISIBLE;
    if (w->parent != nullptr) {
      InvalidateParentArea(w);
    } else if (s.host != nullptr) {
      s.host->TopLevelShown(hwnd, false);
    }
    // Hiding drops a focus held by the window or a child of it, without WM_KILLFOCUS.
    if (s.focus != nullptr && (s.focus == hwnd || IsChild(hwnd, s.focus))) {
      s.focus = nullptr;
    }
  }
  NotifyWinEvent(show ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hwnd, OBJID_WINDOW, CHILDID_SELF);
  return wasVisible ? TRUE : FALSE;
}

// Returns TRUE when the window was disabled before. Any focus inside a window being disabled is
// removed through SetFocus before WM_ENABLE goes out.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    SendMessageW(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    State& s = S();
    if (s.focus != nullptr && (s.focus == hwnd || IsChild(hwnd, s.focus))) SetFocus(nullptr);
    SendMessageW(hwnd, WM_ENABLE, FALSE, 0);
  }
  // True only when the state changed: enabling a disabled window compares true with true and sends
  // the event, while enabling an enabled one does not.
  if ((enable != FALSE) == wasDisabled)
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
  return wasDisabled ? TRUE : FALSE;
}

// A top-level window reports its owner, if any.
HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  return w->parent != nullptr ? w->parent : w->owner;
}

HWND GetAncestorTopLevel(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? nullptr : TopLevelOf(w)->hwnd;
}

// Children are appended at the bottom of the z-order, so front() is the topmost child and
// GW_HWNDNEXT steps downward. Hidden windows are included.
HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  const std::vector<HWND>* siblings = &S().topLevels;
  if (w->parent != nullptr) {
    Window* p = Find(w->parent);
    if (p == nullptr) return nullptr;
    siblings = &p->children;
  }
  auto it = std::find(siblings->begin(), siblings->end(), hwnd);
  if (it == siblings->end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings->front();
    case GW_HWNDLAST:
      return siblings->back();
    case GW_HWNDNEXT:
      return (it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings->begin()) ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

// Searches direct children only and returns the first with that id in list order; nested controls
// are not found.
HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Find(dialog);
  if (w == nullptr) return nullptr;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (cw != nullptr && static_cast<int>(cw->id) == id) return c;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return (w == nullptr || w->parent == nullptr) ? 0 : static_cast<int>(w->id);
}

// Goes through WM_SETTEXT, so a replaced window procedure sees the change; the result is whatever
// that procedure returns.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (Find(hwnd) == nullptr) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

// The buffer is emptied first, so an unknown window, or a procedure that writes nothing, leaves an
// empty string.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  buffer[0] = L'\0';
  if (Find(hwnd) == nullptr) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (Find(hwnd) == nullptr) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  return SetWindowTextW(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) {
    if (buffer != nullptr && maxCount > 0) buffer[0] = L'\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, buffer, maxCount));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(GetDlgItem(dialog, id), msg, wParam, lParam);
}

// Calls the procedure directly and synchronously; nothing is queued. A window being destroyed
// still gets messages; an unknown one gives 0.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->proc == nullptr) return 0;
  return w->proc(hwnd, msg, wParam, lParam);
}

namespace {

void FillWithClassBrush(Window* w, HDC hdc) {
  HBRUSH brush = w->cls->background;
  if (brush == nullptr) return;
  FillClientWithBrush(hdc, ClientRectOf(*w), brush);
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (msg) {
    // The top-level window decides on a change of keyboard cues and tells every window below it.
    case WM_CHANGEUISTATE: {
      // A child hands the request up, so only the top-level window compares states.
      if (w->parent != nullptr) return SendMessageW(w->parent, WM_CHANGEUISTATE, wParam, 0);
      const WORD action = LOWORD(wParam);
      const UINT flags = HIWORD(wParam) & (UISF_HIDEFOCUS | UISF_HIDEACCEL);
      // WM_UPDATEUISTATE is sent only when the top-level state changes. With UISF_HIDEFOCUS set, a
      // UIS_CLEAR of it changes the state; a UIS_SET of it does not.
      const UINT next = action == UIS_SET     ? (w->uiState | flags)
                        : action == UIS_CLEAR ? (w->uiState & ~flags)
                                              : w->uiState;
      if (next != w->uiState) SendMessageW(hwnd, WM_UPDATEUISTATE, wParam, 0);
      return 0;
    }
    // Applies the change here and passes it down the tree. The child list is copied because
    // handlers may alter it, and windows being destroyed are skipped.
    case WM_UPDATEUISTATE: {
      const WORD action = LOWORD(wParam);
      const UINT flags = HIWORD(wParam) & (UISF_HIDEFOCUS | UISF_HIDEACCEL);
      if (action == UIS_SET) w->uiState |= flags;
      if (action == UIS_CLEAR) w->uiState &= ~flags;
      const auto children = w->children;
      for (HWND c : children) {
        if (FindAlive(c) != nullptr) SendMessageW(c, WM_UPDATEUISTATE, wParam, 0);
      }
      return 0;
    }
    case WM_QUERYUISTATE:
      return static_cast<LRESULT>(w->uiState);
    // Stores the title from CREATESTRUCTW unless it is an integer resource; returning TRUE lets
    // creation go on.
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
        w->text = cs->lpszName;
      return TRUE;
    }
    // A null text becomes empty. A top-level window's title also goes to the host.
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      w->text = text != nullptr ? text : L"";
      if (w->parent == nullptr && S().host != nullptr)
        S().host->TopLevelTitleChanged(hwnd, w->text);
      NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_WINDOW, CHILDID_SELF);
      return TRUE;
    }
    // wParam is clamped to int range; returns the characters copied, without the NUL.
    case WM_GETTEXT:
      return CopyTextOut(w->text, reinterpret_cast<LPWSTR>(lParam),
                         static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Returns 1 when the class brush filled the client area, 0 when the class has no brush.
    case WM_ERASEBKGND:
      if (w->cls->background == nullptr) return 0;
      FillWithClassBrush(w, reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if ((lParam & PRF_CHECKVISIBLE) != 0 && !IsWindowVisible(hwnd)) return 0;
      if ((lParam & PRF_ERASEBKGND) != 0) SendMessageW(hwnd, WM_ERASEBKGND, wParam, 0);
      if ((lParam & PRF_CLIENT) != 0) SendMessageW(hwnd, WM_PRINTCLIENT, wParam, lParam);
      // The window is looked up again after the messages above. Each child is drawn with the DC
      // origin moved to its client area: its rectangle plus its non-client insets. SaveDC and
      // RestoreDC keep those offsets from adding up across children. PRF_CHECKVISIBLE is dropped
      // for children because hidden ones are already skipped.
      if ((lParam & PRF_CHILDREN) != 0 && (w = Find(hwnd)) != nullptr) {
        // Children print at their place, bottom of the z-order first so upper ones end on top.
        const auto children = w->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
          Window* c = Find(*it);
          if (c == nullptr || (c->style & WS_VISIBLE) == 0) continue;
          const RECT in = NonClientInsets(*c);
          const int saved = SaveDC(dc);
          OffsetViewportOrgEx(dc, c->rect.left + in.left, c->rect.top + in.top, nullptr);
          SendMessageW(*it, WM_PRINT, wParam, lParam & ~PRF_CHECKVISIBLE);
          RestoreDC(dc, saved);
        }
      }
      return 0;
    }
    case WM_SETCURSOR: {
      // A child asks its parent first and stops if the parent set a cursor. Otherwise only over
      // the client area, HTCLIENT in the low word of lParam, is a class cursor set.
      if (w->parent != nullptr && (w->style & WS_CHILD) != 0) {
        if (SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam) != 0) return TRUE;
      }
      // The class cursor of the window under the pointer (wParam), which may be a child.
      Window* under = Find(reinterpret_cast<HWND>(wParam));
      if (under == nullptr) under = Find(hwnd);
      if (under != nullptr &&
          static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))) == HTCLIENT &&
          under->cls->cursor != nullptr) {
        SetCursor(under->cls->cursor);
        return TRUE;
      }
      return FALSE;
    }
    // The whole window counts as client area.
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCPAINT:
      PaintFrame(w);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      // Editable text sits on the window colour, everything else on the face colour.
      const int face =
          (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) ? COLOR_WINDOW : COLOR_BTNFACE;
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(face));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(face));
    }
    case WM_ACTIVATE:
      // A non-zero low word means activation. Focus then moves to the window unless it is already
      // on it or one of its children.
      if (LOWORD(wParam) != 0) {
        HWND focus = GetFocus();
        if (focus == nullptr || (focus != hwnd && IsChild(hwnd, focus) == FALSE)) SetFocus(hwnd);
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    // Returns the previous icon of that size; a top-level window's new icon also goes to the host.
    case WM_SETICON: {
      HICON icon = reinterpret_cast<HICON>(lParam);
      HICON old;
      const bool big = wParam == ICON_BIG;
      if (big) {
        old = w->iconBig;
        w->iconBig = icon;
      } else {
        old = w->iconSmall;
        w->iconSmall = icon;
      }
      if (w->parent == nullptr && S().host != nullptr)
        S().host->TopLevelIconChanged(hwnd, big, icon);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    // WM_SIZE goes out when the size changed and WM_MOVE when the position changed. WM_MOVE
    // carries the client origin: the window rectangle's corner plus its non-client insets.
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pos == nullptr) return 0;
      if ((pos->flags & SWP_NOSIZE) == 0) {
        const RECT client = ClientRectOf(*w);
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
      }
      if ((pos->flags & SWP_NOMOVE) == 0 && (w = Find(hwnd)) != nullptr) {
        const RECT client = ClientRectOf(*w);
        POINT origin{client.left, client.top};
        const RECT in = NonClientInsets(*w);
        origin.x = w->rect.left + in.left;
        origin.y = w->rect.top + in.top;
        SendMessageW(hwnd, WM_MOVE, 0, MakePointLParam(origin.x, origin.y));
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
      // The high bit of GetKeyState means Alt is down. WM_CLOSE is posted to the top-level window,
      // so it arrives after this key message is done.
      if (wParam == VK_F4 && (GetKeyState(static_cast<int>(VK_MENU)) & 0x8000) != 0) {
        PostMessageW(TopLevelOf(w)->hwnd, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before comparing with SC_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace quenmoor::win
