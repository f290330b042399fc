#include "server/domain/OVTimeRecordFilter.h"
#include "server/domain/Entities.States.h"

#include "platform/base/Text.h"
#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"

std::string OVAddTimeRecordConditions(platform::db::Connection& connection, const platform::web::WebContext* context,
                                      std::string sql, const TOVTimeRecordFilter& filter, TOVVisibilityMode visibility,
                                      const std::string& userNr, TDateTime from, TDateTime till) {
  if (OVIsGuidSet(userNr)) sql = OVSQLAddWhere(sql, "t.user_nr = :user_nr");
  if (!filter.searchProjectname.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"p.projectname", "pp.projectname", "c.clientname"}, "searchProjectname"));
  }
  if (OVIsGuidSet(filter.client_nr)) sql = OVSQLAddWhere(sql, "p.client_nr = :client_nr");
  if (OVIsGuidSet(filter.project_nr))
    sql = OVSQLAddWhere(sql, "t.project_nr = :project_nr or p.parent_project_nr = :project_nr");
  if (OVIsGuidSet(filter.todo_nr)) sql = OVSQLAddWhere(sql, "t.todo_nr = :todo_nr");
  // From the from moment on, to before the midnight after the till day.
  if (!from.isZero()) sql = OVSQLAddWhere(sql, OVSQLFromCondition("t.fromtime", from));
  if (!till.isZero()) sql = OVSQLAddWhere(sql, OVSQLUpToDayCondition("t.fromtime", till));
  if (OVIsGuidSet(filter.projecttype_nr)) sql = OVSQLAddWhere(sql, "p.projecttype_nr = :projecttype_nr");
  if (filter.projectstate != kAnyProjectState) sql = OVSQLAddWhere(sql, "p.state = :projectstate");
  if (filter.timestampstate != kAnyTimestampState) sql = OVSQLAddWhere(sql, "t.state = :timestampstate");
  if (filter.accountmode == kBilledAccountModes)
    sql = OVSQLAddWhere(sql, "p.accountmode > 0");
  else if (filter.accountmode != kAnyAccountMode)
    sql = OVSQLAddWhere(sql, "p.accountmode = :accountmode");
  sql = OVSQLAddSecurityLevels(sql, context, {"p", "pp", "c"});
  // Also adds the projects-in-charge condition when that visibility stands.
  sql = AddTimesVisibilityFilter(connection, context, sql, visibility, "t", "p", filter.workgroup_nr);
  return OVExpandSQLMacros(sql, context);
}

void OVSetTimeRecordParams(platform::db::Params& params, const std::string& sql, const TOVTimeRecordFilter& filter,
                           const std::string& userNr) {
  OVSetTimeRecordParams(params, platform::db::paramNames(sql), filter, userNr);
}

void OVSetTimeRecordParams(platform::db::Params& params, const std::vector<std::string>& names,
                           const TOVTimeRecordFilter& filter, const std::string& userNr) {
  auto uses = [&](std::string_view name) {
    for (const auto& n : names)
      if (platform::equalsNoCase(n, name)) return true;
    return false;
  };
  auto text = [&](std::string_view name, const std::string& value) {
    if (uses(name)) params.set(name, platform::db::Value(value));
  };
  auto number = [&](std::string_view name, int value) {
    if (uses(name)) params.set(name, platform::db::Value(value));
  };
  text("searchProjectname", OVSQLSearchPattern(filter.searchProjectname));
  text("user_nr", userNr);
  text("client_nr", filter.client_nr);
  text("project_nr", filter.project_nr);
  text("todo_nr", filter.todo_nr);
  text("projecttype_nr", filter.projecttype_nr);
  number("projectstate", filter.projectstate);
  number("timestampstate", filter.timestampstate);
  number("accountmode", filter.accountmode);
}

