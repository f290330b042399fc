/*
 * Serves projects: lists them under the caller's visibility, reads one by key, adds, updates and
 * soft-deletes them, and reads single values for the clients' views. BuildProjectsSQL is the core
 * of the list. GetAll pages it, and VisibleRecordsSQL reuses it with closed projects included as
 * the measure for key-based checks such as IsVisible and IsChangeable. Add and Update do all their
 * checks inside one transaction: the client, the parent chain walked by OVProjectChain, and the
 * lookup keys. They then write the row and adjust related rows, such as the parent's time account
 * or the subprojects' client. Delete removes the row and then marks the kProjectCascades tables in
 * their listed order.
 */
#include "server/domain/Service.Projects.h"

#include <cctype>
#include <set>

#include "platform/base/Text.h"
#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVParameters.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/domain/Entities.Keys.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Contacts.h"
#include "server/domain/Service.Pricegroups.h"
#include "server/domain/Service.Projecttypes.h"
#include "server/domain/Service.Users.h"
#include "server/domain/Service.Visibility.h"
#include "server/domain/Service.Workgroups.h"

namespace {

// Everything that hangs on a project, in the order it is marked; documents while their links are still live.
const std::vector<TOVCascadeStep> kProjectCascades = {
    {"userprojects", "project_nr", TOVCascadeMark::Time},
    {"times", "project_nr"},
    {"todo", "project_nr"},
    {"notes", "project_nr"},
    {"projectitems", "project_nr"},
    {"documents", "document_nr", TOVCascadeMark::TimeAndUser,
     "select document_nr from documentprojects where storniert is null and project_nr = :PROJECT_NR"},
    {"documentprojects", "project_nr", TOVCascadeMark::Time},
};

// The columns every list returns. The display columns and the p., pp., c. and pt. names rely on
// the aliases that BuildProjectsSQL gives the joined tables.
const std::string kProjectSelectList =
    "SELECT " + OVSQLProjectDisplayColumns({.keys = false, .mainProjectNumber = false, .project = false}) +
    ", pt.typename,  p.projectname,"
    " p.projectnumber, p.comment, p.project_nr, p.client_nr, p.parent_project_nr, p.accountmode, p.user_nr,"
    " p.state,  p.projecttype_nr, p.timeaccount, p.subprojectorder, p.minutesneeded, p.progress,"
    " p.minutesestimated, p.priority,  p.userdefined1, p.userdefined2, p.userdefined3, p.userdefined4,"
    " p.userdefined5,  p.userdefined6, p.userdefined7, p.userdefined8, p.userdefined9, p.userdefined10, "
    " p.color, p.securitylevel, p.teamproject, p.billingunit, p.priceperbillingunit, p.flatrateprice, "
    " p.startdate, p.enddate, p.datestarted, p.datefinished,   p.getpricefrom, p.roundmode,"
    " p.escalationstate_comment, p.fulltimestampthreshold, p.escalationstate,  p.secondincharge_nr,"
    " p.pricetable_id_nr, p.maincontact_nr, p.fulltimestampmode, p.created_workgroup_nr,  p.addtimestamptext,"
    " p.addtimestampmode ";

}  // namespace

const TOVEntityInfo& ProjectsEntity() {
  // The modify writes neither the key nor the recorded minutes, which the time records keep. The add-timestamp
  // text is not written; the other properties not written are joined in by the lists.
  static const TOVEntityStatements statements{
      .properties = OVPropertiesOf<TOVProject>,
      .insertOnly = {"project_nr", "minutesneeded"},
      .notWritten = {"addtimestamptext", "clientname", "clientid", "mainprojectname", "mainprojectnumber"}};
  // Both statics are built once, on first call, with thread-safe initialisation. The returned
  // reference stays valid for the rest of the program.
  static const TOVEntityInfo info{
      "updProjects",
      "projects",
      "PROJECT_NR",
      &statements,
      "Project not found",
      {Userright::ProjectsView, Userright::ProjectsEdit, Userright::ProjectsAdd, Userright::ProjectsDelete, false},
      "p.project_nr",
      /*updateRevives=*/false,
      /*systemRow=*/"Project"};
  return info;
}

