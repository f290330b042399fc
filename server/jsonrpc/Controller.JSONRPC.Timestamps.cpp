// Live time recording: start, pause and resume, stop (pause accounting, rounding, booking of the minutes,
// cutting at midnight) and splitting a record in two.
//
// Times come from the clients as ISO 8601 texts: a text with an offset is shifted to UTC by it, a text
// without one is taken as written (local time in practice). All minute arithmetic works on whole minutes
// (seconds dropped) of these wall-clock values; "now" is the server's local time.
//
// The minute totals of the project, the user's project assignment and the task grow only by a stop (or the
// split of a running record) that really ended a running row, in one transaction with that update, so two
// parallel stops of one record book once.
#include <algorithm>

#include "common/vxString.h"
#include "platform/db/Connection.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVLog.h"
#include "server/core/OVTimeFuncs.h"
#include "server/core/OVUserrights.h"
#include "server/core/vxServiceFuncs.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

using ovdescribe_detail::DateTimeOf;
using ovdescribe_detail::ToValue;
using platform::db::FieldType;
using platform::db::Params;
using platform::db::Query;
using platform::db::Value;

namespace {

TDateTime ParseClientTime(const std::string& text) {
  const TOVIsoDateTime iso = OVParseISO8601(text);
  return iso.offsetMinutes ? iso.value.addMinutes(-*iso.offsetMinutes) : iso.value;
}

// Whole minutes from a to b, seconds dropped on both; 0 when b is not after a.
int Minutes(TDateTime a, TDateTime b) {
  return static_cast<int>(OVSpanToMinutes(OVTruncSeconds(b) - OVTruncSeconds(a)));
}

Value DateValue(TDateTime value) { return value.isZero() ? Value::null(FieldType::DateTime) : ToValue(value); }

std::string Text(TDateTime value) { return value.toSqlText(); }

constexpr const char* kRunningRows =
    "select times_nr, project_nr, todo_nr, fromtime, minutespause, pausedsince from times where user_nr = :USERNR "
    "and tilltime is null and storniert is null order by fromtime desc, times_nr";

// Adds the minutes to the project, the user's live assignment to it and, when set, the task.
void BookMinutes(platform::db::Connection& connection, const platform::web::WebContext* context,
                 const std::string& user_nr, const std::string& project_nr, const std::string& todo_nr, int minutes) {
  OVDBExecuteSQL(connection, context,
                 "update projects set minutesneeded = coalesce(minutesneeded, 0) + :MINUTES, lastchange = :utcnow "
                 "where project_nr = :PROJECTNR",
                 Params{{"MINUTES", minutes}, {"PROJECTNR", project_nr}});
  OVDBExecuteSQL(connection, context,
                 "update userprojects set timeactivated = NULL, minutesneeded = coalesce(minutesneeded, 0) + :MINUTES, "
                 "lastchange = :utcnow where user_nr = :USERNR and project_nr = :PROJECTNR and storniert is null",
                 Params{{"MINUTES", minutes}, {"USERNR", user_nr}, {"PROJECTNR", project_nr}});
  if (OVIsGuidSet(todo_nr)) {
    try {
      OVDBExecuteSQL(connection, context,
                     "update todo set minutesneeded = coalesce(minutesneeded, 0) + :MINUTES, lastchange = :utcnow "
                     "where todo_nr = :TODONR",
                     Params{{"MINUTES", minutes}, {"TODONR", todo_nr}});
    } catch (const std::exception& e) {
      // A task that cannot take the minutes must not undo the stop: the project and user totals stand.
      OVLog("ERROR: " + std::string(e.what()) + " ");
    }
  }
}

}  // namespace

// ---- Copy of a row ----

