// The GTK 3 host: shows the window system's top-level windows on a desktop (X11 or Wayland) and
// feeds GDK's input back to it.
//
// Starting the desktop program:
//
//   std::string error;
//   std::unique_ptr<quenmoor::host::GtkHost> host = quenmoor::host::GtkHost::Start(&argc, &argv,
//   &error); if (!host) {
//     std::fprintf(stderr, "quenmoor: %s\n", error.c_str());  // e.g. no display
//     return 1;
//   }
//   // ... create the windows and run the message loop (GetMessageW waits on the host) ...
//   // the host uninstalls itself when it goes out of scope
//
// While it lives the host is the window system's host (SetHost); its destructor puts the previous
// one back. One GtkHost per process, used from the thread that started it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/host.h"

namespace quenmoor::host {

class GtkHost : public win::Host {
 public:
  // Opens the display (gtk_init_check; GTK takes its own options out of argc/argv) and installs
  // the host. Null when there is no display to open; `error` (optional) then gets one line that
  // says why.
  static std::unique_ptr<GtkHost> Start(int* argc, char*** argv, std::string* error = nullptr);

  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  // The colour profile of the screen as the desktop publishes it for colour-managed programs (on
  // X11 the root window's _ICC_PROFILE, the first monitor's), unchecked; empty where none is
  // published, and on Wayland.
  std::vector<std::uint8_t> ScreenProfile() const;
  // Calls `changed` with the new profile whenever the desktop publishes another one (a
  // calibration tool loading a profile); empty when it was taken away.
  void WatchScreenProfile(std::function<void(std::vector<std::uint8_t>)> changed);

  // Host interface.
  void TopLevelCreated(win::HWND hwnd, const win::TopLevelInfo& info) override;
  void TopLevelDestroyed(win::HWND hwnd) override;
  void TopLevelShown(win::HWND hwnd, bool visible) override;
  void TopLevelMoved(win::HWND hwnd, const win::RECT& clientScreen) override;
  void TopLevelTitleChanged(win::HWND hwnd, std::wstring_view title) override;
  void TopLevelIconChanged(win::HWND hwnd, bool big, win::HICON icon) override;
  void Present(win::HWND hwnd, cairo_surface_t* surface, const win::RECT& changed) override;
  bool WaitForEvents(int timeoutMs) override;
  int SurfaceScale(win::HWND hwnd) override;
  void SetCursor(win::CursorShape shape) override;
  win::RECT ScreenRect() override;
  win::RECT WorkArea() override;
  std::optional<std::string> RunOpenFileDialog(win::HWND owner,
                                               const win::OpenFileRequest& request) override;
  bool OpenAddress(std::wstring_view verb, std::wstring_view address) override;
  void SetClipboardText(std::wstring_view text) override;
  std::wstring ClipboardText() override;
  void Wake() override;
  void WinEvent(win::DWORD event, win::HWND hwnd, win::LONG idObject, win::LONG idChild) override;

  struct Impl;

 private:
  GtkHost();
  std::unique_ptr<Impl> impl_;
};

}  // namespace quenmoor::host
