/*
 * Builds SQL condition text that limits list rows to the users, projects and clients that the
 * caller, or a given user, may see through workgroup membership or through being in charge of a
 * workgroup. It also lowers a requested visibility mode according to the rights held, and writes
 * userprojects and workgroupprojects link rows. The public builders are assembled from the small
 * helpers in the anonymous namespace, and the in-charge builders nest the sub-select from
 * InChargeWorkgroupsSQL. Each builder checks the workgroup mode before it builds anything. The
 * assign functions look up an existing link, preferring live rows, then revive a cancelled link or
 * insert a new one. AssignWorkgroupToProject can then pass every live member to
 * AssignUserToProject.
 */
#include "server/core/OVWorkgroups.h"

#include <stdexcept>
#include <vector>

#include "platform/db/Connection.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVDateTime.h"
#include "common/vxString.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"

namespace {

// "alias.column", or the bare column when no alias is given.
std::string Column(std::string_view alias, std::string_view column) {
  // Column("", "user_nr") gives "user_nr" and Column("u", "user_nr") gives "u.user_nr".
  if (alias.empty()) return std::string(column);
  return std::string(alias) + "." + std::string(column);
}

// An empty userNr falls back to the caller's number. Whichever number is used must pass the GUID
// check before it is quoted, so a malformed caller number also throws std::invalid_argument.
std::string UserOrCaller(const platform::web::WebContext* context, std::string_view userNr) {
  return OVSQLGuidLiteral(userNr.empty() ? std::string_view(OVGetUserNr(context)) : userNr, "user");
}

// " and <column> = '<workgroup>'" when a workgroup filter is given.
std::string WorkgroupNarrowing(std::string_view column, std::string_view workgroupFilter) {
  // With no filter, the base condition is left unnarrowed, so rows from every matching workgroup
  // stay in.
  if (workgroupFilter.empty()) return {};
  return " and " + std::string(column) + " = " + OVSQLGuidLiteral(workgroupFilter, "workgroup");
}

std::string EitherOr(const std::string& a, const std::string& b) {
  // If both parts are present they are joined by or inside brackets. If one is empty, the other
  // comes back unchanged. If both are empty, the result is empty text, which the in-charge
  // builders then return as is.
  if (!a.empty() && !b.empty()) return "((" + a + ") or (" + b + "))";
  return a.empty() ? b : a;
}

// Every other active mode works with the caller's single main workgroup instead of shared
// memberships.
bool IsMultiWorkgroupMode(const platform::web::WebContext* context) {
  return OVGetWorkgroupMode(context) == static_cast<int>(ovwmMultiWorkgroup);
}

bool Holds(platform::db::Connection& connection, const platform::web::WebContext* context,
           std::initializer_list<std::string_view> rights) {
  // Blank right names are skipped, so {a, ""} checks only a.
  TOVRightList list;
  for (auto right : rights)
    if (!right.empty()) list.emplace_back(right);
  // An empty list would pass for anybody holding any right: no named right, nothing held.
  if (list.empty()) return false;
  return HasUserrights(connection, context, list);
}

// The live members, and the live projects, of the workgroups of a sub-select (narrowed to one workgroup
// when a filter is given).
std::string MembersOf(const std::string& workgroups, std::string_view workgroupFilter) {
  // `workgroups` must already be bracketed sub-select text, such as the output of
  // InChargeWorkgroupsSQL, so that "in " followed by it is valid SQL. Rows with a non-null
  // storniert count as cancelled and are left out.
  return "(select wgu.user_nr from workgroupusers wgu where wgu.storniert is null and wgu.workgroup_nr in " +
         workgroups + WorkgroupNarrowing("wgu.workgroup_nr", workgroupFilter) + ")";
}
std::string ProjectsOf(const std::string& workgroups, std::string_view workgroupFilter) {
  return "(select wgp.project_nr from workgroupprojects wgp where wgp.storniert is null and wgp.workgroup_nr in " +
         workgroups + WorkgroupNarrowing("wgp.workgroup_nr", workgroupFilter) + ")";
}

// `column` among the users (`selected` = "user_nr") or projects ("project_nr") of live assignments whose
// user is a member, or whose project belongs to one, of the workgroups in charge. An assignment must name
// a real user and project (not the empty marker).
std::string AssignedThroughMembers(std::string_view column, std::string_view selected, const std::string& workgroups,
                                   std::string_view workgroupFilter) {
  // `selected` chooses which column of the matching userprojects rows is compared, so one helper
  // serves both user lists and project lists. A member reaches the result only through a live
  // assignment to a real project, so a member with no assignment does not match.
  return std::string(column) + " in (select up." + std::string(selected) +
         " from userprojects up where up.storniert is null and up.project_nr <> :emptyguid and up.user_nr in " +
         MembersOf(workgroups, workgroupFilter) + ")";
}
std::string AssignedThroughProjects(std::string_view column, std::string_view selected, const std::string& workgroups,
                                    std::string_view workgroupFilter) {
  // This mirrors the member path but starts from the projects of the workgroups in charge. It
  // skips assignments whose user is the empty marker.
  return std::string(column) + " in (select up." + std::string(selected) +
         " from userprojects up where up.storniert is null and up.user_nr <> :emptyguid and up.project_nr in " +
         ProjectsOf(workgroups, workgroupFilter) + ")";
}

// `column` among the clients of projects with such assignments.
std::string ClientsThrough(std::string_view column, std::string_view assignment) {
  // `assignment` is a where condition on the alias up. The join to projects turns the matching
  // assignments into client numbers.
  return std::string(column) +
         " in (select p.client_nr from projects p inner join userprojects up on up.project_nr = p.project_nr"
         " where " +
         std::string(assignment) + ")";
}

}  // namespace

