#include "server/core/OVExportGate.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct TOVExportGate::TState {
  std::mutex lock;
  std::condition_variable freed;
  std::size_t running = 0;
  std::size_t waiting = 0;
  // Tickets keep the queue in arrival order: a slot goes to the longest waiter.
  std::uint64_t nextTicket = 0, servedTicket = 0;
};

TOVExportGate::TOVExportGate(std::size_t slots, std::size_t queue)
    : slots_(slots == 0 ? DefaultSlots() : slots), queue_(queue), state_(std::make_unique<TState>()) {}

TOVExportGate::~TOVExportGate() = default;

std::size_t TOVExportGate::DefaultSlots() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::size_t cores = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<std::size_t>(CPU_COUNT(&set));
  if (cores == 0) cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(cores / 2, 1, 4);
}

std::size_t TOVExportGate::Running() const {
  std::lock_guard guard(state_->lock);
  return state_->running;
}

std::size_t TOVExportGate::Waiting() const {
  std::lock_guard guard(state_->lock);
  return state_->waiting;
}

TOVExportGate::TSlot TOVExportGate::Enter() {
  std::unique_lock guard(state_->lock);
  if (state_->running < slots_ && state_->waiting == 0) {
    ++state_->running;
    return TSlot(this);
  }
  if (state_->waiting >= queue_) throw EOVExportsBusy();
  ++state_->waiting;
  const std::uint64_t ticket = state_->nextTicket++;
  state_->freed.wait(guard, [&] { return state_->running < slots_ && state_->servedTicket == ticket; });
  --state_->waiting;
  ++state_->servedTicket;
  ++state_->running;
  // The next in line may find a slot free as well.
  state_->freed.notify_all();
  return TSlot(this);
}

void TOVExportGate::Leave() {
  {
    std::lock_guard guard(state_->lock);
    --state_->running;
  }
  state_->freed.notify_all();
  // An export leaves tens to hundreds of MiB freed in the allocator's arenas of the threads that built it:
  // they go back to the system now, so the process returns near its idle size after every export.
  ::malloc_trim(0);
}

TOVExportGate::TSlot::~TSlot() {
  if (gate_) gate_->Leave();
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
