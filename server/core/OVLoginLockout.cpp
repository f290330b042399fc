/*
 * Keeps the journal of password checks in table restapilog that the lock-out counts. It reads a
 * user's failures and checks under way within the window, writes one journal row, and runs the
 * three steps of a check. OVBeginPasswordCheck counts the tries and journals a row under way,
 * OVRecordWrongPassword turns that row into a failure, and OVWithdrawPasswordCheck removes it. The
 * first two claim the user's row in a retried transaction, so that one user's checks take turns.
 */
#include "server/core/OVLoginLockout.h"

#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"

namespace {

// Rows dated after now minus kOVLoginLockoutSeconds count: a row of 12:00:10 still counts at
// 12:00:39 and no longer at 12:00:40, when the start is 12:00:10 itself and the comparison is
// strict.
platform::db::Value WindowStart() { return OVToDBDateTime(OVNow().addSeconds(-kOVLoginLockoutSeconds)); }

}  // namespace

TOVLoginTries OVRecentLoginTries(platform::db::Connection& connection, const std::string& userNr) {
  platform::db::Query query = connection.open(
      "select type, count(*) from restapilog where errorcode = :CODE and user_nr = :USER_NR"
      " and type in (0, :UNDERWAY) and date_created > :SINCE group by type",
      {{"CODE", kOVLoginWrongPasswordCode},
       {"USER_NR", userNr},
       {"UNDERWAY", kOVLoginCheckUnderWayType},
       {"SINCE", WindowStart()}});
  TOVLoginTries tries;
  // There is one result row per type that has rows. Type 0 goes to failures and the
  // check-under-way type to underWay; a type with no rows in the window leaves its count at 0.
  for (; !query.eof(); query.next())
    (query.value(0).asInt() == 0 ? tries.failures : tries.underWay) = query.value(1).asInt();
  return tries;
}

std::int64_t OVRecentLoginFailures(platform::db::Connection& connection, const std::string& userNr) {
  return OVRecentLoginTries(connection, userNr).failures;
}

std::string OVJournalLogin(platform::db::Connection& connection, const std::optional<std::string>& userNr,
                           const std::optional<std::string>& message, std::optional<int> code, int type) {
  using platform::db::Value;
  std::string key = OVNewGuid();
  connection.execute(
      "insert into restapilog (restapilog_nr, user_nr, date_created, type, errormessage, errorcode)"
      " values (:LOG_NR, :USER_NR, :LOGTIME, :TYPE, :MESSAGE, :CODE)",
      {{"LOG_NR", key},
       {"USER_NR", userNr ? Value(*userNr) : Value::null(platform::db::FieldType::Text)},
       {"LOGTIME", OVToDBDateTime(OVNow())},
       {"TYPE", type},
       {"MESSAGE", message ? Value(*message) : Value::null(platform::db::FieldType::Text)},
       {"CODE", code ? Value(*code) : Value::null(platform::db::FieldType::Integer)}});
  return key;
}

TOVLoginTries OVBeginPasswordCheck(platform::db::Connection& connection, const std::string& userNr,
                                   std::string& journalled) {
  TOVLoginTries tries;
  OVInRetriedTransaction(connection, [&] {
    // Cleared on each run of the transaction, so that a key journalled by a run that the server
    // rolled back is never handed out.
    journalled.clear();
    OVClaimRow(connection, "users", "user_nr", userNr);
    tries = OVRecentLoginTries(connection, userNr);
    // No room means, for example, 2 failures and 1 check under way, which make 3, a lock-out
    // count: nothing is journalled and journalled stays empty.
    if (!tries.RoomForACheck()) return;
    journalled =
        OVJournalLogin(connection, userNr, std::nullopt, kOVLoginWrongPasswordCode, kOVLoginCheckUnderWayType);
  });
  return tries;
}

std::int64_t OVRecordWrongPassword(platform::db::Connection& connection, const std::string& userNr,
                                   const std::string& key,
                                   const std::function<std::string(std::int64_t failures)>& message) {
  std::int64_t failures = 0;
  OVInRetriedTransaction(connection, [&] {
    OVClaimRow(connection, "users", "user_nr", userNr);
    // Counted before the update: the row under way still has the other type and is not among them,
    // so the returned count leaves this failure out.
    failures = OVRecentLoginFailures(connection, userNr);
    // The type condition changes only a row still under way. date_created moves to the time of the
    // decision, so the failure stays in the window counted from then.
    const std::int64_t changed = connection.execute(
        "update restapilog set type = 0, errormessage = :MESSAGE, date_created = :LOGTIME"
        " where restapilog_nr = :LOG_NR and type = :UNDERWAY",
        {{"MESSAGE", message(failures)},
         {"LOGTIME", OVToDBDateTime(OVNow())},
         {"LOG_NR", key},
         {"UNDERWAY", kOVLoginCheckUnderWayType}});
    // The row is gone only when somebody cleared the journal meanwhile: the failure still counts.
    if (changed == 0) OVJournalLogin(connection, userNr, message(failures), kOVLoginWrongPasswordCode);
  });
  return failures;
}

void OVWithdrawPasswordCheck(platform::db::Connection& connection, const std::string& key) {
  // The type condition leaves alone a row that has already become a failure.
  connection.execute("delete from restapilog where restapilog_nr = :LOG_NR and type = :UNDERWAY",
                     {{"LOG_NR", key}, {"UNDERWAY", kOVLoginCheckUnderWayType}});
}
