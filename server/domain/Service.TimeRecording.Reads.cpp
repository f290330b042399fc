// The reads of the live-recording clients: one record with its display names, a user's running record and
// the overview of the running records of the users the caller sees (the users' visibility rule).
#include <array>
#include <utility>

#include "platform/db/Connection.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.TimeRecording.h"
#include "server/domain/Service.Users.h"

using platform::db::Params;
using platform::db::Query;
using platform::db::Value;

namespace {

// The columns of one record with its display names. The inner joins find a record only when its client,
// project, main project, task (the empty marker task for records without one), user, activity and price
// group rows exist.
const std::string kRecordColumns =
    "select t.itemdate, t.fromtime, t.tilltime, t.PausedSince, t.minutesneeded, t.minutespause,  t.times_nr, "
    "t.comment, t.location, t.user_nr, t.state,  t.activity_nr, t.pricegroup_nr, t.bookingarchive_nr, "
    "t.timezonename, t.gps_latitude_start, t.gps_longitude_start,  p.teamproject as isTeamproject, "
    "p.state as projectstate,  a.activityname, a.shortcut as activityshortcut, a.color as activitycolor, "
    "pg.pricegroupname, " +
    OVSQLProjectChainColumns("t.todo_nr", "taskname") + ",  u.lastname, u.firstname";
const std::string kRecordTables =
    "  from times as t, clients as c, projects as p, projects as pp, todo as td, users as u, activities as a, "
    "pricegroups as pg  where t.project_nr = p.project_nr and " +
    OVSQLProjectChainJoin() +
    " and t.todo_nr = td.todo_nr  and t.activity_nr = a.activity_nr  and t.pricegroup_nr = "
    "pg.pricegroup_nr  and t.user_nr = u.user_nr  and t.storniert is null and p.storniert is null and pp.storniert "
    "is null ";

// The users the overview never lists: the two built-in system users and the marker.
constexpr const char* kHiddenUsers =
    "('{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}', '{11111111-1111-1111-1111-111111111111}', "
    "'{E31BD71F-E187-4C0D-8D6D-4D56C855049E}')";

// Property column of the time record object ← column of the record select.
constexpr std::array<std::pair<const char*, const char*>, 37> kTimestampColumns = {{
    {"ITEMDATE", "itemdate"},
    {"FROMTIME", "fromtime"},
    {"TILLTIME", "tilltime"},
    {"MINUTESNEEDED", "minutesneeded"},
    {"MINUTESPAUSE", "minutespause"},
    {"TIMES_NR", "times_nr"},
    {"USER_NR", "user_nr"},
    {"CLIENT_NR", "client_nr"},
    {"Parent_Project_Nr", "parent_project_nr"},
    {"PROJECT_NR", "project_nr"},
    {"TODO_NR", "todo_nr"},
    {"clientname", "clientname"},
    {"mainprojectname", "mainprojectname"},
    {"projectname", "projectname"},
    {"Taskname", "taskname"},
    {"COMMENT", "comment"},
    {"LOCATION", "location"},
    {"location_lat", "gps_latitude_start"},
    {"location_lng", "gps_longitude_start"},
    {"clientid", "clientid"},
    {"mainprojectnumber", "mainprojectnumber"},
    {"projectnumber", "projectnumber"},
    {"Tasknumber", "tasknumber"},
    {"lastname", "lastname"},
    {"firstname", "firstname"},
    {"ACTIVITY_NR", "activity_nr"},
    {"pricegroup_nr", "pricegroup_nr"},
    {"Bookingarchive_Nr", "bookingarchive_nr"},
    {"PRICEGROUPNAME", "pricegroupname"},
    {"ACTIVITYNAME", "activityname"},
    {"ACTIVITYSHORTCUT", "activityshortcut"},
    {"ACTIVITYCOLOR", "activitycolor"},
    {"TIMEZONENAME", "timezonename"},
    {"isteamproject", "isteamproject"},
    {"projectstate", "projectstate"},
    {"PAUSEDSINCE", "pausedsince"},
    {"STATE", ""},  // not filled: the clients read the billing state elsewhere
}};

std::unique_ptr<TOVTimestamp> FilledTimestamp(const Query& row) {
  auto object = std::make_unique<TOVTimestamp>();
  if (row.eof()) return object;
  const TOVPropertyList& properties = object->Properties();
  const bool running = row.value("tilltime").isNull();
  for (const auto& [property, column] : kTimestampColumns) {
    if (*column == '\0') continue;
    // A stopped record shows no pause start, whatever the row still holds.
    if (std::string_view(property) == "PAUSEDSINCE" && !running) continue;
    const TOVProperty* target = properties.findColumn(property);
    const Value* value = row.find(column);
    if (!target || !value) continue;
    if (std::string_view(property) == "isteamproject") {
      target->set(*object, Value(!value->isNull() && value->asInt() == 1));
      continue;
    }
    target->set(*object, *value);
  }
  return object;
}

// The overview's visibility values are the list modes 0 to 4; anything else asks for the caller's own rows.
TOVVisibilityMode OverviewMode(int visibility) {
  return visibility < ovvmOwn || visibility > ovvmInChargeOfWorkgroup ? ovvmOwn
                                                                      : static_cast<TOVVisibilityMode>(visibility);
}

}  // namespace

