/*
 * Lets helper threads start on machines with several processors, or on any machine while a
 * HelpersOnAnyMachine lives, by counting such objects in one shared atomic.
 */
#include "platform/imaging/decoders/helper_thread.h"

namespace quenmoor::imaging {

namespace {
std::atomic<int> anyMachine{0};
}  // namespace

bool HelpersWorthwhile() {
  // hardware_concurrency returns 0 when it cannot tell, which counts as one processor here.
  return anyMachine.load(std::memory_order_relaxed) > 0 || std::thread::hardware_concurrency() >= 2;
}

HelpersOnAnyMachine::HelpersOnAnyMachine() {
  anyMachine.fetch_add(1, std::memory_order_relaxed);
}
HelpersOnAnyMachine::~HelpersOnAnyMachine() {
  anyMachine.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace quenmoor::imaging
