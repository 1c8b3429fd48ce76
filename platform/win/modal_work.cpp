#include "platform/win/modal_work.h"

#include <atomic>
#include <thread>

#include "platform/win/window_internal.h"

namespace quenmoor::win {

using namespace detail;

namespace {

bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

bool IsAltF4(const MSG& msg) {
  return msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 &&
         (GetKeyState(static_cast<int>(VK_MENU)) & 0x8000) != 0;
}

// Puts back the cursor of the window under the pointer, as a mouse move would.
void RestoreCursor() {
  State& s = S();
  if (s.lastMouseWindow != nullptr && FindAlive(s.lastMouseWindow) != nullptr) {
    SendMessageW(s.lastMouseWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(s.lastMouseWindow),
                 MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_MOUSEMOVE)));
  } else {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
}

}  // namespace

bool InModalWork() {
  return S().modalWork > 0;
}

ModalWorkEnd RunModalWork(HWND owner, const ModalWork& job) {
  State& s = S();
  if (s.host == nullptr || !s.host->WorkInBackground()) {
    job.work();
    return IsWindow(owner) ? ModalWorkEnd::Finished : ModalWorkEnd::Abandoned;
  }
  const HWND top = GetAncestorTopLevel(owner);
  std::atomic<bool> done{false};
  Host* host = s.host;
  std::thread worker([&] {
    job.work();
    done.store(true, std::memory_order_release);
    host->Wake();
  });

  ++s.modalWork;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // A thread timer wakes the loop for the ticks; it is told apart by its id.
  const UINT_PTR timer = SetTimer(nullptr, 0, job.tickMs, nullptr);
  bool quit = false;
  int quitCode = 0;
  bool stopped = false;
  auto stop = [&] {
    if (stopped) return;
    stopped = true;
    if (job.requestStop) job.requestStop();
  };
  MSG msg{};
  while (!done.load(std::memory_order_acquire)) {
    while (!stopped && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(msg.wParam);
        stop();
        break;
      }
      if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == timer) {
        if (job.tick) job.tick();
        continue;
      }
      if (IsInput(msg.message) && msg.hwnd != nullptr && GetAncestorTopLevel(msg.hwnd) == top) {
        // The window takes no commands meanwhile but what the owner lets through; the
        // keyboard's way to close it works.
        if (IsAltF4(msg)) {
          PostMessageW(top, WM_CLOSE, 0, 0);
          continue;
        }
        if (!job.input || !job.input(msg)) continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (!IsWindow(owner)) stop();
    }
    if (!IsWindow(owner)) stop();
    if (done.load(std::memory_order_acquire)) break;
    if (stopped) {
      // Only the worker's end is awaited now; windows may still paint meanwhile.
      HostPaintPending();
      host->WaitForEvents(10);
      continue;
    }
    WaitMessage();
  }
  worker.join();
  KillTimer(nullptr, timer);
  --s.modalWork;
  if (s.modalWork == 0) RestoreCursor();
  if (quit) PostQuitMessage(quitCode);
  return stopped ? ModalWorkEnd::Abandoned : ModalWorkEnd::Finished;
}

}  // namespace quenmoor::win
