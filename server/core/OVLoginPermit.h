// Whether a user may log in: the one rule the login applies and every later request of a token asks again,
// so that a user set inactive, moved off the web login modes or deleted is refused from his next request
// on, whatever token he still holds.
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

// Whether the live user row allows a login now; `connect` gives a connection only when the database is asked.
bool OVUserMayLogIn(const std::string& userNr,
                    const std::function<std::shared_ptr<platform::db::Connection>()>& connect);
// Forgets the remembered answer of the user (of every user when empty).
void OVForgetLoginPermit(const std::string& userNr = {});