TOVVisibilityMode ResolveTimesVisibility(platform::db::Connection& connection, const platform::web::WebContext* context,
                                         TOVVisibilityMode requested, std::string& userNr) {
  const TOVVisibilityMode mode =
      ResolveVisibilityMode(connection, context, requested, Userright::TimesSeeAll, Userright::TimesSeeOwnWorkgroups,
                            Userright::TimesSeeProjectsInCharge, Userright::TimesSeeWorkgroupsInChargeByUser,
                            Userright::TimesSeeWorkgroupsInChargeByProject);
  // Asked for his own records: the visibility filter keeps them, whoever the request names. Asked for more than
  // his rights allow, a named user stays and narrows what the filter lets him see (another user: nothing).
  if (requested == ovvmOwn) userNr.clear();
  return mode;
}

std::string AddTimesVisibilityFilter(platform::db::Connection& connection, const platform::web::WebContext* context,
                                     const std::string& sql, TOVVisibilityMode mode, std::string_view timesAlias,
                                     std::string_view projectAlias, std::string_view workgroupFilter,
                                     bool ignoreWorkgroups) {
  // "alias.column", or the bare column when no alias is given.
  const auto column = [](std::string_view alias, std::string_view name) {
    return alias.empty() ? std::string(name) : std::string(alias) + "." + std::string(name);
  };
  const auto holds = [&](std::string_view right) { return HasUserrights(connection, context, {right}); };
  std::string result = sql;
  const std::string caller = OVSQLGuidLiteral(OVGetUserNr(context), "user");
  // The owner of a time record is the record's own user column, under whatever alias the statement uses.
  const std::string own = column(timesAlias.empty() ? std::string_view("t") : timesAlias, "user_nr") + " = " + caller;
  const bool multi = OVGetWorkgroupMode(context) == static_cast<int>(ovwmMultiWorkgroup);

  if (!IsWorkgroupModeActive(context) || ignoreWorkgroups) {
    if (!(mode != ovvmOwn && HasTimesVisibilityRight(connection, context))) result = OVSQLAddWhere(result, own);
  } else if (mode == ovvmWorkgroup && holds(Userright::TimesSeeOwnWorkgroups)) {
    if (multi) {
      result = OVSQLAddWhere(result,
                             WorkgroupRecordsFilter(connection, context, timesAlias, projectAlias, OVGetUserNr(context),
                                                    workgroupFilter, Userright::TimesSeeWorkgroupsInChargeByUser,
                                                    Userright::TimesSeeWorkgroupsInChargeByProject));
    } else {
      result = OVSQLAddWhere(result, column(projectAlias, "created_workgroup_nr") + " = " +
                                         OVSQLGuidLiteral(OVGetMainWorkgroupNr(context), "workgroup"));
    }
  } else {
    const bool byUser = multi && mode == ovvmInChargeOfWorkgroup && holds(Userright::TimesSeeWorkgroupsInChargeByUser);
    const bool byProject =
        multi && mode == ovvmInChargeOfWorkgroup && holds(Userright::TimesSeeWorkgroupsInChargeByProject);
    if (byUser || byProject) {
      result = OVSQLAddWhere(result, InChargeWorkgroupFilter(context, byUser ? timesAlias : std::string_view{},
                                                             byProject ? projectAlias : std::string_view{},
                                                             OVGetUserNr(context), workgroupFilter));
    } else if (!(mode == ovvmInChargeOfProject && holds(Userright::TimesSeeProjectsInCharge)) &&
               !(mode == ovvmAll && holds(Userright::TimesSeeAll))) {
      result = OVSQLAddWhere(result, own);
    }
  }

  if (mode == ovvmInChargeOfProject && holds(Userright::TimesSeeProjectsInCharge)) {
    result = OVSQLAddWhere(result, OVSQLProjectInCharge(projectAlias));
  }
  if (!workgroupFilter.empty()) {
    const std::string workgroup = OVSQLGuidLiteral(workgroupFilter, "workgroup");
    if (multi) {
      result = OVSQLAddWhere(result,
                             "exists (select wgpf.workgroupproject_nr from workgroupprojects wgpf"
                             " where wgpf.storniert is null and wgpf.project_nr = " +
                                 column(projectAlias, "project_nr") + " and wgpf.workgroup_nr = " + workgroup + ")");
    } else {
      result = OVSQLAddWhere(result, column(projectAlias, "created_workgroup_nr") + " = " + workgroup);
    }
  }
  return result;
}
