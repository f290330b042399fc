/*
 * Keeps, per caller key, a count of running requests and a queue of waiting ones, all in one map
 * under one mutex. Enter counts a request in or queues it, Leave passes a freed place to the first
 * queued one, and Withdraw takes a queued one out. Start functions are called only after the lock
 * is released.
 */
#include "platform/web/CallerShare.h"

#include <algorithm>

namespace platform::web {

// A perCaller of 0 becomes 1. A waitingPerCaller of 0 refuses every request beyond the running
// ones.
CallerShare::CallerShare(std::size_t perCaller, std::size_t waitingPerCaller)
    : perCaller_(std::max<std::size_t>(1, perCaller)), waitingPerCaller_(waitingPerCaller) {}

CallerShare::Turn CallerShare::Enter(const std::string& caller, std::function<void()> start, std::uint64_t& ticket) {
  {
    std::lock_guard lock(mutex_);
    Caller& entry = callers_[caller];
    if (entry.running >= perCaller_) {
      if (entry.line.size() >= waitingPerCaller_) return Turn::Refused;
      ticket = ++lastTicket_;
      entry.line.emplace_back(ticket, std::move(start));
      return Turn::Later;
    }
    ++entry.running;
  }
  start();
  return Turn::Now;
}

void CallerShare::Leave(const std::string& caller) {
  std::function<void()> next;
  {
    std::lock_guard lock(mutex_);
    auto it = callers_.find(caller);
    if (it == callers_.end()) return;  // cleared meanwhile
    Caller& entry = it->second;
    // Running drops and rises again under the same lock, so the freed place goes to the queued
    // request and no Enter in between can take it.
    if (entry.running > 0) --entry.running;
    if (!entry.line.empty()) {
      next = std::move(entry.line.front().second);
      entry.line.pop_front();
      ++entry.running;
    } else if (entry.running == 0) {
      callers_.erase(it);
    }
  }
  if (next) next();
}

bool CallerShare::Withdraw(const std::string& caller, std::uint64_t ticket) {
  std::function<void()> withdrawn;  // destroyed outside the lock: it may hold the last reference to a connection
  std::lock_guard lock(mutex_);
  auto it = callers_.find(caller);
  if (it == callers_.end()) return false;
  auto& line = it->second.line;
  auto waiting = std::find_if(line.begin(), line.end(), [&](const auto& item) { return item.first == ticket; });
  if (waiting == line.end()) return false;
  withdrawn = std::move(waiting->second);
  line.erase(waiting);
  if (it->second.running == 0 && line.empty()) callers_.erase(it);
  return true;
}

void CallerShare::Clear() {
  std::unordered_map<std::string, Caller> dropped;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock; the dropped functions are destroyed when `dropped` leaves scope,
    // after the unlock.
    dropped.swap(callers_);
  }
}

}  // namespace platform::web
