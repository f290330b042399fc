#include "server/core/OVLoginLockout.h"

#include <array>
#include <cctype>
#include <functional>

#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "server/core/OVDateTime.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "platform/base/Text.h"

namespace {}  // namespace

std::mutex& OVLoginUserLock(const std::string& userNr) {
  static std::array<std::mutex, 64> locks;
  return locks[std::hash<std::string>{}(platform::upperAscii(userNr)) % locks.size()];
}

std::int64_t OVRecentLoginFailures(platform::db::Connection& connection, const std::string& userNr) {
  platform::db::Query query = connection.open(
      "select count(*) from restapilog where errorcode = :CODE and user_nr = :USER_NR and type = 0"
      " and date_created > :SINCE",
      {{"CODE", kOVLoginWrongPasswordCode},
       {"USER_NR", userNr},
       {"SINCE", OVToDBDateTime(OVNow().addSeconds(-kOVLoginLockoutSeconds))}});
  return query.eof() ? 0 : query.value(0).asInt();
}

std::string OVJournalLogin(platform::db::Connection& connection, const std::optional<std::string>& userNr,
                           const std::optional<std::string>& message, std::optional<int> code) {
  using platform::db::Value;
  std::string key = OVNewGuid();
  connection.execute(
      "insert into restapilog (restapilog_nr, user_nr, date_created, type, errormessage, errorcode)"
      " values (:LOG_NR, :USER_NR, :LOGTIME, 0, :MESSAGE, :CODE)",
      {{"LOG_NR", key},
       {"USER_NR", userNr ? Value(*userNr) : Value::null(platform::db::FieldType::Text)},
       {"LOGTIME", OVToDBDateTime(OVNow())},
       {"MESSAGE", message ? Value(*message) : Value::null(platform::db::FieldType::Text)},
       {"CODE", code ? Value(*code) : Value::null(platform::db::FieldType::Integer)}});
  return key;
}

void OVWithdrawLoginFailure(platform::db::Connection& connection, const std::string& key) {
  connection.execute("delete from restapilog where restapilog_nr = :LOG_NR and errorcode = :CODE",
                     {{"LOG_NR", key}, {"CODE", kOVLoginWrongPasswordCode}});
}

std::int64_t OVCountLoginFailures(platform::db::Connection& connection, const std::string& userNr,
                                  const std::function<std::string(std::int64_t failures)>& wrongMessage,
                                  std::string* journalled) {
  std::int64_t failures = 0;
  OVInRetriedTransaction(connection, [&] {
    OVClaimRow(connection, "users", "user_nr", userNr);
    failures = OVRecentLoginFailures(connection, userNr);
    if (!OVIsLockedOut(failures)) {
      const std::string message = wrongMessage(failures);
      if (message.empty()) return;
      const std::string key = OVJournalLogin(connection, userNr, message, kOVLoginWrongPasswordCode);
      if (journalled) *journalled = key;
    }
  });
  return failures;
}