std::string TTimeRecordingService::VisibleUsersCondition(TOVVisibilityMode visibility) {
  TUsersService users(DM);
  users.SetContext(Context());
  return users.VisibleUsersCondition(visibility);
}

std::unique_ptr<TOVTimestamp> TTimeRecordingService::ReadRecord(const std::string& times_nr, bool visibleOnly) {
  if (visibleOnly && !IsVisible(times_nr)) return std::make_unique<TOVTimestamp>();
  return FilledTimestamp(OVDBOpenSql(GetConnection(), Context(),
                                     OVSQLAddWhere(kRecordColumns + kRecordTables, "t.times_nr = :TIMESNR"),
                                     {{"TIMESNR", times_nr}}));
}

Query TTimeRecordingService::OpenRunningRecords(TOVVisibilityMode visibility, const std::string& user_nr,
                                                const std::string& username) {
  std::string sql = kRecordColumns + ", u.email" + kRecordTables +
                    " and t.tilltime is null  order by u.lastname, u.firstname, t.fromtime desc, t.times_nr";
  Params params;
  if (!user_nr.empty()) {
    sql = OVSQLAddWhere(sql, "t.user_nr = :USERNR");
    params.set("USERNR", user_nr);
  } else if (!username.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"u.lastname", "u.firstname"}, "USERNAME"));
    params.set("USERNAME", OVSQLSearchPattern(username));
  }
  return OVDBOpenSql(GetConnection(), Context(), OVSQLAddWhere(sql, VisibleUsersCondition(visibility)), params);
}

std::unique_ptr<TOVTimestamp> TTimeRecordingService::RunningRecordOf(const std::string& user_nr) {
  // Own rows only: another user's running record is not found, whatever the caller's rights.
  Query row = OpenRunningRecords(ovvmOwn, user_nr, {});
  if (row.eof()) {
    const std::string hint = RepairEmptyCatalogRows();
    // The message names the user only for a caller who sees him: a hidden user reads as a missing one.
    TUsersService users(DM);
    users.SetContext(Context());
    const std::string name = users.IsVisible(user_nr) ? OVDBGetUserFullname(GetConnection(), user_nr) : user_nr;
    throw EServiceMissing("no active timestamp found for user: " + name + " " + hint);
  }
  return FilledTimestamp(row);
}

Query TTimeRecordingService::RunningRecords(int visibility, const std::string& username) {
  return OpenRunningRecords(OverviewMode(visibility), {}, username);
}

Query TTimeRecordingService::UsersWithoutRunningRecord(int visibility, const std::string& username) {
  std::string sql =
      "select u.user_nr, u.lastname, u.firstname, u.email from users u where u.active = 1 and u.storniert is null "
      "and not exists (select t.times_nr from times t where t.user_nr = u.user_nr and t.tilltime is null and "
      "t.storniert is null) and u.user_nr not in " +
      std::string(kHiddenUsers) + " order by u.lastname, u.firstname";
  Params params;
  if (!username.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"u.lastname", "u.firstname"}, "USERNAME"));
    params.set("USERNAME", OVSQLSearchPattern(username));
  }
  sql = OVSQLAddWhere(sql, VisibleUsersCondition(OverviewMode(visibility)));
  return OVDBOpenSql(GetConnection(), Context(), sql, params);
}