// Walks upward from a project through parent_project_nr and returns the live projects met,
// starting with the given one. For example, subproject S under main project M, whose parent is M
// itself, gives [S, M]. A key that names no live project gives an empty chain.
std::vector<std::string> OVProjectChain(platform::db::Connection& connection, const std::string& projectNr) {
  std::vector<std::string> chain;
  std::set<std::string> seen;
  std::string current = projectNr;
  // Caps the walk at 32 projects, so even a very deep stored chain ends.
  for (int step = 0; step < 32 && !current.empty(); ++step) {
    std::string upper = current;
    // Keys are compared upper-cased, so two spellings of one key count as the same project in the
    // loop check.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!seen.insert(upper).second) break;  // a loop in stored data
    platform::db::Query row =
        connection.open("select parent_project_nr from projects where project_nr = :PROJECT_NR and storniert is null",
                        {{"PROJECT_NR", current}});
    // A missing or soft-deleted project ends the chain without being added to it.
    if (row.eof()) break;
    chain.push_back(current);
    const std::string parent = row.value(0).asText();
    // A main project stores its own key as its parent, so reaching it ends the walk.
    if (OVIsGuidEmpty(parent) || platform::equalsNoCase(parent, current)) break;
    current = parent;
  }
  return chain;
}

TProjectsService::TProjectsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, ProjectsEntity()) {}

void TProjectsService::CheckNullParams(platform::db::Params& Cmd) {
  // The base handling runs first; then the four zero project dates are bound as NULL.
  TServiceBase::CheckNullParams(Cmd);
  for (const char* name : {"NEW_STARTDATE", "NEW_ENDDATE", "NEW_DATESTARTED", "NEW_DATEFINISHED"}) {
    OVClearZeroDateParam(Cmd, name);
  }
}

// Accepts no parent, which is an empty key or the project's own key. Otherwise it requires a live
// parent, which must also be visible when it is new, and refuses cycles. For example, if A is the
// parent of B, giving A the parent B yields the chain [B, A]. That chain contains A, so the change
// is refused.
void TProjectsService::CheckParent(const TOVProject& project, bool newParent) {
  if (OVIsGuidEmpty(project.Parent_Project_Nr) || platform::equalsNoCase(project.Parent_Project_Nr, project.PROJECT_NR))
    return;
  // The empty marker names no project, so it answers as a missing parent.
  if (platform::equalsNoCase(project.Parent_Project_Nr, kOVEmptyGuid))
    throw EServiceMissing("Parent project not found");
  const std::vector<std::string> chain = OVProjectChain(GetConnection(), project.Parent_Project_Nr);
  // A new parent outside every list of the caller is a missing one.
  if (chain.empty() || (newParent && !IsVisible(project.Parent_Project_Nr)))
    throw EServiceMissing("Parent project not found");
  for (const std::string& ancestor : chain) {
    if (platform::equalsNoCase(ancestor, project.PROJECT_NR))
      throw EServiceRefused("A project can not be a subproject of itself or of one of its subprojects");
  }
}

