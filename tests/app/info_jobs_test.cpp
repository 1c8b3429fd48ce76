/*
 * Tests OrderedJobs, which runs a function over submitted inputs and hands back the results
 * through Next in the order they were submitted. A lone task runs on the calling thread; with many
 * tasks, some run on other threads.
 */
#include "app/info_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace quenmoor {
namespace {

using std::chrono::milliseconds;

TEST(OrderedJobs, ASingleTaskRunsOnTheCallersThread) {
  OrderedJobs<int, std::thread::id> jobs(4, 8,
                                         [](const int&) { return std::this_thread::get_id(); });
  jobs.Submit(1);
  // A zero wait is enough here, because the single task has already run by the time Next is
  // called.
  const auto result = jobs.Next(milliseconds(0));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::this_thread::get_id());
  EXPECT_TRUE(jobs.Idle());
}

TEST(OrderedJobs, ManyTasksRunOnWorkersAndComeBackInOrder) {
  // Early tasks take longest, so workers finish out of order.
  OrderedJobs<int, std::pair<int, std::thread::id>> jobs(3, 6, [](const int& n) {
    // n = 0 sleeps 5 ms and n = 19 sleeps 0 ms. Later tasks therefore finish before earlier ones.
    std::this_thread::sleep_for(milliseconds((20 - n % 20) / 4));
    return std::make_pair(n, std::this_thread::get_id());
  });
  std::vector<std::pair<int, std::thread::id>> results;
  int next = 0;
  // Keep submitting while there is room, then wait up to 50 ms for the next result. Stop once all
  // 40 are in and nothing is left pending.
  while (next < 40 || !jobs.Idle()) {
    while (next < 40 && jobs.HasRoom()) jobs.Submit(next++);
    if (auto r = jobs.Next(milliseconds(50))) results.push_back(*r);
  }
  ASSERT_EQ(results.size(), 40u);
  bool onWorker = false;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(results[i].first, i);
    // At least one result must come from a thread other than the caller's.
    onWorker = onWorker || results[i].second != std::this_thread::get_id();
  }
  EXPECT_TRUE(onWorker);
}

}  // namespace
}  // namespace quenmoor
