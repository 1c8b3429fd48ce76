/*
 * Runs the window system with no display. Each scripted input call wraps its event in a closure on
 * events_, and WaitForEvents runs them all the next time the window system waits for input. The
 * host-interface callbacks record each top-level window's state in windows_, which tests read back
 * through Window. Pump drives the message loop by hand, and Pixel and SavePng read the surface
 * that HostSurface returns. The constructor installs the host and the destructor restores the one
 * it replaced.
 */
#include "platform/host/headless/headless_host.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/win/modal_work.h"

namespace quenmoor::host {

using namespace win;

// previous_ is read before SetHost replaces it, so that the destructor can put it back.
HeadlessHost::HeadlessHost() : previous_(GetHost()) {
  SetHost(this);
}

HeadlessHost::~HeadlessHost() {
  // Unfreezes the clock only when ScriptClock froze it.
  if (scriptedClock_) HostFreezeClock(false);
  SetHost(previous_);
}

void HeadlessHost::MouseMove(HWND top, int x, int y) {
  // Each timed event takes the current stamp and moves the clock on by 1 ms, so Click's down and
  // up are stamped t and t + 1.
  const DWORD t = clock_++;
  events_.emplace_back([=] { HostMouseMove(top, POINT{x, y}, t); });
}

void HeadlessHost::MouseDown(HWND top, int x, int y, MouseButton button) {
  const DWORD t = clock_++;
  events_.emplace_back([=] { HostMouseButton(top, button, true, POINT{x, y}, t); });
}

void HeadlessHost::MouseUp(HWND top, int x, int y, MouseButton button) {
  const DWORD t = clock_++;
  events_.emplace_back([=] { HostMouseButton(top, button, false, POINT{x, y}, t); });
}

void HeadlessHost::Click(HWND top, int x, int y, MouseButton button) {
  MouseDown(top, x, y, button);
  MouseUp(top, x, y, button);
}

void HeadlessHost::Wheel(HWND top, int x, int y, int delta) {
  const DWORD t = clock_++;
  events_.emplace_back([=] { HostMouseWheel(top, POINT{x, y}, delta, t); });
}

// Leave, key, character and close events carry no time stamp and do not move clock_.
void HeadlessHost::MouseLeave(HWND top) {
  events_.emplace_back([=] { HostMouseLeft(top); });
}

void HeadlessHost::KeyDown(HWND top, UINT vk) {
  events_.emplace_back([=] { HostKey(top, vk, true); });
}

void HeadlessHost::KeyUp(HWND top, UINT vk) {
  events_.emplace_back([=] { HostKey(top, vk, false); });
}

void HeadlessHost::Key(HWND top, UINT vk) {
  KeyDown(top, vk);
  KeyUp(top, vk);
}

void HeadlessHost::Char(HWND top, wchar_t ch) {
  events_.emplace_back([=] { HostChar(top, ch); });
}

void HeadlessHost::Close(HWND top) {
  events_.emplace_back([=] { HostClose(top); });
}

int HeadlessHost::Pump() {
  // Bounded, so that a window that never validates cannot hold a test forever.
  constexpr int kLimit = 100000;
  int handled = 0;
  MSG msg;
  while (handled < kLimit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the caller's loop
      break;
    }
    // Messages that the filter takes count as handled too. The removed WM_QUIT is not counted.
    ++handled;
    if (messageFilter && messageFilter(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return handled;
}

const HeadlessHost::TopLevel* HeadlessHost::Window(HWND top) const {
  auto it = windows_.find(top);
  return it == windows_.end() ? nullptr : &it->second;
}

// Returns 0xFFFFFFFF when the window has no surface or the point lies outside it.
COLORREF HeadlessHost::Pixel(HWND top, int x, int y) const {
  cairo_surface_t* surface = HostSurface(top);
  if (surface == nullptr) return 0xFFFFFFFF;
  cairo_surface_flush(surface);
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
  // With a device scale of 2, a surface 200 device pixels wide is 100 logical pixels wide, and
  // logical x 10 reads device x 20.
  const int density = std::max(1, static_cast<int>(scaleX));
  const int width = cairo_image_surface_get_width(surface) / density;
  const int height = cairo_image_surface_get_height(surface) / density;
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
  x *= density, y *= density;
  const unsigned char* row = cairo_image_surface_get_data(surface) +
                             static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
  uint32_t argb;
  // Four bytes per pixel, read as one native-endian word: alpha in the top byte, colour channels
  // premultiplied by alpha.
  std::memcpy(&argb, row + static_cast<ptrdiff_t>(x) * 4, 4);
  const uint32_t a = argb >> 24;
  auto channel = [a](uint32_t premultiplied) -> BYTE {
    if (a == 0) return 0;
    // Undoes the premultiplication with rounding, clamped to 255: channel 64 at alpha 128 gives
    // (16320 + 64) / 128 = 128. Fully transparent pixels read as black.
    return static_cast<BYTE>(std::min<uint32_t>(255, (premultiplied * 255 + a / 2) / a));
  };
  return RGB(channel((argb >> 16) & 0xFF), channel((argb >> 8) & 0xFF), channel(argb & 0xFF));
}

bool HeadlessHost::SavePng(HWND top, const std::string& path) const {
  cairo_surface_t* surface = HostSurface(top);
  if (surface == nullptr) return false;
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void HeadlessHost::TopLevelCreated(HWND hwnd, const TopLevelInfo& info) {
  // operator[] makes the entry. The title is kept apart from info because TopLevelTitleChanged
  // updates only title.
  TopLevel& t = windows_[hwnd];
  t.info = info;
  t.title = info.title;
}

void HeadlessHost::TopLevelDestroyed(HWND hwnd) {
  windows_.erase(hwnd);
}

void HeadlessHost::TopLevelShown(HWND hwnd, bool visible) {
  // operator[] here, and in the callbacks below, makes an entry for a window that was never
  // announced.
  windows_[hwnd].visible = visible;
}

void HeadlessHost::TopLevelShowCommand(HWND hwnd, int showCommand) {
  windows_[hwnd].showCommand = showCommand;
}

void HeadlessHost::TopLevelMoved(HWND hwnd, const RECT& clientScreen) {
  windows_[hwnd].info.clientScreen = clientScreen;
}

void HeadlessHost::TopLevelTitleChanged(HWND hwnd, std::wstring_view title) {
  windows_[hwnd].title = title;
}

void HeadlessHost::TopLevelIconChanged(HWND hwnd, bool big, HICON icon) {
  (big ? windows_[hwnd].bigIcon : windows_[hwnd].smallIcon) = icon;
}

// The pixels are not copied; only the number of presents and the last changed rectangle are
// recorded.
void HeadlessHost::Present(HWND hwnd, cairo_surface_t*, const RECT& changed) {
  TopLevel& t = windows_[hwnd];
  ++t.presents;
  t.lastPresented = changed;
}

bool HeadlessHost::WaitForEvents(int timeoutMs) {
  if (!events_.empty()) {
    // Everything scripted so far arrives at once, in order.
    auto pending = std::move(events_);
    events_.clear();
    for (auto& event : pending) event();
    return true;
  }
  // A zero timeout is a poll and never blocks.
  if (timeoutMs == 0) return false;
  // A negative timeout waits without end; with nothing queued, no script can ever end that wait.
  if (timeoutMs < 0) {
    if (onStarved) {
      onStarved();
    } else {
      PostQuitMessage(kStarvedExitCode);
    }
    return false;
  }
  if (scriptedClock_) {
    if (win::InModalWork()) {
      // A worker is busy: give it a little real time rather than spinning through the clock.
      std::unique_lock lock(wakeMutex_);
      // Waits at most 2 ms, or until Wake is called.
      wakeSignal_.wait_for(lock, std::chrono::milliseconds(2), [this] { return woken_; });
      woken_ = false;
    }
    AdvanceClock(static_cast<DWORD>(timeoutMs));  // the wait is what brings the timer due
    return false;
  }
  std::unique_lock lock(wakeMutex_);
  // A real wait, capped at 5 s, that ends early on Wake. It reports false even when woken.
  wakeSignal_.wait_for(lock, std::chrono::milliseconds(std::min(timeoutMs, 5000)),
                       [this] { return woken_; });
  woken_ = false;
  return false;
}

void HeadlessHost::Wake() {
  {
    std::lock_guard lock(wakeMutex_);
    // The flag is set under the lock and the notify comes after the lock is released, so a waiter
    // that wakes can take the lock at once.
    woken_ = true;
  }
  wakeSignal_.notify_one();
}

std::optional<std::string> HeadlessHost::RunOpenFileDialog(HWND, const OpenFileRequest& request) {
  requests_.push_back(request);
  HostPaintPending();  // the owner keeps painting while the dialog is up
  if (whileFileDialogOpen) whileFileDialogOpen();
  // A queued CancelOpenFile entry also yields nullopt, just as an empty queue does.
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

bool HeadlessHost::OpenAddress(std::wstring_view verb, std::wstring_view address) {
  // Verbs other than "open" are refused and not recorded.
  if (verb != L"open") return false;
  opened_.emplace_back(address);
  return true;
}

}  // namespace quenmoor::host
