// The bound of the exports made at once: slots, a queue served in arrival order, a refusal beyond it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

#include "server/core/OVExportGate.h"

namespace {

void WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(done());
}

}  // namespace

TEST(ExportGate, BeyondTheSlotsExportsWaitInArrivalOrderAndBeyondTheQueueAreRefused) {
  TOVExportGate gate(2, 2);
  std::vector<int> order;
  std::mutex orderLock;
  {
    TOVExportGate::TSlot first = gate.Enter();
    TOVExportGate::TSlot second = gate.Enter();
    EXPECT_EQ(gate.Running(), 2u);
    std::vector<std::thread> waiters;
    for (int n = 1; n <= 2; ++n) {
      waiters.emplace_back([&, n] {
        TOVExportGate::TSlot slot = gate.Enter();
        std::lock_guard guard(orderLock);
        order.push_back(n);
      });
      // Queued one after the other, so that their order is known.
      WaitUntil([&] { return gate.Waiting() == static_cast<std::size_t>(n); });
    }
    EXPECT_THROW(gate.Enter(), EOVExportsBusy);
    {
      std::lock_guard guard(orderLock);
      EXPECT_TRUE(order.empty());
    }
    { TOVExportGate::TSlot gone = std::move(first); }
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(gate.Waiting(), 0u);
    EXPECT_EQ(gate.Running(), 1u);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(gate.Running(), 0u);
  // Free again: an export enters at once.
  TOVExportGate::TSlot again = gate.Enter();
  EXPECT_EQ(gate.Running(), 1u);
}

TEST(ExportGate, WithoutAQueueAnExportBeyondTheSlotsIsRefusedAtOnce) {
  TOVExportGate gate(1, 0);
  TOVExportGate::TSlot slot = gate.Enter();
  EXPECT_THROW(gate.Enter(), EOVExportsBusy);
}

TEST(ExportGate, TheDefaultIsHalfTheCoresFromOneToFour) {
  const std::size_t slots = TOVExportGate::DefaultSlots();
  EXPECT_GE(slots, 1u);
  EXPECT_LE(slots, 4u);
  EXPECT_EQ(TOVExportGate(0, 0).Slots(), slots);
  EXPECT_EQ(TOVExportGate::DefaultQueue(3), 6u);
}

TEST(ExportGate, OneUsersBurstLeavesASlotForAnotherUserAndAFreedSlotGoesToWhoRunsFewest) {
  TOVExportGate gate(3, 6);
  EXPECT_EQ(gate.Share(), 2u);
  std::vector<TOVExportGate::TSlot> demo;
  demo.push_back(gate.Enter("demo"));
  demo.push_back(gate.Enter("demo"));
  // Demo runs his share: his next export waits although a slot is free, and one more of his is refused.
  std::atomic<bool> demoThird{false};
  std::thread demoWaiter([&] {
    TOVExportGate::TSlot slot = gate.Enter("demo");
    demoThird = true;
  });
  WaitUntil([&] { return gate.Waiting() == 1u; });
  EXPECT_THROW(gate.Enter("demo"), EOVExportsBusy);
  EXPECT_THROW(gate.EnterAtOnce("demo"), EOVExportsBusy);
  // Another user's export runs at once beside them.
  {
    TOVExportGate::TSlot admin = gate.EnterAtOnce("admin");
    EXPECT_EQ(gate.Running(), 3u);
    EXPECT_EQ(gate.RunningOf("admin"), 1u);
    // With every slot taken, a third user waits too; the slot demo frees goes to him (he runs none), not to
    // demo's earlier waiter.
    std::atomic<bool> anna{false};
    std::thread annaWaiter([&] {
      TOVExportGate::TSlot slot = gate.Enter("anna");
      anna = true;
      WaitUntil([&] { return demoThird.load(); });
    });
    WaitUntil([&] { return gate.Waiting() == 2u; });
    demo.pop_back();
    WaitUntil([&] { return anna.load(); });
    EXPECT_FALSE(demoThird.load());
    EXPECT_EQ(gate.RunningOf("demo"), 1u);
    // Admin's slot, once free, lets demo's waiter run as his second.
    { TOVExportGate::TSlot gone = std::move(admin); }
    annaWaiter.join();
  }
  demoWaiter.join();
  EXPECT_TRUE(demoThird.load());
  demo.clear();
  EXPECT_EQ(gate.Running(), 0u);
  EXPECT_EQ(gate.Waiting(), 0u);
}

TEST(ExportGate, AtOnceNeverWaits) {
  TOVExportGate gate(1, 4);
  EXPECT_EQ(gate.Share(), 1u);
  TOVExportGate::TSlot slot = gate.EnterAtOnce("admin");
  EXPECT_THROW(gate.EnterAtOnce("demo"), EOVExportsBusy);
  EXPECT_EQ(gate.Waiting(), 0u);
}
