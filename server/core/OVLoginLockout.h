// The lock-out after wrong passwords. Every wrong password of a user (at login or when the user changes the
// own password and gives a wrong old one) is journalled in table `restapilog` with the wrong-password code;
// three within the lock-out window lock the user out of both until the window has passed.
//
// A check of a user's password that has passed the count is journalled before its hash as a row of its own
// kind: `type` 1 (a check under way), the wrong-password code and the user. It counts as no failure; it only
// holds one of the user's tries left, so that parallel checks of one user, on any service instance over the
// database, never test more passwords than the user has tries left. When the hash says wrong the row becomes
// the failure (`type` 0, the message, the time of the decision); when it says right it is removed. The row
// of a check whose process died holds its place until the window has passed. Readers of the journal who ask
// for `type` 0, as the login journal always wrote it, see only decided attempts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::db {
class Connection;
}

// Seconds within which three wrong passwords lock a user out.
inline constexpr int kOVLoginLockoutSeconds = 30;
// The error code of a wrong password in the journal.
inline constexpr int kOVLoginWrongPasswordCode = 5;
// The `type` of the journal row of a password check under way (decided attempts have 0).
inline constexpr int kOVLoginCheckUnderWayType = 1;

// Whether that many failures lock the user out.
inline bool OVIsLockedOut(std::int64_t failures) { return failures > 2; }

// A user's wrong passwords and password checks under way within the lock-out window.
struct TOVLoginTries {
  std::int64_t failures = 0, underWay = 0;
  // Whether another check may start now: the user is not locked out and the checks under way leave a try.
  bool RoomForACheck() const { return !OVIsLockedOut(failures + underWay); }
};

// The user's wrong passwords within the lock-out window.
std::int64_t OVRecentLoginFailures(platform::db::Connection& connection, const std::string& userNr);
// The user's wrong passwords and checks under way within the window, read without a lock.
TOVLoginTries OVRecentLoginTries(platform::db::Connection& connection, const std::string& userNr);
// The same count in a transaction of its own that first claims the user's row, so that the checks of one
// user on different service instances over one database cluster take turns. When there is room for a check,
// journals one under way in that transaction and puts its row's key in `journalled` (left empty otherwise).
// Run again whole when the server rolled it back.
TOVLoginTries OVBeginPasswordCheck(platform::db::Connection& connection, const std::string& userNr,
                                   std::string& journalled);
// The check under way `key` found a wrong password: its row becomes the failure with `message(failures)`,
// `failures` being the user's wrong passwords before it within the window, which is returned. In a
// transaction that claims the user's row, so that parallel failures count one another.
std::int64_t OVRecordWrongPassword(platform::db::Connection& connection, const std::string& userNr,
                                   const std::string& key,
                                   const std::function<std::string(std::int64_t failures)>& message);
// Removes the row of the check under way `key` (its password was right, or another refusal decided).
void OVWithdrawPasswordCheck(platform::db::Connection& connection, const std::string& key);
// One journal row of a login attempt (no user for a refusal before the user is known) of `type` (0: an attempt
// decided, kOVLoginCheckUnderWayType: a password check under way); the row's key.
std::string OVJournalLogin(platform::db::Connection& connection, const std::optional<std::string>& userNr,
                           const std::optional<std::string>& message, std::optional<int> code, int type = 0);
