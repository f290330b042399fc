/*
 * Builds the pick-list statements by assembling SQL text step by step and then opening it with
 * bound parameters. Each public method first checks a view right through RequireAnyOf, which also
 * creates the data module that later connection calls use. It then fills the "{LIMIT}" slot, adds
 * WHERE conditions one after another, adds the session's security levels and, where rows come from
 * time records or another user's marks, the matching visibility condition. The visibility helpers
 * can add parameters to the same Params object, so it must be passed to Open only after the last
 * condition is added.
 */
#include "server/domain/Service.PickLists.h"

#include <algorithm>
#include <stdexcept>

#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Entities.Keys.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Entity.h"
#include "server/domain/Service.Times.h"
#include "server/domain/Service.Users.h"
#include "platform/base/Text.h"

namespace {

using platform::db::Params;

// The select must contain "{LIMIT}"; without it find returns npos and replace throws
// std::out_of_range. The 7 passed to replace is the length of "{LIMIT}". For example, limit 0 or
// -5 turns "select DISTINCT {LIMIT} " into "select DISTINCT {LIMIT(1)} ", and limit 20 gives
// "{LIMIT(20)}".
std::string Limited(std::string_view select, int limit) {
  // A client asking for no rows (or fewer) gets one: a limit below 1 would make no statement, or an invalid one.
  const std::string limitText = "{LIMIT(" + std::to_string(std::max(limit, 1)) + ")}";
  std::string sql(select);
  const std::size_t at = sql.find("{LIMIT}");
  return sql.replace(at, 7, limitText);
}

// Security levels of the session on projects, main projects and clients; the client form also admits the
// empty marker client.
std::string AddLevels(const std::string& sql, const platform::web::WebContext* context, bool mainProjects,
                      bool markerClient) {
  // The main-project form also restricts alias "pp", so it fits only statements that join projects
  // a second time as pp. The recent-clients statement has no pp, and its caller passes false for
  // it.
  return mainProjects ? OVSQLAddSecurityLevels(sql, context, {"p", "pp", "c"}, markerClient)
                      : OVSQLAddSecurityLevels(sql, context, {"p", "c"}, markerClient);
}

// One recent list: a select that still holds "{LIMIT}" and ends in open WHERE conditions, the
// columns its GROUP BY repeats, the message prefix for an empty result, and the right checked
// before the list is read.
struct TRecentStatement {
  std::string select;
  std::string groupColumns;
  std::string_view notFound;
  std::string_view right;  // the view right of what the list shows
};

// The three statements are function-local statics, so each is built once, on first use, and later
// calls return the same object. The Tasks case breaks to the final return, so any value that is
// not Clients or Projects gets the task statement.
const TRecentStatement& RecentStatement(TPickListsService::TRecent what) {
  static const TRecentStatement kClients{
      "select DISTINCT {LIMIT} max(t.fromtime),  c.client_nr, c.clientname, c.clientid  from times as t, clients as"
      " c, projects as p  where t.project_nr = p.project_nr and p.client_nr = c.client_nr   and p.client_nr <>"
      " :ovemptyguid  and t.storniert is null and p.storniert is null and p.archived is null   and t.tilltime is"
      " not null",
      "   c.client_nr, c.clientname, c.clientid ", "No recent clients found for user: ", Userright::ClientsView};
  static const TRecentStatement kProjects{
      "select DISTINCT {LIMIT} max(t.fromtime), " + OVSQLProjectChainColumns() +
          ",  p.timeaccount, p.state as projectstate, p.addtimestampmode  from times"
          " as t, clients as c, projects as p, projects as pp  where t.project_nr = p.project_nr and " +
          OVSQLProjectChainJoin() +
          "  and t.storniert is null and p.storniert is null and"
          " pp.storniert is null and p.archived is null and t.tilltime is not null and " +
          OVSQLProjectCanStart() + " and " + OVSQLAssignedProject("t.project_nr", ":RECENTUSER"),
      OVSQLProjectChainGrouping() + ", p.timeaccount, p.state, p.addtimestampmode ",
      "No recent projects found for user: ", Userright::ProjectsView};
  static const TRecentStatement kTasks{
      "select DISTINCT {LIMIT} max(t.fromtime) as fromtime, " + OVSQLProjectChainColumns("t.todo_nr", "subject") +
          "  from times as t, clients as c, projects as p, projects as pp, todo as td "
          " where t.project_nr = p.project_nr and " +
          OVSQLProjectChainJoin() +
          " and t.todo_nr = td.todo_nr and td.storniert is null and t.todo_nr <> :ovemptyguid  and t.storniert is null"
          " and p.storniert is null and pp.storniert is null  and p.archived is null  and t.tilltime is not null and " +
          OVSQLProjectIsOpen() + " and td.taskstate <> " + std::to_string(kTaskStateDone),
      OVSQLProjectChainGrouping("t.todo_nr"), "No recent tasks found for user: ", Userright::TasksView};
  switch (what) {
    case TPickListsService::TRecent::Clients: return kClients;
    case TPickListsService::TRecent::Projects: return kProjects;
    case TPickListsService::TRecent::Tasks: break;
  }
  return kTasks;
}

// The project columns shared by FavoriteProjects and SearchProjects, so both lists return rows of
// the same shape.
const std::string kProjectListColumns =
    OVSQLProjectChainColumns() + ",  p.timeaccount, p.state as projectstate, p.addtimestampmode ";

// Marks a favourite with favouritecounter = 1, the value that ClearFavorites resets to 0. The text
// ends in open conditions, so the list and the count can append more.
const std::string kFavoritesFrom =
    " from clients as c, projects as p, projects as pp, userprojects as up  where up.project_nr = p.project_nr and " +
    OVSQLProjectChainJoin() +
    "  and up.storniert is null and p.storniert"
    " is null and pp.storniert is null and p.archived is null  and up.favouritecounter = 1 ";

}  // namespace

