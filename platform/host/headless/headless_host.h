// A host without a display, for tests and off-screen rendering. Input is scripted: the calls
// below queue events that reach the window system the next time it waits for input (GetMessageW,
// PeekMessageW). The open-file dialog takes its answers from a queue; opened addresses are
// recorded; windows can be read pixel by pixel or saved as PNG.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/host.h"
#include "platform/win/window.h"

namespace quenmoor::host {

class HeadlessHost : public win::Host {
 public:
  // The exit code of the quit message posted when GetMessageW would wait for input that no
  // script will ever bring.
  static constexpr int kStarvedExitCode = 0x5EED;

  struct TopLevel {
    win::TopLevelInfo info{};
    bool visible = false;
    int showCommand = 0;  // the last SW_ value
    std::wstring title;
    win::HICON bigIcon = nullptr;
    win::HICON smallIcon = nullptr;
    int presents = 0;
    win::RECT lastPresented{};
  };

  // Installs itself as the window system's host; the destructor puts the previous one back.
  HeadlessHost();
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Scripted input, at client coordinates of the top-level window.
  void MouseMove(win::HWND top, int x, int y);
  void MouseDown(win::HWND top, int x, int y, win::MouseButton button = win::MouseButton::Left);
  void MouseUp(win::HWND top, int x, int y, win::MouseButton button = win::MouseButton::Left);
  void Click(win::HWND top, int x, int y, win::MouseButton button = win::MouseButton::Left);
  void MouseLeave(win::HWND top);
  void KeyDown(win::HWND top, win::UINT vk);
  void KeyUp(win::HWND top, win::UINT vk);
  void Key(win::HWND top, win::UINT vk);  // down and up
  void Char(win::HWND top, wchar_t ch);
  void Close(win::HWND top);
  // Time moves on by this much: the time stamp of scripted events (double clicks) and the
  // window system's clock (timers fall due).
  void AdvanceClock(win::DWORD ms) {
    clock_ += ms;
    win::HostAdvanceClock(ms);
  }
  // From now on (until this host ends) the window system's clock moves only by AdvanceClock,
  // and a wait for input advances it instead of sleeping: timers fall due exactly when a test
  // says, however slowly the test runs.
  void ScriptClock() {
    scriptedClock_ = true;
    win::HostFreezeClock(true);
  }

  // Answers for the next open-file dialogs, in order; with none queued the dialog is cancelled.
  void AnswerOpenFile(std::string path) { answers_.emplace_back(std::move(path)); }
  void CancelOpenFile() { answers_.emplace_back(std::nullopt); }
  // Runs inside the modal open-file dialog, before it answers.
  std::function<void()> whileFileDialogOpen;
  // Replaces the default reaction to starvation (posting the quit message).
  std::function<void()> onStarved;
  // Long work (a picture's load) runs on a worker while the window keeps painting; false runs
  // it on the calling thread, as an off-screen renderer wants.
  bool workInBackground = true;
  // Device pixels per logical pixel of every window (2: drawn as on a screen at twice the
  // density). Set before the windows are made; the layout stays in logical pixels.
  int scale = 1;

  // What a program's message loop offers each message to before it translates and dispatches
  // it (the loop's registered filters, for example a dialog's keyboard handling). True when the
  // message was taken. Pump calls nothing else in its place.
  std::function<bool(win::MSG*)> messageFilter;

  // Dispatches everything that is queued, painting included, each message first offered to
  // messageFilter when there is one. Returns the number of messages handled; stops at WM_QUIT.
  int Pump();

  // The accessibility events the window system sent, in order (EVENT_OBJECT_*).
  struct WinEventRecord {
    win::DWORD event;
    win::HWND hwnd;
  };
  std::vector<WinEventRecord> winEvents;

  const std::vector<std::wstring>& OpenedAddresses() const { return opened_; }
  const std::vector<win::OpenFileRequest>& FileDialogRequests() const { return requests_; }
  win::CursorShape Cursor() const { return cursor_; }
  const TopLevel* Window(win::HWND top) const;
  std::wstring Clipboard() const { return clipboard_; }

  // The pixel at client coordinates of a top-level window (at a scale above 1, the top-left
  // device pixel of that logical pixel); CLR_INVALID outside.
  win::COLORREF Pixel(win::HWND top, int x, int y) const;
  // At device resolution: the client area's size times the scale.
  bool SavePng(win::HWND top, const std::string& path) const;

  // Host interface.
  void TopLevelCreated(win::HWND hwnd, const win::TopLevelInfo& info) override;
  void TopLevelDestroyed(win::HWND hwnd) override;
  void TopLevelShown(win::HWND hwnd, bool visible) override;
  void TopLevelShowCommand(win::HWND hwnd, int showCommand) override;
  void TopLevelMoved(win::HWND hwnd, const win::RECT& clientScreen) override;
  void TopLevelTitleChanged(win::HWND hwnd, std::wstring_view title) override;
  void TopLevelIconChanged(win::HWND hwnd, bool big, win::HICON icon) override;
  void Present(win::HWND hwnd, cairo_surface_t* surface, const win::RECT& changed) override;
  bool WaitForEvents(int timeoutMs) override;
  void SetCursor(win::CursorShape shape) override { cursor_ = shape; }
  win::RECT ScreenRect() override { return win::RECT{0, 0, 1920, 1080}; }
  win::RECT WorkArea() override { return win::RECT{0, 0, 1920, 1080}; }
  std::optional<std::string> RunOpenFileDialog(win::HWND owner,
                                               const win::OpenFileRequest& request) override;
  bool OpenAddress(std::wstring_view verb, std::wstring_view address) override;
  void SetClipboardText(std::wstring_view text) override { clipboard_ = text; }
  std::wstring ClipboardText() override { return clipboard_; }
  bool WorkInBackground() const override { return workInBackground; }
  int SurfaceScale(win::HWND) override { return scale; }
  void Wake() override;
  void WinEvent(win::DWORD event, win::HWND hwnd, win::LONG, win::LONG) override {
    winEvents.push_back({event, hwnd});
  }

 private:
  std::mutex wakeMutex_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;
  win::Host* previous_;
  std::deque<std::function<void()>> events_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<win::OpenFileRequest> requests_;
  std::vector<std::wstring> opened_;
  std::map<win::HWND, TopLevel> windows_;
  win::CursorShape cursor_ = win::CursorShape::Arrow;
  std::wstring clipboard_;
  win::DWORD clock_ = 1000;
  bool scriptedClock_ = false;
};

}  // namespace quenmoor::host