std::string TJSONRPCController::CopyTimesRow(const std::string& times_nr, const Params& overrides) {
  platform::db::Connection& connection = Connection();
  const Query shape = connection.open("select * from times where 1 = 0");
  std::string columns;
  std::string values;
  Params params;
  int index = 0;
  for (const auto& field : shape.fields()) {
    const bool plain = !field.name.empty() && std::all_of(field.name.begin(), field.name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) throw std::runtime_error("CopyTimesRow: unexpected column name " + field.name);
    if (!columns.empty()) {
      columns += ", ";
      values += ", ";
    }
    columns += field.name;
    if (const Value* value = overrides.find(field.name)) {
      const std::string name = "COPYVALUE" + std::to_string(index++);
      values += ":" + name;
      params.set(name, *value);
    } else {
      values += field.name;
    }
  }
  const Value* key = overrides.find("times_nr");
  if (!key) throw std::logic_error("CopyTimesRow needs the new key");
  params.set("SOURCEKEY", times_nr);
  OVDBExecuteSQL(connection, Ctx(),
                 "insert into times (" + columns + ") select " + values + " from times where times_nr = :SOURCEKEY",
                 params);
  return key->asText();
}

// ---- Midnight ----

// Only the last part ends where the stop ended; the parts before it end at a midnight, not at a rounded stop,
// so they carry no stop time before rounding.
void TJSONRPCController::CutAtMidnight(const std::string& times_nr, TDateTime from, TDateTime till, int pause,
                                       TDateTime tillBeforeRounding) {
  platform::db::Connection& connection = Connection();
  std::string partKey = times_nr;
  TDateTime partFrom = from;
  int remainingPause = pause;
  bool cut = false;
  for (;;) {
    const TDateTime cursor = partFrom.date().addDays(1);
    // A part that ends on its own day, or exactly at its midnight, stays whole: no part without minutes.
    if (cursor >= till) break;
    const int span = Minutes(partFrom, cursor);
    const int partPause = std::min(remainingPause, span);
    remainingPause -= partPause;
    OVDBExecuteSQL(connection, Ctx(),
                   "update times set tilltime = :PARTEND, minutesneeded = :MINUTES, minutespause = :PAUSE, "
                   "tilltimebeforerounding = NULL where times_nr = :TIMESNR",
                   Params{{"PARTEND", ToValue(cursor)},
                          {"MINUTES", span - partPause},
                          {"PAUSE", partPause},
                          {"TIMESNR", partKey}});
    const TDateTime partEnd = cursor.date() == till.date() ? till : cursor.addDays(1);
    const std::string newKey = OVNewGuid();
    CopyTimesRow(partKey, Params{{"times_nr", newKey},
                                 {"itemdate", ToValue(cursor)},
                                 {"fromtime", ToValue(cursor)},
                                 {"tilltime", ToValue(partEnd)},
                                 {"minutesneeded", Minutes(cursor, partEnd)},
                                 {"minutespause", 0},
                                 {"tilltimebeforerounding", DateValue(tillBeforeRounding)}});
    partKey = newKey;
    partFrom = cursor;
    cut = true;
  }
  // A pause longer than the first day's part is taken off the following parts, so that no part goes below
  // zero and the parts together hold the booked minutes.
  if (cut && remainingPause > 0) {
    const int span = Minutes(partFrom, till);
    OVDBExecuteSQL(connection, Ctx(),
                   "update times set minutesneeded = :MINUTES, minutespause = :PAUSE where times_nr = :TIMESNR",
                   Params{{"MINUTES", span - remainingPause}, {"PAUSE", remainingPause}, {"TIMESNR", partKey}});
  }
}

// ---- Stop ----