// Builds the list statement and fills `params` with every value it binds. The steps run in order:
// visibility, base join, filters, security levels, workgroup rules, user and in-charge limits,
// order, and last the macro expansion with the context.
std::string TProjectsService::BuildProjectsSQL(const TProjectsServiceFilterParams& filter, platform::db::Params& params,
                                               const std::string& sortField, const std::string& sortDirection) {
  platform::db::Connection& connection = GetConnection();
  const platform::web::WebContext* context = Context();
  const std::string clientNr = OVFilterKey(filter.client_nr);
  const std::string parentNr = OVFilterKey(filter.parent_project_nr);
  const std::string typeNr = OVFilterKey(filter.projecttype_nr);
  const std::string workgroupNr = OVFilterWorkgroupKey(filter.workgroup_nr);
  std::string userNr = OVFilterKey(filter.user_nr);

  // The requested mode is checked against the five project visibility rights and may come back
  // lower than asked.
  const TOVVisibilityMode visibility = ResolveVisibilityMode(
      connection, context, filter.visibility, Userright::ProjectsSeeAll, Userright::ProjectsSeeOwnWorkgroups,
      Userright::ProjectsSeeInCharge, Userright::ProjectsSeeWorkgroupsInChargeByUser,
      Userright::ProjectsSeeWorkgroupsInChargeByProject);
  const std::string sessionUser = OVGetUserNr(context);
  // A caller who may see only his own projects gets his own, whichever user the request names.
  if (visibility == ovvmOwn || !HasProjectsVisibilityRight(connection, context) ||
      (userNr.empty() && filter.assignedtouser))
    userNr = sessionUser;

  const std::string marker = OVSQLGuidLiteral(kOVEmptyGuid);
  // Closed-too drops both the archived condition and the active-client condition. A project with
  // the marker client passes even when that client is not active.
  const std::string archived = filter.closedtoo ? "" : " and p.archived is null";
  const std::string activeClient = filter.closedtoo ? "" : "   and (c.active = 1 or p.client_nr = " + marker + ")";
  // p is the project and pp its main project, linked by the chain join. c and pt supply the client
  // and type names. The marker project row never lists.
  std::string sql = kProjectSelectList +
                    " FROM projects p, projects pp, clients c, projecttypes pt "
                    " WHERE pp.storniert is null and p.storniert is null " +
                    archived + " and p.project_nr <> " + marker + activeClient + "  and " + OVSQLProjectChainJoin() +
                    " and p.projecttype_nr = pt.projecttype_nr ";

  if (filter.favoritesonly) {
    sql = OVSQLAddWhere(sql, OVSQLFavouriteProject());
  }
  if (!filter.projectname.empty()) {
    sql = OVSQLAddWhere(
        sql, OVSQLTextSearch({"p.projectname", "pp.projectname", "c.clientname", "p.projectnumber"}, "projectname"));
    // One bound pattern serves all four searched columns: project, main project, client and
    // project number.
    params.set("projectname", OVSQLSearchPattern(filter.projectname));
  }
  if (!clientNr.empty()) {
    sql = OVSQLAddWhere(sql, "p.client_nr = :client_nr");
    params.set("client_nr", clientNr);
  }
  if (!parentNr.empty()) {
    // A main project is its own parent, so it is excluded from the list of its own subprojects.
    sql = OVSQLAddWhere(sql, "p.parent_project_nr = :parent_project_nr and p.project_nr <> :parent_project_nr");
    params.set("parent_project_nr", parentNr);
  }
  if (filter.mainprojectsonly) sql = OVSQLAddWhere(sql, "p.parent_project_nr = p.project_nr");
  if (filter.timeaccountonly) sql = OVSQLAddWhere(sql, OVSQLProjectCanStart());
  if (filter.teamprojectsonly) sql = OVSQLAddWhere(sql, "p.teamproject = 1");
  if (!typeNr.empty()) {
    sql = OVSQLAddWhere(sql, "p.projecttype_nr = :projecttype_nr");
    params.set("projecttype_nr", typeNr);
  }
  // kAnyProjectState and a priority of 255 mean no condition on that column.
  if (filter.projectstate != kAnyProjectState) {
    sql = OVSQLAddWhere(sql, "p.state = :projectstate");
    params.set("projectstate", platform::db::Value(int{filter.projectstate}));
  }
  if (filter.priority != 255) {
    sql = OVSQLAddWhere(sql, "p.priority = :priority");
    params.set("priority", platform::db::Value(int{filter.priority}));
  }
  // kBilledAccountModes matches every positive account mode at once; any other value except
  // kAnyAccountMode must match exactly.
  if (filter.accountmode == kBilledAccountModes) {
    sql = OVSQLAddWhere(sql, "p.accountmode > 0");
  } else if (filter.accountmode != kAnyAccountMode) {
    sql = OVSQLAddWhere(sql, "p.accountmode = :accountmode");
    params.set("accountmode", platform::db::Value(int{filter.accountmode}));
  }
  // Both bounds filter the creation date. The till bound covers the whole named day.
  if (!filter.daterangefrom.isZero())
    sql = OVSQLAddWhere(sql, OVSQLFromCondition("p.date_created", filter.daterangefrom));
  if (!filter.daterangetill.isZero())
    sql = OVSQLAddWhere(sql, OVSQLUpToDayCondition("p.date_created", filter.daterangetill));

  // Security levels are applied to the project, its main project and its client alike.
  sql = OVSQLAddSecurityLevels(sql, context, {"p", "pp", "c"});

  const int workgroupMode = OVGetWorkgroupMode(context);
  const std::string workgroupNarrowing = workgroupNr.empty() ? "" : " and wgp.workgroup_nr = :workgroup_nr";
  // Multi-workgroup mode has two cases. With workgroup visibility the list shows projects of the
  // caller's workgroups or projects in charge; with in-charge-of-workgroup visibility it shows
  // only projects in charge. Each case needs its right; otherwise a requested workgroup just
  // narrows.
  if (workgroupMode == ovwmMultiWorkgroup) {
    if (visibility == ovvmWorkgroup && HasUserrights(connection, context, {Userright::ProjectsSeeOwnWorkgroups})) {
      std::string own =
          "p.project_nr in (select wgp.project_nr from workgroupprojects wgp, workgroupusers wgu where"
          " wgp.storniert is null and wgu.storniert is null and wgu.workgroup_nr = wgp.workgroup_nr and"
          " wgu.user_nr = :ovuser_nr" +
          workgroupNarrowing + ")";
      const std::string inCharge = InChargeProjectsFilter(connection, context, "p", workgroupNr, sessionUser);
      sql = OVSQLAddWhere(sql, inCharge.empty() ? own : "(" + own + ") OR (" + inCharge + ")");
    } else if (visibility == ovvmInChargeOfWorkgroup &&
               HasUserrights(connection, context,
                             {Userright::ProjectsSeeWorkgroupsInChargeByUser,
                              Userright::ProjectsSeeWorkgroupsInChargeByProject})) {
      sql = OVSQLAddWhere(sql, InChargeProjectsFilter(connection, context, "p", workgroupNr, sessionUser));
    } else if (!workgroupNr.empty()) {
      sql = OVSQLAddWhere(sql,
                          "p.project_nr in (select wgp.project_nr from workgroupprojects wgp where"
                          " wgp.storniert is null" +
                              workgroupNarrowing + ")");
    }
    // Own visibility additionally keeps only projects assigned to the caller.
    if (visibility == ovvmOwn) {
      sql = OVSQLAddWhere(sql, OVSQLAssignedProject());
    }
  } else if (workgroupMode == ovwmSingleworkgroup) {
    // The caller's main workgroup bounds every visibility but all; a requested workgroup only narrows.
    const std::string mainWorkgroup = OVGetMainWorkgroupNr(context);
    // In single-workgroup mode every visibility except all is bounded by the caller's main
    // workgroup. A requested workgroup narrows further through the same column.
    if (visibility != ovvmAll && OVIsGuidSet(mainWorkgroup)) {
      sql = OVSQLAddWhere(sql, "p.created_workgroup_nr = :main_workgroup_nr");
      params.set("main_workgroup_nr", mainWorkgroup);
    }
    if (!workgroupNr.empty()) {
      sql = OVSQLAddWhere(sql, "p.created_workgroup_nr = :workgroup_nr");
    }
  }
  // Bound whenever given, because several branches above may refer to :workgroup_nr.
  if (!workgroupNr.empty()) params.set("workgroup_nr", workgroupNr);

  // Keeps projects assigned to the chosen or forced user; an unset key adds no condition.
  if (OVIsGuidSet(userNr)) {
    sql = OVSQLAddWhere(sql, OVSQLAssignedProject("p.project_nr", ":user_nr"));
    params.set("user_nr", userNr);
  }
  if (visibility == ovvmInChargeOfProject && HasUserrights(connection, context, {Userright::ProjectsSeeInCharge})) {
    sql = OVSQLAddWhere(sql, OVSQLProjectInCharge());
  }

  std::string order;
  // A direction that is not a valid sort direction is dropped, leaving each column in its default
  // order.
  const std::string direction = OVIsSortDirection(sortDirection) ? " " + platform::lowerAscii(sortDirection) : "";
  // The default order groups projects by client, then by main project, then by subproject order.
  // Subprojects therefore follow their main project; client and project keys break ties between
  // equal names.
  if (sortField.empty() || platform::equalsNoCase(sortField, "projectname")) {
    order = "c.clientname,p.client_nr " + direction + ",pp.projectname, pp.project_nr " + direction +
            ",p.subprojectorder " + direction + ",p.Projectname " + direction;
  } else {
    std::string field;
    if (platform::equalsNoCase(sortField, "projectstate"))
      field = "p.state";
    else if (platform::equalsNoCase(sortField, "minutes"))
      field = "p.minutesneeded";
    else if (platform::equalsNoCase(sortField, "projecttype"))
      field = "pt.typename";
    else
      field = OVListSortExpression(sql, sortField);
    if (!field.empty())
      order = field + direction;
    else
      order = "c.clientname,p.client_nr " + direction + ",pp.projectname, pp.project_nr " + direction +
              ",p.subprojectorder " + direction + ",p.Projectname " + direction;
  }
  sql = OVSQLSetOrderBy(sql, order);
  return OVExpandSQLMacros(sql, context);
}

