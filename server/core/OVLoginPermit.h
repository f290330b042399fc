// Whether a user may log in: the one rule the login applies and every later request of a token asks again,
// so that a user set inactive, moved off the web login modes, deleted or given a new password is refused from
// his next request on, whatever token he still holds. The same answer carries the user's admin flag and security level as the
// row holds them now: a request decides with those, not with the values his token was issued with, so that
// rights taken away end with the next request as well.
//
// Requests ask the remembered answer of the last few seconds instead of the database. A change made by this
// service forgets the user's answer at once (OVForgetLoginPermit); a change by another writer of the database
// (another instance, the desktop program) is seen within kOVLoginPermitSeconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::db {
class Connection;
}

inline constexpr int kOVLoginPermitSeconds = 5;

// The login modes of the web login and the active flag, as table `users` holds them.
inline bool OVIsWebLoginMode(std::int64_t loginmode) { return loginmode == 3 || loginmode == 4; }
inline bool OVLoginAllowed(std::int64_t loginmode, std::int64_t active) {
  return OVIsWebLoginMode(loginmode) && active == 1;
}

// What the live user row allows now. A missing or deleted user is not allowed and holds no rights.
struct TOVLoginPermit {
  bool allowed = false;
  bool admin = false;  // users.admin = 1
  std::int64_t securitylevel = 0;
  std::string password;  // the stored hash (users.password): a token issued for another one is out of date
};

// The user's permit; `connect` gives a connection only when the database is asked.
TOVLoginPermit OVLoginPermitOf(const std::string& userNr,
                               const std::function<std::shared_ptr<platform::db::Connection>()>& connect);
// Forgets the remembered answer of the user (of every user when empty).
void OVForgetLoginPermit(const std::string& userNr = {});
