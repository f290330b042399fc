#include "server/domain/Service.Login.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "common/OVPasswords.h"
#include "platform/base/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVLog.h"
#include "server/core/OVLoginLockout.h"
#include "server/core/OVLoginPermit.h"
#include "server/core/OVPasswordCheck.h"
#include "server/core/OVPasswordGate.h"

static_assert(static_cast<int>(TLoginRefusal::WrongPassword) == kOVLoginWrongPasswordCode);

namespace login_service {

constexpr const char* kAdministrativeUser = "OVADMIN";

// The format with the text put in for its one "%s" (a text holding a NUL ends there).
std::string Format(const char* format, const std::string& text) {
  const int size = std::snprintf(nullptr, 0, format, text.c_str());
  std::string out(static_cast<std::size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, format, text.c_str());
  return out;
}

}  // namespace login_service

std::int64_t OVLoginStaffNumberOf(const std::string& name) {
  // Up to nine digits, with a "+" or (giving no staff number) a "-" before them.
  std::string_view digits = name;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (!platform::isWholeNumber(digits, 9)) return -1;
  const std::int64_t number = platform::parseWholeNumber(digits).value_or(0);
  return number > 0 ? number : -1;
}

std::optional<TOVLoginUser> TLoginService::FindUser(const std::string& name) {
  platform::db::Query query = db_.open(
      "select user_nr, firstname, lastname, password, securitylevel, admin, loginmode, active, shortcut,"
      " mainworkgroup_nr from users where storniert is null"
      " and (({fn ucase(shortcut)} = {fn ucase(:USERNAME)} and shortcut <> '') or (persnr = :PERSNR and persnr > 0))"
      " order by case when {fn ucase(shortcut)} = {fn ucase(:USERNAME)} and shortcut <> '' then 0 else 1 end,"
      " user_nr",
      {{"USERNAME", name}, {"PERSNR", OVLoginStaffNumberOf(name)}});
  if (query.eof()) return std::nullopt;
  TOVLoginUser user;
  auto text = [&](const char* field) { return query.value(field).asText(); };
  auto number = [&](const char* field) { return query.value(field).asInt(); };
  user.user_nr = text("user_nr");
  user.firstname = text("firstname");
  user.lastname = text("lastname");
  user.password = text("password");
  user.shortcut = text("shortcut");
  user.mainworkgroup_nr = text("mainworkgroup_nr");
  user.securitylevel = number("securitylevel");
  user.admin = number("admin");
  user.loginmode = number("loginmode");
  user.active = number("active");
  return user;
}

std::int64_t TLoginService::WorkgroupMode() {
  platform::db::Query query = db_.open("select workgroupmode from {id system}  ");
  return query.eof() ? 0 : query.value(0).asInt();
}

TLoginRefusalJournal::TLoginRefusalJournal(std::size_t perMinute, std::chrono::steady_clock::duration window)
    : perMinute_(perMinute), window_(window) {}

TLoginRefusalJournal::~TLoginRefusalJournal() {
  for (const auto& [address, count] : counts_) Report(address, count);
}

void TLoginRefusalJournal::Report(const std::string& address, const TCount& count) const {
  if (count.unjournalled == 0) return;
  OVLog(std::to_string(count.unjournalled) + " refused logins from " + address + " were not journaled");
}

bool TLoginRefusalJournal::Admit(const std::string& address) {
  // Addresses seen at most: beyond them (a crowd of addresses within one minute) refusals from new ones are
  // counted as those of one address, so that neither the table nor the journal grows with them.
  constexpr std::size_t kMostAddresses = 16384;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(lock_);
  auto it = counts_.find(address);
  if (it == counts_.end() && counts_.size() >= kMostAddresses) {
    for (auto old = counts_.begin(); old != counts_.end();) {
      if (now - old->second.since < window_) {
        ++old;
        continue;
      }
      Report(old->first, old->second);
      old = counts_.erase(old);
    }
  }
  if (it == counts_.end()) {
    const std::string key = counts_.size() < kMostAddresses ? address : std::string("other addresses");
    it = counts_.try_emplace(key, TCount{now}).first;
  }
  TCount& count = it->second;
  if (now - count.since >= window_) {
    Report(it->first, count);
    count = TCount{now};
  }
  if (count.journalled < perMinute_) {
    ++count.journalled;
    return true;
  }
  if (count.unjournalled++ == 0) {
    OVLog("Refused logins from " + it->first + " beyond " + std::to_string(perMinute_) + " a minute are not journaled");
  }
  return false;
}

TLoginService::TLoginService(platform::db::Connection& connection, TLoginRefusalJournal* journal, TOVPasswordGate* gate)
    : db_(connection), journal_(journal), gate_(gate ? *gate : TOVPasswordGate::Service()) {}

