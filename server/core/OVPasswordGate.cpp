/*
 * Counts the password checks that hold a slot and queues the rest in arrival order, all under one
 * mutex. Enter takes a free slot at once only when nobody waits. Otherwise it puts a waiter on the
 * queue and sleeps until Leave hands it the slot or the wait ends. A held slot ends with TSlot's
 * Release or destructor, which calls Leave.
 */
#include "server/core/OVPasswordGate.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>

#include "platform/base/Cores.h"

struct TOVPasswordGate::TState {
  struct TWaiter {
    // Refers to Enter's owner argument, which lives as long as the waiter waits.
    const std::string& owner;
    bool granted = false;
  };

  mutable std::mutex lock;
  std::condition_variable freed;
  std::size_t running = 0;
  std::size_t entered = 0;
  // In arrival order.
  std::list<TWaiter*> queue;
};

TOVPasswordGate::TOVPasswordGate(std::size_t slots, std::size_t queue, std::chrono::milliseconds wait)
    : slots_(slots == 0 ? DefaultSlots() : slots), queue_(queue), wait_(wait), state_(std::make_unique<TState>()) {}

TOVPasswordGate::~TOVPasswordGate() = default;

std::size_t TOVPasswordGate::DefaultSlots() { return std::max<std::size_t>(platform::usableCores() / 2, 1); }

std::size_t TOVPasswordGate::Running() const {
  std::lock_guard guard(state_->lock);
  return state_->running;
}

std::size_t TOVPasswordGate::Entered() const {
  std::lock_guard guard(state_->lock);
  return state_->entered;
}

std::size_t TOVPasswordGate::Waiting() const {
  std::lock_guard guard(state_->lock);
  return state_->queue.size();
}

TOVPasswordGate::TSlot TOVPasswordGate::Enter(const std::string& owner) {
  std::unique_lock guard(state_->lock);
  if (state_->running < slots_ && state_->queue.empty()) {
    ++state_->running;
    ++state_->entered;
    return TSlot(this);
  }
  // A gate made with queue 0 refuses every check that finds the slots taken.
  if (state_->queue.size() >= queue_) throw EOVLoginsBusy();
  if (!owner.empty()) {
    std::size_t waiting = 0;
    for (const TState::TWaiter* other : state_->queue) waiting += other->owner == owner;
    if (waiting >= OwnerShare()) throw EOVLoginsBusy();
  }
  TState::TWaiter waiter{owner};
  const auto self = state_->queue.insert(state_->queue.end(), &waiter);
  // The predicate is tested once more at the timeout, so a grant made at the last moment is kept.
  // A waiter that timed out is still in the queue and removes itself.
  if (!state_->freed.wait_for(guard, wait_, [&] { return waiter.granted; })) {
    state_->queue.erase(self);
    throw EOVLoginsBusy();
  }
  ++state_->entered;
  return TSlot(this);
}

void TOVPasswordGate::Leave() {
  {
    std::lock_guard guard(state_->lock);
    // The slot goes straight to the longest waiter, so that no newcomer takes it first.
    if (!state_->queue.empty()) {
      state_->queue.front()->granted = true;
      state_->queue.pop_front();
    } else {
      // A slot handed to a waiter stays counted in running; only a slot that nobody waits for
      // lowers the count.
      --state_->running;
    }
  }
  state_->freed.notify_all();
}

void TOVPasswordGate::TSlot::Release() {
  if (gate_) gate_->Leave();
  // Cleared so that a second Release, or the destructor after one, does not leave the gate a
  // second time.
  gate_ = nullptr;
}

TOVPasswordGate& TOVPasswordGate::Service() {
  // With 8 usable cores this gives 4 slots and a queue of 16, so one owner has at most 8 waiting.
  static TOVPasswordGate gate(DefaultSlots(), DefaultQueue(DefaultSlots()));
  return gate;
}
