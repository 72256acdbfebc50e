// A stand-in for a window thread's timed waits: each wait is recorded and holds its thread
// until the test lets one step pass, so the thread runs exactly as far as a test says.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace hubtest {

class SteppedWait {
 public:
  bool operator()(std::chrono::milliseconds ms) {
    std::unique_lock lock(mutex_);
    asked_.push_back(static_cast<int>(ms.count()));
    changed_.notify_all();
    changed_.wait(lock, [&] { return allowed_ > 0 || stop_; });
    if (stop_) return false;
    --allowed_;
    return true;
  }
  // Lets one wait end and waits until its thread is waiting again (its refresh done).
  void Step() {
    std::unique_lock lock(mutex_);
    const size_t next = asked_.size() + 1;
    ++allowed_;
    changed_.notify_all();
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30), [&] { return asked_.size() >= next; }));
  }
  bool WaitForAsked(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return asked_.size() >= n; });
  }
  std::vector<int> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> asked_;
  int allowed_ = 0;
  bool stop_ = false;
};

}  // namespace hubtest