bool IsWorkgroupModeActive(const platform::web::WebContext* context) {
  // Multi-workgroup mode and single-main-workgroup mode both count as active here.
  return OVGetWorkgroupMode(context) != static_cast<int>(ovwmOff);
}

std::string OVSQLGuidLiteral(std::string_view value, std::string_view what) {
  // The value is embedded in the statement text, so it is checked first. With what = "user", a bad
  // value raises "Invalid user number: not a GUID".
  if (!IsGUIDText(value)) throw std::invalid_argument("Invalid " + std::string(what) + " number: not a GUID");
  return "'" + std::string(value) + "'";
}

std::string InChargeWorkgroupsSQL(const platform::web::WebContext* context, std::string_view userNr) {
  // The user literal is built once and used in both the in-charge test and the second-in-charge
  // test.
  const std::string user = UserOrCaller(context, userNr);
  // A second in charge counts only while the flag is 1 and :date lies within the from/till period,
  // where a null bound leaves that side open. For example, a till date before :date excludes the
  // workgroup.
  return "(select distinct wg.workgroup_nr from workgroups wg where wg.storniert is null and (wg.incharge_nr = " +
         user + " or (wg.secondincharge_nr = " + user +
         " and wg.secondinchargeactive = 1"
         " and (wg.date_secondinchargeactive_FROM is null or wg.date_secondinchargeactive_FROM <= :date)"
         " and (wg.date_secondinchargeactive_till is null or wg.date_secondinchargeactive_till >= :date))))";
}

std::string WorkgroupUsersFilter(const platform::web::WebContext* context, std::string_view userAlias,
                                 std::string_view userNr, std::string_view workgroupFilter) {
  // Workgroups off, or no user alias in the statement, means no restriction.
  if (!IsWorkgroupModeActive(context) || userAlias.empty()) return std::string(OVNoRestriction);
  // The row's user must share at least one live workgroup with the user. The optional narrowing
  // applies to that shared workgroup.
  if (IsMultiWorkgroupMode(context)) {
    return "exists (select wgu.user_nr from workgroupusers wgu where wgu.storniert is null and wgu.user_nr = " +
           Column(userAlias, "user_nr") +
           " and exists (select wgu2.workgroup_nr from workgroupusers wgu2 where wgu2.storniert is null"
           " and wgu2.workgroup_nr = wgu.workgroup_nr and wgu2.user_nr = " +
           UserOrCaller(context, userNr) + ")" + WorkgroupNarrowing("wgu.workgroup_nr", workgroupFilter) + ")";
  }
  // In the main-workgroup mode, the row's user must have the caller's main workgroup, taken from
  // the context. `userNr` plays no part in this branch.
  return "exists (select us.user_nr from users us where us.storniert is null and us.user_nr = " +
         Column(userAlias, "user_nr") +
         " and us.mainworkgroup_nr = " + OVSQLGuidLiteral(OVGetMainWorkgroupNr(context), "workgroup") +
         WorkgroupNarrowing("us.mainworkgroup_nr", workgroupFilter) + ")";
}

