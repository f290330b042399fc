#include "platform/web/RequestMemory.h"

#include <malloc.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform::web {

namespace {

constexpr std::size_t kTrimAfterRefusedBytes = 4u << 20;

}  // namespace

bool RequestMemory::TakeNow(std::size_t bytes, bool waiting) {
  const std::size_t room = bytes + (waiting ? 0 : count_.wanted.load());
  std::size_t used = count_.bytes.load();
  do {
    if (room > bound_ - std::min(used, bound_)) return false;
  } while (!count_.bytes.compare_exchange_weak(used, used + bytes));
  held_ += bytes;
  mostHeld_ = std::max(mostHeld_, held_);
  return true;
}

platform::MemoryTake RequestMemory::Take(std::size_t bytes) {
  if (bound_ == 0 || released_) return platform::MemoryTake::Taken;
  if (bytes <= ahead_) {
    ahead_ -= bytes;
    return platform::MemoryTake::Taken;
  }
  if (bytes > bound_ - (held_ - ahead_)) return platform::MemoryTake::TooLarge;
  const std::size_t missing = bytes - ahead_;
  const bool waiter = count_.waiter.load() == this;
  if (TakeNow(missing, waiter)) {
    ahead_ = 0;
  } else {
    if (!waitWhenBusy_ || waitedOut_ || WaitFor(missing) != platform::MemoryTake::Taken)
      return platform::MemoryTake::Busy;
    // What it holds again, ahead, when there is room.
    const std::size_t room = bound_ - std::min(count_.bytes.load(), bound_);
    const std::size_t ahead = std::min({held_, room, bound_ - held_});
    ahead_ = 0;
    if (ahead != 0 && TakeNow(ahead, true)) ahead_ = ahead;
  }
  // The others leave it room to grow to twice what it holds.
  if (count_.waiter.load() == this) count_.wanted = held_;
  return platform::MemoryTake::Taken;
}

platform::MemoryTake RequestMemory::WaitFor(std::size_t bytes) {
  const void* none = nullptr;
  if (count_.waiter.load() != this && !count_.waiter.compare_exchange_strong(none, this))
    return platform::MemoryTake::Busy;
  // Give takes the lock before it wakes the waiter, so bytes given back between a try and the wait are not missed.
  std::unique_lock lock(count_.mutex);
  count_.wanted = std::max(bytes, held_);
  const auto until = std::chrono::steady_clock::now() + kBusyWait;
  while (!TakeNow(bytes, true)) {
    if (count_.released.wait_until(lock, until) == std::cv_status::timeout && !TakeNow(bytes, true)) {
      waitedOut_ = true;
      lock.unlock();
      WaitWhenBusy(false);
      return platform::MemoryTake::Busy;
    }
  }
  return platform::MemoryTake::Taken;
}

void RequestMemory::WaitWhenBusy(bool on) {
  waitWhenBusy_ = on;
  if (on) return;
  if (count_.waiter.load() == this) {
    count_.wanted = 0;
    count_.waiter = nullptr;
  }
  const std::size_t ahead = ahead_;
  ahead_ = 0;
  Give(ahead);
}

void RequestMemory::Give(std::size_t bytes) {
  bytes = std::min(bytes, held_ - ahead_);
  if (bytes == 0) return;
  held_ -= bytes;
  count_.bytes -= bytes;
  if (count_.waiter.load() != nullptr) {
    std::lock_guard lock(count_.mutex);
    count_.released.notify_all();
  }
}

void RequestMemory::Release() {
  if (released_) return;
  WaitWhenBusy(false);
  Give(held_);
  answer_ = 0;
  released_ = true;
}

platform::MemoryTake RequestMemory::TakeForAnswer(std::size_t bytes) {
  const platform::MemoryTake taken = Take(bytes);
  if (taken == platform::MemoryTake::Taken && bound_ != 0 && !released_) answer_ += bytes;
  return taken;
}

void RequestMemory::GiveForAnswer(std::size_t bytes) {
  bytes = std::min(bytes, answer_);
  answer_ -= bytes;
  Give(bytes);
}

void RequestMemory::ReleaseBody() {
  if (released_) return;
  if (answer_ == 0) return Release();
  WaitWhenBusy(false);
  Give(held_ - std::min(answer_, held_));
}

platform::JsonParseResult ParseRequestJson(WebContext& context, Json& value) {
  RequestMemory* memory = context.memory().get();
  if (memory != nullptr) memory->WaitWhenBusy(true);
  const std::size_t heldBefore = memory != nullptr ? memory->Held() : 0;
  const auto parsed = platform::parseJson(context.request().body, value, memory);
  if (memory != nullptr) memory->WaitWhenBusy(false);
  // What a refused parse built is freed; after much of it, the allocator hands it back to the system at once
  // rather than keep it in the arena of this thread while other requests take more of the bound.
  if (memory != nullptr &&
      (parsed == platform::JsonParseResult::TooLarge || parsed == platform::JsonParseResult::Busy) &&
      memory->MostHeld() - heldBefore >= kTrimAfterRefusedBytes)
    ::malloc_trim(0);
  if (parsed == platform::JsonParseResult::TooLarge) throw WebException("Payload too large", 413);
  if (parsed == platform::JsonParseResult::Busy) {
    context.response().setHeader("Retry-After", "1");
    throw WebException("Server busy, please retry later", 503);
  }
  return parsed;
}

void TakeAnswerMemory(WebContext& context, std::size_t bytes) {
  RequestMemory* memory = context.memory().get();
  if (memory == nullptr) return;
  memory->WaitWhenBusy(true);
  const platform::MemoryTake taken = memory->TakeForAnswer(bytes);
  memory->WaitWhenBusy(false);
  if (taken == platform::MemoryTake::Busy) {
    context.response().setHeader("Retry-After", "1");
    throw MemoryBusy();
  }
  if (taken == platform::MemoryTake::TooLarge) {
    const auto mib = [](std::size_t n) { return std::to_string((n + (1u << 20) - 1) >> 20); };
    // What the request holds already is needed beside it.
    throw std::runtime_error("Answer too large: it takes " + mib(memory->Held() + bytes) + " MiB, more than the " +
                             mib(memory->Bound()) + " MiB all requests may hold together");
  }
}

void GiveAnswerMemory(WebContext& context, std::size_t bytes) {
  if (RequestMemory* memory = context.memory().get()) memory->GiveForAnswer(bytes);
}

}  // namespace platform::web
