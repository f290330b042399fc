#include "server/core/OVExportGate.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/Cores.h"

struct TOVExportGate::TState {
  struct TWaiter {
    std::string owner;
    bool granted = false;
  };

  std::mutex lock;
  std::condition_variable freed;
  std::size_t running = 0;
  // In arrival order.
  std::list<TWaiter*> queue;
  std::map<std::string, std::size_t, std::less<>> runningBy;

  std::size_t RunningOf(const std::string& owner) const {
    const auto it = runningBy.find(owner);
    return it == runningBy.end() ? 0 : it->second;
  }
  // Whether one more export of the owner may run now that the others run what they do.
  bool MayRun(const std::string& owner, std::size_t share) const { return owner.empty() || RunningOf(owner) < share; }
  void Start(const std::string& owner) {
    ++running;
    if (!owner.empty()) ++runningBy[owner];
  }
  void Stop(const std::string& owner) {
    --running;
    if (owner.empty()) return;
    const auto it = runningBy.find(owner);
    if (it != runningBy.end() && --it->second == 0) runningBy.erase(it);
  }
  // The waiter a free slot goes to: of those who may run, the one whose owner runs the fewest, the longest
  // waiter among equals; end() when none may.
  std::list<TWaiter*>::iterator Next(std::size_t share) {
    auto best = queue.end();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (!MayRun((*it)->owner, share)) continue;
      if (best == queue.end() || RunningOf((*it)->owner) < RunningOf((*best)->owner)) best = it;
    }
    return best;
  }
  // Hands free slots to waiters; true when any got one.
  bool Dispatch(std::size_t slots, std::size_t share) {
    bool any = false;
    while (running < slots) {
      const auto next = Next(share);
      if (next == queue.end()) break;
      (*next)->granted = true;
      Start((*next)->owner);
      queue.erase(next);
      any = true;
    }
    return any;
  }
};

TOVExportGate::TOVExportGate(std::size_t slots, std::size_t queue)
    : slots_(slots == 0 ? DefaultSlots() : slots), queue_(queue), state_(std::make_unique<TState>()) {}

TOVExportGate::~TOVExportGate() = default;

std::size_t TOVExportGate::DefaultSlots() { return std::clamp<std::size_t>(platform::usableCores() / 2, 1, 4); }

std::size_t TOVExportGate::Running() const {
  std::lock_guard guard(state_->lock);
  return state_->running;
}

std::size_t TOVExportGate::Waiting() const {
  std::lock_guard guard(state_->lock);
  return state_->queue.size();
}

std::size_t TOVExportGate::RunningOf(const std::string& owner) const {
  std::lock_guard guard(state_->lock);
  return state_->RunningOf(owner);
}

TOVExportGate::TSlot TOVExportGate::Enter(const std::string& owner) { return Take(owner, true); }

TOVExportGate::TSlot TOVExportGate::EnterAtOnce(const std::string& owner) { return Take(owner, false); }

TOVExportGate::TSlot TOVExportGate::Take(const std::string& owner, bool wait) {
  std::unique_lock guard(state_->lock);
  state_->Dispatch(slots_, Share());
  if (state_->running < slots_ && state_->MayRun(owner, Share()) && state_->Next(Share()) == state_->queue.end()) {
    state_->Start(owner);
    return TSlot(this, owner);
  }
  if (!wait || state_->queue.size() >= queue_) throw EOVExportsBusy();
  if (!owner.empty()) {
    for (const TState::TWaiter* waiter : state_->queue)
      if (waiter->owner == owner) throw EOVExportsBusy();
  }
  TState::TWaiter waiter{owner, false};
  state_->queue.push_back(&waiter);
  state_->freed.wait(guard, [&] { return waiter.granted; });
  return TSlot(this, owner);
}

void TOVExportGate::Leave(const std::string& owner) {
  {
    std::lock_guard guard(state_->lock);
    state_->Stop(owner);
    state_->Dispatch(slots_, Share());
  }
  state_->freed.notify_all();
  // An export leaves tens to hundreds of MiB freed in the allocator's arenas of the threads that built it:
  // they go back to the system now, so the process returns near its idle size after every export.
  ::malloc_trim(0);
}

TOVExportGate::TSlot::~TSlot() {
  if (gate_) gate_->Leave(owner_);
}

namespace {

std::mutex gServiceLock;
// Every gate made stays until the process ends: one replaced may still hold slots of requests under way.
std::vector<std::unique_ptr<TOVExportGate>> gServiceGates;

}  // namespace

TOVExportGate& TOVExportGate::Service() {
  std::lock_guard guard(gServiceLock);
  if (gServiceGates.empty()) {
    const std::size_t slots = DefaultSlots();
    gServiceGates.push_back(std::make_unique<TOVExportGate>(slots, DefaultQueue(slots)));
  }
  return *gServiceGates.back();
}

void TOVExportGate::Configure(std::size_t slots, std::size_t queue) {
  std::lock_guard guard(gServiceLock);
  gServiceGates.push_back(std::make_unique<TOVExportGate>(slots, queue));
}