std::string WorkgroupProjectsFilter(const platform::web::WebContext* context, std::string_view projectAlias,
                                    std::string_view userNr, std::string_view workgroupFilter) {
  // Workgroups off, or no project alias in the statement, means no restriction.
  if (!IsWorkgroupModeActive(context) || projectAlias.empty()) return std::string(OVNoRestriction);
  // A project is visible when a live workgroupprojects link ties it to a workgroup in which the
  // user has a live membership.
  return "exists (select wgp.project_nr from workgroupprojects wgp"
         " inner join workgroupusers wgu on wgu.workgroup_nr = wgp.workgroup_nr"
         " where wgp.storniert is null and wgu.storniert is null and wgp.project_nr = " +
         Column(projectAlias, "project_nr") + " and wgu.user_nr = " + UserOrCaller(context, userNr) +
         WorkgroupNarrowing("wgu.workgroup_nr", workgroupFilter) + ")";
}

std::string WorkgroupClientsFilter(const platform::web::WebContext* context, std::string_view clientAlias,
                                   std::string_view userNr, std::string_view workgroupFilter) {
  // There is no empty-alias check here, so an empty alias yields bare column names.
  if (!IsWorkgroupModeActive(context)) return std::string(OVNoRestriction);
  const std::string user = UserOrCaller(context, userNr);
  const std::string createdWorkgroup = Column(clientAlias, "created_workgroup_nr");
  // The first path makes a client visible when one of its projects is linked to a workgroup the
  // user is a live member of.
  const std::string throughProjects =
      "exists (select myp.project_nr from workgroupprojects wgp, workgroupusers wgu, projects myp where " +
      Column(clientAlias, "client_nr") +
      " = myp.client_nr and myp.project_nr = wgp.project_nr and wgp.workgroup_nr = wgu.workgroup_nr"
      " and wgu.storniert is null and wgp.storniert is null and wgu.user_nr = " +
      user + WorkgroupNarrowing("wgu.workgroup_nr", workgroupFilter) + ")";
  std::string createdInWorkgroup;
  // The second path uses the workgroup the client was created in. In multi mode the user must be a
  // live member of that workgroup. Otherwise it must equal the caller's main workgroup.
  if (IsMultiWorkgroupMode(context)) {
    createdInWorkgroup =
        "exists (select wgu.workgroup_nr from workgroupusers wgu where wgu.storniert is null and wgu.user_nr = " +
        user + " and wgu.workgroup_nr = " + createdWorkgroup + ")";
  } else {
    createdInWorkgroup = createdWorkgroup + " = " + OVSQLGuidLiteral(OVGetMainWorkgroupNr(context), "workgroup");
  }
  // Either path alone is enough to show the client.
  return "((" + throughProjects + ") or (" + createdInWorkgroup + "))";
}

std::string InChargeWorkgroupFilter(const platform::web::WebContext* context, std::string_view userAlias,
                                    std::string_view projectAlias, std::string_view userNr,
                                    std::string_view workgroupFilter) {
  // In-charge builders apply only in multi mode. Elsewhere they answer " 1=1 ", which
  // WorkgroupRecordsFilter keeps out of its or-clause.
  if (!IsMultiWorkgroupMode(context)) return std::string(OVNoRestriction);
  // The sub-select text is nested inside each part that uses it.
  const std::string workgroups = InChargeWorkgroupsSQL(context, userNr);
  std::string userPart, projectPart;
  if (!userAlias.empty())
    userPart = AssignedThroughMembers(Column(userAlias, "user_nr"), "user_nr", workgroups, workgroupFilter);
  if (!projectAlias.empty())
    projectPart =
        AssignedThroughProjects(Column(projectAlias, "project_nr"), "project_nr", workgroups, workgroupFilter);
  // With both aliases given, a row matches through its user or through its project. With neither,
  // the result is empty text.
  return EitherOr(userPart, projectPart);
}

