// Memory a piece of work may take, counted before it is taken: a request's body and what is built from it count
// against the bound all requests in flight share.
#pragma once

#include <cstddef>

namespace platform {

enum class MemoryTake {
  Taken,
  Busy,      // others hold what is missing now: the same may fit later
  TooLarge,  // more than the work may ever have, whoever else holds what
};

class MemoryBudget {
 public:
  virtual ~MemoryBudget() = default;
  // Counts `bytes` more as taken; when they do not fit nothing is counted and the answer says why. Called by one
  // thread at a time.
  virtual MemoryTake Take(std::size_t bytes) = 0;
  // Gives back bytes counted before.
  virtual void Give(std::size_t bytes) = 0;
};

}  // namespace platform
