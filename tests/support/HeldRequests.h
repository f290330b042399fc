// Requests that stay in their handler until the test lets them go, counted as they come: how many are in at once,
// the most there ever were, and how many went. A handler calls Hold(); it lets go after 20 s on its own, so that a
// test failing with requests in it still ends. Safe from any thread. Header-only.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ovtest {

class HeldRequests {
 public:
  // Stays until Open() (20 s at most).
  void Hold() {
    std::unique_lock lock(mutex_);
    most_ = std::max(most_, ++running_);
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
    --running_;
    ++served_;
    changed_.notify_all();
  }
  // Every held request goes, and every later one passes at once.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits (20 s at most) until `running` requests are held; false when they never were.
  bool UntilRunning(int running) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return running_ == running; });
  }
  int running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int most() const {
    std::lock_guard lock(mutex_);
    return most_;
  }
  int served() const {
    std::lock_guard lock(mutex_);
    return served_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int running_ = 0;
  int most_ = 0;
  int served_ = 0;
};

}  // namespace ovtest
