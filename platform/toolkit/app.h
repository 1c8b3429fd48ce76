// The application module and the message loop.
#pragma once

#include <map>
#include <vector>

#include "platform/win/win.h"

namespace quenmoor::toolkit {

using namespace quenmoor::win;

// The calling thread's identifier.
DWORD CurrentThreadId();

class CMessageFilter {
 public:
  virtual ~CMessageFilter() = default;
  // Nonzero when the message was handled and must be neither translated nor dispatched.
  virtual BOOL FilterMessage(MSG* pMsg) = 0;
};

class CIdleHandler {
 public:
  virtual ~CIdleHandler() = default;
  // Called when the queue has become empty; the result is not used.
  virtual BOOL HandleIdle() = 0;
};

class CMessageLoop {
 public:
  MSG m_msg{};

  BOOL RegisterFilter(CMessageFilter* filter);
  BOOL UnregisterFilter(CMessageFilter* filter);
  BOOL RegisterIdleHandler(CIdleHandler* handler);
  BOOL UnregisterIdleHandler(CIdleHandler* handler);

  // Takes messages until WM_QUIT and returns its exit code. Each message goes to the filters,
  // the most recently added first; what none of them takes is translated and dispatched. The
  // idle handlers run when the queue has become empty.
  int Run();

  virtual ~CMessageLoop() = default;
  // Offers a message to the filters; true when one of them took it.
  virtual BOOL FilterMessage(MSG* pMsg);
  virtual void HandleIdle();

 private:
  static bool IsIdleMessage(const MSG& msg);
  std::vector<CMessageFilter*> filters_;
  std::vector<CIdleHandler*> idleHandlers_;
};

class CAppModule {
 public:
  HRESULT InitModule(HINSTANCE instance);
  void TermModule();
  HINSTANCE GetModuleInstance() const { return instance_; }
  HINSTANCE GetResourceInstance() const { return instance_; }
  DWORD MainThreadId() const { return mainThread_; }

  // At most one loop per thread.
  BOOL AddMessageLoop(CMessageLoop* loop);
  BOOL RemoveMessageLoop();
  CMessageLoop* GetMessageLoop(DWORD threadId = CurrentThreadId()) const;

 private:
  HINSTANCE instance_ = nullptr;
  DWORD mainThread_ = 0;
  std::map<DWORD, CMessageLoop*> loops_;
};

// The process's application module.
CAppModule& AppModule();

}  // namespace quenmoor::toolkit