std::string InChargeUsersFilter(const platform::web::WebContext* context, std::string_view userAlias,
                                std::string_view userNr, std::string_view workgroupFilter) {
  // Both paths compare the same user column. A user matches as a member with an assignment, or as
  // someone assigned to a project of a workgroup in charge.
  if (!IsMultiWorkgroupMode(context)) return std::string(OVNoRestriction);
  const std::string workgroups = InChargeWorkgroupsSQL(context, userNr);
  const std::string userColumn = Column(userAlias, "user_nr");
  return "((" + AssignedThroughMembers(userColumn, "user_nr", workgroups, workgroupFilter) + ") or (" +
         AssignedThroughProjects(userColumn, "user_nr", workgroups, workgroupFilter) + "))";
}

std::string InChargeClientsFilter(const platform::web::WebContext* context, std::string_view clientAlias,
                                  std::string_view userNr, std::string_view workgroupFilter) {
  if (!IsMultiWorkgroupMode(context)) return std::string(OVNoRestriction);
  const std::string workgroups = InChargeWorkgroupsSQL(context, userNr);
  const std::string clientColumn = Column(clientAlias, "client_nr");
  // byUsers covers clients of projects that members are assigned to. byProjects covers clients of
  // the workgroups' own projects that have a real assigned user.
  const std::string byUsers =
      ClientsThrough(clientColumn, "up.storniert is null and up.project_nr <> :emptyguid and up.user_nr in " +
                                       MembersOf(workgroups, workgroupFilter));
  const std::string byProjects =
      ClientsThrough(clientColumn, "up.storniert is null and up.user_nr <> :emptyguid and up.project_nr in " +
                                       ProjectsOf(workgroups, workgroupFilter));
  return "((" + byUsers + ") or (" + byProjects + "))";
}

std::string InChargeProjectsFilter(platform::db::Connection& connection, const platform::web::WebContext* context,
                                   std::string_view projectAlias, std::string_view workgroupFilter,
                                   std::string_view userNr, std::string_view keyField) {
  if (!IsMultiWorkgroupMode(context)) return std::string(OVNoRestriction);
  const std::string workgroups = InChargeWorkgroupsSQL(context, userNr);
  // `keyField` lets the caller compare some other column that holds a project number, for example
  // a project key on a joined table.
  const std::string keyColumn = Column(projectAlias, keyField.empty() ? "project_nr" : keyField);
  std::string byUser, byProject;
  // Each path is added only when its own right is held. Holding neither leaves both parts empty,
  // so the result is empty text.
  if (Holds(connection, context, {Userright::ProjectsSeeWorkgroupsInChargeByUser}))
    byUser = AssignedThroughMembers(keyColumn, "project_nr", workgroups, workgroupFilter);
  if (Holds(connection, context, {Userright::ProjectsSeeWorkgroupsInChargeByProject}))
    byProject = AssignedThroughProjects(keyColumn, "project_nr", workgroups, workgroupFilter);
  return EitherOr(byUser, byProject);
}

std::string WorkgroupRecordsFilter(platform::db::Connection& connection, const platform::web::WebContext* context,
                                   std::string_view userAlias, std::string_view projectAlias, std::string_view userNr,
                                   std::string_view workgroupFilter, std::string_view rightInChargeByUser,
                                   std::string_view rightInChargeByProject) {
  // An empty right name counts as not held, because Holds drops it.
  const TOVInChargeRights inCharge{Holds(connection, context, {rightInChargeByUser}),
                                   Holds(connection, context, {rightInChargeByProject})};
  return WorkgroupRecordsFilter(context, userAlias, projectAlias, userNr, workgroupFilter, inCharge);
}

std::string WorkgroupRecordsFilter(const platform::web::WebContext* context, std::string_view userAlias,
                                   std::string_view projectAlias, std::string_view userNr,
                                   std::string_view workgroupFilter, TOVInChargeRights inCharge) {
  // Each sub-condition is " 1=1 " when workgroups are off or its alias is empty. The AND then
  // leaves only the other sub-condition effective.
  const std::string records = "(" + WorkgroupUsersFilter(context, userAlias, userNr, workgroupFilter) + ") AND (" +
                              WorkgroupProjectsFilter(context, projectAlias, userNr, workgroupFilter) + ")";
  std::string widened;
  // Outside the several-workgroups mode the in-charge builder answers " 1=1 "; or-ing that in would lift
  // the workgroup restriction altogether, so it widens nothing there.
  if ((inCharge.byUser || inCharge.byProject) && IsMultiWorkgroupMode(context)) {
    // Only the aliases whose right is held are passed on. For example, with byUser true and
    // byProject false, only the user part is built.
    widened = InChargeWorkgroupFilter(context, inCharge.byUser ? userAlias : std::string_view{},
                                      inCharge.byProject ? projectAlias : std::string_view{}, userNr, workgroupFilter);
  }
  // The outer brackets keep the OR grouped when the caller adds the result to its where clause.
  if (widened.empty()) return "(" + records + ")";
  return "(" + records + ") OR (" + widened + ")";
}

