/*
 * Runs a thread's message loop and keeps a process-wide table of loops by thread. Filters and idle
 * handlers are held as raw pointers in registration order. Run offers each retrieved message to
 * the filters newest first, and translates and dispatches only what none of them takes. It calls
 * the idle handlers, oldest first, whenever the queue has become empty after a message that counts
 * toward idleness. CAppModule, reached through AppModule, records the instance and the
 * initializing thread in InitModule and maps thread identifiers to loops. A thread adds its own
 * loop with AddMessageLoop and later removes it with RemoveMessageLoop; between those calls,
 * others can find the loop with GetMessageLoop.
 */
#include "platform/toolkit/app.h"

#include <algorithm>

namespace quenmoor::toolkit {

DWORD CurrentThreadId() {
  return ::quenmoor::win::GetCurrentThreadId();
}

// Null is refused; the same pointer may be added more than once, and the list never owns what it
// points to.
BOOL CMessageLoop::RegisterFilter(CMessageFilter* filter) {
  if (filter == nullptr) return FALSE;
  filters_.push_back(filter);
  return TRUE;
}

// Only the first matching entry goes, so a filter added twice stays registered once; FALSE when
// the pointer is not in the list.
BOOL CMessageLoop::UnregisterFilter(CMessageFilter* filter) {
  auto found = std::find(filters_.begin(), filters_.end(), filter);
  if (found == filters_.end()) return FALSE;
  filters_.erase(found);
  return TRUE;
}

BOOL CMessageLoop::RegisterIdleHandler(CIdleHandler* handler) {
  if (handler == nullptr) return FALSE;
  idleHandlers_.push_back(handler);
  return TRUE;
}

BOOL CMessageLoop::UnregisterIdleHandler(CIdleHandler* handler) {
  auto found = std::find(idleHandlers_.begin(), idleHandlers_.end(), handler);
  if (found == idleHandlers_.end()) return FALSE;
  idleHandlers_.erase(found);
  return TRUE;
}

BOOL CMessageLoop::FilterMessage(MSG* pMsg) {
  // Latest first; a filter may remove itself (or others) while it runs, so walk a copy.
  const std::vector<CMessageFilter*> filters = filters_;
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    // Skips a filter that an earlier filter unregistered while handling this message; filters
    // registered meanwhile are not in the copy and first see the next message.
    if (std::find(filters_.begin(), filters_.end(), *it) == filters_.end()) continue;
    if ((*it)->FilterMessage(pMsg)) return TRUE;
  }
  return FALSE;
}

void CMessageLoop::HandleIdle() {
  const std::vector<CIdleHandler*> handlers = idleHandlers_;
  for (CIdleHandler* handler : handlers) {
    // Same presence check as in FilterMessage, so a handler removed by an earlier handler in this
    // round is not called.
    if (std::find(idleHandlers_.begin(), idleHandlers_.end(), handler) != idleHandlers_.end()) {
      handler->HandleIdle();
    }
  }
}

bool CMessageLoop::IsIdleMessage(const MSG& msg) {
  // Mouse moves, repaints and the caret's timer do not start another idle round.
  return msg.message != WM_MOUSEMOVE && msg.message != WM_PAINT && msg.message != 0x0118;
}

int CMessageLoop::Run() {
  bool doIdle = true;
  for (;;) {
    // Idle once each time the queue has become empty.
    if (doIdle && !::quenmoor::win::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
      HandleIdle();
      doIdle = false;
    }
    const BOOL got = ::quenmoor::win::GetMessageW(&m_msg, nullptr, 0, 0);
    if (got == -1) {
      // Nothing can ever arrive (no host and no timer): end instead of spinning.
      m_msg.wParam = 0;
      break;
    }
    if (got == 0) break;  // WM_QUIT
    if (!FilterMessage(&m_msg)) {
      ::quenmoor::win::TranslateMessage(&m_msg);
      ::quenmoor::win::DispatchMessageW(&m_msg);
    }
    // Tested after dispatch. Example: a key message is dispatched and the queue then empties, so
    // the idle handlers run once; a following stream of WM_MOUSEMOVE messages does not run them
    // again.
    if (IsIdleMessage(m_msg)) doIdle = true;
  }
  return static_cast<int>(m_msg.wParam);
}

// A function-local static, created on the first call and shared by every thread.
CAppModule& AppModule() {
  static CAppModule module;
  return module;
}

HRESULT CAppModule::InitModule(HINSTANCE instance) {
  instance_ = instance;
  mainThread_ = CurrentThreadId();
  return 0;
}

// Drops the loop pointers without destroying any loop, since the table never owns them.
void CAppModule::TermModule() {
  loops_.clear();
  instance_ = nullptr;
}

BOOL CAppModule::AddMessageLoop(CMessageLoop* loop) {
  if (loop == nullptr) return FALSE;
  // emplace keeps an existing entry, so a second loop on the same thread gets FALSE and the first
  // loop stays registered.
  return loops_.emplace(CurrentThreadId(), loop).second ? TRUE : FALSE;
}

// Removes the calling thread's entry only; FALSE when that thread had none.
BOOL CAppModule::RemoveMessageLoop() {
  return loops_.erase(CurrentThreadId()) != 0 ? TRUE : FALSE;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) const {
  auto found = loops_.find(threadId);
  return found == loops_.end() ? nullptr : found->second;
}

}  // namespace quenmoor::toolkit
