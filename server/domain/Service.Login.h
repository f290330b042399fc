// The data work of a login: the user a login name stands for, the workgroup mode the session carries, and
// what a login writes (a refusal's journal row; on success the journal's purge, the user's last login and
// the journal row). The login handler decides; this service reads and writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::db {
class Connection;
}

// The columns of table `users` a login decides with.
struct TOVLoginUser {
  std::string user_nr, firstname, lastname, password, shortcut, mainworkgroup_nr;
  std::int64_t securitylevel = 0, admin = 0, loginmode = 0, active = 0;
};

class TLoginService {
 public:
  explicit TLoginService(platform::db::Connection& connection) : db_(connection) {}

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
  platform::db::Connection& db_;
};

// The staff number a login name stands for: an optional sign and up to nine digits, nothing else; -1 when
// the name is no such number. Staff numbers of 0 or less never match (they mean "none" in the data).
std::int64_t OVLoginStaffNumberOf(const std::string& name);