// CreateDatamod runs first so that GetConnection has a connection for the rights check.
void TPickListsService::RequireAnyOf(std::initializer_list<std::string_view> rights) {
  CreateDatamod();
  CheckUserrights(GetConnection(), Context(), rights, {}, true);
}

platform::db::Query TPickListsService::Open(const std::string& sql, const Params& params) {
  return OVDBOpenSql(GetConnection(), Context(), sql, OVParamsNamedIn(sql, params));
}

// A TTimesService working on the same data module and context supplies the condition. The
// condition can place its own values in `params`.
std::string TPickListsService::AddVisibleTimes(const std::string& sql, std::string_view column, Params& params) {
  TTimesService times(DM);
  times.SetContext(Context());
  return OVSQLAddWhere(sql, times.VisibleKeysCondition(column, params));
}

std::string TPickListsService::AddVisibleUser(const std::string& sql, std::string_view column,
                                              const std::string& user_nr, Params& params) {
  // The key is compared case-insensitively with the session user, so a differently cased own key
  // still skips the extra check.
  if (platform::equalsNoCase(user_nr, OVGetUserNr(Context()))) return sql;
  // Another user's marks are his record: readable only for callers who may see that user.
  if (!HasUserrights(GetConnection(), Context(), {Userright::UsersView})) return OVSQLAddWhere(sql, "1 = 0");
  TUsersService users(DM);
  users.SetContext(Context());
  return OVSQLAddWhere(sql, users.VisibleKeysCondition(column, params));
}

// Order matters here. The 30-day bound, GROUP BY and ORDER BY are written into the text first, and
// then the user, security-level and visibility conditions are added. Projects and tasks take the
// main-project levels because their statements join pp. The empty-marker client is admitted in all
// three lists.
platform::db::Query TPickListsService::Recent(TRecent what, const std::string& user_nr, int limit) {
  const TRecentStatement& statement = RecentStatement(what);
  RequireAnyOf({statement.right});
  Params params{{"RECENTUSER", user_nr}};
  // The bound is midnight of the date 30 days before now. On any day, records from that day's
  // midnight 30 days back onward count.
  std::string sql = Limited(statement.select, limit) +
                    " and t.fromtime >= " + OVSQLDateTimeLiteral(OVNow().date().addDays(-30)) + " group by " +
                    statement.groupColumns + " order by max(t.fromtime) desc";
  sql = OVSQLAddWhere(sql, "t.user_nr = :RECENTUSER");
  sql = AddLevels(sql, Context(), what != TRecent::Clients, true);
  sql = AddVisibleTimes(sql, "t.times_nr", params);
  platform::db::Query rows = Open(sql, params);
  // A user with no records, an invisible one, or one whose records are all hidden gets the same
  // "not found" error.
  if (rows.eof()) throw EServiceMissing(std::string(statement.notFound) + user_nr);
  return rows;
}

