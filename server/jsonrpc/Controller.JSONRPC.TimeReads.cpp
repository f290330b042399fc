// Time-record reads for the live-recording clients (the running record, one record, the overview of running
// records) and the setters of single record fields.
#include <array>
#include <utility>

#include "platform/db/Connection.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVLog.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Service.TimeRecording.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

using platform::db::Params;
using platform::db::Query;
using platform::db::Value;

namespace {

// The columns of one record with its display names. The inner joins find a record only when its client,
// project, main project, task (the empty marker task for records without one), user, activity and price
// group rows exist.
constexpr const char* kRecordColumns =
    "select t.itemdate, t.fromtime, t.tilltime, t.PausedSince, t.minutesneeded, t.minutespause,  t.times_nr, "
    "t.comment, t.location, t.user_nr, t.state,  t.activity_nr, t.pricegroup_nr, t.bookingarchive_nr, "
    "t.timezonename, t.gps_latitude_start, t.gps_longitude_start,  p.teamproject as isTeamproject, "
    "p.state as projectstate,  a.activityname, a.shortcut as activityshortcut, a.color as activitycolor, "
    "pg.pricegroupname,  c.client_nr,pp.project_nr as parent_project_nr,p.project_nr,t.todo_nr,  c.clientname, "
    "pp.projectname as mainprojectname, p.projectname, td.text as taskname,  c.clientid, "
    "pp.projectnumber as mainprojectnumber, p.projectnumber, td.todonumber as tasknumber,  u.lastname, u.firstname";
constexpr const char* kRecordTables =
    "  from times as t, clients as c, projects as p, projects as pp, todo as td, users as u, activities as a, "
    "pricegroups as pg  where t.project_nr = p.project_nr and p.client_nr = c.client_nr and p.parent_project_nr = "
    "pp.project_nr and t.todo_nr = td.todo_nr  and t.activity_nr = a.activity_nr  and t.pricegroup_nr = "
    "pg.pricegroup_nr  and t.user_nr = u.user_nr  and t.storniert is null and p.storniert is null and pp.storniert "
    "is null ";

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

void FillTimestamp(const Query& row, TOVTimestamp& object) {
  const TOVPropertyList& properties = object.Properties();
  const bool running = row.value("tilltime").isNull();
  for (const auto& [property, column] : kTimestampColumns) {
    if (*column == '\0') continue;
    // A stopped record shows no pause start, whatever the row still holds.
    if (std::string_view(property) == "PAUSEDSINCE" && !running) continue;
    const TOVProperty* target = properties.findColumn(property);
    const Value* value = row.find(column);
    if (!target || !value) continue;
    if (std::string_view(property) == "isteamproject") {
      target->set(object, Value(!value->isNull() && value->asInt() == 1));
      continue;
    }
    target->set(object, *value);
  }
}

// The users the overview never lists: the two built-in system users and the marker.
constexpr const char* kHiddenUsers =
    "('{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}', '{11111111-1111-1111-1111-111111111111}', "
    "'{E31BD71F-E187-4C0D-8D6D-4D56C855049E}')";

// The users of projects the caller is in charge of.
constexpr const char* kUsersOfProjectsInCharge =
    "u.user_nr in (select up.user_nr from userprojects up, projects p, projects pp  where p.project_nr = "
    "up.project_nr and pp.project_nr = p.parent_project_nr and  (((p.user_nr = :ovuser_nr or pp.user_nr = "
    ":ovuser_nr or p.secondincharge_nr = :ovuser_nr or pp.secondincharge_nr = :ovuser_nr) and p.storniert is "
    "null) )  and up.storniert is null)";

// The right each visibility mode of the overview asks for (index = mode).
constexpr std::array<std::string_view, 5> kOverviewRights = {
    std::string_view{}, Userright::UsersSeeOwnWorkgroups, Userright::UsersSeeAll, Userright::UsersSeeProjectsInCharge,
    Userright::UsersSeeWorkgroupsInCharge};

}  // namespace

// ---- SQL builders ----

std::string TJSONRPCController::BuildSQLTimestamp(const std::string&) {
  return OVSQLAddWhere(std::string(kRecordColumns) + kRecordTables, "t.times_nr = :TIMESNR");
}

