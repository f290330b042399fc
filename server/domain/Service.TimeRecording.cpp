#include "server/domain/Service.TimeRecording.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/base/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlText.h"
#include "server/core/OVParameters.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVLog.h"
#include "server/core/OVTimeFuncs.h"
#include "server/core/OVUserrights.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"

using ovdescribe_detail::ToValue;
using platform::db::FieldType;
using platform::db::Params;
using platform::db::Query;
using platform::db::Value;

namespace {

// The most day records a stop may cut one record into: a year. Beyond it one call would write without bound
// (a record started in 1753 and stopped in 9999 is three million rows) and hold the database meanwhile.
constexpr std::int64_t kMaxCutDays = 366;

// Whole minutes from a to b, seconds dropped on both; 0 when b is not after a.
int Minutes(TDateTime a, TDateTime b) {
  return static_cast<int>(OVSpanToMinutes(OVTruncSeconds(b) - OVTruncSeconds(a)));
}

Value DateValue(TDateTime value) { return value.isZero() ? Value::null(FieldType::DateTime) : ToValue(value); }

std::string Text(TDateTime value) { return value.toSqlText(); }

std::string ForUpdate(platform::db::Connection& connection) {
  // SQLite's write transactions are exclusive already; the servers lock the rows read until the end.
  return connection.dialect() == platform::db::Dialect::MySQL ? " for update" : "";
}

// The user's running records (more than one only after a fault), locked where the server needs a lock, the
// one that started last first. Sorted here rather than by the statement: on a Galera cluster another node's
// write that aborts the transaction while the server sorts has ended it without an error, and left that
// server session to fail later.
Query RunningRows(platform::db::Connection& connection, const platform::web::WebContext* context,
                  const std::string& user_nr, bool lock) {
  Query query = OVDBOpenSql(connection, context,
                            "select times_nr, project_nr, todo_nr, fromtime, minutespause, pausedsince from times "
                            "where user_nr = :USERNR and tilltime is null and storniert is null" +
                                (lock ? ForUpdate(connection) : std::string()),
                            {{"USERNR", user_nr}});
  if (query.rows().size() < 2) return query;
  std::vector<std::vector<Value>> rows = query.rows();
  const int from = query.fieldIndex("fromtime"), key = query.fieldIndex("times_nr");
  std::sort(rows.begin(), rows.end(), [&](const std::vector<Value>& a, const std::vector<Value>& b) {
    const TDateTime fromA = OVFromDBDateTime(a[from]), fromB = OVFromDBDateTime(b[from]);
    if (fromA != fromB) return fromB < fromA;
    return a[key].asText() < b[key].asText();
  });
  return Query(query.fields(), std::move(rows));
}

}  // namespace

TTimeRecordingService::TTimeRecordingService(TdmMain* AdmMain) : TTimesService(AdmMain) {}

std::string TTimeRecordingService::Me() { return OVGetUserNr(Context()); }

std::string TTimeRecordingService::ProjectOfTask(const std::string& todo_nr) {
  // A task the caller does not see names no project, as a missing one does not.
  if (!OVIsVisibleTo<TTasksService>(DM, Context(), todo_nr)) return {};
  return OVDBOpenSqlGetFieldValue(GetConnection(), Context(), "select project_nr from todo where todo_nr = :TODONR", "",
                                  "project_nr", {{"TODONR", todo_nr}});
}

// ---- Repair step ----

std::string TTimeRecordingService::RepairEmptyCatalogRows() {
  platform::db::Connection& connection = GetConnection();
  const bool pricegroup = OVDBOpenSqlCheckCount(
      connection, Context(), "select count(*) as anzahl from pricegroups where pricegroup_nr = :emptyguid ");
  std::string problem;
  std::string insert;
  if (!pricegroup) {
    problem = "Empty pricegroup not found";
    insert =
        "INSERT INTO pricegroups (pricegroup_nr,storniert,lastchange,date_created,pricegroupname) "
        "VALUES(:emptyguid,:now,:utcnow,:now,'')";
  } else if (!OVDBOpenSqlCheckCount(connection, Context(),
                                    "select count(*) as anzahl from activities where activity_nr = :emptyguid ")) {
    problem = "Empty activity not found";
    insert =
        "INSERT INTO activities (activity_nr,storniert,lastchange,date_created,activityname) "
        "VALUES(:emptyguid,:now,:utcnow,:now,'')";
  }
  if (problem.empty()) return "";
  OVLog("FIXING ERROR: " + problem + " ");
  try {
    OVDBExecuteSQL(connection, Context(), insert);
  } catch (const std::exception& e) {
    OVLog("ERROR: " + std::string(e.what()) + " ");
  }
  return " / Possible reason: " + problem + ". Error was fixed. Please try again.";
}