platform::db::Query TProjectsService::GetAll(const TOVPagingParams& paging,
                                             const TProjectsServiceFilterParams& filter) {
  // List rights are checked before any SQL is built; the paging's sort field and direction feed
  // the ORDER BY.
  CheckListRights();
  platform::db::Params params;
  const std::string sql = BuildProjectsSQL(filter, params, paging.SortField, paging.SortDirection);
  return OpenPagedList(sql, params, paging);
}

// Unsorted and unpaged, so only the set of rows matters to the checks that use it.
std::string TProjectsService::VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) {
  // The list the caller may ask for with closed projects too: an archived project and one of an inactive client
  // stay his to open, correct and delete by key.
  TProjectsServiceFilterParams filter;
  filter.visibility = mode;
  filter.closedtoo = true;
  return BuildProjectsSQL(filter, params, {}, {});
}

std::unique_ptr<TOVProject> TProjectsService::GetByNR(const std::string& APROJECT_NR) {
  CheckListRights();
  // The main project must also be live here, so a project whose main project row is deleted reads
  // as not found.
  return ReadObject<TOVProject>(
      "dsProjects",
      "SELECT " + OVSQLProjectDisplayColumns({.keys = false, .project = false}) +
          ", p.* FROM projects p, projects pp, clients c, projecttypes pt  WHERE  p.storniert is null and"
          " pp.storniert is null and " +
          OVSQLProjectChainJoin() + " and p.projecttype_nr = pt.projecttype_nr  and p.PROJECT_NR = :PROJECT_NR ",
      {{"PROJECT_NR", APROJECT_NR}});
}