namespace {

// Visibility conditions of the overview on the user alias "u": a mode takes effect only with its own right;
// without it, and for mode 0, the caller sees only his own row.
std::string OverviewVisibility(platform::db::Connection& connection, const platform::web::WebContext* context,
                               int visibility) {
  const std::string me = OVGetUserNr(context);
  const std::string own = "u.user_nr = " + OVSQLGuidLiteral(me, "user");
  if (visibility < 1 || visibility > 4) return own;
  if (!HasUserrights(connection, context, {kOverviewRights[static_cast<std::size_t>(visibility)]})) return own;
  if (visibility == 3) return kUsersOfProjectsInCharge;
  if (!IsWorkgroupModeActive(context) || visibility == 2) return "";
  const int mode = OVGetWorkgroupMode(context);
  if (visibility == 1) {
    if (mode == 1)
      return WorkgroupRecordsFilter(connection, context, "u", {}, me, {}, Userright::UsersSeeProjectsInCharge,
                                    Userright::UsersSeeWorkgroupsInCharge);
    const std::string main = OVGetMainWorkgroupNr(context);
    if (mode == 2 && OVIsGuidSet(main)) return WorkgroupUsersFilter(context, "u", me, main);
    return own;
  }
  // visibility 4: the users of the workgroups the caller is in charge of (several-workgroups mode only).
  if (mode == 1) return InChargeUsersFilter(context, "u", me);
  return own;
}

}  // namespace

std::string TJSONRPCController::BuildSQLActiveTimestamp(platform::db::Connection& fdc, int visibility,
                                                        const std::string& user_nr, const std::string& username) {
  std::string sql = std::string(kRecordColumns) + ", u.email" + kRecordTables +
                    " and t.tilltime is null  order by u.lastname, u.firstname, t.fromtime desc, t.times_nr";
  if (!user_nr.empty())
    sql = OVSQLAddWhere(sql, "t.user_nr = :USERNR");
  else if (!username.empty())
    sql = OVSQLAddWhere(sql, "u.lastname like :USERNAME or u.firstname like :USERNAME");
  return OVSQLAddWhere(sql, OverviewVisibility(fdc, Ctx(), visibility));
}

// ---- Reads ----

