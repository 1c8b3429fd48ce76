// A second thread that reads part of a picture while the calling thread reads the rest.
//
// Its owner waits for it where their parts meet, or stops waiting (a failure, a stop, the reader
// finished first): its stop token is then asked, and the helper's loops and walks over the data
// hear it together with the load's own stop.
#pragma once

#include <atomic>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/imaging/load_control.h"

namespace quenmoor::imaging {

// What a helper polls: whether its owner stopped waiting or the load was stopped.
class HelperStop {
 public:
  HelperStop(std::stop_token token, const LoadControl* load)
      : token_(std::move(token)), load_(load) {}
  bool Stopped() const { return token_.stop_requested() || (load_ != nullptr && load_->Stopped()); }
  const LoadControl* Load() const { return load_; }
  // The load's flag, for a source the helper opens itself (null when nobody can stop the load).
  const std::atomic<bool>* LoadFlag() const { return load_ != nullptr ? &load_->stop : nullptr; }

 private:
  std::stop_token token_;
  const LoadControl* load_;
};

class HelperThread {
 public:
  HelperThread() = default;
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  // Leaving stops the helper and waits for it (std::jthread).
  ~HelperThread() = default;

  // Runs body(const HelperStop&) on a new thread; false when no thread could be started.
  template <class Body>
  bool Start(const LoadControl* load, Body body) {
    try {
      thread_ = std::jthread([load, body = std::move(body)](std::stop_token token) mutable {
        body(HelperStop(std::move(token), load));
      });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  bool Running() const { return thread_.joinable(); }
  // Waits for the helper to finish its part.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Tells the helper its part is no longer wanted and waits for it.
  void Stop() {
    thread_.request_stop();
    Join();
  }

 private:
  std::jthread thread_;
};

// Whether a helper can gain anything: the machine has more than one processor (or a
// HelpersOnAnyMachine lives).
bool HelpersWorthwhile();

// For tests: while one lives, helpers start whatever the processors, so that the split is
// tested on a machine with one.
class HelpersOnAnyMachine {
 public:
  HelpersOnAnyMachine();
  ~HelpersOnAnyMachine();
  HelpersOnAnyMachine(const HelpersOnAnyMachine&) = delete;
  HelpersOnAnyMachine& operator=(const HelpersOnAnyMachine&) = delete;
};

}  // namespace quenmoor::imaging