// ---- Copy of a row ----

std::string TTimeRecordingService::CopyRow(const std::string& times_nr, const Params& overrides) {
  platform::db::Connection& connection = GetConnection();
  const Query shape = connection.open("select * from times where 1 = 0");
  std::string columns;
  std::string values;
  Params params;
  int index = 0;
  for (const auto& field : shape.fields()) {
    const bool plain = !field.name.empty() && std::all_of(field.name.begin(), field.name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) throw std::logic_error("CopyRow: unexpected column name " + field.name);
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
  if (!key) throw std::logic_error("CopyRow needs the new key");
  params.set("SOURCEKEY", times_nr);
  OVDBExecuteSQL(connection, Context(),
                 "insert into times (" + columns + ") select " + values + " from times where times_nr = :SOURCEKEY",
                 params);
  BookChange({}, LockBooked(key->asText()));
  return key->asText();
}

// ---- Midnight ----

// Only the last part ends where the stop ended; the parts before it end at a midnight, not at a rounded stop,
// so they carry no stop time before rounding.
void TTimeRecordingService::CutAtMidnight(const std::string& times_nr, TDateTime from, TDateTime till, int pause,
                                          TDateTime tillBeforeRounding) {
  platform::db::Connection& connection = GetConnection();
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
    const TBookedRecord before = LockBooked(partKey);
    OVDBExecuteSQL(
        connection, Context(),
        "update times set tilltime = :PARTEND, minutesneeded = :MINUTES, minutespause = :PAUSE, "
        "tilltimebeforerounding = NULL where times_nr = :TIMESNR",
        Params{
            {"PARTEND", ToValue(cursor)}, {"MINUTES", span - partPause}, {"PAUSE", partPause}, {"TIMESNR", partKey}});
    BookChange(before, LockBooked(partKey));
    const TDateTime partEnd = cursor.date() == till.date() ? till : cursor.addDays(1);
    const std::string newKey = OVNewGuid();
    CopyRow(partKey, Params{{"times_nr", newKey},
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
    const TBookedRecord before = LockBooked(partKey);
    OVDBExecuteSQL(connection, Context(),
                   "update times set minutesneeded = :MINUTES, minutespause = :PAUSE where times_nr = :TIMESNR",
                   Params{{"MINUTES", span - remainingPause}, {"PAUSE", remainingPause}, {"TIMESNR", partKey}});
    BookChange(before, LockBooked(partKey));
  }
}

// ---- Stop ----

std::string TTimeRecordingService::StopRunning(TDateTime stop, const std::string& user_nr, const std::string& comment,
                                               bool& dropped) {
  platform::db::Connection& connection = GetConnection();
  Query running = RunningRows(connection, Context(), user_nr, true);
  if (running.eof()) {
    const std::string hint = RepairEmptyCatalogRows();
    throw EServiceNotFound("no active timestamp found for user: " + user_nr + " " + hint);
  }
  const std::string key = running.value("times_nr").asText();
  const std::string project_nr = running.value("project_nr").asText();

  Query project = OVDBOpenSql(connection, Context(),
                              "select parent_project_nr, getpricefrom, fulltimestampmode, fulltimestampthreshold, "
                              "billingunit from projects where project_nr = :PROJECTNR",
                              {{"PROJECTNR", project_nr}});
  if (project.eof()) throw EServiceNotFound("project not found: " + project_nr);

  const TDateTime from = OVTruncSeconds(OVFromDBDateTime(running.value("fromtime")));
  TDateTime till = OVTruncSeconds(stop);
  // A stop before the start would count into the next day and book about a whole day of work.
  if (till < from)
    throw EServiceInvalidValue("Stop time " + Text(till) + " is before the start time " + Text(from) + ".");
  const std::int64_t days = till.date().dayNumber() - from.date().dayNumber() + 1;
  if (days > kMaxCutDays)
    throw EServiceInvalidValue("Stop time " + Text(till) + " would cut the record from " + Text(from) + " into " +
                               std::to_string(days) + " daily records; a record may span at most " +
                               std::to_string(kMaxCutDays) + " days.");
  long long pause = running.value("minutespause").asInt();
  const TDateTime pausedSince = OVFromDBDateTime(running.value("pausedsince"));
  if (!pausedSince.isZero()) pause += Minutes(pausedSince, till);
  const long long span = Minutes(from, till);
  // A pause is never negative and, with the cap, keeps at least one minute of work; a stop in the start's
  // minute has no work to keep.
  if (pause < 0) pause = 0;
  if (span >= 1 && pause >= span) pause = span - 1;
  if (span - pause > kOVMaxRecordMinutes)
    throw EServiceInvalidValue("sStoptime: the record would hold more than " + std::to_string(kOVMaxRecordMinutes) +
                               " minutes");
  int minutes = static_cast<int>(span - pause);

  const TBookedRecord before = LockBooked(key);
  if (minutes < 1) {
    OVDBExecuteSQL(connection, Context(), "delete from times where times_nr = :TIMESNR and tilltime is null",
                   Params{{"TIMESNR", key}});
    BookChange(before, LockBooked(key));
    dropped = true;
    return key;
  }

  // Rounding settings: the project's own, or its parent's when it takes its prices from there.
  Query rounding = std::move(project);
  if (rounding.value("getpricefrom").asInt() == 1) {
    rounding = OVDBOpenSql(connection, Context(),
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

  Params update{{"TILLTIME", ToValue(till)},
                {"MINUTES", minutes},
                {"PAUSE", Value(static_cast<std::int64_t>(pause))},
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
  OVDBExecuteSQL(connection, Context(), sql, update);
  BookChange(before, LockBooked(key));
  const TBookedRecord after = LockBooked(key);
  OVDBExecuteSQL(connection, Context(),
                 "update userprojects set timeactivated = NULL where user_nr = :USERNR and project_nr = :PROJECTNR "
                 "and storniert is null",
                 Params{{"USERNR", after.user_nr}, {"PROJECTNR", after.project_nr}});
  if (till.date() > from.date()) CutAtMidnight(key, from, till, static_cast<int>(pause), tillBeforeRounding);
  dropped = false;
  return key;
}

std::string TTimeRecordingService::Stop(TDateTime stop, const std::string& user_nr, const std::string& comment,
                                        bool& dropped) {
  OVCheckStorableDate("sStoptime", stop);
  CheckOtherUserRight(user_nr);
  std::string key;
  InTransaction([&] {
    LockUser(user_nr);
    key = StopRunning(stop, user_nr, comment, dropped);
  });
  return key;
}

// ---- Pause ----

std::string TTimeRecordingService::Pause(TDateTime at, const std::string& user_nr) {
  OVCheckStorableDate("sPausedTime", at);
  CheckOtherUserRight(user_nr);
  platform::db::Connection& connection = GetConnection();
  std::string key;
  InTransaction([&] {
    LockUser(user_nr);
    Query running = RunningRows(connection, Context(), user_nr, true);
    if (running.eof())
      throw EServiceNotFound("no active timestamp found for user: " + OVDBGetUserFullname(connection, user_nr));
    key = running.value("times_nr").asText();
    const TBookedRecord before = LockBooked(key);
    const TDateTime pausedSince = OVFromDBDateTime(running.value("pausedsince"));
    if (pausedSince.isZero()) {
      OVDBExecuteSQL(connection, Context(),
                     "update times set pausedsince = :PAUSESTART, lastchange = :utcnow where times_nr = :TIMESNR "
                     "and tilltime is null",
                     Params{{"PAUSESTART", ToValue(OVTruncSeconds(at))}, {"TIMESNR", key}});
    } else {
      // A resume before the pause began would count into the next day: about a whole day of pause.
      if (OVTruncSeconds(at) < OVTruncSeconds(pausedSince))
        throw EServiceInvalidValue("Resume time " + Text(OVTruncSeconds(at)) + " is before the pause began (" +
                                   Text(pausedSince) + ").");
      OVDBExecuteSQL(connection, Context(),
                     "update times set minutespause = coalesce(minutespause, 0) + :PAUSE, pausedsince = NULL, "
                     "lastchange = :utcnow where times_nr = :TIMESNR and tilltime is null",
                     Params{{"PAUSE", Minutes(pausedSince, at)}, {"TIMESNR", key}});
    }
    BookChange(before, LockBooked(key));
  });
  return key;
}

// ---- Start ----

namespace {

// The new running record of a start request, with the state its project's account mode gives.
void FillStartedRecord(TOVTimestamp& record, const TOVStartRequest& request, int recordState, const std::string& me) {
  record.fromtime = request.start;
  record.itemdate = request.start.date();
  record.project_nr = request.project_nr;
  record.user_nr = request.user_nr;
  record.State = recordState;
  record.todo_nr = OVIsGuidSet(request.todo_nr) ? request.todo_nr : std::string(kOVEmptyGuid);
  record.Creator_Nr = record.LastChangeBy_Nr = me;
  record.Activity_Nr = request.activity_nr;
  record.pricegroup_nr = request.pricegroup_nr;
  record.TimezoneName = request.timezone;
  record.Location = OVDecodeURLText(request.location);
  record.Comment = OVDecodeURLText(request.comment);
  record.location_lat = request.locationLat;
  record.location_lng = request.locationLong;
}

}  // namespace

std::string TTimeRecordingService::Start(const TOVStartRequest& asked) {
  platform::db::Connection& connection = GetConnection();
  // Either start right lets the request's keys be looked at; the one its task asks for is checked below.
  CheckUserrights(connection, Context(), {Userright::TimesStartFirst, Userright::TimesStartSecond}, {}, true);
  const TOVStartRequest request = CompleteStartRequest(asked);
  const bool withTask = OVIsGuidSet(request.todo_nr);
  CheckUserrights(connection, Context(), {withTask ? Userright::TimesStartSecond : Userright::TimesStartFirst}, {},
                  true);
  CheckOtherUserRight(request.user_nr);
  // Before the running record is stopped: a start that cannot store its record changes nothing.
  RequireCatalogueKeys(request.activity_nr, request.pricegroup_nr);
  StopRunningBeforeStart(request);
  return InsertStartedRecord(request);
}

TOVStartRequest TTimeRecordingService::CompleteStartRequest(const TOVStartRequest& asked) {
  TOVStartRequest request = asked;
  request.user_nr = OVRequireKeyParameter("user_nr", request.user_nr.empty() ? Me() : request.user_nr);
  if (!request.todo_nr.empty()) request.todo_nr = OVKeyOf("todo_nr", request.todo_nr);
  // A task alone names its project.
  if (request.project_nr.empty() && !request.todo_nr.empty()) request.project_nr = ProjectOfTask(request.todo_nr);
  request.project_nr = OVRequireKeyParameter("project_nr", request.project_nr);
  OVCheckStorableDate("sStarttime", request.start);
  // None is the empty marker.
  if (request.activity_nr.empty()) request.activity_nr = kOVEmptyGuid;
  if (request.pricegroup_nr.empty()) request.pricegroup_nr = kOVEmptyGuid;
  RequireKeyForms({{"activity_nr", request.activity_nr}, {"pricegroup_nr", request.pricegroup_nr}});
  return request;
}

void TTimeRecordingService::StopRunningBeforeStart(const TOVStartRequest& request) {
  platform::db::Connection& connection = GetConnection();
  // The running record ends where the new one begins (also when the start time is the server's "now"), and
  // stays stopped when the new one cannot start.
  InTransaction([&] {
    LockUser(request.user_nr);
    if (!RunningRows(connection, Context(), request.user_nr, false).eof()) {
      // The running record's stop time is the start time the client sent: none reads as the empty text,
      // which fails, and the running record stays as it is.
      if (!request.startGiven) OVParseISO8601AsUTC({});
      bool dropped = false;
      StopRunning(request.start, request.user_nr, "", dropped);
    }
  });
}

int TTimeRecordingService::CheckStartableProject(const std::string& project, const std::string& user) {
  platform::db::Connection& connection = GetConnection();
  Query row = OVDBOpenSql(connection, Context(),
                          "select accountmode, timeaccount, state from projects where project_nr = :PROJECTNR",
                          {{"PROJECTNR", project}});
  // A project the caller's access does not reach is a missing one: the messages below name it.
  if (row.eof() || !OVIsVisibleTo<TProjectsService>(DM, Context(), project))
    throw EServiceNotFound("Project not found: " + project);
  const std::string projectName = OVDBGetProjectFullname(connection, project);
  if (row.value("timeaccount").asInt() != 1)
    throw EServiceRefused("Project does not have a timeaccount: \"" + projectName + "\" (" + project + ")");
  RequireUnarchivedProject(project);
  if (!OVDBOpenSqlCheckCount(connection, Context(),
                             "select count(*) from projects p where p.project_nr = :PROJECTNR and " +
                                 OVSQLAssignedProject("p.project_nr", ":USERNR"),
                             {{"USERNR", user}, {"PROJECTNR", project}}))
    throw EServiceRefused("Project \"" + projectName + "\" not assigned to user \"" +
                          OVDBGetUserFullname(connection, user) + "\"");
  const auto state = row.value("state").asInt();
  if (!OVIsProjectStateOpen(state))
    throw EServiceRefused("Wrong project state (" + std::to_string(state) + ") for project \"" + projectName + "\"");
  return row.value("accountmode").asInt() == 0 ? 1 : 0;
}

int TTimeRecordingService::CheckStartableTask(const std::string& todo_nr, const std::string& user) {
  platform::db::Connection& connection = GetConnection();
  Query task =
      OVDBOpenSql(connection, Context(), "select user_nr, taskstate, donedate from todo where todo_nr = :TODONR",
                  {{"TODONR", todo_nr}});
  if (task.eof() || !OVIsVisibleTo<TTasksService>(DM, Context(), todo_nr))
    throw EServiceNotFound("task not found: " + todo_nr);
  const std::string taskName = OVDBGetTaskFullname(connection, todo_nr);
  if (!platform::equalsNoCase(task.value("user_nr").asText(), user))
    throw EServiceRefused("Task \"" + taskName + "\" not assigned to user \"" + OVDBGetUserFullname(connection, user) +
                          "\"");
  const int taskState = static_cast<int>(task.value("taskstate").asInt());
  if (taskState == kTaskStateDone || !task.value("donedate").isNull())
    throw EServiceRefused("task is marked as completed: \"" + taskName + "\"");
  return taskState;
}

std::string TTimeRecordingService::InsertStartedRecord(const TOVStartRequest& request) {
  platform::db::Connection& connection = GetConnection();
  static const std::string insert = OVMakeInsertSQL(
      TimesEntity(), {"times_nr",     "fromtime",   "minutesneeded",   "minutespause",       "project_nr",
                      "user_nr",      "itemdate",   "lastchange",      "manualentry",        "state",
                      "todo_nr",      "creator_nr", "lastchangeby_nr", "activity_nr",        "pricegroup_nr",
                      "timezonename", "location",   "comment",         "gps_latitude_start", "gps_longitude_start"});
  const bool withTask = OVIsGuidSet(request.todo_nr);
  const bool located = request.locationLat != -1 && request.locationLong != -1;
  TOVTimestamp record;
  InTransaction([&] {
    // Starts of one user pass this lock one at a time: a start that raced this one has its record stopped.
    LockUser(request.user_nr);
    if (!RunningRows(connection, Context(), request.user_nr, false).eof()) {
      bool dropped = false;
      StopRunning(request.start, request.user_nr, "", dropped);
    }
    // The project and the task are read in the transaction that stores the record on them.
    const int recordState = CheckStartableProject(request.project_nr, request.user_nr);
    const int taskState = withTask ? CheckStartableTask(request.todo_nr, request.user_nr) : -1;
    FillStartedRecord(record, request, recordState, Me());
    record.LastChange = OVUTCNow();
    // Inside this transaction: the record, its booking and the task's state commit together.
    InsertRecord(record, record.TIMES_NR, insert, [&](Params& values) {
      // No comment and no position are stored as none.
      if (record.Comment.empty()) values.set("NEW_COMMENT", Value::null(FieldType::Text));
      if (!located) {
        values.set("NEW_LOCATION_LAT", Value::null(FieldType::Float));
        values.set("NEW_LOCATION_LNG", Value::null(FieldType::Float));
      }
    });
    BookChange({}, LockBooked(record.TIMES_NR));
    if (withTask && taskState == kTaskStateNotStarted)
      OVDBExecuteSQL(
          connection, Context(),
          "update todo set taskstate = :WORKING, lastchange = :utcnow where todo_nr = :TODONR and taskstate ="
          " :NOTSTARTED",
          Params{{"TODONR", request.todo_nr}, {"WORKING", kTaskStateInProgress}, {"NOTSTARTED", kTaskStateNotStarted}});
  });
  return record.TIMES_NR;
}

// ---- Split ----

Query TTimeRecordingService::LockRow(const std::string& times_nr) {
  platform::db::Connection& connection = GetConnection();
  Query row = OVDBOpenSql(connection, Context(),
                          "select times_nr, user_nr, project_nr, todo_nr, fromtime, tilltime, minutespause, "
                          "minutesneeded, pausedsince, bookingarchive_nr, ctilog_nr from times where times_nr = "
                          ":TIMESNR and storniert is null" +
                              ForUpdate(connection),
                          {{"TIMESNR", times_nr}});
  if (row.eof() || !IsVisible(times_nr)) throw EServiceNotFound("timestamp not found: " + times_nr);
  return row;
}

std::string TTimeRecordingService::Split(const std::string& times_nr, TDateTime split) {
  CheckUserrights(GetConnection(), Context(), {Userright::TimesEdit}, {}, true);
  const std::string record = OVRequireKeyParameter("times_nr", times_nr);
  OVCheckStorableDate("sSplitTime", split);
  platform::db::Connection& connection = GetConnection();
  const std::string me = Me();
  const std::string newKey = NewGUIDString();
  InTransaction([&] {
    // The owner's lock first, in the order starts and stops take it: a split and a stop of the same user's
    // record on two instances then meet on the user's row, also across the nodes of a cluster.
    {
      const Query owned = connection.open("select user_nr from times where times_nr = :TIMESNR", {{"TIMESNR", record}});
      if (!owned.eof()) LockUser(owned.value(0).asText());
    }
    Query row = LockRow(record);
    OVCheckBookingArchive(row.value("bookingarchive_nr").asText());
    const std::string owner = row.value("user_nr").asText();
    if (!platform::equalsNoCase(owner, me) && !CheckUserright(connection, Context(), Userright::TimesSplit, {}, false))
      throw EServiceRefused("You can not split timestamps from other users.");

    const TDateTime from = OVFromDBDateTime(row.value("fromtime"));
    const TDateTime till = OVFromDBDateTime(row.value("tilltime"));
    const bool running = till.isZero();
    const TDateTime limit = running ? OVNow() : till;
    if (!(from < split && split < limit))
      throw EServiceInvalidValue("Split time has to be between " + from.toLocaleText() + " and " +
                                 limit.toLocaleText() + ".");

    const int pause = std::max(0, static_cast<int>(row.value("minutespause").asInt()));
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
    const TDateTime pausedSince = running ? OVFromDBDateTime(row.value("pausedsince")) : TDateTime();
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

    const TBookedRecord before = LockBooked(record);
    OVDBExecuteSQL(connection, Context(),
                   "update times set tilltime = :SPLITTIME, minutesneeded = :MINUTES, minutespause = :PAUSE, "
                   "pausedsince = NULL, tilltimebeforerounding = NULL, lastchange = :utcnow, lastchangeby_nr = "
                   ":CHANGEDBY where times_nr = :TIMESNR",
                   Params{{"SPLITTIME", ToValue(split)},
                          {"MINUTES", minutes1},
                          {"PAUSE", pause1},
                          {"CHANGEDBY", me},
                          {"TIMESNR", record}});
    BookChange(before, LockBooked(record));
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
      // The second part takes what the first does not of the record's stored minutes.
      second.set("tilltime", ToValue(till));
      second.set("minutesneeded", Value(before.minutes - minutes1));
      second.set("minutespause", pause2);
      second.set("pausedsince", Value::null(FieldType::DateTime));
    }
    CopyRow(record, second);
  });
  return newKey;
}

// ---- Setters ----

void TTimeRecordingService::SetField(const std::string& times_nr, std::string_view column, Value value,
                                     TOVFieldPosition position, const std::function<void()>& check) {
  platform::db::Connection& connection = GetConnection();
  InTransaction([&] {
    Query row = LockRow(times_nr);
    OVCheckBookingArchive(row.value("bookingarchive_nr").asText());
    CheckOtherUserRight(row.value("user_nr").asText());
    if (check) check();
    const TBookedRecord before = LockBooked(times_nr);
    Params params{{"FIELDVALUE", std::move(value)}, {"CHANGEDBY", Me()}, {"TIMESNR", times_nr}};
    std::string sql = "update times set " + std::string(column) +
                      " = :FIELDVALUE, lastchange = :utcnow, lastchangeby_nr = :CHANGEDBY";
    if (position.given) {
      sql += ", gps_latitude_start = :LAT, gps_longitude_start = :LNG";
      params.set("LAT", position.lat);
      params.set("LNG", position.lng);
    }
    OVDBExecuteSQL(connection, Context(), sql + " where times_nr = :TIMESNR", params);
    BookChange(before, LockBooked(times_nr));
  });
}

std::string TTimeRecordingService::CheckSetterCall(const std::string& times_nr) {
  CheckUserrights(GetConnection(), Context(), {Userright::TimesEdit, Userright::TimesAdd}, {}, true);
  return OVRequireKeyParameter("times_nr", times_nr);
}

void TTimeRecordingService::SetComment(const std::string& times_nr, const std::string& comment) {
  const std::string record = CheckSetterCall(times_nr);
  SetField(record, "comment", Value(OVDecodeURLText(comment)));
}

void TTimeRecordingService::SetLocation(const std::string& times_nr, const std::string& location, double lat,
                                        double lng) {
  const std::string record = CheckSetterCall(times_nr);
  // Both coordinates 0 (or either) means "no position sent": only the text changes.
  SetField(record, "location", Value(OVDecodeURLText(location)), {lat != 0 && lng != 0, lat, lng});
}

// An empty activity or price group means none (the marker); anything else must name a live row, or the record
// would drop out of every read that joins it.
void TTimeRecordingService::SetActivity(const std::string& times_nr, const std::string& activity_nr) {
  const std::string record = CheckSetterCall(times_nr);
  std::string activity = activity_nr.empty() ? std::string(kOVEmptyGuid) : activity_nr;
  RequireKeyForms({{"activity_nr", activity}});
  SetField(record, "activity_nr", Value(activity), {}, [&] { RequireCatalogueKeys(activity, {}, record); });
}

void TTimeRecordingService::SetPricegroup(const std::string& times_nr, const std::string& pricegroup_nr) {
  const std::string record = CheckSetterCall(times_nr);
  std::string pricegroup = pricegroup_nr.empty() ? std::string(kOVEmptyGuid) : pricegroup_nr;
  RequireKeyForms({{"pricegroup_nr", pricegroup}});
  SetField(record, "pricegroup_nr", Value(pricegroup), {}, [&] { RequireCatalogueKeys({}, pricegroup, record); });
}

void TTimeRecordingService::SetTimestampState(const std::string& times_nr, int timestampstate) {
  const std::string record = CheckSetterCall(times_nr);
  // The billing states: 0 to bill, 1 not to bill, 2 billed. Anything else would be stored and then read as
  // "no state" by every list, or wrap in the one-byte filter.
  if (timestampstate < 0 || timestampstate > 2) OVParameterNotValid("timestampstate", std::to_string(timestampstate));
  SetField(record, "state", Value(timestampstate));
}
