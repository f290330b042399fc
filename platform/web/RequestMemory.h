// The memory a request's body takes, as the server bounds it: one request's share of the bytes all requests in
// flight may hold together (HttpServerOptions::bodyMemoryLimit), and the parse of a body as JSON within it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/base/JsonParse.h"
#include "platform/base/MemoryBudget.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebError.h"

namespace platform::web {

// The bytes all requests of a server hold together, and the one request that may wait for others to let go.
struct BodyMemoryCount {
  std::atomic<std::size_t> bytes{0};
  std::mutex mutex;
  std::condition_variable released;  // some bytes were given back while a request waits
  std::atomic<const void*> waiter{nullptr};
  std::atomic<std::size_t> wanted{0};  // room the others leave for the waiting request
};

// What one request holds of the bound: its body's text while it is read, what is built from it while the request
// is handled, and the answer's text while it is built and sent. Its connection gives back all but the answer's
// share once the handler is done, and the rest once the answer is written (or the connection ends); the request's
// handler counts through its context (WebContext::memory). Used by one thread at a time.
class RequestMemory final : public platform::MemoryBudget {
 public:
  // Counts against `count`, which every request of the server shares and which must outlive the counting; `bound`
  // is its limit, 0 for none (nothing is counted).
  RequestMemory(BodyMemoryCount& count, std::size_t bound) : count_(count), bound_(bound) {}
  ~RequestMemory() override { Release(); }
  RequestMemory(const RequestMemory&) = delete;
  RequestMemory& operator=(const RequestMemory&) = delete;

  // TooLarge when the request would hold more than the whole bound; Busy when what is missing is held by others
  // (after waiting for them when it may, see WaitWhenBusy).
  platform::MemoryTake Take(std::size_t bytes) override;
  void Give(std::size_t bytes) override;
  // The bytes it holds, and the most it held at once.
  std::size_t Held() const { return held_; }
  std::size_t MostHeld() const { return mostHeld_; }
  // The bound it counts against; 0: none.
  std::size_t Bound() const { return bound_; }
  // Gives back all it holds; from then on nothing is counted (its request is answered).
  void Release();

  // Counts `bytes` of the answer's text (or what is built for it) as Take does; they stay counted past
  // ReleaseBody, until the answer has been sent (Release).
  platform::MemoryTake TakeForAnswer(std::size_t bytes);
  // Gives back bytes of the answer counted before (an answer dropped, a part of it freed before it is sent).
  void GiveForAnswer(std::size_t bytes);
  // The handler is done and the body is gone: gives back all but the answer's share, which stays counted until
  // Release.
  void ReleaseBody();

  // While on (on a handler's thread, never on an I/O thread), a Take that finds the bound used up by others waits
  // up to kBusyWait for them to give back what it needs, as long as no other request waits: requests that grow
  // side by side would otherwise each hold a part of the bound and refuse one another, and none would get
  // through. From its first wait on, the others take only what leaves it room for what it waits for and to grow
  // to twice what it holds; they are refused when they cannot and give back what they hold. Once it has what it
  // waited for, it takes as much again as it holds when there is room, for what it takes next, so that it waits a
  // few times, not once per piece. Off again, it gives back what it took ahead and leaves the waiting to others.
  void WaitWhenBusy(bool on);
  static constexpr std::chrono::milliseconds kBusyWait{3000};

 private:
  bool TakeNow(std::size_t bytes, bool waiting = false);
  platform::MemoryTake WaitFor(std::size_t bytes);

  BodyMemoryCount& count_;
  std::size_t bound_;
  std::size_t held_ = 0;
  std::size_t ahead_ = 0;  // of it, taken ahead by a wait and not yet handed out
  std::size_t mostHeld_ = 0;
  std::size_t answer_ = 0;  // of it, the answer's share
  bool released_ = false;
  bool waitWhenBusy_ = false;
  bool waitedOut_ = false;  // waited the whole time once: refused at once from then on
};

// Parses the request's body as JSON into `value`, counted against the memory of the request (when its context has
// any). A value the request may not hold throws WebException: 413 "Payload too large" when it would take more than
// the whole bound, 503 "Server busy, please retry later" with "Retry-After: 1" set on the answer while other
// requests hold what it needs. Otherwise the result of the parse, for the caller to answer in its own way.
platform::JsonParseResult ParseRequestJson(WebContext& context, Json& value);

// A request is refused for the memory others hold now: 503 "Server busy, please retry later" with "Retry-After: 1",
// as the server answers a body that does not fit now, whatever the handler answers its other failures with.
class MemoryBusy : public WebException {
 public:
  MemoryBusy() : WebException("Server busy, please retry later", 503) {}
};

// Counts `bytes` of an answer about to be built (its text, and what it is built from) against the memory of the
// request, before they are allocated; they stay counted until the answer has been sent, or until the handler gives
// them back (GiveAnswerMemory). On a handler's thread: a request that finds the bound used up may wait a few
// seconds for others, as a body's parse does. Throws MemoryBusy (with "Retry-After: 1" set on the answer) when the
// bytes do not fit now, and std::runtime_error "Answer too large: …" when they would take more than the whole
// bound: no retry brings them in, so that is a failure of the request's own, answered as its handler answers
// failures. A request without memory of its own (no body, a context built by a test) counts nothing.
void TakeAnswerMemory(WebContext& context, std::size_t bytes);
// Gives back bytes counted by TakeAnswerMemory that are freed before the answer is sent (what it was built from).
void GiveAnswerMemory(WebContext& context, std::size_t bytes);

}  // namespace platform::web
