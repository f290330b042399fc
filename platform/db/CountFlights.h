#pragma once
// Counts asked for by many requests at the same time, run once for all of them while staying exact.
//
// A request must get a count that holds every change committed before the request came. A count that began
// before then may miss such a change; one that begins after it cannot. So a request joins the count of the
// same key that has not begun yet (the next one), which begins as soon as the count running now has ended,
// and only the first of those requests runs it. One count of a key runs at a time, however many requests ask
// for it, and a burst of requests after a write waits for one count instead of each running its own.
//
// A request may also join the count running now when the caller knows that nothing the count reads has
// changed since that count began: both carry the same `since` (the change markers read before counting,
// see CountCache.h).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::db {

// Thread-safe.
class CountFlights {
 public:
  enum class Answer { Counted, Joined };

  // The count of `key`: run by `countNow` on this thread when it leads the count, else the result of the
  // count it joined. An exception of its own `countNow` leaves this call; when the count it joined failed,
  // the request runs `countNow` itself. `answer`, when given, tells which.
  std::int64_t count(const std::string& key, const std::optional<std::string>& since,
                     const std::function<std::int64_t()>& countNow, Answer* answer = nullptr);

  // Requests of `key` waiting for a count (for tests and status).
  std::size_t waiting(const std::string& key) const;

 private:
  struct Flight {
    std::optional<std::string> since;
    bool started = false;
    bool landed = false;
    bool failed = false;  // then those that joined count for themselves
    std::int64_t count = 0;
    std::size_t waiting = 0;          // requests waiting for it, its leader included until it begins
    std::condition_variable changed;  // it may begin (it is first of its key now), or it landed
  };

  mutable std::mutex mutex_;
  // Per key: the count running now (or about to begin), then at most one waiting to begin after it.
  std::unordered_map<std::string, std::vector<std::shared_ptr<Flight>>> flights_;
};

}  // namespace platform::db
