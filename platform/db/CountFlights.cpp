#include "platform/db/CountFlights.h"

namespace platform::db {

std::int64_t CountFlights::count(const std::string& key, const std::optional<std::string>& since,
                                 const std::function<std::int64_t()>& countNow, Answer* answer) {
  if (answer) *answer = Answer::Counted;
  std::unique_lock lock(mutex_);
  std::vector<std::shared_ptr<Flight>>& queue = flights_[key];
  // The count running now when nothing it reads has changed since it began (it answers soonest), else the
  // one that has not begun yet.
  std::shared_ptr<Flight> joined;
  if (!queue.empty() && since && queue.front()->since == since) joined = queue.front();
  for (const auto& flight : queue)
    if (!joined && !flight->started) joined = flight;
  if (joined) {
    ++joined->waiting;
    joined->changed.wait(lock, [&] { return joined->landed; });
    --joined->waiting;
    if (!joined->failed) {
      if (answer) *answer = Answer::Joined;
      return joined->count;
    }
    lock.unlock();
    return countNow();
  }

  // Lead a new count, once the one running now (if any) has ended.
  auto flight = std::make_shared<Flight>();
  flight->since = since;
  flight->waiting = 1;
  queue.push_back(flight);
  flight->changed.wait(lock, [&] { return flights_[key].front() == flight; });
  flight->started = true;
  flight->waiting = 0;
  lock.unlock();

  auto land = [&](bool failed, std::int64_t count) {
    std::lock_guard relock(mutex_);
    flight->landed = true;
    flight->failed = failed;
    flight->count = count;
    std::vector<std::shared_ptr<Flight>>& mine = flights_[key];
    mine.erase(mine.begin());
    if (mine.empty())
      flights_.erase(key);
    else
      mine.front()->changed.notify_all();
    flight->changed.notify_all();
  };
  std::int64_t count = 0;
  try {
    count = countNow();
  } catch (...) {
    land(true, 0);
    throw;
  }
  land(false, count);
  return count;
}

std::size_t CountFlights::waiting(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto found = flights_.find(key);
  if (found == flights_.end()) return 0;
  std::size_t n = 0;
  for (const auto& flight : found->second) n += flight->waiting;
  return n;
}

}  // namespace platform::db
