// How many exports (printed lists, spreadsheets, CSV files) the service makes at once. One export of a large
// list takes some hundred MiB while it is built; unbounded, a burst of them takes the machine's memory and the
// request workers the plain requests need. At most `slots` are made at once, up to `queue` more wait for a
// free slot in the order they came, and any beyond that are refused at once as busy (503 with Retry-After),
// as a request body that does not fit is.
//
// The slots are shared fairly between the users who export: one user may run at most all slots but one (one
// when there is a single slot) and have one more waiting, so that another user's export still runs beside a
// burst of one user's long exports; a freed slot goes to the waiting export of the user who runs the fewest,
// the longest waiter first among equals. An export without a user (the service's own) is bound only by the
// slots and the queue.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

// Refused: every slot is taken and the queue is full.
class EOVExportsBusy : public std::runtime_error {
 public:
  EOVExportsBusy() : std::runtime_error("Server busy, please retry later") {}
};

class TOVExportGate {
 public:
  // A slot held for one export; given back (and the memory the export freed handed back to the system) when
  // it goes.
  class TSlot {
   public:
    TSlot() = default;
    TSlot(TSlot&& other) noexcept : gate_(other.gate_), owner_(std::move(other.owner_)) { other.gate_ = nullptr; }
    TSlot& operator=(TSlot&&) = delete;
    ~TSlot();

   private:
    friend class TOVExportGate;
    TSlot(TOVExportGate* gate, std::string owner) : gate_(gate), owner_(std::move(owner)) {}
    TOVExportGate* gate_ = nullptr;
    std::string owner_;
  };

  // `slots` 0: the default of this machine (DefaultSlots).
  explicit TOVExportGate(std::size_t slots = 0, std::size_t queue = 0);
  TOVExportGate(const TOVExportGate&) = delete;
  TOVExportGate& operator=(const TOVExportGate&) = delete;
  ~TOVExportGate();

  // Takes a slot for an export of `owner` (a user's key; empty: none), waiting in the queue when all are taken
  // or the owner runs his share; EOVExportsBusy when the queue is full as well, or the owner has one waiting
  // already.
  TSlot Enter(const std::string& owner = {});
  // The same without waiting: EOVExportsBusy when no slot may be taken at once. For work that already holds
  // what an export waits for (a database connection, a half-built answer).
  TSlot EnterAtOnce(const std::string& owner = {});

  std::size_t Slots() const { return slots_; }
  // Exports being made and waiting now (of one owner).
  std::size_t Running() const;
  std::size_t Waiting() const;
  std::size_t RunningOf(const std::string& owner) const;
  // The most slots one user's exports hold at once: all but one, at least one.
  std::size_t Share() const { return slots_ > 1 ? slots_ - 1 : 1; }

  // Half the cores this process may run on, at least 1 and at most 4.
  static std::size_t DefaultSlots();
  // The queue of a gate with that many slots: twice as many.
  static std::size_t DefaultQueue(std::size_t slots) { return 2 * slots; }

  // The gate of the process's exports; Configure replaces its bounds (at the service's start).
  static TOVExportGate& Service();
  static void Configure(std::size_t slots, std::size_t queue);

 private:
  TSlot Take(const std::string& owner, bool wait);
  void Leave(const std::string& owner);

  struct TState;
  std::size_t slots_, queue_;
  std::unique_ptr<TState> state_;
};
