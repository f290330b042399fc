#include "platform/web/RequestMemory.h"

#include <algorithm>

namespace platform::web {

platform::MemoryTake RequestMemory::Take(std::size_t bytes) {
  if (bound_ == 0 || released_) return platform::MemoryTake::Taken;
  if (bytes > bound_ - held_) return platform::MemoryTake::TooLarge;
  std::size_t used = inFlight_.load();
  do {
    if (bytes > bound_ - used) return platform::MemoryTake::Busy;
  } while (!inFlight_.compare_exchange_weak(used, used + bytes));
  held_ += bytes;
  return platform::MemoryTake::Taken;
}

void RequestMemory::Give(std::size_t bytes) {
  bytes = std::min(bytes, held_);
  if (bytes == 0) return;
  held_ -= bytes;
  inFlight_ -= bytes;
}

void RequestMemory::Release() {
  if (released_) return;
  Give(held_);
  released_ = true;
}

platform::JsonParseResult ParseRequestJson(WebContext& context, Json& value) {
  const auto parsed = platform::parseJson(context.request().body, value, context.memory().get());
  if (parsed == platform::JsonParseResult::TooLarge) throw WebException("Payload too large", 413);
  if (parsed == platform::JsonParseResult::Busy) {
    context.response().setHeader("Retry-After", "1");
    throw WebException("Server busy, please retry later", 503);
  }
  return parsed;
}

}  // namespace platform::web
