// The seam between the window system and whatever shows its top-level windows: a GTK window on
// a desktop, or the headless host of the tests and the off-screen renderer.
//
// The window system calls the host to present windows; the host feeds input back through the
// Host* functions below. Nothing here blocks forever: every wait has a timeout.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace quenmoor::win {

enum class CursorShape { Arrow, Hand, IBeam, Wait, Cross, No, SizeAll };

enum class MouseButton { Left, Right, Middle };

struct TopLevelInfo {
  RECT clientScreen;  // the client area in screen coordinates; the surface has its size
  bool captioned;     // has a caption and frame that the host draws (WS_CAPTION)
  bool popup;         // a popup such as a tooltip: no decoration, no focus, no taskbar entry
  HWND owner;         // top-level owner, or null
  std::wstring title;
};

// What the open-file dialog asks for: filters as (description, pattern list) pairs, the filter
// selected first (0-based), the default extension without the dot, the folder it opens in (empty:
// the host's choice, the user's pictures folder where there is one).
struct OpenFileRequest {
  std::vector<std::pair<std::wstring, std::wstring>> filters;
  size_t selectedFilter = 0;
  std::wstring defaultExtension;
  std::wstring title;
  std::wstring initialName;
  std::wstring initialFolder;
};

class Host {
 public:
  virtual ~Host() = default;

  virtual void TopLevelCreated(HWND hwnd, const TopLevelInfo& info) = 0;
  virtual void TopLevelDestroyed(HWND hwnd) = 0;
  virtual void TopLevelShown(HWND hwnd, bool visible) = 0;
  // The SW_ value a visible top-level window was shown with (minimised, maximised, normal...).
  virtual void TopLevelShowCommand(HWND hwnd, int showCommand) {
    (void)hwnd;
    (void)showCommand;
  }
  // The client area moved or changed size; after a size change the next Present brings a new
  // surface of the new size.
  virtual void TopLevelMoved(HWND hwnd, const RECT& clientScreen) = 0;
  virtual void TopLevelTitleChanged(HWND hwnd, std::wstring_view title) = 0;
  virtual void TopLevelIconChanged(HWND hwnd, bool big, HICON icon) = 0;
  // The rectangle (client coordinates) of the window's surface has new pixels. The surface
  // stays owned by the window system and lives until the window is destroyed or resized.
  virtual void Present(HWND hwnd, cairo_surface_t* surface, const RECT& changed) = 0;

  // Waits at most timeoutMs milliseconds (negative: until something happens) for input and
  // feeds what came through the Host* functions. Returns true when anything was fed.
  virtual bool WaitForEvents(int timeoutMs) = 0;

  virtual void SetCursor(CursorShape shape) = 0;
  virtual RECT ScreenRect() = 0;
  virtual RECT WorkArea() = 0;

  // Runs the open-file dialog modally. The owner's windows must keep repainting meanwhile: the
  // host calls HostPaintPending() whenever it runs its own loop. nullopt = cancelled.
  virtual std::optional<std::string> RunOpenFileDialog(HWND owner,
                                                       const OpenFileRequest& request) = 0;
  // Opens a web address or document with the desktop's default handler.
  virtual bool OpenAddress(std::wstring_view verb, std::wstring_view address) = 0;

  virtual void SetClipboardText(std::wstring_view text) = 0;
  virtual std::wstring ClipboardText() = 0;

  // Device pixels per logical pixel of a top-level window's screen (2 on a high-density screen
  // at twice the size): the window's surface draws at that density, its layout stays the same.
  // A null handle asks for the main screen's.
  virtual int SurfaceScale(HWND hwnd) {
    (void)hwnd;
    return 1;
  }

  // Long work (RunModalWork) runs on a worker thread while the window keeps painting; a host may
  // ask for it to run on the calling thread instead (an off-screen renderer has nobody waiting).
  virtual bool WorkInBackground() const { return true; }
  // Called from any thread: ends the current or next WaitForEvents early.
  virtual void Wake() {}

  // Something of a window changed for assistive technology (EVENT_OBJECT_*, accessible.h); the
  // host asks GetAccessibleInfo for what it now is.
  virtual void WinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
    (void)event;
    (void)hwnd;
    (void)idObject;
    (void)idChild;
  }
};

// The host in use; null until one is installed. The window system does not own it.
void SetHost(Host* host);
Host* GetHost();

// Input from the host, in client coordinates of the top-level window. `time` is the event's
// time in milliseconds (used for double clicks).
void HostMouseMove(HWND topLevel, POINT client, DWORD time);
void HostMouseButton(HWND topLevel, MouseButton button, bool down, POINT client, DWORD time);
// The pointer left the top-level window.
void HostMouseLeft(HWND topLevel);
// A key went down or up (virtual key code, VK_*).
void HostKey(HWND topLevel, UINT vk, bool down);
// A character the keyboard produced that no virtual key stands for (TranslateMessage makes the
// characters of plain keys).
void HostChar(HWND topLevel, wchar_t ch);
// The user asked to close the window (the close button, Alt+F4).
void HostClose(HWND topLevel);
// True when a drop of files at `client` would reach a window that accepts files.
bool HostAcceptsFiles(HWND topLevel, POINT client);
// Files (paths as the file system's bytes) dropped at `client`: queues WM_DROPFILES for the
// window there that accepts files, or its nearest ancestor that does. False when none does.
bool HostDropFiles(HWND topLevel, POINT client, const std::vector<std::string>& paths);
// Moves the window system's clock (timers, GetTickCount) on at once, for hosts that script
// time: a test advances it in place of sleeping.
void HostAdvanceClock(DWORD ms);
// Frozen, the clock moves only by HostAdvanceClock; unfrozen, it follows real time again.
void HostFreezeClock(bool frozen);
// Paints every window that waits for painting, now; for hosts running a loop of their own.
void HostPaintPending();
// The window's screen changed its scale (Host::SurfaceScale): the surface is made anew at the new
// density and everything is painted again.
void HostScaleChanged(HWND topLevel);
// The surface that a top-level window's windows draw into (null for other handles); its size is
// the client area's times the host's scale, with that scale as cairo's device scale.
cairo_surface_t* HostSurface(HWND topLevel);

// Icons that LoadImageW made: the image bytes of the resource (PNG or ICO) and the asked size.
struct IconData {
  std::vector<unsigned char> bytes;
  int cx = 0;
  int cy = 0;
};
const IconData* GetIconData(HICON icon);

}  // namespace quenmoor::win
