/*
 * Builds the WHERE conditions of statements over time records and binds their parameters.
 * OVAddTimeRecordConditions adds the filter's conditions as named parameters, then the security
 * levels and the visibility conditions, and expands macros last. OVSetTimeRecordParams then binds
 * only the parameters the finished text names, so it must be given the final statement.
 * TimesVisibility reads the caller's rights once into a TTimesVisibility through SeenUnder, and
 * AddTimesVisibilityFilter turns that value into conditions; its `user` field is what switches on
 * the user condition here.
 */
#include "server/domain/OVTimeRecordFilter.h"

#include "platform/base/Text.h"
#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/domain/Entities.States.h"

std::string OVAddTimeRecordConditions(const platform::web::WebContext* context, std::string sql,
                                      const TOVTimeRecordFilter& filter, const TTimesVisibility& sees, TDateTime from,
                                      TDateTime till) {
  // Own visibility leaves `sees.user` empty, so this condition only narrows wider modes. The value
  // of :user_nr is not taken from `sees` but from the `userNr` passed to OVSetTimeRecordParams, so
  // callers must pass the same user.
  if (OVIsGuidSet(sees.user)) sql = OVSQLAddWhere(sql, "t.user_nr = :user_nr");
  if (!filter.searchProjectname.empty()) {
    // One parameter serves all three columns; OVSetTimeRecordParams turns the raw text into the
    // search pattern.
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"p.projectname", "pp.projectname", "c.clientname"}, "searchProjectname"));
  }
  if (OVIsGuidSet(filter.client_nr)) sql = OVSQLAddWhere(sql, "p.client_nr = :client_nr");
  // Both sides bind the same parameter, so the records of the project itself and of its direct
  // sub-projects match.
  if (OVIsGuidSet(filter.project_nr))
    sql = OVSQLAddWhere(sql, "t.project_nr = :project_nr or p.parent_project_nr = :project_nr");
  if (OVIsGuidSet(filter.todo_nr)) sql = OVSQLAddWhere(sql, "t.todo_nr = :todo_nr");
  // From the from moment on, to before the midnight after the till day.
  if (!from.isZero()) sql = OVSQLAddWhere(sql, OVSQLFromCondition("t.fromtime", from));
  // Each bound is added on its own, so a zero `from` with a set `till` gives an open start and a
  // closed end.
  if (!till.isZero()) sql = OVSQLAddWhere(sql, OVSQLUpToDayCondition("t.fromtime", till));
  if (OVIsGuidSet(filter.projecttype_nr)) sql = OVSQLAddWhere(sql, "p.projecttype_nr = :projecttype_nr");
  // The "any" constants are sentinels that add no condition; any other value must match exactly.
  if (filter.projectstate != kAnyProjectState) sql = OVSQLAddWhere(sql, "p.state = :projectstate");
  if (filter.timestampstate != kAnyTimestampState) sql = OVSQLAddWhere(sql, "t.state = :timestampstate");
  // The billed sentinel becomes a range rather than an equality, so :accountmode is then not named
  // and OVSetTimeRecordParams skips it.
  if (filter.accountmode == kBilledAccountModes)
    sql = OVSQLAddWhere(sql, "p.accountmode > 0");
  else if (filter.accountmode != kAnyAccountMode)
    sql = OVSQLAddWhere(sql, "p.accountmode = :accountmode");
  sql = OVSQLAddSecurityLevels(sql, context, {"p", "pp", "c"});
  // The filter's workgroup goes in as a GUID literal rather than as a parameter, so a value that
  // is not a GUID raises here.
  sql = AddTimesVisibilityFilter(context, sql, sees, "t", "p", filter.workgroup_nr);
  // Expansion runs after every condition is in, so it also covers the text the security and
  // visibility steps added.
  return OVExpandSQLMacros(sql, context);
}

void OVSetTimeRecordParams(platform::db::Params& params, const std::string& sql, const TOVTimeRecordFilter& filter,
                           const std::string& userNr) {
  // The names are read from `sql`, so a statement edited after this call may name parameters left
  // unbound.
  OVSetTimeRecordParams(params, platform::db::paramNames(sql), filter, userNr);
}

void OVSetTimeRecordParams(platform::db::Params& params, const std::vector<std::string>& names,
                           const TOVTimeRecordFilter& filter, const std::string& userNr) {
  // Names match case-insensitively by a linear scan, once for each of the nine parameters below.
  auto uses = [&](std::string_view name) {
    for (const auto& n : names)
      if (platform::equalsNoCase(n, name)) return true;
    return false;
  };
  auto text = [&](std::string_view name, const std::string& value) {
    // A value is bound only when the statement names its parameter, so one binder serves every
    // shape of statement.
    if (uses(name)) params.set(name, platform::db::Value(value));
  };
  auto number = [&](std::string_view name, int value) {
    if (uses(name)) params.set(name, platform::db::Value(value));
  };
  // The pattern is built even for an empty search, but it is bound only when the search condition
  // was added.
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

bool HasTimesVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context) {
  // The header's array is copied into a TOVRightList so that all five rights are checked in one
  // call.
  return HasUserrights(connection, context, TOVRightList(TimesVisibilityRights.begin(), TimesVisibilityRights.end()));
}