std::unique_ptr<TOVTimestamp> TJSONRPCController::ReadTimestamp(const std::string& times_nr, bool applyVisibility) {
  platform::db::Connection& connection = Connection();
  std::string sql = BuildSQLTimestamp(times_nr);
  if (applyVisibility) {
    const TOVVisibilityMode mode = ResolveVisibilityMode(
        connection, Ctx(), ovvmAll, Userright::TimesSeeAll, Userright::TimesSeeOwnWorkgroups,
        Userright::TimesSeeProjectsInCharge, Userright::TimesSeeWorkgroupsInChargeByUser,
        Userright::TimesSeeWorkgroupsInChargeByProject);
    sql = AddTimesVisibilityFilter(connection, Ctx(), sql, mode, "t", "p");
  }
  auto object = std::make_unique<TOVTimestamp>();
  Query row = OVDBOpenSql(connection, Ctx(), sql, {{"TIMESNR", times_nr}});
  if (!row.eof()) FillTimestamp(row, *object);
  return object;
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::GetTimestamp(const std::string& times_nr) {
  CheckKey("times_nr", times_nr);
  try {
    return ReadTimestamp(times_nr, true);
  } catch (const std::exception& e) {
    OVLog("ERROR: " + std::string(e.what()) + " ");
    throw;
  }
}

std::unique_ptr<TOVTimestamp> TJSONRPCController::GetActiveTimestamp(const std::string& user_nr) {
  const std::string user = UserOrMe(user_nr);
  try {
    platform::db::Connection& connection = Connection();
    Query row = OVDBOpenSql(connection, Ctx(), BuildSQLActiveTimestamp(connection, 0, user, ""), {{"USERNR", user}});
    if (row.eof()) {
      const std::string hint = Recording().RepairEmptyCatalogRows();
      throw std::runtime_error("no active timestamp found for user: " + OVDBGetUserFullname(connection, user) + " " +
                               hint);
    }
    auto object = std::make_unique<TOVTimestamp>();
    FillTimestamp(row, *object);
    return object;
  } catch (const std::exception& e) {
    OVLog("ERROR: " + std::string(e.what()) + " ");
    throw;
  }
}

TRpcTable TJSONRPCController::GetActiveTimestamps(int iVisibility, const std::string& username,
                                                  bool activetimestamponly, int /*count: not used*/) {
  using FT = TRpcFieldType;
  TRpcTable table({{"user_nr", FT::String, 38},       {"times_nr", FT::String, 38},
                   {"client_nr", FT::String, 38},     {"parent_project_nr", FT::String, 38},
                   {"project_nr", FT::String, 38},    {"todo_nr", FT::String, 38},
                   {"clientid", FT::Integer, 0},      {"tasknumber", FT::Integer, 0},
                   {"projectnumber", FT::String, 200}, {"clientname", FT::String, 200},
                   {"mainprojectname", FT::String, 200}, {"projectname", FT::String, 200},
                   {"taskname", FT::String, 200},     {"comment", FT::String, 200},
                   {"location", FT::String, 200},     {"activity_nr", FT::String, 38},
                   {"pricegroup_nr", FT::String, 38}, {"pricegroupname", FT::String, 200},
                   {"activityname", FT::String, 200}, {"timezonename", FT::String, 200},
                   {"lastname", FT::String, 200},     {"firstname", FT::String, 200},
                   {"email", FT::String, 200},        {"itemdate", FT::DateTime, 0},
                   {"fromtime", FT::DateTime, 0},     {"pausedsince", FT::DateTime, 0},
                   {"minutesneeded", FT::Integer, 0}, {"minutespause", FT::Integer, 0},
                   {"location_lat", FT::Float, 0},    {"location_lng", FT::Float, 0},
                   {"isteamproject", FT::Boolean, 0}, {"projectstate", FT::Integer, 0}});
  try {
    platform::db::Connection& connection = Connection();
    Params params;
    if (!username.empty()) params.set("USERNAME", "%" + username + "%");
    Query rows = OVDBOpenSql(connection, Ctx(), BuildSQLActiveTimestamp(connection, iVisibility, "", username), params);
    static constexpr std::array<std::pair<const char*, const char*>, 31> kCopied = {{
        {"user_nr", "user_nr"}, {"times_nr", "times_nr"}, {"client_nr", "client_nr"},
        {"parent_project_nr", "parent_project_nr"}, {"project_nr", "project_nr"}, {"todo_nr", "todo_nr"},
        {"clientid", "clientid"}, {"tasknumber", "tasknumber"}, {"projectnumber", "projectnumber"},
        {"clientname", "clientname"}, {"mainprojectname", "mainprojectname"}, {"projectname", "projectname"},
        {"taskname", "taskname"}, {"comment", "comment"}, {"location", "location"},
        {"activity_nr", "activity_nr"}, {"pricegroup_nr", "pricegroup_nr"}, {"pricegroupname", "pricegroupname"},
        {"activityname", "activityname"}, {"timezonename", "timezonename"}, {"lastname", "lastname"},
        {"firstname", "firstname"}, {"email", "email"}, {"itemdate", "itemdate"}, {"fromtime", "fromtime"},
        {"pausedsince", "pausedsince"}, {"minutesneeded", "minutesneeded"}, {"minutespause", "minutespause"},
        {"location_lat", "gps_latitude_start"}, {"location_lng", "gps_longitude_start"},
        {"projectstate", "projectstate"},
    }};
    for (; !rows.eof(); rows.next()) {
      table.Append();
      for (const auto& [field, column] : kCopied) table.Set(field, rows.value(column));
      const Value& team = rows.value("isteamproject");
      table.Set("isteamproject", Value(!team.isNull() && team.asInt() == 1));
    }
    if (activetimestamponly) {
      std::string sql =
          "select u.user_nr, u.lastname, u.firstname, u.email from users u where u.active = 1 and u.storniert is null "
          "and not exists (select t.times_nr from times t where t.user_nr = u.user_nr and t.tilltime is null and "
          "t.storniert is null) and u.user_nr not in " +
          std::string(kHiddenUsers) + " order by u.lastname, u.firstname";
      if (!username.empty()) sql = OVSQLAddWhere(sql, "u.lastname like :USERNAME or u.firstname like :USERNAME");
      sql = OVSQLAddWhere(sql, OverviewVisibility(connection, Ctx(), iVisibility));
      Query users = OVDBOpenSql(connection, Ctx(), sql, params);
      for (; !users.eof(); users.next()) {
        table.Append();
        for (const char* field : {"user_nr", "lastname", "firstname", "email"}) table.Set(field, users.value(field));
      }
    }
    return table;
  } catch (const std::exception& e) {
    OVLog("ERROR: " + std::string(e.what()) + " ");
    throw;
  }
}