std::string TJSONRPCController::StopRunningRecord(TDateTime stop, const std::string& user_nr,
                                                  const std::string& comment, std::string& dropped) {
  platform::db::Connection& connection = Connection();
  Query running = OVDBOpenSql(connection, Ctx(), kRunningRows, {{"USERNR", user_nr}});
  if (running.eof()) {
    const std::string hint = RepairEmptyCatalogRows();
    throw std::runtime_error("no active timestamp found for user: " + user_nr + " " + hint);
  }
  const std::string key = running.value("times_nr").asText();
  const std::string project_nr = running.value("project_nr").asText();
  const std::string todo_nr = running.value("todo_nr").asText();

  Query project = OVDBOpenSql(connection, Ctx(),
                              "select parent_project_nr, getpricefrom, fulltimestampmode, fulltimestampthreshold, "
                              "billingunit from projects where project_nr = :PROJECTNR",
                              {{"PROJECTNR", project_nr}});
  if (project.eof()) throw std::runtime_error("project not found: " + project_nr);

  const TDateTime from = OVTruncSeconds(DateTimeOf(running.value("fromtime")));
  TDateTime till = OVTruncSeconds(stop);
  // A stop before the start would count into the next day and book about a whole day of work.
  if (till < from)
    throw std::runtime_error("Stop time " + Text(till) + " is before the start time " + Text(from) + ".");
  int pause = static_cast<int>(running.value("minutespause").asInt());
  const TDateTime pausedSince = DateTimeOf(running.value("pausedsince"));
  if (!pausedSince.isZero()) pause += Minutes(pausedSince, till);
  const int span = Minutes(from, till);
  // The cap keeps at least one minute of work; a stop in the start's minute has no work to keep.
  if (span >= 1 && pause >= span) pause = span - 1;
  int minutes = span - pause;

  if (minutes < 1) {
    OVDBExecuteSQL(connection, Ctx(), "delete from times where times_nr = :TIMESNR and tilltime is null",
                   Params{{"TIMESNR", key}});
    dropped = key;
    return "";
  }

  // Rounding settings: the project's own, or its parent's when it takes its prices from there.
  Query rounding = std::move(project);
  if (rounding.value("getpricefrom").asInt() == 1) {
    rounding = OVDBOpenSql(connection, Ctx(),
                           "select fulltimestampmode, fulltimestampthreshold, billingunit from projects "
                           "where project_nr = :PARENTNR",
                           {{"PARENTNR", rounding.value("parent_project_nr").asText()}});
  }
  const int mode = rounding.eof() ? 0 : static_cast<int>(rounding.value("fulltimestampmode").asInt());
  const TDateTime tillBeforeRounding = till;
  if (mode != 0) {
    minutes = OVRoundMinutes(minutes, mode, static_cast<int>(rounding.value("billingunit").asInt()),
                             static_cast<int>(rounding.value("fulltimestampthreshold").asInt()));
    till = OVIncMinutes(minutes + pause, from);
  }

  platform::db::Transaction transaction(connection);
  Params update{{"TILLTIME", ToValue(till)},
                {"MINUTES", minutes},
                {"PAUSE", pause},
                {"ROUNDMODE", mode},
                {"TILLBEFORE", ToValue(tillBeforeRounding)},
                {"TIMESNR", key}};
  std::string sql =
      "update times set tilltime = :TILLTIME, minutesneeded = :MINUTES, minutespause = :PAUSE, lastchange = :utcnow, "
      "fulltimestampmode = :ROUNDMODE, tilltimebeforerounding = :TILLBEFORE, pausedsince = NULL";
  const std::string decoded = OVDecodeURLText(comment);
  if (!decoded.empty()) {
    sql += ", comment = :COMMENTTEXT";
    update.set("COMMENTTEXT", decoded);
  }
  sql += " where times_nr = :TIMESNR and tilltime is null and storniert is null";
  std::int64_t ended = 0;
  OVDBExecuteSQL(connection, Ctx(), sql, update, &ended);
  if (ended == 1) {
    BookMinutes(connection, Ctx(), user_nr, project_nr, todo_nr, minutes);
    if (till.date() > from.date()) CutAtMidnight(key, from, till, pause, tillBeforeRounding);
  }
  transaction.commit();
  return key;
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampStop(const std::string& sStoptime,
                                                                const std::string& user_nr,
                                                                const std::string& comment) {
  CreateDatamod();
  const TDateTime stop = ParseClientTime(sStoptime);
  const std::string user = UserOrMe(user_nr);
  RequireOtherUserRight(user);
  std::string dropped;
  const std::string key = StopRunningRecord(stop, user, comment, dropped);
  return ReadTimestamp(key.empty() ? dropped : key, false);
}

// ---- Pause ----

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampPause(const std::string& sPausedTime,
                                                                 const std::string& user_nr) {
  CreateDatamod();
  const TDateTime at = ParseClientTime(sPausedTime);
  const std::string user = UserOrMe(user_nr);
  RequireOtherUserRight(user);
  platform::db::Connection& connection = Connection();
  Query running = OVDBOpenSql(connection, Ctx(), kRunningRows, {{"USERNR", user}});
  if (running.eof())
    throw std::runtime_error("no active timestamp found for user: " + OVDBGetUserFullname(connection, user));
  const std::string key = running.value("times_nr").asText();
  const TDateTime pausedSince = DateTimeOf(running.value("pausedsince"));
  if (pausedSince.isZero()) {
    OVDBExecuteSQL(connection, Ctx(),
                   "update times set pausedsince = :PAUSESTART, lastchange = :utcnow where times_nr = :TIMESNR "
                   "and tilltime is null",
                   Params{{"PAUSESTART", ToValue(OVTruncSeconds(at))}, {"TIMESNR", key}});
  } else {
    // A resume before the pause began would count into the next day: about a whole day of pause.
    if (OVTruncSeconds(at) < OVTruncSeconds(pausedSince))
      throw std::runtime_error("Resume time " + Text(OVTruncSeconds(at)) + " is before the pause began (" +
                               Text(pausedSince) + ").");
    OVDBExecuteSQL(connection, Ctx(),
                   "update times set minutespause = coalesce(minutespause, 0) + :PAUSE, pausedsince = NULL, "
                   "lastchange = :utcnow where times_nr = :TIMESNR and tilltime is null",
                   Params{{"PAUSE", Minutes(pausedSince, at)}, {"TIMESNR", key}});
  }
  if (platform::db::equalsNoCase(user, Me())) return GetActiveTimestamp(user);
  return ReadTimestamp(key, false);
}

// ---- Start ----

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampStart(
    const std::string& sStarttime, const std::string& sTimezone, const std::string& user_nr,
    const std::string& project_nr, const std::string& todo_nr, const std::string& comment,
    const std::string& activity_nr, const std::string& pricegroup_nr, const std::string& location,
    double locationLat, double locationLong) {
  const TDateTime start = sStarttime.empty() ? OVNow() : ParseClientTime(sStarttime);
  CreateDatamod();
  platform::db::Connection& connection = Connection();
  RequireRights({Userright::TimesStartFirst, Userright::TimesStartSecond});
  const std::string user = UserOrMe(user_nr);

  std::string project = project_nr;
  if (!IsValidGuid(project, false) && IsValidGuid(todo_nr, false))
    project = OVDBOpenSqlGetFieldValue(connection, Ctx(), "select project_nr from todo where todo_nr = :TODONR", "",
                                       "project_nr", {{"TODONR", todo_nr}});
  CheckKey("project_nr", project);
  if (!todo_nr.empty() && !IsValidGuid(todo_nr, false)) ParameterNotValid("todo_nr", todo_nr);
  const bool withTask = OVIsGuidSet(todo_nr);
  RequireRights({withTask ? Userright::TimesStartSecond : Userright::TimesStartFirst});
  RequireOtherUserRight(user);

  const std::string activity = activity_nr.empty() ? std::string(kOVEmptyGuid) : activity_nr;
  const std::string pricegroup = pricegroup_nr.empty() ? std::string(kOVEmptyGuid) : pricegroup_nr;
  const std::string commentText = OVDecodeURLText(comment);
  const std::string locationText = OVDecodeURLText(location);

  // The running record ends where the new one begins (also when the start time is the server's "now").
  if (!OVDBOpenSql(connection, Ctx(), kRunningRows, {{"USERNR", user}}).eof()) {
    std::string dropped;
    StopRunningRecord(start, user, "", dropped);
  }

  Query row = OVDBOpenSql(connection, Ctx(),
                          "select accountmode, timeaccount, archived, state from projects where project_nr = :PROJECTNR",
                          {{"PROJECTNR", project}});
  if (row.eof()) throw std::runtime_error("Project not found: " + project);
  const std::string projectName = OVDBGetProjectFullname(connection, project);
  if (row.value("timeaccount").asInt() != 1)
    throw std::runtime_error("Project does not have a timeaccount: \"" + projectName + "\" (" + project + ")");
  if (!row.value("archived").isNull())
    throw std::runtime_error("Project was archived: \"" + projectName + "\" (" + project + ")");
  if (!OVDBOpenSqlCheckCount(connection, Ctx(),
                             "select count(*) from userprojects where user_nr = :USERNR and project_nr = :PROJECTNR "
                             "and storniert is null",
                             {{"USERNR", user}, {"PROJECTNR", project}}))
    throw std::runtime_error("Project \"" + projectName + "\" not assigned to user \"" +
                             OVDBGetUserFullname(connection, user) + "\"");
  const auto state = row.value("state").asInt();
  if (state != 0 && (state < 100 || state > 109))
    throw std::runtime_error("Wrong project state (" + std::to_string(state) + ") for project \"" + projectName + "\"");
  const int recordState = row.value("accountmode").asInt() == 0 ? 1 : 0;

  int taskState = -1;
  if (withTask) {
    Query task = OVDBOpenSql(connection, Ctx(), "select user_nr, taskstate, donedate from todo where todo_nr = :TODONR",
                             {{"TODONR", todo_nr}});
    if (task.eof()) throw std::runtime_error("task not found: " + todo_nr);
    const std::string taskName = OVDBGetTaskFullname(connection, todo_nr);
    if (!platform::db::equalsNoCase(task.value("user_nr").asText(), user))
      throw std::runtime_error("Task \"" + taskName + "\" not assigned to user \"" +
                               OVDBGetUserFullname(connection, user) + "\"");
    taskState = static_cast<int>(task.value("taskstate").asInt());
    if (taskState == 6 || !task.value("donedate").isNull())
      throw std::runtime_error("task is marked as completed: \"" + taskName + "\"");
  }

  const std::string key = OVNewGuid();
  OVDBExecuteSQL(connection, Ctx(),
                 "insert into times (times_nr, fromtime, minutesneeded, minutespause, project_nr, user_nr, itemdate, "
                 "lastchange, manualentry, state, todo_nr, creator_nr, lastchangeby_nr, activity_nr, pricegroup_nr, "
                 "timezonename, location) values (:TIMESNR, :FROMTIME, 0, 0, :PROJECTNR, :USERNR, :ITEMDATE, :utcnow, "
                 "0, :RECORDSTATE, :TODONR, :CREATOR, :CREATOR, :ACTIVITYNR, :PRICEGROUPNR, :ZONENAME, :LOCATIONTEXT)",
                 Params{{"TIMESNR", key},
                        {"FROMTIME", ToValue(start)},
                        {"PROJECTNR", project},
                        {"USERNR", user},
                        {"ITEMDATE", ToValue(start.date())},
                        {"RECORDSTATE", recordState},
                        {"TODONR", withTask ? todo_nr : std::string(kOVEmptyGuid)},
                        {"CREATOR", Me()},
                        {"ACTIVITYNR", activity},
                        {"PRICEGROUPNR", pricegroup},
                        {"ZONENAME", sTimezone},
                        {"LOCATIONTEXT", locationText}});
  if (!commentText.empty())
    OVDBExecuteSQL(connection, Ctx(), "update times set comment = :COMMENTTEXT where times_nr = :TIMESNR",
                   Params{{"COMMENTTEXT", commentText}, {"TIMESNR", key}});
  if (locationLat != -1 && locationLong != -1)
    OVDBExecuteSQL(connection, Ctx(),
                   "update times set gps_latitude_start = :LAT, gps_longitude_start = :LNG where times_nr = :TIMESNR",
                   Params{{"LAT", locationLat}, {"LNG", locationLong}, {"TIMESNR", key}});
  if (withTask && taskState == 0)
    OVDBExecuteSQL(connection, Ctx(),
                   "update todo set taskstate = 2, lastchange = :utcnow where todo_nr = :TODONR and taskstate = 0",
                   Params{{"TODONR", todo_nr}});

  if (platform::db::equalsNoCase(user, Me())) return GetActiveTimestamp(user);
  return ReadTimestamp(key, false);
}

// ---- Split ----

std::unique_ptr<TOVTimestamp> TJSONRPCController::TimestampSplit(const std::string& times_nr,
                                                                 const std::string& sSplitTime) {
  CreateDatamod();
  platform::db::Connection& connection = Connection();
  RequireRights({Userright::TimesEdit});
  const std::string me = Me();
  CheckKey("times_nr", times_nr);
  if (sSplitTime.empty()) throw std::runtime_error("Parameter \"splittime\" missing.");
  TDateTime split;
  try {
    split = ParseClientTime(sSplitTime);
  } catch (const std::exception&) {
    throw std::runtime_error("Invalid splittime value \"" + sSplitTime + "\".");
  }
  Query row = OpenTimesRow(times_nr);
  OVCheckBookingArchive(row.value("bookingarchive_nr").asText());
  const std::string owner = row.value("user_nr").asText();
  if (!platform::db::equalsNoCase(owner, me) && !CheckUserright(connection, Ctx(), Userright::TimesSplit, {}, false))
    throw std::runtime_error("You can not split timestamps from other users.");

  const TDateTime from = DateTimeOf(row.value("fromtime"));
  const TDateTime till = DateTimeOf(row.value("tilltime"));
  const bool running = till.isZero();
  const TDateTime limit = running ? OVNow() : till;
  if (!(from < split && split < limit))
    throw std::runtime_error("Split time has to be between " + Text(from) + " and " + Text(limit) + ".");

  const int pause = static_cast<int>(row.value("minutespause").asInt());
  const int span1 = Minutes(from, split);
  const int span2 = running ? 0 : Minutes(split, till);
  // Half the pause to each part, but never more pause than a part is long: the parts keep every minute.
  int pause1 = std::min(pause / 2, span1);
  int pause2 = pause - pause1;
  if (!running && pause2 > span2) {
    const int move = std::min(pause2 - span2, span1 - pause1);
    pause1 += move;
    pause2 -= move;
  }
  // An open pause: the part before the split takes the paused minutes up to the split, the running part
  // stays paused from the split on.
  const TDateTime pausedSince = running ? DateTimeOf(row.value("pausedsince")) : TDateTime();
  TDateTime secondPausedSince;
  if (!pausedSince.isZero()) {
    if (pausedSince < split) {
      pause1 = std::min(span1, pause1 + Minutes(pausedSince, split));
      secondPausedSince = OVTruncSeconds(split);
    } else {
      secondPausedSince = pausedSince;
    }
  }
  const int minutes1 = span1 - pause1;

  const std::string ctilog = row.value("ctilog_nr").asText();
  const std::string newKey = NewGUIDString();
  platform::db::Transaction transaction(connection);
  std::int64_t changed = 0;
  OVDBExecuteSQL(connection, Ctx(),
                 "update times set tilltime = :SPLITTIME, minutesneeded = :MINUTES, minutespause = :PAUSE, "
                 "pausedsince = NULL, tilltimebeforerounding = NULL, lastchange = :utcnow, lastchangeby_nr = :CHANGEDBY "
                 "where times_nr = :TIMESNR "
                 "and storniert is null and " +
                     std::string(running ? "tilltime is null" : "tilltime is not null"),
                 Params{{"SPLITTIME", ToValue(split)},
                        {"MINUTES", minutes1},
                        {"PAUSE", pause1},
                        {"CHANGEDBY", me},
                        {"TIMESNR", times_nr}},
                 &changed);
  // Stopped or split by someone else in the meantime.
  if (changed != 1) throw std::runtime_error("timestamp not found: " + times_nr);
  Params second{{"times_nr", newKey},
                {"fromtime", ToValue(split)},
                {"itemdate", ToValue((running ? split : till).date())},
                {"lastchange", ToValue(OVUTCNow())},
                {"date_created", ToValue(OVNow())},
                {"creator_nr", me},
                {"lastchangeby_nr", me},
                {"ctilog_nr", OVIsGuidSet(ctilog) ? ctilog : std::string(kOVEmptyGuid)}};
  if (running) {
    second.set("tilltime", Value::null(FieldType::DateTime));
    second.set("minutesneeded", 0);
    second.set("minutespause", pause2);
    second.set("manualentry", 0);
    second.set("pausedsince", DateValue(secondPausedSince));
    second.set("tilltimebeforerounding", Value::null(FieldType::DateTime));
  } else {
    // The totals hold the record's stored minutes; the second part takes what the first does not.
    second.set("tilltime", ToValue(till));
    second.set("minutesneeded", static_cast<int>(row.value("minutesneeded").asInt()) - minutes1);
    second.set("minutespause", pause2);
    second.set("pausedsince", Value::null(FieldType::DateTime));
  }
  CopyTimesRow(times_nr, second);
  // A running record's minutes are booked when it stops; the part that the split ended is booked now.
  if (running)
    BookMinutes(connection, Ctx(), owner, row.value("project_nr").asText(), row.value("todo_nr").asText(), minutes1);
  transaction.commit();
  return ReadTimestamp(newKey, false);
}
