// How many exports (printed lists, spreadsheets, CSV files) the service makes at once. One export of a large
// list takes some hundred MiB while it is built; unbounded, a burst of them takes the machine's memory and the
// request workers the plain requests need. At most `slots` are made at once, up to `queue` more wait for a
// free slot in the order they came, and any beyond that are refused at once as busy (503 with Retry-After),
// as a request body that does not fit is.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>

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
    TSlot(TSlot&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    TSlot& operator=(TSlot&&) = delete;
    ~TSlot();

   private:
    friend class TOVExportGate;
    explicit TSlot(TOVExportGate* gate) : gate_(gate) {}
    TOVExportGate* gate_ = nullptr;
  };

  // `slots` 0: the default of this machine (DefaultSlots).
  explicit TOVExportGate(std::size_t slots = 0, std::size_t queue = 0);
  TOVExportGate(const TOVExportGate&) = delete;
  TOVExportGate& operator=(const TOVExportGate&) = delete;
  ~TOVExportGate();

  // Takes a slot, waiting in the queue when all are taken; EOVExportsBusy when the queue is full as well.
  TSlot Enter();

  std::size_t Slots() const { return slots_; }
  std::size_t Queue() const { return queue_; }
  // Exports being made and waiting now.
  std::size_t Running() const;
  std::size_t Waiting() const;

  // Half the cores this process may run on, at least 1 and at most 4.
  static std::size_t DefaultSlots();
  // The queue of a gate with that many slots: twice as many.
  static std::size_t DefaultQueue(std::size_t slots) { return 2 * slots; }

  // The gate of the process's exports; Configure replaces its bounds (at the service's start).
  static TOVExportGate& Service();
  static void Configure(std::size_t slots, std::size_t queue);

 private:
  void Leave();

  struct TState;
  std::size_t slots_, queue_;
  std::unique_ptr<TState> state_;
};