namespace {

// The records the resolved `mode` shows under the workgroup mode.
TTimesSeen SeenUnder(TOVVisibilityMode mode, int workgroupMode) {
  if (mode == ovvmOwn) return TTimesSeen::Own;
  if (mode == ovvmInChargeOfProject) return TTimesSeen::ProjectsInCharge;
  // Workgroup modes only matter for the remaining modes; for example ovvmWorkgroup with ovwmOff
  // gives All.
  if (workgroupMode == ovwmOff || mode == ovvmAll) return TTimesSeen::All;
  if (workgroupMode == ovwmMultiWorkgroup)
    return mode == ovvmWorkgroup ? TTimesSeen::SharedWorkgroups : TTimesSeen::WorkgroupsInCharge;
  // One workgroup per user: nobody is in charge of workgroups there.
  return mode == ovvmWorkgroup ? TTimesSeen::MainWorkgroup : TTimesSeen::Own;
}

}  // namespace

TTimesVisibility TimesVisibility(platform::db::Connection& connection, const platform::web::WebContext* context,
                                 TOVVisibilityMode requested, const std::string& namedUser, bool ignoreWorkgroups) {
  TTimesVisibility sees;
  sees.mode =
      ResolveVisibilityMode(connection, context, requested, Userright::TimesSeeAll, Userright::TimesSeeOwnWorkgroups,
                            Userright::TimesSeeProjectsInCharge, Userright::TimesSeeWorkgroupsInChargeByUser,
                            Userright::TimesSeeWorkgroupsInChargeByProject);
  // Passing ovwmOff makes SeenUnder skip both workgroup branches, so every mode beyond own and
  // projects in charge shows everything.
  sees.seen = SeenUnder(sees.mode, ignoreWorkgroups ? static_cast<int>(ovwmOff) : OVGetWorkgroupMode(context));
  // Only these two results use the in-charge rights, so other callers avoid the two rights lookups
  // and keep the default.
  if (sees.seen == TTimesSeen::SharedWorkgroups || sees.seen == TTimesSeen::WorkgroupsInCharge) {
    sees.inCharge = {HasUserrights(connection, context, {Userright::TimesSeeWorkgroupsInChargeByUser}),
                     HasUserrights(connection, context, {Userright::TimesSeeWorkgroupsInChargeByProject})};
  }
  // The test is on `requested`, not the lowered mode. A request for all that is lowered to own
  // therefore still keeps the named user and narrows to him.
  if (requested != ovvmOwn) sees.user = namedUser;
  return sees;
}

std::string AddTimesVisibilityFilter(const platform::web::WebContext* context, const std::string& sql,
                                     const TTimesVisibility& sees, std::string_view timesAlias,
                                     std::string_view projectAlias, std::string_view workgroupFilter) {
  // "alias.column", or the bare column when no alias is given.
  const auto column = [](std::string_view alias, std::string_view name) {
    return alias.empty() ? std::string(name) : std::string(alias) + "." + std::string(name);
  };
  // The caller's key is checked as a GUID literal before any case uses it, so an invalid user
  // raises even when all records are seen.
  const std::string callerNr = OVGetUserNr(context);
  const std::string caller = OVSQLGuidLiteral(callerNr, "user");
  std::string condition;
  switch (sees.seen) {
    case TTimesSeen::Own:
      // The owner of a time record is the record's own user column, under whatever alias the statement uses.
      condition = column(timesAlias.empty() ? std::string_view("t") : timesAlias, "user_nr") + " = " + caller;
      break;
    case TTimesSeen::All: break;
    // Only the project alias is passed; the main project is expected under pp.
    case TTimesSeen::ProjectsInCharge: condition = OVSQLProjectInCharge(projectAlias); break;
    case TTimesSeen::SharedWorkgroups:
      // The raw key and the in-charge flags are passed on, and the callee builds the workgroup
      // conditions.
      condition = WorkgroupRecordsFilter(context, timesAlias, projectAlias, callerNr, workgroupFilter, sees.inCharge);
      break;
    case TTimesSeen::MainWorkgroup:
      // One workgroup per user ties records to the project's creating workgroup, not to the
      // record's user.
      condition = column(projectAlias, "created_workgroup_nr") + " = " +
                  OVSQLGuidLiteral(OVGetMainWorkgroupNr(context), "workgroup");
      break;
    case TTimesSeen::WorkgroupsInCharge:
      // For each in-charge part the caller lacks the right to, an empty alias is passed in place
      // of the real one.
      condition = InChargeWorkgroupFilter(context, sees.inCharge.byUser ? timesAlias : std::string_view{},
                                          sees.inCharge.byProject ? projectAlias : std::string_view{}, callerNr,
                                          workgroupFilter);
      break;
  }
  std::string result = OVSQLAddWhere(sql, condition);
  // The workgroup filter is added on top of whatever `seen` produced, in every case including All.
  if (!workgroupFilter.empty()) {
    const std::string workgroup = OVSQLGuidLiteral(workgroupFilter, "workgroup");
    // The workgroup mode is read from the context again here, so `ignoreWorkgroups` in
    // TimesVisibility has no effect on this narrowing.
    if (OVGetWorkgroupMode(context) == static_cast<int>(ovwmMultiWorkgroup)) {
      // With several workgroups per user, a project belongs to a workgroup through a
      // workgroupprojects link whose storniert is null.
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
