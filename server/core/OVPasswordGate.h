// How many password checks and hashes run at once: those of logins, the old and the new password of a password
// change, a new user's password. One (bcrypt, cost 11) takes a core for about 0.1 s, and anybody may send
// logins without a token: unbounded, a crowd of them takes every core and the request workers the other
// requests need. At most `slots` run at once; up to `queue` more wait for a free slot in the order they came,
// each for at most `wait`; any beyond that, and a waiter whose time is up, are refused as busy (503 with
// Retry-After), as a request body that does not fit is. One user (the owner of a check) has at most half the
// queue waiting (at least one): a crowd of tries for one name cannot fill the queue that the others' logins
// wait in.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

// Refused: every slot is taken and the queue is full, or the wait for a slot was too long.
class EOVLoginsBusy : public std::runtime_error {
 public:
  EOVLoginsBusy() : std::runtime_error("Server busy, please retry later") {}
};

class TOVPasswordGate {
 public:
  // A slot held for one login's password checks; given back when it goes.
  class TSlot {
   public:
    TSlot() = default;
    TSlot(TSlot&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    TSlot& operator=(TSlot&&) = delete;
    ~TSlot() { Release(); }
    // Gives the slot back now.
    void Release();

   private:
    friend class TOVPasswordGate;
    explicit TSlot(TOVPasswordGate* gate) : gate_(gate) {}
    TOVPasswordGate* gate_ = nullptr;
  };

  // `slots` 0: the default of this machine (DefaultSlots).
  explicit TOVPasswordGate(std::size_t slots = 0, std::size_t queue = 0,
                           std::chrono::milliseconds wait = std::chrono::milliseconds(1000));
  TOVPasswordGate(const TOVPasswordGate&) = delete;
  TOVPasswordGate& operator=(const TOVPasswordGate&) = delete;
  ~TOVPasswordGate();

  // Takes a slot for a check of `owner` (a user's key; empty: none), waiting in the queue when all are taken;
  // EOVLoginsBusy when the queue is full, the owner has his share of it waiting already, or the wait ends without
  // a slot.
  TSlot Enter(const std::string& owner = {});

  std::size_t Slots() const { return slots_; }
  // The longest a check waits for a slot.
  std::chrono::milliseconds Wait() const { return wait_; }
  // Checks running and waiting now.
  std::size_t Running() const;
  std::size_t Waiting() const;
  // Slots handed out since the gate was made: the password checks and hashes that ran or run.
  std::size_t Entered() const;

  // Half the cores this process may run on, at least 1.
  static std::size_t DefaultSlots();
  // The queue of a gate with that many slots: four times as many.
  static std::size_t DefaultQueue(std::size_t slots) { return 4 * slots; }
  // The most checks of one owner that wait at once.
  std::size_t OwnerShare() const { return queue_ > 1 ? queue_ / 2 : 1; }

  // The gate of the process's logins.
  static TOVPasswordGate& Service();

 private:
  void Leave();

  struct TState;
  std::size_t slots_, queue_;
  std::chrono::milliseconds wait_;
  std::unique_ptr<TState> state_;
};