// When the caller may not read the user, AddVisibleUser adds "1 = 0", so the empty result raises
// the same not-found error as a user without favourites.
platform::db::Query TPickListsService::FavoriteProjects(const std::string& user_nr, int limit) {
  RequireAnyOf({Userright::ProjectsView});
  Params params{{"FAVORITEUSER", user_nr}};
  std::string sql = Limited("select DISTINCT {LIMIT} ", limit) + kProjectListColumns + kFavoritesFrom +
                    " order by c.clientname, pp.projectname, p.projectname";
  sql = OVSQLAddWhere(sql, "up.user_nr = :FAVORITEUSER");
  sql = AddLevels(sql, Context(), true, true);
  sql = AddVisibleUser(sql, "up.user_nr", user_nr, params);
  platform::db::Query rows = Open(sql, params);
  if (rows.eof()) throw EServiceMissing("No favorite projects found for user: " + user_nr);
  return rows;
}

// This method calls CreateDatamod itself because it does no rights check. Unlike the list, it
// counts only projects that are still open, and it returns the default 0 when the query yields no
// value.
std::int64_t TPickListsService::FavoriteProjectsCount(const std::string& user_nr) {
  CreateDatamod();
  Params params{{"FAVORITEUSER", user_nr}};
  std::string sql = "select count(*) " + kFavoritesFrom + " and " + OVSQLProjectIsOpen();
  sql = OVSQLAddWhere(sql, "up.user_nr = :FAVORITEUSER");
  sql = AddLevels(sql, Context(), true, true);
  sql = AddVisibleUser(sql, "up.user_nr", user_nr, params);
  return OVDBOpenSqlGetFieldValue(GetConnection(), Context(), sql, std::int64_t{0}, {}, OVParamsNamedIn(sql, params));
}

// Only the caller's own live assignments are touched. Setting the counter to 0 takes them out of
// the favouritecounter = 1 filter that FavoriteProjects and FavoriteProjectsCount use.
void TPickListsService::ClearFavorites() {
  RequireAnyOf({Userright::ProjectsEdit, Userright::ProjectsAdd});
  OVDBExecuteSQL(GetConnection(), Context(),
                 "update userprojects set favouritecounter = 0, lastchange = :utcnow where user_nr = :ovuser_nr"
                 " and storniert is null",
                 Params{});
}

platform::db::Query TPickListsService::SearchClients(const std::string& name, int limit) {
  RequireAnyOf({Userright::ClientsView});
  Params params{{"clientname", OVSQLSearchPattern(name)}};
  std::string sql = Limited(
      "SELECT DISTINCT {LIMIT} c.client_nr, c.clientname, c.clientid FROM clients c WHERE"
      " c.storniert is null  and c.client_nr <> :ovemptyguid ORDER BY c.CLientname",
      limit);
  // Administrators too see only the clients they created or that own one of their assignments.
  sql = OVSQLAddWhere(sql,
                      "(c.creator_nr = :ovuser_nr) or (c.client_nr in (select p.client_nr from projects p where"
                      " p.storniert is null and p.archived is null and " +
                          OVSQLAssignedProject() + "))");
  // A text of up to 18 digits also matches the client number as text, through the same "%text%"
  // pattern. For example, "42" finds client number 142 as well as names that contain "42".
  std::string match = OVSQLTextSearch({"c.clientname"}, "clientname");
  if (platform::isWholeNumber(name, 18)) match += " or { fn CONVERT( c.clientid , CHAR ) } like :clientname";
  sql = OVSQLAddWhere(sql, match);
  // Only the client security levels apply, because this statement has no project aliases.
  sql = OVSQLAddSecurityLevels(sql, Context(), {"c"});
  return Open(sql, params);
}

