// A check of a user's stored password (the password of a login, the old password of a password change), and
// the hash of a new password: the one way the service runs bcrypt, each in a slot of the password gate.
//
// A check is counted against the user's lock-out (OVLoginLockout.h) before it costs a hash: a user locked out is
// refused without one, and a check that finds as many of the user's checks under way as he has tries left waits
// for them (up to the gate's wait; polling the journal, woken early when a check of this process ends) or is
// refused as busy. A check that waits holds no slot of the gate. A check let through is journalled as under
// way until its caller decides it: a wrong password (RecordWrong), or a withdrawal (Withdraw: the password was
// right, or another refusal applies). An undecided check is withdrawn when the object goes, so that a busy
// gate, a failed statement or a refusal on the way counts as no attempt.
//
// One object serves one request's thread; the database connection it is given must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/core/OVPasswordGate.h"

namespace platform::db {
class Connection;
}

class TOVPasswordCheck {
 public:
  // Counts the user's tries, waiting while his checks under way leave none; EOVLoginsBusy when none came free
  // in time. LockedOut() tells whether the user is locked out; otherwise the check is journalled as under way.
  TOVPasswordCheck(platform::db::Connection& connection, std::string userNr,
                   TOVPasswordGate& gate = TOVPasswordGate::Service());
  TOVPasswordCheck(const TOVPasswordCheck&) = delete;
  TOVPasswordCheck& operator=(const TOVPasswordCheck&) = delete;
  ~TOVPasswordCheck();

  bool LockedOut() const { return lockedOut_; }
  // The user's wrong passwords within the window when the check was counted.
  std::int64_t Failures() const { return failures_; }

  // Whether `password` is the one `stored` holds (salted with the user's key). Takes a slot of the gate, kept
  // until Release (EOVLoginsBusy when there is none in time). Only for a check that is not locked out.
  bool Matches(std::string_view password, std::string_view stored);
  // A new hash of `password` for the user, in the slot Matches took (or one taken now).
  std::string Hash(std::string_view password);
  // Gives the slot back.
  void Release() { slot_.reset(); }

  // The password was wrong: the check becomes a failure journalled with `message(failures)` (the user's wrong
  // passwords before it); returns that count.
  std::int64_t RecordWrong(const std::function<std::string(std::int64_t failures)>& message);
  // The check counts as no attempt: its row is removed, in one transaction with `alongside` when given (the
  // writes of a success).
  void Withdraw(const std::function<void()>& alongside = {});

 private:
  void Enter();
  // Wakes the checks of this process that wait for a user's turn.
  static void Decided();

  platform::db::Connection& db_;
  const std::string userNr_;
  TOVPasswordGate& gate_;
  std::optional<TOVPasswordGate::TSlot> slot_;
  std::string key_;  // the journal row of the check under way; empty once decided
  bool lockedOut_ = false;
  std::int64_t failures_ = 0;
};

// A new hash of `password` salted with `salt`, made in a slot of `gate` (EOVLoginsBusy when there is none in
// time): a new user's password, one an administrator sets.
std::string OVHashNewPassword(std::string_view password, std::string_view salt,
                              TOVPasswordGate& gate = TOVPasswordGate::Service());
