// The share of the request workers one caller may hold. A caller is whatever key the server gives a request (a
// user, a client address); at most `perCaller` requests of one caller are handed to the workers at once. Those
// beyond wait in a line of their caller's own, at most `waitingPerCaller` of them, and start in the order they
// came as his running ones end; any beyond the line are refused. A waiting request holds no thread: it is a
// function kept until its turn. The requests of other callers never wait for this caller's line. Safe to use from
// many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform::web {

class CallerShare {
 public:
  // perCaller at least 1.
  CallerShare(std::size_t perCaller, std::size_t waitingPerCaller);
  CallerShare(const CallerShare&) = delete;
  CallerShare& operator=(const CallerShare&) = delete;

  enum class Turn { Now, Later, Refused };
  // A request of `caller` asks for a worker. Now: it counts as running and `start` has been called (on this
  // thread). Later: it waits in the caller's line; `start` is called, on the thread of the Leave that frees its
  // place, unless it is withdrawn first; `ticket` names it for Withdraw. Refused: the line is full, `start` is
  // dropped. `start` must not block: it hands the request to the workers.
  Turn Enter(const std::string& caller, std::function<void()> start, std::uint64_t& ticket);
  // A running request of `caller` ended: the first of his line starts, if any.
  void Leave(const std::string& caller);
  // Takes a waiting request out of its caller's line (its wait ran out, its connection closed): true when it was
  // still waiting, false when it started meanwhile (or was dropped by Clear).
  bool Withdraw(const std::string& caller, std::uint64_t ticket);
  // Forgets every caller: their counts and their lines, whose functions are destroyed (not called).
  void Clear();

 private:
  struct Caller {
    std::size_t running = 0;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> line;
  };
  const std::size_t perCaller_;
  const std::size_t waitingPerCaller_;
  std::mutex mutex_;
  std::uint64_t lastTicket_ = 0;
  // Only callers with a request running or waiting.
  std::unordered_map<std::string, Caller> callers_;
};

}  // namespace platform::web