// The row must delete exactly once inside the transaction, or the call answers not found. Cascades
// then run in kProjectCascades order, so documents are marked while their project links are still
// live.
void TProjectsService::Delete(TOVProject& AProject) {
  CheckDeleteRights();
  RefuseSystemRowDelete(AProject.PROJECT_NR);
  AProject.CheckDelete();
  InTransaction([&] {
    if (DeleteObject(AProject) != 1) ThrowNotFound();
    RunCascades(kProjectCascades, "PROJECT_NR", AProject.PROJECT_NR);
  });
}

void TProjectsService::Add(TOVProject& AProject) {
  // Any one of the three add rights is enough.
  CheckUserrights(GetConnection(), Context(),
                  {Userright::ProjectsAdd, Userright::ProjectsAddSecond, Userright::ProjectsAddThird});
  if (!AProject.DM) AProject.DM = DM;
  if (!AProject.Context) AProject.Context = Context();
  RequireKeyForms(AProject, TOVWrittenRecord::New);
  // The key is fixed first, so that "no parent" and "own key as parent" mean the same from here on.
  if (OVIsGuidEmpty(AProject.PROJECT_NR)) AProject.PROJECT_NR = OVNewGuid();
  InTransaction([&] {
    AProject.CheckInsert();
    OVRequireVisibleClient(DM, Context(), AProject.Client_Nr);
    CheckParent(AProject, true);
    RequireLookupKeys(AProject, {});
    // Recorded minutes always start at zero, whatever the caller sent.
    AProject.MinutesNeeded = 0;
    InsertObject(AProject, AProject.PROJECT_NR, [&](platform::db::Params& params) {
      params.set("NEW_MINUTESNEEDED", platform::db::Value(0));
      platform::db::Value* parent = params.find("NEW_PARENT_PROJECT_NR");
      // An empty or NULL parent is stored as the project's own key, which makes the new project a
      // main project.
      if (parent && (parent->isNull() || parent->asText().empty())) *parent = *params.find("NEW_PROJECT_NR");
    });
    platform::db::Connection& connection = GetConnection();
    // A new subproject switches its live parent's time account from 1 to 0, stamping the change
    // with the caller and the time.
    if (!AProject.IsMainProject()) {
      connection.execute(OVExpandSQLMacros("update projects set timeaccount = 0, lastchange = :utcnow,"
                                           " lastchangeby_nr = :ovuser_nr where project_nr = :PARENT and"
                                           " storniert is null and timeaccount = 1",
                                           Context()),
                         {{"PARENT", AProject.Parent_Project_Nr}});
    }
    // The creator is assigned to the new project. In workgroup mode the caller's main workgroup is
    // assigned too, when it is set.
    AssignUserToProject(connection, Context(), AProject.PROJECT_NR, OVGetUserNr(Context()));
    const std::string mainWorkgroup = OVGetMainWorkgroupNr(Context());
    if (IsWorkgroupModeActive(Context()) && OVIsGuidSet(mainWorkgroup))
      AssignWorkgroupToProject(connection, Context(), AProject.PROJECT_NR, mainWorkgroup, false);
  });
}

