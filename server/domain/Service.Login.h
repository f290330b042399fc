// A login: whether a login name and password let the user in, and what a login writes (a refusal's journal
// row; on success the journal's purge, the user's last login and the journal row). The login handler only
// turns the request into a TLoginAttempt and the answer into the session.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::db {
class Connection;
}

// The columns of table `users` a login decides with.
struct TOVLoginUser {
  std::string user_nr, firstname, lastname, password, shortcut, mainworkgroup_nr;
  std::int64_t securitylevel = 0, admin = 0, loginmode = 0, active = 0;
};

// What a client sent to log in, and the settings it is judged by.
struct TLoginAttempt {
  std::string name;             // the login name, decoded
  std::string shownName;        // the login name as sent, as the refusals quote it
  std::string password;         // decoded
  bool apiKeyRequired = false;  // whether a client must send the API key
  std::string expectedApiKey;
  std::string sentApiKey;
  std::string factoryPassword;  // the administrative user's factory password; empty when none is set
};

// The user a login let in, and the workgroup mode his session carries.
struct TLoginGrant {
  TOVLoginUser user;
  std::int64_t workgroupMode = 0;
};

// Why a login is refused; the code is the one the journal row and the answer carry.
enum class TLoginRefusal {
  UserNotFound = 1,
  NoWebLogin = 2,
  NotActive = 3,
  FactoryPassword = 4,
  WrongPassword = 5,
  WrongApiKey = 6,
  LockedOut = 7,
};

// A refused login, journalled already. what() is the message for the client.
class ELoginRefused : public std::runtime_error {
 public:
  ELoginRefused(TLoginRefusal reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
  TLoginRefusal reason() const { return reason_; }
  int code() const { return static_cast<int>(reason_); }

 private:
  TLoginRefusal reason_;
};

class TLoginService {
 public:
  explicit TLoginService(platform::db::Connection& connection) : db_(connection) {}

  // Decides a login and journals it. Refusals, in this order: a wrong or missing API key (when one is
  // required), an unknown user, a user locked out after too many wrong passwords, one not permitted to log in
  // from the web, one not active, the administrative user still holding the factory password (refused before
  // his password is checked), a wrong password (journalled, counting towards the lock-out). Throws
  // ELoginRefused; on success records the login and forgets what was remembered of the user's permit.
  TLoginGrant Authenticate(const TLoginAttempt& attempt);

  // The user a login name stands for: a user not deleted whose short name equals the name (case ignored), or
  // else whose staff number the name is. A short-name match wins over a staff-number match; among equals the
  // lowest key, so the same name always finds the same user. None when no user matches.
  std::optional<TOVLoginUser> FindUser(const std::string& name);
  // The system's workgroup mode (0 when the system row is missing).
  std::int64_t WorkgroupMode();
  // Journals a refused login (one general row, no user).
  void RecordRefusal(int code, const std::string& message);
  // A successful login of the user, in one transaction: journal rows older than 30 days are purged, the
  // user's last login is set to now from "Webbrowser", and the login is journalled.
  void RecordSuccess(const std::string& userNr);

 private:
  // Journals a refusal (one general row) and raises it.
  [[noreturn]] void Refuse(TLoginRefusal reason, const std::string& message);

  platform::db::Connection& db_;
};

// The staff number a login name stands for: an optional sign and up to nine digits, nothing else; -1 when
// the name is no such number. Staff numbers of 0 or less never match (they mean "none" in the data).
std::int64_t OVLoginStaffNumberOf(const std::string& name);