platform::db::Query TPickListsService::SearchProjects(const std::string& name, const std::string& client_nr,
                                                      const std::string& parent_project_nr, bool mainprojectsonly,
                                                      bool canstartonly, int limit) {
  RequireAnyOf({Userright::ProjectsView});
  Params params{{"projectname", OVSQLSearchPattern(name)}};
  // The empty-marker client is accepted even though it has no live-client check, so projects of no
  // client can still be listed.
  std::string sql =
      Limited("select DISTINCT {LIMIT} ", limit) + kProjectListColumns +
      " from clients as c, projects as p, projects as pp  where " + OVSQLProjectChainJoin() +
      " and (c.client_nr = :ovemptyguid or c.storniert is null) and p.storniert is null  and p.archived is null"
      "  order by c.clientname, pp.projectname, p.projectname";
  // Limits the list to projects assigned to the caller.
  sql = OVSQLAddWhere(sql, OVSQLAssignedProject());
  // The empty marker as client: the projects of no client. A key that is no key names none.
  const std::string client =
      platform::equalsNoCase(client_nr, kOVEmptyGuid) ? std::string(kOVEmptyGuid) : OVFilterKey(client_nr);
  if (!client.empty()) {
    params.set("client_nr", client);
    sql = OVSQLAddWhere(sql, "p.client_nr = :client_nr");
    // For a real client key, the marker client is excluded once more, so the marker can match only
    // when it was asked for explicitly.
    if (client != kOVEmptyGuid) sql = OVSQLAddWhere(sql, "p.client_nr  <> :ovemptyguid");
  }
  if (const std::string parent = OVFilterKey(parent_project_nr); !parent.empty()) {
    params.set("parent_project_nr", parent);
    sql = OVSQLAddWhere(sql, "p.parent_project_nr = :parent_project_nr");
    // Main projects point at themselves as parent. This condition keeps the subprojects of the
    // parent and drops the parent itself.
    sql = OVSQLAddWhere(sql, "p.parent_project_nr  <> p.project_nr");
  }
  sql = OVSQLAddWhere(sql, OVSQLTextSearch({"p.projectname"}, "projectname"));
  if (mainprojectsonly) sql = OVSQLAddWhere(sql, "p.parent_project_nr = p.project_nr");
  if (canstartonly) sql = OVSQLAddWhere(sql, OVSQLProjectCanStart());
  return Open(AddLevels(sql, Context(), true, true), params);
}

platform::db::Query TPickListsService::SearchTasks(const std::string& subject, const std::string& project_nr,
                                                   bool canstartonly, int limit) {
  RequireAnyOf({Userright::TasksView});
  Params params{{"subject", OVSQLSearchPattern(subject)}};
  std::string sql = Limited(
      "select DISTINCT {LIMIT} " + OVSQLProjectChainColumns("td.todo_nr", "subject") +
          "  from clients as c, projects as p, projects as pp, todo as td  where td.project_nr = p.project_nr and " +
          OVSQLProjectChainJoin() +
          "  and td.storniert is null and td.todo_nr <> :ovemptyguid  and"
          " td.storniert is null and p.storniert is null and pp.storniert is null  and p.archived is null  order by"
          " c.clientname, pp.projectname, p.projectname, td.text",
      limit);
  // Only tasks whose user_nr is the caller appear, whatever the caller's rights.
  sql = OVSQLAddWhere(sql, "td.user_nr = :ovuser_nr");
  if (const std::string project = OVFilterKey(project_nr); !project.empty()) {
    params.set("project_nr", project);
    sql = OVSQLAddWhere(sql, "p.project_nr = :project_nr");
  }
  sql = OVSQLAddWhere(sql, OVSQLTextSearch({"td.text"}, "subject"));
  if (canstartonly) sql = OVSQLAddWhere(sql, OVSQLProjectCanStart());
  // The marker client is not admitted here, unlike in the other project-based lists.
  return Open(AddLevels(sql, Context(), true, false), params);
}

platform::db::Query TPickListsService::SearchUsers(const std::string& name, int limit) {
  RequireAnyOf({Userright::UsersView});
  // No security levels or visibility condition apply here: every active, live user except the
  // system row can match.
  std::string sql = Limited(
      "select DISTINCT {LIMIT} u.user_nr, u.shortcut as username, u.lastname, u.firstname, u.persnr  from users u "
      " where u.storniert is null and u.user_nr <> :ovemptyguid and u.active = 1 order by u.firstname, u.lastname",
      limit);
  sql = OVSQLAddWhere(sql, OVSQLTextSearch({"u.firstname", "u.lastname"}, "username"));
  return Open(sql, {{"username", OVSQLSearchPattern(name)}});
}

platform::db::Query TPickListsService::SearchLocations(const std::string& location, int limit) {
  RequireAnyOf({Userright::TimesView});
  Params params{{"locationname", OVSQLSearchPattern(location)}};
  // Rows are grouped by the location text, so each text appears once. Its coordinates are the
  // largest start latitude and longitude among its visible records, and its place in the order
  // comes from its latest start time.
  std::string sql = Limited(
      "select {LIMIT} t.location as locationname, max(t.gps_latitude_start) as lat, max(t.gps_longitude_start) as"
      " lng from times t where t.storniert is null and t.location is not null and t.location <> '' group by"
      " t.location order by max(t.fromtime) desc",
      limit);
  sql = OVSQLAddWhere(sql, OVSQLTextSearch({"t.location"}, "locationname"));
  // Locations and coordinates tell where people were: only from records the caller may see.
  sql = AddVisibleTimes(sql, "t.times_nr", params);
  return Open(sql, params);
}