void TProjectsService::Update(TOVProject& AProject) {
  // Any of the edit or add rights allows the change.
  CheckUserrights(
      GetConnection(), Context(),
      {Userright::ProjectsEdit, Userright::ProjectsAdd, Userright::ProjectsAddSecond, Userright::ProjectsAddThird});
  if (!AProject.DM) AProject.DM = DM;
  if (!AProject.Context) AProject.Context = Context();
  KeepCreationAudit(AProject, "projects", "project_nr", AProject.PROJECT_NR);
  AProject.CheckUpdate();
  InTransaction([&] {
    // A hidden project answers as a missing one before what it names is looked at.
    if (!IsChangeable(AProject.PROJECT_NR)) throw EServiceMissing(std::string(Entity().notFound));
    RequireKeyForms(AProject, TOVWrittenRecord::Changed);
    // A client or parent the project names already stays; a new one must be one the caller sees.
    const platform::db::Query stored =
        GetConnection().open("select client_nr, parent_project_nr from projects where project_nr = :PROJECT_NR",
                             {{"PROJECT_NR", AProject.PROJECT_NR}});
    // Without a stored row nothing can be compared, so the client and parent are both checked as
    // new.
    const bool live = !stored.eof();
    if (!live || !platform::equalsNoCase(stored.value(0).asText(), AProject.Client_Nr))
      OVRequireVisibleClient(DM, Context(), AProject.Client_Nr);
    CheckParent(AProject, !live || !platform::equalsNoCase(stored.value(1).asText(), AProject.Parent_Project_Nr));
    RequireLookupKeys(AProject, AProject.PROJECT_NR);
    ModifyObject(AProject, AProject.PROJECT_NR);
    // Moving a main project to another client carries its live subprojects with it. Rows that
    // already match are left untouched, so their change stamp stays.
    if (AProject.IsMainProject()) {
      GetConnection().execute(
          OVExpandSQLMacros("update projects set client_nr = :CLIENT_NR, lastchange = :utcnow,"
                            " lastchangeby_nr = :ovuser_nr where storniert is null and project_nr <> parent_project_nr"
                            " and parent_project_nr = :PROJECT_NR and client_nr <> :CLIENT_NR",
                            Context()),
          {{"CLIENT_NR", AProject.Client_Nr}, {"PROJECT_NR", AProject.PROJECT_NR}});
    }
  });
}

