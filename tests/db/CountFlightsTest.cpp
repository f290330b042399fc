// Counts asked for at the same time run once, and a request never gets a count that began before it came
// unless the caller vouches (the same markers) that nothing it reads has changed since. Each case holds a
// count open until the requests under test are waiting, so the order of events is fixed, not timed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/db/CountFlights.h"

namespace {

using platform::db::CountFlights;
using namespace std::chrono_literals;

// A count that runs until it is let go, then yields its number.
class HeldCount {
 public:
  explicit HeldCount(std::int64_t result) : result_(result) {}
  std::int64_t operator()() {
    ++runs;
    started_.set_value();
    release_.get_future().wait();
    if (fail_) throw std::runtime_error("the count failed");
    return result_;
  }
  void WaitUntilStarted() { startedFuture_.wait(); }
  void Release(bool fail = false) {
    fail_ = fail;
    release_.set_value();
  }
  std::atomic<int> runs{0};

 private:
  std::int64_t result_;
  bool fail_ = false;
  std::promise<void> started_;
  std::shared_future<void> startedFuture_ = started_.get_future().share();
  std::promise<void> release_;
};

// Waits until `n` requests of the key wait (a bounded wait: a failure shows as a wrong count below).
void AwaitWaiting(const CountFlights& flights, const std::string& key, std::size_t n) {
  for (int i = 0; i < 2000 && flights.waiting(key) < n; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(flights.waiting(key), n);
}

// A request on its own thread whose own count yields `own`.
std::future<std::int64_t> Ask(CountFlights& flights, const std::string& key, std::optional<std::string> since,
                              std::int64_t own, std::atomic<int>& runs) {
  return std::async(std::launch::async, [&flights, key, since, own, &runs] {
    return flights.count(key, since, [&runs, own] {
      ++runs;
      return own;
    });
  });
}

TEST(CountFlights, RequestsDuringACountShareTheNextOneNotTheRunningOne) {
  CountFlights flights;
  HeldCount first(1);
  auto leader = std::async(std::launch::async, [&] { return flights.count("k", std::nullopt, std::ref(first)); });
  first.WaitUntilStarted();
  // Both come while the first count runs: it may miss what was committed just before they came.
  std::atomic<int> runs{0};
  auto second = Ask(flights, "k", std::nullopt, 2, runs);
  auto third = Ask(flights, "k", std::nullopt, 2, runs);
  AwaitWaiting(flights, "k", 2);
  first.Release();
  EXPECT_EQ(leader.get(), 1);
  EXPECT_EQ(second.get(), 2);
  EXPECT_EQ(third.get(), 2);
  EXPECT_EQ(runs, 1) << "the two waiting requests share one count";
  EXPECT_EQ(flights.waiting("k"), 0u);
}

TEST(CountFlights, TheSameMarkersJoinTheRunningCount) {
  CountFlights flights;
  HeldCount first(1);
  auto leader = std::async(std::launch::async, [&] { return flights.count("k", "m1", std::ref(first)); });
  first.WaitUntilStarted();
  std::atomic<int> sameRuns{0}, otherRuns{0};
  auto same = Ask(flights, "k", "m1", 9, sameRuns);
  auto changed = Ask(flights, "k", "m2", 2, otherRuns);
  AwaitWaiting(flights, "k", 2);
  first.Release();
  EXPECT_EQ(leader.get(), 1);
  EXPECT_EQ(same.get(), 1) << "nothing changed since the running count began";
  EXPECT_EQ(sameRuns, 0);
  EXPECT_EQ(changed.get(), 2) << "something changed: counted after the running count";
  EXPECT_EQ(otherRuns, 1);
}

TEST(CountFlights, AFailedCountLeavesItsRequestsToCountThemselves) {
  CountFlights flights;
  HeldCount first(1);
  auto leader = std::async(std::launch::async, [&] { return flights.count("k", "m", std::ref(first)); });
  first.WaitUntilStarted();
  std::atomic<int> runs{0};
  auto joined = Ask(flights, "k", "m", 3, runs);
  AwaitWaiting(flights, "k", 1);
  first.Release(/*fail=*/true);
  EXPECT_THROW(leader.get(), std::runtime_error) << "the leader's own error reaches it";
  EXPECT_EQ(joined.get(), 3);
  EXPECT_EQ(runs, 1);
  // The key is free again.
  EXPECT_EQ(flights.count("k", std::nullopt, [] { return std::int64_t{4}; }), 4);
}

TEST(CountFlights, DifferentKeysCountAtTheSameTime) {
  CountFlights flights;
  HeldCount held(1);
  auto leader = std::async(std::launch::async, [&] { return flights.count("a", std::nullopt, std::ref(held)); });
  held.WaitUntilStarted();
  CountFlights::Answer answer = CountFlights::Answer::Joined;
  EXPECT_EQ(flights.count(
                "b", std::nullopt, [] { return std::int64_t{7}; }, &answer),
            7);
  EXPECT_EQ(answer, CountFlights::Answer::Counted);
  held.Release();
  EXPECT_EQ(leader.get(), 1);
}

}  // namespace