// The login's writes run as one transaction, run again whole when the server rolled it back (on a cluster, a
// commit that lost certification against another instance's write of the same row).
void TLoginService::RecordRefusal(int code, const std::string& message) {
  OVInRetriedTransaction(db_, [&] { OVJournalLogin(db_, std::nullopt, message, code); });
}

void TLoginService::RecordSuccess(const std::string& userNr) {
  OVInRetriedTransaction(db_, [&] {
    db_.execute("delete from restapilog where date_created < :CUTOFF",
                {{"CUTOFF", OVToDBDateTime(OVToday().addDays(-30))}});
    db_.execute("update users set lastlogin = :LOGINTIME, LoginComputer = 'Webbrowser' where user_nr = :USER_NR",
                {{"LOGINTIME", OVToDBDateTime(OVNow())}, {"USER_NR", userNr}});
    OVJournalLogin(db_, userNr, std::nullopt, std::nullopt);
  });
}

void TLoginService::Refuse(TLoginRefusal reason, const std::string& message, const std::string& address) {
  OVLog("  " + message);
  if (!journal_ || journal_->Admit(address)) RecordRefusal(static_cast<int>(reason), message);
  throw ELoginRefused(reason, message);
}

TLoginGrant TLoginService::Authenticate(const TLoginAttempt& attempt) {
  using login_service::Format;
  using login_service::kAdministrativeUser;
  const std::string& shownName = attempt.shownName;
  const std::string& address = attempt.address;
  auto lockedOut = [&](std::int64_t failures) {
    return "Too many login failures (" + std::to_string(failures) + ") for user \"" + shownName +
           "\". Please wait 30 seconds. ";
  };
  auto wrongPassword = [&](std::int64_t failures) {
    return "Wrong password for user \"" + shownName + "\". " + std::to_string(2 - failures) + " more tries left. ";
  };

  if (attempt.apiKeyRequired) {
    const std::string& sent = attempt.sentApiKey;
    if (sent.empty() || attempt.expectedApiKey.empty() || !OVSecretEquals(sent, attempt.expectedApiKey)) {
      // The key a client sent is near-secret: the answer, the log and the journal show only its length.
      Refuse(TLoginRefusal::WrongApiKey, "Wrong apikey: \"" + std::string(sent.size(), '*') + "\"", address);
    }
  }

  const std::optional<TOVLoginUser> found = FindUser(attempt.name);
  if (!found) Refuse(TLoginRefusal::UserNotFound, Format("User \"%s\" not found", shownName), address);
  const TOVLoginUser& user = *found;
  OVLog("  User entry found: " + user.shortcut + " ");

  // The lock-out comes first and costs no password check: a user locked out is refused at once.
  if (const std::int64_t failures = OVRecentLoginFailures(db_, user.user_nr); OVIsLockedOut(failures))
    Refuse(TLoginRefusal::LockedOut, lockedOut(failures), address);
  if (!OVIsWebLoginMode(user.loginmode)) {
    Refuse(TLoginRefusal::NoWebLogin, Format("User \"%s\" is not permitted to login as a web user", shownName),
           address);
  }
  OVLog("  Checking login mode: OK ");
  if (user.active != 1) Refuse(TLoginRefusal::NotActive, Format("User \"%s\" is not active", user.shortcut), address);
  OVLog("  Checking if user is active: OK ");

  // Counted again where the count is exact, and this check journalled as under way in the same transaction: of
  // parallel tries for one user (on any instance) no more reach their password than he has tries left.
  TOVPasswordCheck check(db_, user.user_nr, gate_);
  if (check.LockedOut()) Refuse(TLoginRefusal::LockedOut, lockedOut(check.Failures()), address);
  // The administrative user still holding the factory password is refused before his password is checked.
  const bool factoryPassword = !attempt.factoryPassword.empty() &&
                               platform::upperAscii(user.shortcut) == kAdministrativeUser &&
                               check.Matches(attempt.factoryPassword, user.password);
  const bool passwordRight = !factoryPassword && check.Matches(attempt.password, user.password);
  check.Release();
  if (factoryPassword) {
    check.Withdraw();
    Refuse(TLoginRefusal::FactoryPassword,
           Format("Administrative user \"%s\" is not allowed to login with default password", kAdministrativeUser),
           address);
  }
  if (!passwordRight) {
    std::string message;
    check.RecordWrong([&](std::int64_t failures) { return message = wrongPassword(failures); });
    Refuse(TLoginRefusal::WrongPassword, message, address);
  }
  OVLog("  Password check: OK");
  OVLog("  User logged in: " + user.user_nr);

  TLoginGrant grant{user, WorkgroupMode()};
  check.Withdraw([&] { RecordSuccess(user.user_nr); });
  // The row just allowed a login: whatever was remembered of the user before is out of date.
  OVForgetLoginPermit(user.user_nr);
  return grant;
}
