// The bound of the exports made at once: slots, a queue served in arrival order, a refusal beyond it.
#include <gtest/gtest.h>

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
    {
      TOVExportGate::TSlot gone = std::move(first);
    }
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
