// The bound of the login password checks made at once: slots, a queue served in arrival order for at most the
// wait, a refusal beyond the queue and after the wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server/core/OVPasswordGate.h"

namespace password_gate_test {

void WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(done());
}

TEST(PasswordGate, BeyondTheSlotsChecksWaitInArrivalOrderAndBeyondTheQueueAreRefused) {
  TOVPasswordGate gate(2, 2, std::chrono::seconds(60));
  std::vector<int> order;
  std::mutex orderLock;
  std::optional<TOVPasswordGate::TSlot> first(gate.Enter());
  TOVPasswordGate::TSlot second = gate.Enter();
  EXPECT_EQ(gate.Running(), 2u);
  std::vector<std::thread> waiters;
  for (int n = 1; n <= 2; ++n) {
    waiters.emplace_back([&, n] {
      TOVPasswordGate::TSlot slot = gate.Enter();
      std::lock_guard guard(orderLock);
      order.push_back(n);
    });
    // Queued one after the other, so that their order is known.
    WaitUntil([&] { return gate.Waiting() == static_cast<std::size_t>(n); });
  }
  EXPECT_THROW(gate.Enter(), EOVLoginsBusy) << "the queue is full";
  first.reset();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(gate.Waiting(), 0u);
  EXPECT_EQ(gate.Running(), 1u) << "the second slot is still held";
  second.Release();
  EXPECT_EQ(gate.Running(), 0u);
  TOVPasswordGate::TSlot again = gate.Enter();
  EXPECT_EQ(gate.Running(), 1u) << "free again: a check enters at once";
}

TEST(PasswordGate, AWaiterWhoseTimeIsUpIsRefusedAndLeavesTheQueue) {
  TOVPasswordGate gate(1, 4, std::chrono::milliseconds(200));
  TOVPasswordGate::TSlot held = gate.Enter();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(gate.Enter(), EOVLoginsBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200)) << "it waited first";
  EXPECT_EQ(gate.Waiting(), 0u);
  held.Release();
  EXPECT_EQ(gate.Running(), 0u) << "no slot went to the waiter that left";
  EXPECT_EQ(gate.Entered(), 1u) << "only the slot handed out counts";
}

TEST(PasswordGate, OneUserHasHalfTheQueueWaitingAndLeavesTheRestToOthers) {
  TOVPasswordGate gate(1, 4, std::chrono::seconds(60));
  EXPECT_EQ(gate.OwnerShare(), 2u);
  std::optional<TOVPasswordGate::TSlot> held(gate.Enter("USER1"));
  std::vector<std::thread> waiting;
  for (std::size_t n = 1; n <= 2; ++n) {
    waiting.emplace_back([&] { TOVPasswordGate::TSlot slot = gate.Enter("USER1"); });
    WaitUntil([&] { return gate.Waiting() == n; });
  }
  EXPECT_THROW(gate.Enter("USER1"), EOVLoginsBusy) << "the user has his share waiting";
  for (std::size_t n = 3; n <= 4; ++n) {
    waiting.emplace_back([&] { TOVPasswordGate::TSlot slot = gate.Enter("USER2"); });
    WaitUntil([&] { return gate.Waiting() == n; });
  }
  EXPECT_THROW(gate.Enter("USER3"), EOVLoginsBusy) << "the queue is full";
  held.reset();
  for (auto& thread : waiting) thread.join();
  EXPECT_EQ(gate.Running(), 0u);
  EXPECT_EQ(TOVPasswordGate(1, 1).OwnerShare(), 1u);
}

TEST(PasswordGate, ManyCheckersNeverRunMoreThanTheSlots) {
  TOVPasswordGate gate(3, 64, std::chrono::seconds(60));
  std::mutex lock;
  std::size_t running = 0, most = 0, done = 0;
  std::vector<std::thread> threads;
  for (int n = 0; n < 24; ++n) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        TOVPasswordGate::TSlot slot = gate.Enter();
        {
          std::lock_guard guard(lock);
          most = std::max(most, ++running);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard guard(lock);
        --running;
        ++done;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(done, 24u * 20u);
  EXPECT_EQ(gate.Entered(), 24u * 20u);
  EXPECT_LE(most, 3u);
  EXPECT_EQ(gate.Running(), 0u);
  EXPECT_GE(TOVPasswordGate::DefaultSlots(), 1u);
}

}  // namespace password_gate_test
