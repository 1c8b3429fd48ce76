// Long work off the GUI thread. The work runs on a worker thread while the GUI thread runs a
// modal loop for a window, as a modal dialog does: the windows keep painting and timers keep
// running, the window takes no commands, and closing it stops the work.
#pragma once

#include <functional>

#include "platform/win/messages.h"
#include "platform/win/types.h"

namespace quenmoor::win {

struct ModalWork {
  std::function<void()> work;         // runs on the worker thread
  std::function<void()> requestStop;  // GUI thread: asks the work to end soon
  std::function<void()> tick;         // GUI thread, every tickMs while the work runs; optional
  // GUI thread: input to the window, which the loop drops unless this returns true; optional.
  // The owner's way to cancel the work (Esc) or to take a command that replaces it.
  std::function<bool(const MSG&)> input;
  UINT tickMs = 50;
};

enum class ModalWorkEnd {
  Finished,   // the work ran to its end and `owner` is still there
  Abandoned,  // `owner` was destroyed or the quit message came; the work was stopped
};

// Runs `job.work` and returns once it has ended (never earlier: what it uses may live on the
// caller's stack). Meanwhile:
// - every window paints and timers run;
// - mouse and keyboard input to `owner`'s top-level window and its children is dropped, except
//   Alt+F4 and what `job.input` takes; closing the window (close button, WM_CLOSE, the session
//   ending) still works;
// - the busy cursor shows over the window.
// When `owner` goes away or the quit message arrives, `requestStop` runs and the loop waits for
// the work; the quit message is posted again for the loop outside. Hosts that do not work in the
// background (Host::WorkInBackground) run the work on the calling thread.
ModalWorkEnd RunModalWork(HWND owner, const ModalWork& job);

// True while RunModalWork runs its loop.
bool InModalWork();

}  // namespace quenmoor::win
