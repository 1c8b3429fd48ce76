/*
 * Reports load progress as a permille of announced rows, through a sink wrapper that keeps the
 * counters current and honours a stop. Begin zeroes rowsDone and sets rowsTotal before the inner
 * sink sees the picture. Permille reads those counters from another thread with relaxed loads.
 */
#include "platform/imaging/load_control.h"

#include <algorithm>

namespace quenmoor::imaging {

std::uint32_t LoadControl::Permille() const {
  const std::uint64_t total = rowsTotal.load(std::memory_order_relaxed);
  if (total == 0) return 0;
  const std::uint64_t done = rowsDone.load(std::memory_order_relaxed);
  // The clamp matters for repeated rows: two passes over 100 rows make done 200, which would
  // otherwise read 2000.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(1000, done * 1000 / total));
}

bool CountingSink::Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
                         std::uint32_t rowCount) {
  if (control_.Stopped()) return false;
  control_.rowsDone.store(0, std::memory_order_relaxed);
  control_.rowsTotal.store(rowCount, std::memory_order_relaxed);
  return inner_.Begin(fullWidth, fullHeight, rowWidth, rowCount);
}

void CountingSink::Row(std::uint32_t y, const std::uint8_t* rgba) {
  // After a stop the rows still coming are only skipped: the decoder ends at its next read.
  if (control_.Stopped()) return;
  inner_.Row(y, rgba);
  control_.rowsDone.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace quenmoor::imaging