// Each referenced type, user, second person in charge, price group, main contact and creating
// workgroup must name a live row. On an update, `kept` lets a reference the project already holds
// stay.
void TProjectsService::RequireLookupKeys(const TOVProject& AProject, const std::string& kept) {
  RequireLookupKey(ProjecttypesCatalogue().entity, "projecttype_nr", AProject.ProjectType_Nr, kept);
  RequireLookupKey(UsersEntity(), "user_nr", AProject.user_nr, kept);
  RequireLookupKey(UsersEntity(), "secondincharge_nr", AProject.secondincharge_nr, kept);
  RequireLookupKey(PricegroupsEntity(), "pricetable_id_nr", AProject.pricetable_id_nr, kept);
  RequireLookupKey(ContactsEntity(), "maincontact_nr", AProject.maincontact_nr, kept);
  RequireLookupKey(WorkgroupsEntity(), "created_workgroup_nr", AProject.created_workgroup_nr, kept);
}

namespace {

// One readable project value: its statement, the right it needs and the answer given when nothing
// can be read.
struct TProjectValueRow {
  TProjectsService::TValue value;
  const char* select;  // the value as "v" of the project "p"
  bool readOnly;       // the read right alone; otherwise read or change
  platform::db::Value fallback;
};

// A linear search of a small static table; a value without a row is a programming error and throws
// logic_error.
const TProjectValueRow& ProjectValueRow(TProjectsService::TValue value) {
  using V = TProjectsService::TValue;
  static const TProjectValueRow rows[] = {
      {V::Projectnumber, "select p.projectnumber as v from projects p", true, platform::db::Value(std::string())},
      {V::ForceCommentMode, "select p.addtimestampmode as v from projects p", false, platform::db::Value(0)},
      {V::Timeaccount, "select p.timeaccount as v from projects p", false, platform::db::Value(-1)},
      {V::Favorite,
       "select up.favouritecounter as v from projects p, userprojects up where up.project_nr = p.project_nr"
       " and up.storniert is null and up.user_nr = :ovuser_nr",
       false, platform::db::Value(0)},
  };
  for (const auto& row : rows)
    if (row.value == value) return row;
  throw std::logic_error("unknown project value");
}

}  // namespace

// The data module is created before the rights check. The project number needs the view right
// alone; every other value accepts view, edit or add.
void TProjectsService::CheckValueRights(TValue value) {
  CreateDatamod();
  if (ProjectValueRow(value).readOnly)
    CheckUserrights(GetConnection(), Context(), {Userright::ProjectsView}, {}, true);
  else
    CheckUserrights(GetConnection(), Context(),
                    {Userright::ProjectsEdit, Userright::ProjectsAdd, Userright::ProjectsView}, {}, true);
}

// An invisible project, an empty result or a NULL value all give the row's fallback rather than an
// error. For example, the time account of a project the caller cannot see reads as -1. Only
// missing rights or a malformed key raise.
platform::db::Value TProjectsService::ReadValue(const std::string& project_nr, TValue value) {
  // Rights first, then the key, then the value.
  CheckValueRights(value);
  const std::string project = OVRequireKeyParameter("project_nr", project_nr);
  const TProjectValueRow& row = ProjectValueRow(value);
  if (!IsVisible(project)) return row.fallback;
  std::string sql = OVSQLAddWhere(row.select, "p.storniert is null and p.project_nr = :PROJECTNR");
  // Security levels limit the value read just as they limit the lists.
  sql = OVSQLAddSecurityLevels(sql, Context(), {"p"});
  platform::db::Params params;
  params.set("PROJECTNR", project);
  const auto query = OVDBOpenSql(GetConnection(), Context(), sql, params);
  if (query.isEmpty() || query.value(0).isNull()) return row.fallback;
  return query.value(0);
}