TOVVisibilityMode ResolveVisibilityMode(platform::db::Connection& connection, const platform::web::WebContext* context,
                                        TOVVisibilityMode requested, std::string_view rightAll,
                                        std::string_view rightOwnWorkgroups, std::string_view rightProjectsInCharge,
                                        std::string_view rightWorkgroupsInCharge1,
                                        std::string_view rightWorkgroupsInCharge2) {
  // "No mode chosen" (or a number beyond the modes) names no right the caller could hold: he sees his own,
  // never more than the modes his rights allow would show.
  TOVVisibilityMode mode = requested > ovvmInChargeOfWorkgroup ? ovvmOwn : requested;
  // The checks run in a fixed order, so one call can step down several levels. For example, all
  // without rightAll becomes own workgroups. Without rightOwnWorkgroups it becomes in charge of
  // project, and without rightProjectsInCharge it ends as own.
  if (mode == ovvmAll && !Holds(connection, context, {rightAll})) mode = ovvmWorkgroup;
  // Both in-charge names go into one HasUserrights check, after blank names are dropped.
  if (mode == ovvmInChargeOfWorkgroup &&
      !Holds(connection, context, {rightWorkgroupsInCharge1, rightWorkgroupsInCharge2})) {
    mode = ovvmWorkgroup;
  }
  if (mode == ovvmWorkgroup && !Holds(connection, context, {rightOwnWorkgroups})) mode = ovvmInChargeOfProject;
  if (mode == ovvmInChargeOfProject && !Holds(connection, context, {rightProjectsInCharge})) mode = ovvmOwn;
  return mode;
}

namespace {

// The key of the first row of `sql` (live rows first), with whether that row is cancelled.
bool FindLink(platform::db::Connection& connection, const std::string& sql, const platform::db::Params& params,
              std::string& key, bool& cancelled) {
  // The row order comes from `sql`; only the first row is read.
  platform::db::Query query = connection.open(sql, params);
  if (query.eof()) return false;
  // Column 0 must be the key and column 1 storniert. A non-null storniert means the row is
  // cancelled.
  key = query.value(0).asText();
  cancelled = !query.value(1).isNull();
  return true;
}

}  // namespace

std::string AssignUserToProject(platform::db::Connection& connection, const platform::web::WebContext* context,
                                std::string_view projectNr, std::string_view userNr,
                                const TOVUserProjectAssignment& how) {
  // An empty key returns empty text without touching the database.
  if (projectNr.empty() || userNr.empty()) return {};
  const platform::db::Params link{{"USER_NR", std::string(userNr)}, {"PROJECT_NR", std::string(projectNr)}};
  // Live rows sort before cancelled ones and then by key, so duplicate links always resolve to the
  // same row.
  const std::string find =
      "select userproject_nr, storniert from userprojects where user_nr = :USER_NR and project_nr = :PROJECT_NR"
      " order by case when storniert is null then 0 else 1 end, userproject_nr";
  std::string key;
  bool cancelled = false;
  if (FindLink(connection, find, link, key, cancelled)) {
    // A found live row is left untouched and its key is returned. A cancelled row is revived, with
    // or without resetting its price group as `how` says.
    if (cancelled && how.revivedPricegroupToMarker) {
      connection.execute(
          "update userprojects set storniert = null, lastchange = :CHANGED, pricegroup_nr = :MARKER"
          " where userproject_nr = :KEY",
          {{"CHANGED", OVToDBDateTime(OVUTCNow())}, {"MARKER", std::string(kOVEmptyGuid)}, {"KEY", key}});
    } else if (cancelled) {
      connection.execute("update userprojects set storniert = null, lastchange = :CHANGED where userproject_nr = :KEY",
                         {{"CHANGED", OVToDBDateTime(OVUTCNow())}, {"KEY", key}});
    }
    return key;
  }
  // No row exists for this pair, so a new one is created.
  key = OVNewGuid();
  const std::string creator = OVGetUserNr(context);
  // The creation date is taken from OVNow while lastchange is taken from OVUTCNow. menuitem comes
  // from `how`.
  connection.execute(
      "insert into userprojects (userproject_nr, user_nr, project_nr, creator_nr, date_created, menuitem,"
      " minutesneeded, progress, lastchange, submenu, pricegroup_nr)"
      " values (:KEY, :USER_NR, :PROJECT_NR, :CREATOR, :CREATED, :MENUITEM, 0, 0, :CHANGED, 0, :MARKER)",
      {{"KEY", key},
       {"MENUITEM", how.menuitem},
       {"USER_NR", std::string(userNr)},
       {"PROJECT_NR", std::string(projectNr)},
       {"CREATOR", creator},
       {"CREATED", OVToDBDateTime(OVNow())},
       {"CHANGED", OVToDBDateTime(OVUTCNow())},
       {"MARKER", std::string(kOVEmptyGuid)}});
  return key;
}

