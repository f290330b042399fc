// A login: whether a login name and password let the user in, and what a login writes (a refusal's journal
// row; on success the journal's purge, the user's last login and the journal row). The login handler only
// turns the request into a TLoginAttempt and the answer into the session.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

class TOVPasswordGate;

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
  std::string address;          // the client's address, as the journal's bound counts refusals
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

// The bound on the journal rows of refused logins: a client that sends refused logins without end (unknown
// names, wrong passwords, a wrong API key) would otherwise grow table `restapilog` by a row each, on a disk
// that users' data share. The first `perMinute` refusals of one address within a minute are journalled; those
// beyond are answered as ever but leave no row of their own, and the log says so once for the minute, and how
// many there were when it is over. The wrong passwords a user's lock-out counts are rows of the user, not of
// the refusal: they are journalled whatever this bound says. Thread-safe; one per login handler.
class TLoginRefusalJournal {
 public:
  static constexpr std::size_t kDefaultPerMinute = 60;
  explicit TLoginRefusalJournal(std::size_t perMinute = kDefaultPerMinute,
                                std::chrono::steady_clock::duration window = std::chrono::minutes(1));
  ~TLoginRefusalJournal();

  // Whether a refusal of a login from `address` gets its journal row (counted either way).
  bool Admit(const std::string& address);

 private:
  struct TCount {
    std::chrono::steady_clock::time_point since;
    std::size_t journalled = 0, unjournalled = 0;
  };
  // Says how many refusals of an address's minute were not journalled, when there were any.
  void Report(const std::string& address, const TCount& count) const;

  const std::size_t perMinute_;
  const std::chrono::steady_clock::duration window_;
  mutable std::mutex lock_;
  std::unordered_map<std::string, TCount> counts_;
};

class TLoginService {
 public:
  // Without a journal bound every refusal is journalled; without a gate the process's (TOVPasswordGate::Service).
  explicit TLoginService(platform::db::Connection& connection, TLoginRefusalJournal* journal = nullptr,
                         TOVPasswordGate* gate = nullptr);

  // Decides a login and journals it. Refusals, in this order: a wrong or missing API key (when one is
  // required), an unknown user, a user locked out after too many wrong passwords, one not permitted to log in
  // from the web, one not active, the administrative user still holding the factory password (refused before
  // his password is checked), a wrong password (journalled, counting towards the lock-out). Throws
  // ELoginRefused; on success records the login and forgets what was remembered of the user's permit.
  //
  // Only a login that passed every check before the password's costs a password check (TOVPasswordCheck): it
  // is counted against the lock-out again, journalled as a check under way, and checked in a slot of the gate.
  // Only a wrong password counts as a failure. When the user's checks under way leave no try, the login waits
  // for them; EOVLoginsBusy (counted as no attempt) when neither a try nor a slot comes free in time.
  TLoginGrant Authenticate(const TLoginAttempt& attempt);

  // The user a login name stands for: a user not deleted whose short name equals the name (case ignored), or
  // else whose staff number the name is. A short-name match wins over a staff-number match; among equals the
  // lowest key, so the same name always finds the same user. None when no user matches.
  std::optional<TOVLoginUser> FindUser(const std::string& name);
  // The system's workgroup mode (0 when the system row is missing).
  std::int64_t WorkgroupMode();
  // Journals a refused login (one general row, no user).
  void RecordRefusal(int code, const std::string& message);
  // A successful login of the user, in one transaction (or the caller's): journal rows older than 30 days are
  // purged, the user's last login is set to now from "Webbrowser", and the login is journalled.
  void RecordSuccess(const std::string& userNr);

 private:
  // Journals a refusal (one general row, unless the journal's bound leaves it out) and raises it.
  [[noreturn]] void Refuse(TLoginRefusal reason, const std::string& message, const std::string& address);

  platform::db::Connection& db_;
  TLoginRefusalJournal* journal_;
  TOVPasswordGate& gate_;
};

// The staff number a login name stands for: an optional sign and up to nine digits, nothing else; -1 when
// the name is no such number. Staff numbers of 0 or less never match (they mean "none" in the data).
std::int64_t OVLoginStaffNumberOf(const std::string& name);
