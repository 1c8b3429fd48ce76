// Runs work on a fixed number of threads and hands the results back in the order the tasks were
// given, as soon as each is next in line. At most `window` tasks are queued or done-but-waiting,
// so memory stays bounded however many tasks pass through. Threads start only once two tasks wait:
// a single task runs on the caller's thread, so one file costs no thread at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quenmoor {

template <class Task, class Result>
class OrderedJobs {
 public:
  OrderedJobs(unsigned threads, std::size_t window, std::function<Result(const Task&)> work)
      : window_(window < 1 ? 1 : window),
        maxThreads_(threads < 1 ? 1 : threads),
        work_(std::move(work)) {}
  ~OrderedJobs() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    taskReady_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  bool HasRoom() const { return submitted_ - delivered_ < window_; }
  bool Idle() const { return submitted_ == delivered_; }

  void Submit(Task task) {
    std::size_t waiting = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.emplace_back(submitted_++, std::move(task));
      waiting = tasks_.size();
    }
    if (waiting > 1)
      while (threads_.size() < maxThreads_) threads_.emplace_back([this] { Run(); });
    taskReady_.notify_one();
  }

  // The next result in order, or nothing when it is not done within `timeout`.
  std::optional<Result> Next(std::chrono::milliseconds timeout) {
    if (threads_.empty()) {
      if (tasks_.empty()) return std::nullopt;
      std::pair<std::uint64_t, Task> task = std::move(tasks_.front());
      tasks_.pop_front();
      ++delivered_;
      return work_(task.second);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!resultReady_.wait_for(lock, timeout, [this] { return done_.count(delivered_) > 0; })) {
      return std::nullopt;
    }
    auto found = done_.find(delivered_);
    Result result = std::move(found->second);
    done_.erase(found);
    ++delivered_;
    return result;
  }

 private:
  void Run() {
    for (;;) {
      std::pair<std::uint64_t, Task> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        taskReady_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      Result result = work_(task.second);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.emplace(task.first, std::move(result));
      }
      resultReady_.notify_all();
    }
  }

  const std::size_t window_;
  const std::size_t maxThreads_;
  std::function<Result(const Task&)> work_;
  std::mutex mutex_;
  std::condition_variable taskReady_;
  std::condition_variable resultReady_;
  std::deque<std::pair<std::uint64_t, Task>> tasks_;
  std::map<std::uint64_t, Result> done_;
  // Written only by the thread that submits and takes results.
  std::uint64_t submitted_ = 0;
  std::uint64_t delivered_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quenmoor