std::string AssignWorkgroupToProject(platform::db::Connection& connection, const platform::web::WebContext* context,
                                     std::string_view projectNr, std::string_view workgroupNr, bool assignMembers) {
  // With workgroups off this call does nothing and returns empty text.
  if (projectNr.empty() || workgroupNr.empty() || !IsWorkgroupModeActive(context)) return {};
  const platform::db::Params link{{"WORKGROUP_NR", std::string(workgroupNr)}, {"PROJECT_NR", std::string(projectNr)}};
  const std::string find =
      "select workgroupproject_nr, storniert from workgroupprojects where workgroup_nr = :WORKGROUP_NR"
      " and project_nr = :PROJECT_NR order by case when storniert is null then 0 else 1 end, workgroupproject_nr";
  std::string key;
  bool cancelled = false;
  // The caller is read once. It serves as creator only when it is a set GUID, otherwise the empty
  // marker is stored. LastChangeBy_Nr takes it unchanged.
  const std::string caller = OVGetUserNr(context);
  if (FindLink(connection, find, link, key, cancelled)) {
    // A live link found here is kept as it is.
    if (cancelled) {
      connection.execute(
          "update workgroupprojects set storniert = null, lastchange = :CHANGED where workgroupproject_nr = :KEY",
          {{"CHANGED", OVToDBDateTime(OVUTCNow())}, {"KEY", key}});
    }
  } else {
    key = OVNewGuid();
    connection.execute(
        "insert into workgroupprojects (workgroupproject_nr, workgroup_nr, project_nr, creator_nr, date_created,"
        " lastchange) values (:KEY, :WORKGROUP_NR, :PROJECT_NR, :CREATOR, :CREATED, :CHANGED)",
        {{"KEY", key},
         {"WORKGROUP_NR", std::string(workgroupNr)},
         {"PROJECT_NR", std::string(projectNr)},
         {"CREATOR", OVIsGuidSet(caller) ? caller : std::string(kOVEmptyGuid)},
         {"CREATED", OVToDBDateTime(OVNow())},
         {"CHANGED", OVToDBDateTime(OVUTCNow())}});
  }
  // This runs whether the link was found or inserted. It fills created_workgroup_nr only when that
  // is null, an empty string or the marker, so an existing value is kept.
  connection.execute(
      "update projects set created_workgroup_nr = :WORKGROUP_NR, lastchange = :CHANGED, LastChangeBy_Nr = :CALLER"
      " where project_nr = :PROJECT_NR and (created_workgroup_nr is null or created_workgroup_nr = ''"
      " or created_workgroup_nr = :MARKER)",
      {{"WORKGROUP_NR", std::string(workgroupNr)},
       {"CHANGED", OVToDBDateTime(OVUTCNow())},
       {"CALLER", caller},
       {"PROJECT_NR", std::string(projectNr)},
       {"MARKER", std::string(kOVEmptyGuid)}});
  if (assignMembers) {
    // Only live members are read, ordered by user_nr.
    platform::db::Query members = connection.open(
        "select user_nr from workgroupusers where workgroup_nr = :WORKGROUP_NR and storniert is null order by user_nr",
        {{"WORKGROUP_NR", std::string(workgroupNr)}});
    // Each member is assigned with the default TOVUserProjectAssignment, that is, menuitem 1 and a
    // revived row reset to the marker price group.
    for (; !members.eof(); members.next())
      AssignUserToProject(connection, context, projectNr, members.value(0).asText());
  }
  return key;
}
