// The memory a request's body takes, as the server bounds it: one request's share of the bytes all requests in
// flight may hold together (HttpServerOptions::bodyMemoryLimit), and the parse of a body as JSON within it.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/base/JsonParse.h"
#include "platform/base/MemoryBudget.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebError.h"

namespace platform::web {

// What one request holds of the bound: its body's text while it is read, and what is built from it while the
// request is handled. Its connection gives it back whole once the answer is written (or the connection ends);
// the request's handler counts through its context (WebContext::memory). Used by one thread at a time.
class RequestMemory final : public platform::MemoryBudget {
 public:
  // Counts against `inFlight`, which every request of the server shares and which must outlive the counting;
  // `bound` is its limit, 0 for none (nothing is counted).
  RequestMemory(std::atomic<std::size_t>& inFlight, std::size_t bound) : inFlight_(inFlight), bound_(bound) {}
  ~RequestMemory() override { Release(); }
  RequestMemory(const RequestMemory&) = delete;
  RequestMemory& operator=(const RequestMemory&) = delete;

  // TooLarge when the request would hold more than the whole bound; Busy when what is missing is held by others.
  platform::MemoryTake Take(std::size_t bytes) override;
  void Give(std::size_t bytes) override;
  // The bytes it holds.
  std::size_t Held() const { return held_; }
  // Gives back all it holds; from then on nothing is counted (its request is answered).
  void Release();

 private:
  std::atomic<std::size_t>& inFlight_;
  std::size_t bound_;
  std::size_t held_ = 0;
  bool released_ = false;
};

// Parses the request's body as JSON into `value`, counted against the memory of the request (when its context has
// any). A value the request may not hold throws WebException: 413 "Payload too large" when it would take more than
// the whole bound, 503 "Server busy, please retry later" with "Retry-After: 1" set on the answer while other
// requests hold what it needs. Otherwise the result of the parse, for the caller to answer in its own way.
platform::JsonParseResult ParseRequestJson(WebContext& context, Json& value);

}  // namespace platform::web
