#include "server/core/OVPasswordCheck.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/OVPasswords.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVLoginLockout.h"

namespace {

// The checks of this process that wait for a user's turn sleep here between two looks at the journal.
struct TTurns {
  std::mutex lock;
  std::condition_variable decided;
};

TTurns& Turns() {
  static TTurns turns;
  return turns;
}

}  // namespace

void TOVPasswordCheck::Decided() { Turns().decided.notify_all(); }

TOVPasswordCheck::TOVPasswordCheck(platform::db::Connection& connection, std::string userNr, TOVPasswordGate& gate)
    : db_(connection), userNr_(std::move(userNr)), gate_(gate) {
  // Checks under way on another instance end unseen by this process: the journal is looked at again at least
  // this often.
  constexpr std::chrono::milliseconds kLookAgain(50);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + gate_.Wait();
  for (;;) {
    // A plain read first: a crowd that waits for one user's turn takes no write lock of the database.
    TOVLoginTries tries = OVRecentLoginTries(db_, userNr_);
    if (tries.RoomForACheck()) tries = OVBeginPasswordCheck(db_, userNr_, key_);
    failures_ = tries.failures;
    lockedOut_ = OVIsLockedOut(tries.failures);
    if (lockedOut_ || !key_.empty()) return;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) throw EOVLoginsBusy();
    std::unique_lock guard(Turns().lock);
    Turns().decided.wait_for(guard, std::min<Clock::duration>(kLookAgain, deadline - now));
  }
}

TOVPasswordCheck::~TOVPasswordCheck() {
  slot_.reset();
  if (key_.empty()) return;
  try {
    OVWithdrawPasswordCheck(db_, key_);
  } catch (...) {
    // The row holds its place until the lock-out window has passed.
  }
  Decided();
}

void TOVPasswordCheck::Enter() {
  if (!slot_) slot_.emplace(gate_.Enter(userNr_));
}

bool TOVPasswordCheck::Matches(std::string_view password, std::string_view stored) {
  Enter();
  return OVCheckPassword(password, stored, userNr_);
}

std::string TOVPasswordCheck::Hash(std::string_view password) {
  Enter();
  return OVHashPassword(password, userNr_);
}

std::int64_t TOVPasswordCheck::RecordWrong(const std::function<std::string(std::int64_t failures)>& message) {
  slot_.reset();
  const std::int64_t failures = OVRecordWrongPassword(db_, userNr_, key_, message);
  key_.clear();
  Decided();
  return failures;
}

void TOVPasswordCheck::Withdraw(const std::function<void()>& alongside) {
  slot_.reset();
  OVInRetriedTransaction(db_, [&] {
    OVWithdrawPasswordCheck(db_, key_);
    if (alongside) alongside();
  });
  key_.clear();
  Decided();
}

std::string OVHashNewPassword(std::string_view password, std::string_view salt, TOVPasswordGate& gate) {
  TOVPasswordGate::TSlot slot = gate.Enter(std::string(salt));
  return OVHashPassword(password, salt);
}
