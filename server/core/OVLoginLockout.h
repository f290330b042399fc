// The lock-out after wrong passwords. Every wrong password of a user (at login or when the user changes the
// own password and gives a wrong old one) is journalled in table `restapilog` with the wrong-password code;
// three within the lock-out window lock the user out of both until the window has passed.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace platform::db {
class Connection;
}

// Seconds within which three wrong passwords lock a user out.
inline constexpr int kOVLoginLockoutSeconds = 30;
// The error code of a wrong password in the journal.
inline constexpr int kOVLoginWrongPasswordCode = 5;

// The password changes of one user run one after another, so that the failures counted for the lock-out are the
// ones written by the changes before (a burst of parallel guesses cannot all see the same count). A login takes
// no such lock: it journals its try before its password check (see OVCountLoginFailures).
std::mutex& OVLoginUserLock(const std::string& userNr);
// The user's wrong passwords within the lock-out window.
std::int64_t OVRecentLoginFailures(platform::db::Connection& connection, const std::string& userNr);
// The same count, read in a transaction of its own that first claims the user's row, so that the checks of
// one user on different service instances over one database cluster take turns as well. Unless the count
// locks the user out, a wrong password (`wrongMessage(count)` not empty) is journalled in that transaction,
// and its row's key put in `journalled` when given. Run again whole when the server rolled it back.
std::int64_t OVCountLoginFailures(platform::db::Connection& connection, const std::string& userNr,
                                  const std::function<std::string(std::int64_t failures)>& wrongMessage,
                                  std::string* journalled = nullptr);
// Removes a wrong password journalled ahead of the check that then found the password right (the row's key).
void OVWithdrawLoginFailure(platform::db::Connection& connection, const std::string& key);
// Whether that many failures lock the user out.
inline bool OVIsLockedOut(std::int64_t failures) { return failures > 2; }
// One journal row of a login attempt (no user for a refusal before the user is known); the row's key.
std::string OVJournalLogin(platform::db::Connection& connection, const std::optional<std::string>& userNr,
                           const std::optional<std::string>& message, std::optional<int> code);
