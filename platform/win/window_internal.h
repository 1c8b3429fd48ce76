// The window system's own tables. Only the window system's sources include this.
#pragma once

#include <cwctype>

#include <cairo.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/owners/cairo_owners.h"
#include "platform/win/accessible.h"
#include "platform/win/host.h"
#include "platform/win/window.h"

namespace quenmoor::win::detail {

// Names of classes and faces compare without regard to case, as the classic system does.
inline bool SameName(const std::wstring& a, LPCWSTR b) {
  size_t i = 0;
  for (; b[i] != L'\0'; ++i) {
    if (i >= a.size() ||
        std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
      return false;
    }
  }
  return i == a.size();
}

struct WindowClass {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

// What a dialog window keeps beside its window data.
struct DialogState {
  DialogState() = default;
  DialogState(const DialogState&) = delete;
  DialogState& operator=(const DialogState&) = delete;
  ~DialogState();
  HFONT font = nullptr;       // WM_SETFONT / WM_GETFONT
  HFONT ownedFont = nullptr;  // the template's font, made by the dialog and deleted with it
  WORD defId = 0;             // DM_SETDEFID; 0 = the first BS_DEFPUSHBUTTON
  HWND lastFocus = nullptr;
};

// A region in one coordinate space, owned.
struct Region {
  cairo_region_t* r;
  Region() : r(cairo_region_create()) {}
  explicit Region(const RECT& rc);
  Region(const Region& o) : r(cairo_region_copy(o.r)) {}
  Region& operator=(const Region& o) {
    if (this != &o) {
      cairo_region_destroy(r);
      r = cairo_region_copy(o.r);
    }
    return *this;
  }
  ~Region() { cairo_region_destroy(r); }
  bool Empty() const { return cairo_region_is_empty(r) != 0; }
  void Add(const RECT& rc);
  void Subtract(const RECT& rc);
  void Intersect(const RECT& rc);
  void Intersect(const Region& o) { cairo_region_intersect(r, o.r); }
  void Union(const Region& o) { cairo_region_union(r, o.r); }
  void SubtractRegion(const Region& o) { cairo_region_subtract(r, o.r); }
  void Translate(int dx, int dy) { cairo_region_translate(r, dx, dy); }
  void Clear();
  RECT Extents() const;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;       // child windows only
  HWND owner = nullptr;        // owned top-level windows
  std::vector<HWND> children;  // z-order, top first
  RECT rect{};  // window rectangle: in the parent's client coordinates, screen for top-level
  std::wstring text;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  std::vector<unsigned char> extra;
  Region update;  // client coordinates
  bool erase = false;
  bool internalPaint = false;
  bool frameDirty = true;  // the non-client frame of a child waits for WM_NCPAINT
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  bool destroying = false;
  bool hostKnows = false;  // the host was told of this top-level window
  // Keyboard cues (focus rectangles) stay hidden until the keyboard is used to navigate.
  UINT uiState = UISF_HIDEFOCUS | UISF_HIDEACCEL;
  CairoSurface surface;  // top-level windows: the client area's pixels
  std::unique_ptr<DialogState> dialog;
  ~Window();
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  TIMERPROC proc;
  std::chrono::steady_clock::time_point due;
};

struct PaintTarget {
  HWND hwnd;
  CairoSurface scratch;  // what the DC draws into
  RECT bounds;           // where the scratch lies on the top-level surface
  POINT origin;          // the window's client origin on the scratch
  Region clip;           // surface coordinates: what the scratch may change
  HWND topLevel;
  bool screen;  // GetDC(NULL): draws nowhere
};

struct State {
  std::unordered_map<UINT_PTR, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevels;  // creation order
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::vector<ClassInstaller> installers;
  bool installersRun = false;
  ATOM nextAtom = 0xC000;
  UINT_PTR nextHandle = 0x10000;

  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  DWORD messageTime = 0;

  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND trackLeave = nullptr;
  HWND lastMouseWindow = nullptr;
  HWND leftWhileCaptured = nullptr;  // the top-level the pointer left while a capture held it
  POINT cursorPos{};
  HCURSOR cursor = nullptr;
  int modalWork = 0;  // nesting of RunModalWork: the busy cursor stays
  bool keyDown[256] = {};
  bool keyToggled[256] = {};
  // Double clicks.
  HWND lastClickWindow = nullptr;
  UINT lastClickMessage = 0;
  DWORD lastClickTime = 0;
  POINT lastClickPos{};

  std::unordered_map<UINT_PTR, PaintTarget> dcs;
  Host* host = nullptr;
};

State& S();
Window* Find(HWND hwnd);
Window* FindAlive(HWND hwnd);
inline UINT_PTR Key(HWND hwnd) {
  return reinterpret_cast<UINT_PTR>(hwnd);
}

// Runs every class installer that has not run yet.
void RunClassInstallers();

// Geometry helpers (geometry.cpp).
RECT NonClientInsets(const Window& w);  // left, top, right, bottom widths
RECT ClientRectOf(const Window& w);     // client rectangle in client coordinates (0,0 origin)
POINT ClientOriginScreen(const Window& w);
POINT WindowOriginScreen(const Window& w);
Window* TopLevelOf(Window* w);
// The client origin of `w` on its top-level window's surface.
POINT ClientOriginOnSurface(const Window& w);
bool VisibleChain(const Window& w);
bool EnabledChain(const Window& w);
HWND HitTest(Window* top, POINT client);  // deepest enabled visible window under the point

// Painting (paint.cpp).
void InvalidateClient(Window* w, const Region& clientRegion, bool erase, bool children);
void InvalidateAll(Window* w, bool erase);
void InvalidateParentArea(Window* w);
HWND FindWindowToPaint(HWND filter);
void UpdateNow(Window* w);
void EnsureSurface(Window* top);
void ForgetDCsOf(HWND hwnd);
// Fills the client rectangle of the DC's window with a brush (also COLOR_x + 1 values).
void FillClientWithBrush(HDC hdc, const RECT& client, HBRUSH brush);
// Draws the border and edges of a child window's non-client area.
void PaintFrame(Window* w);

// Queue (queue.cpp).
void RemoveMessagesOf(HWND hwnd);
void RemoveTimersOf(HWND hwnd);
void WindowGone(HWND hwnd);
void NotifyHostCreated(Window* w);

// Text bounded to a buffer of maxCount characters including the terminator.
int CopyTextOut(const std::wstring& text, LPWSTR buffer, int maxCount);

}  // namespace quenmoor::win::detail
