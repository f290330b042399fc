/*
 * Builds the SQL of the project-item list and count, and runs the item service's reads and writes
 * on top of it. BuildProjectitemsSQL assembles the joined select, the filter conditions and the
 * visibility clauses from the caller's rights and workgroup mode. It also fills candidate
 * parameters, which PrepareProjectitemsQuery passes to OVParamsNamedIn together with the finished
 * text. Single-item access reuses the same builder: OpenVisibleItem tries one visibility after
 * another, and GetByNR, IsChangeable, RequireVisible, Delete and ChangeItem rest on it. The column
 * setters share ChangeItem, which checks, writes and requires exactly one changed row inside one
 * transaction.
 */
#include "server/domain/Service.Projectitems.h"

#include <cctype>
#include <cmath>
#include <set>

#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVParameters.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/domain/Entities.Keys.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.CatalogItems.h"
#include "server/domain/Service.ItemCategories.h"
#include "server/domain/Service.Itemunits.h"
#include "server/domain/Service.Users.h"
#include "server/domain/Service.Visibility.h"
#include "platform/base/Text.h"

namespace {

// The display columns, used only when countOnly is false; pi.* at the end brings every item column
// after the joined names.
const std::string kProjectitemSelectList =
    OVSQLProjectDisplayColumns() +
    ",  iu.itemunitname,"
    " ic.itemcategoryname, ci.itemname as catalogitemname, ci.itemnumber as catalogitemnumber,"
    "  u.firstname,u.lastname,"
    // The creator's name for the printed list; a subselect, so that an item without creator stays listed.
    " (select uc.firstname from users uc where uc.user_nr = pi.creator_nr) as creatorfirstname,"
    " (select uc.lastname from users uc where uc.user_nr = pi.creator_nr) as creatorlastname, pi.* ";

// The caller's own items and, beside them, the items without a user that `ofWorkgroups` lets him see.
std::string OwnOrWorkgroup(const std::string& own, const std::string& ofWorkgroups) {
  // Example: own "pi.user_nr = :caller_nr" with workgroup filter W gives "(pi.user_nr =
  // :caller_nr) or ((pi.user_nr is null or pi.user_nr = :emptyguid) and (W))".
  return "(" + own + ") or ((pi.user_nr is null or pi.user_nr = :emptyguid) and (" + ofWorkgroups + "))";
}

}  // namespace

// Writes into filter, replacing user_nr and visibility with their resolved values. This is why
// PrepareProjectitemsQuery passes a copy and OpenVisibleItem a fresh record.
void BuildProjectitemsSQL(platform::db::Connection& connection, const platform::web::WebContext* context,
                          TProjectItemsServiceFilterParams& filter, std::string& sql, bool countOnly,
                          platform::db::Params& params) {
  using namespace Userright;
  // Each key filter is normalised once; an empty result leaves its condition out.
  const std::string workgroupNr = OVFilterWorkgroupKey(filter.workgroup_nr);
  const std::string clientNr = OVFilterKey(filter.client_nr);
  const std::string projectNr = OVFilterKey(filter.project_nr);
  const std::string categoryNr = OVFilterKey(filter.itemcategory_nr);
  const std::string unitNr = OVFilterKey(filter.itemunit_nr);
  filter.user_nr = OVFilterKey(filter.user_nr);
  const std::string me = OVGetUserNr(context);
  auto holds = [&](std::initializer_list<std::string_view> rights) {
    return HasUserrights(connection, context, rights);
  };

  // The requested visibility is resolved against the five item visibility rights, and the resolved
  // mode drives every branch below.
  filter.visibility =
      ResolveVisibilityMode(connection, context, filter.visibility, ProjectitemsSeeAll, ProjectitemsSeeOwnWorkgroups,
                            ProjectitemsSeeProjectsInCharge, ProjectitemsSeeWorkgroupsInChargeByProject,
                            ProjectitemsSeeWorkgroupsInChargeByUser);
  const TOVVisibilityMode visibility = filter.visibility;
  // Without a named user, a caller with own visibility or without any item visibility right is
  // limited to his own key.
  if (filter.user_nr.empty() && (visibility == ovvmOwn || !HasProjectitemsVisibilityRight(connection, context)))
    filter.user_nr = me;

  // Every condition below is appended to this base with OVSQLAddWhere. p is the item's project,
  // and pp the project that OVSQLProjectChainJoin ties it to.
  sql = "SELECT  " + (countOnly ? std::string("count(*)") : kProjectitemSelectList) + " " +
        " FROM projects p, projects pp, clients c, projectitems pi, itemcategory ic, itemunits iu, users u,"
        " catalogitems ci " +
        " WHERE pi.storniert is null and pp.storniert is null and p.storniert is null and p.archived is null " +
        " and " + OVSQLProjectChainJoin() + " and pi.project_nr = p.project_nr " +
        " and pi.itemunit_nr = iu.itemunit_nr " + " and pi.itemcategory_nr = ic.itemcategory_nr " +
        " and pi.catalogitem_nr = ci.catalogitem_nr " + " and u.user_nr = pi.user_nr ";

  if (filter.favoritesonly) {
    sql = OVSQLAddWhere(sql, OVSQLFavouriteProject("p.project_nr", ":caller_nr"));
  }
  if (!filter.search.empty()) {
    std::string condition = OVSQLTextSearch({"pi.projectitemname"}, "search");
    // A search that is a whole number also matches the catalogue item number, converted to text
    // for the like comparison.
    if (platform::isWholeNumber(filter.search)) condition += " or { fn CONVERT( ci.itemnumber , CHAR ) } like :search";
    sql = OVSQLAddWhere(sql, condition);
    params.set("search", OVSQLSearchPattern(filter.search));
  }
  if (!clientNr.empty()) sql = OVSQLAddWhere(sql, "c.client_nr = :client_nr");
  // A project key matches the items of that project and the items whose pp row is that project.
  if (!projectNr.empty()) sql = OVSQLAddWhere(sql, "pi.project_nr = :project_nr or pp.project_nr = :project_nr");
  if (!categoryNr.empty()) sql = OVSQLAddWhere(sql, "pi.itemcategory_nr = :itemcategory_nr");
  if (!unitNr.empty()) sql = OVSQLAddWhere(sql, "pi.itemunit_nr = :itemunit_nr");
  // All four are set whether or not their condition was added; the finished SQL decides which ones
  // OVParamsNamedIn receives.
  params.set("client_nr", clientNr);
  params.set("project_nr", projectNr);
  params.set("itemcategory_nr", categoryNr);
  params.set("itemunit_nr", unitNr);
  // A zero date means no bound; the upper bound goes through OVSQLUpToDayCondition.
  if (!filter.daterangefrom.isZero()) sql = OVSQLAddWhere(sql, OVSQLFromCondition("pi.itemdate", filter.daterangefrom));
  if (!filter.daterangetill.isZero())
    sql = OVSQLAddWhere(sql, OVSQLUpToDayCondition("pi.itemdate", filter.daterangetill));
  // Security levels are applied to the item's project, its pp project and the client.
  sql = OVSQLAddSecurityLevels(sql, context, {"p", "pp", "c"});

  const std::string callerIs = "pi.user_nr = :caller_nr";
  // In-charge-of-project visibility counts only together with its right, and adds its condition
  // after the workgroup branches.
  const bool inChargeOfProjects = visibility == ovvmInChargeOfProject && holds({ProjectitemsSeeProjectsInCharge});
  // In workgroup mode, visibility and rights pick one of three restrictions. Outside it, a caller
  // with own visibility, or with none of the four listed rights, sees only items without a user
  // and his own.
  if (IsWorkgroupModeActive(context)) {
    const int mode = OVGetWorkgroupMode(context);
    // The userless-item part that the workgroup clauses below share.
    const std::string ofWorkgroups =
        WorkgroupRecordsFilter(connection, context, "", "pi", me, workgroupNr, ProjectitemsSeeWorkgroupsInChargeByUser,
                               ProjectitemsSeeWorkgroupsInChargeByProject);
    const bool byUser = holds({ProjectitemsSeeWorkgroupsInChargeByUser});
    const bool byProject = holds({ProjectitemsSeeWorkgroupsInChargeByProject});
    // Workgroup visibility needs one of the three workgroup rights. Multi-workgroup mode then
    // combines the caller's workgroup records; otherwise the list is limited to projects created
    // in the main workgroup.
    if (visibility == ovvmWorkgroup && (holds({ProjectitemsSeeOwnWorkgroups}) || byUser || byProject)) {
      if (mode == ovwmMultiWorkgroup) {
        sql = OVSQLAddWhere(sql, OwnOrWorkgroup(WorkgroupRecordsFilter(connection, context, "pi", "pi", me, workgroupNr,
                                                                       ProjectitemsSeeWorkgroupsInChargeByUser,
                                                                       ProjectitemsSeeWorkgroupsInChargeByProject),
                                                ofWorkgroups));
      } else if (const std::string main = OVGetMainWorkgroupNr(context); OVIsGuidSet(main)) {
        // The main workgroup comes from the signed token; it is bound all the same.
        sql = OVSQLAddWhere(sql, "p.created_workgroup_nr = :mainworkgroup_nr");
        params.set("mainworkgroup_nr", OVFilterWorkgroupKey(main));
      }
    } else if (mode == ovwmMultiWorkgroup && visibility == ovvmInChargeOfWorkgroup && (byUser || byProject)) {
      // In-charge-of-workgroup visibility, only in multi-workgroup mode; the by-user and
      // by-project parts are each passed on only with their own right.
      sql = OVSQLAddWhere(sql, OwnOrWorkgroup(InChargeWorkgroupFilter(context, byUser ? "pi" : "",
                                                                      byProject ? "pi" : "", me, workgroupNr),
                                              ofWorkgroups));
    } else if (!inChargeOfProjects && !(visibility == ovvmAll && holds({ProjectitemsSeeAll}))) {
      // Every other case falls back to the caller's own items plus the userless workgroup items,
      // unless the caller is in charge of projects or sees all with that right.
      sql = OVSQLAddWhere(sql, OwnOrWorkgroup(callerIs, ofWorkgroups));
    }
  } else if (!(visibility != ovvmOwn &&
               holds({ProjectitemsSeeAll, ProjectitemsSeeOwnWorkgroups, ProjectitemsSeeProjectsInCharge,
                      ProjectitemsSeeWorkgroupsInChargeByUser}))) {
    // Items without a user and the caller's own.
    sql = OVSQLAddWhere(sql, "(pi.user_nr is null or pi.user_nr = :emptyguid) or (" + callerIs + ")");
  }
  // Applies in both modes when the resolved visibility is in charge of projects and the right is
  // held.
  if (inChargeOfProjects) {
    sql = OVSQLAddWhere(sql, OVSQLProjectInCharge("p", "pp", ":caller_nr"));
  }
  // A named workgroup keeps only the projects that a live workgroupprojects row links to it.
  if (!workgroupNr.empty()) {
    sql = OVSQLAddWhere(sql,
                        "exists (select wgp.project_nr from workgroupprojects wgp where wgp.project_nr = p.project_nr"
                        " and wgp.workgroup_nr = :workgroup_nr and wgp.storniert is null)");
    params.set("workgroup_nr", workgroupNr);
  }
  // Keys are compared without case: a caller naming himself in lower case is still himself.
  if (!filter.user_nr.empty() && !platform::equalsNoCase(filter.user_nr, me)) {
    // Another user's items are shown only on projects assigned to that user; the caller himself is
    // covered by the visibility clauses.
    sql = OVSQLAddWhere(sql, "pi.user_nr = :user_nr and " + OVSQLAssignedProject("pi.project_nr", ":user_nr"));
  }
  // Bound even when empty or equal to the caller.
  params.set("user_nr", filter.user_nr);
  params.set("caller_nr", me);
  // Macros are expanded last, once every condition is in place.
  sql = OVExpandSQLMacros(sql, context);
}

std::string AddProjectitemsOrderBy(const std::string& sql, const std::string& sortField,
                                   const std::string& sortDirection) {
  // A direction OVIsSortDirection does not accept is dropped, which leaves the default ascending
  // order.
  const std::string direction =
      OVIsSortDirection(sortDirection) ? " " + platform::lowerAscii(sortDirection) : std::string();
  // Example: ("username", "DESC") orders by "u.firstname desc,u.lastname desc".
  if (platform::equalsNoCase(sortField, "username"))
    return OVSQLSetOrderBy(sql, "u.firstname" + direction + ",u.lastname" + direction);
  const std::string expression = OVListSortExpression(sql, sortField);
  // A field that OVListSortExpression cannot map leaves the SQL unsorted.
  if (expression.empty()) return sql;
  return OVSQLSetOrderBy(sql, expression + direction);
}

void PrepareProjectitemsQuery(platform::db::Connection& connection, const platform::web::WebContext* context,
                              TOVDataset& query, const std::string& sortDirection, const std::string& sortField,
                              bool countOnly, const TProjectItemsServiceFilterParams& filter) {
  // Works on a copy, because the builder rewrites the filter's user and visibility.
  TProjectItemsServiceFilterParams lowered = filter;
  platform::db::Params candidates;
  std::string sql;
  BuildProjectitemsSQL(connection, context, lowered, sql, countOnly, candidates);
  if (!countOnly) sql = AddProjectitemsOrderBy(sql, sortField, sortDirection);
  // The dataset is closed before its SQL and parameters are replaced.
  query.Close();
  query.SQL = std::move(sql);
  query.Params = OVParamsNamedIn(query.SQL, candidates);
}

const TOVEntityInfo& ProjectitemsEntity() {
  // Creation date and creator are written once, by the insert; the change audit is not written. The other
  // properties not written are joined in by the lists.
  static const TOVEntityStatements statements{
      .properties = OVPropertiesOf<TOVProjectitem>,
      .insertOnly = {"projectitem_nr", "date_created", "creator_nr"},
      .notWritten = {"lastchange", "lastchangeby_nr", "client_nr", "parent_project_nr", "clientname", "clientid",
                     "mainprojectname", "mainprojectnumber", "projectname", "projectnumber", "lastname", "firstname",
                     "itemcategoryname", "itemunitname", "catalogitemnumber", "catalogitemname"}};
  // Table projectitems with key column PROJECTITEM_NR, and the not-found text that GetByNR,
  // RequireVisible, Delete and ChangeItem throw through Entity().
  static const TOVEntityInfo info{"updProjectitems",
                                  "projectitems",
                                  "PROJECTITEM_NR",
                                  &statements,
                                  "Projectitem not found",
                                  {Userright::ProjectitemsView, Userright::ProjectitemsEdit, Userright::ProjectitemsAdd,
                                   Userright::ProjectitemsDelete, false}};
  return info;
}

TProjectitemsService::TProjectitemsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, ProjectitemsEntity()) {}

// Adds to the base null handling: zero item and accounting dates are cleared, and empty lookup and
// user keys are marked.
void TProjectitemsService::CheckNullParams(platform::db::Params& Cmd) {
  TServiceBase::CheckNullParams(Cmd);
  for (const char* name : {"NEW_ITEMDATE", "NEW_DATE_ACCOUNTED"}) OVClearZeroDateParam(Cmd, name);
  for (const char* name : {"NEW_CATALOGITEM_NR", "NEW_ITEMUNIT_NR", "NEW_ITEMCATEGORY_NR", "NEW_USER_NR"})
    OVMarkEmptyGuidParam(Cmd, name);
}

// The list runs the same builder with the paging's sort and countOnly false, then pages the
// result.
platform::db::Query TProjectitemsService::GetAll(const TOVPagingParams& paging,
                                                 const TProjectItemsServiceFilterParams& filter) {
  CheckListRights();
  TOVDataset query;
  PrepareProjectitemsQuery(GetConnection(), Context(), query, paging.SortDirection, paging.SortField, false, filter);
  return OpenPagedList(query.SQL, query.Params, paging);
}

namespace {

// The item as the caller's list can show it under any visibility his rights allow; an empty query when no
// list shows it.
platform::db::Query OpenVisibleItem(platform::db::Connection& connection, const platform::web::WebContext* context,
                                    const std::string& key) {
  // Resolved modes already run; a request that resolves to a mode already tried is skipped after
  // its SQL is built.
  std::set<int> tried;
  for (TOVVisibilityMode requested :
       {ovvmAll, ovvmWorkgroup, ovvmInChargeOfProject, ovvmInChargeOfWorkgroup, ovvmOwn}) {
    TProjectItemsServiceFilterParams filter;
    filter.visibility = requested;
    platform::db::Params params;
    std::string sql;
    BuildProjectitemsSQL(connection, context, filter, sql, false, params);
    // The check follows the build, because only the builder reports the resolved mode.
    if (!tried.insert(filter.visibility).second) continue;
    sql = OVSQLAddWhere(sql, "pi.projectitem_nr = :projectitem_nr");
    params.set("projectitem_nr", key);
    platform::db::Query query = connection.open(sql, OVParamsNamedIn(sql, params));
    // The first mode whose query finds the item is returned.
    if (!query.eof()) return query;
  }
  // A default-constructed query, which the callers test with eof.
  return {};
}

}  // namespace

std::unique_ptr<TOVProjectitem> TProjectitemsService::GetByNR(const std::string& projectitem_nr) {
  CheckListRights();
  platform::db::Query query = OpenVisibleItem(GetConnection(), Context(), projectitem_nr);
  // A hidden item and a missing one raise the same EServiceNotFound.
  if (query.eof()) throw EServiceNotFound(std::string(Entity().notFound));
  auto item = std::make_unique<TOVProjectitem>();
  OVRowToObject(query, *item);
  return item;
}

// True when any visibility the caller's rights allow shows the item; no edit-specific check is
// made here.
bool TProjectitemsService::IsChangeable(const std::string& projectitem_nr) {
  return !OpenVisibleItem(GetConnection(), Context(), projectitem_nr).eof();
}

void TProjectitemsService::RequireVisible(const std::string& projectitem_nr) {
  // Unlike GetByNR, this throws EServiceMissing.
  if (!IsChangeable(projectitem_nr)) throw EServiceMissing(std::string(Entity().notFound));
}

void TProjectitemsService::Delete(TOVProjectitem& AProjectitem) {
  CheckDeleteRights();
  AdoptObject(AProjectitem);
  AProjectitem.CheckDelete();
  // The visibility check and the delete share one transaction; a delete that does not affect
  // exactly one row throws out of it.
  InTransaction([&] {
    RequireVisible(AProjectitem.PROJECTITEM_NR);
    if (DeleteObject(AProjectitem) != 1) throw EServiceMissing(std::string(Entity().notFound));
  });
}

// Checks that do not need the transaction run first; only the unarchived-project check shares the
// transaction with the insert.
void TProjectitemsService::Add(TOVProjectitem& AProjectitem) {
  CheckAddRights();
  AdoptObject(AProjectitem);
  AProjectitem.CheckInsert();
  RequireKeyForms(AProjectitem, TOVWrittenRecord::New);
  // Items in another user's name only for a caller who sees every user's items.
  RequireOwnUser(AProjectitem.USER_NR, Userright::ProjectitemsSeeAll);
  // The user key must name a stored user, once the own-user rule has passed.
  RequireLookupKey(UsersEntity(), "user_nr", AProjectitem.USER_NR);
  OVRequireVisibleProject(DM, Context(), AProjectitem.PROJECT_NR);
  OVRequireVisibleClient(DM, Context(), AProjectitem.CLIENT_NR);
  RequireLookupKeys(AProjectitem, {});
  InTransaction([&] {
    RequireUnarchivedProject(AProjectitem.PROJECT_NR);
    InsertObject(AProjectitem, AProjectitem.PROJECTITEM_NR);
  });
}

void TProjectitemsService::Update(TOVProjectitem& AProjectitem) {
  CheckEditRights();
  AdoptObject(AProjectitem);
  AProjectitem.CheckUpdate();
  // Every check runs inside ModifyObjectChecked's callback. The item's own key goes to the lookups
  // as kept, where Add passes an empty one.
  ModifyObjectChecked(AProjectitem, AProjectitem.PROJECTITEM_NR, [&] {
    RequireOwnUserKept(AProjectitem.PROJECTITEM_NR, AProjectitem.USER_NR, Userright::ProjectitemsSeeAll);
    RequireLookupKey(UsersEntity(), "user_nr", AProjectitem.USER_NR);
    OVRequireVisibleProject(DM, Context(), AProjectitem.PROJECT_NR);
    // The archive check receives the item's key here as well.
    RequireUnarchivedProject(AProjectitem.PROJECT_NR, AProjectitem.PROJECTITEM_NR);
    OVRequireVisibleClient(DM, Context(), AProjectitem.CLIENT_NR);
    RequireLookupKeys(AProjectitem, AProjectitem.PROJECTITEM_NR);
  });
}

// The catalogue item, the unit and the category must each name a stored record; kept is passed
// through unchanged.
void TProjectitemsService::RequireLookupKeys(const TOVProjectitem& AProjectitem, const std::string& kept) {
  RequireLookupKey(CatalogItemsEntity(), "catalogitem_nr", AProjectitem.CATALOGITEM_NR, kept);
  RequireLookupKey(ItemunitsCatalogue().entity, "itemunit_nr", AProjectitem.ITEMUNIT_NR, kept);
  RequireLookupKey(ItemCategoriesCatalogue().entity, "itemcategory_nr", AProjectitem.ITEMCATEGORY_NR, kept);
}

// Shared by the single-column setters, whose column is always a literal. check runs inside the
// transaction, after the visibility test.
void TProjectitemsService::ChangeItem(const std::string& projectitem_nr, std::string_view column,
                                      const platform::db::Value& value, const std::function<void()>& check) {
  InTransaction([&] {
    RequireVisible(projectitem_nr);
    if (check) check();
    std::int64_t changed = 0;
    OVDBExecuteSQL(GetConnection(), Context(),
                   "update projectitems set " + std::string(column) +
                       " = :VALUE, lastchange = :utcnow, lastchangeby_nr = :ovuser_nr where projectitem_nr ="
                       " :PROJECTITEM_NR and storniert is null",
                   platform::db::Params{{"VALUE", value}, {"PROJECTITEM_NR", projectitem_nr}}, &changed);
    // Zero changed rows, as for an item deleted in the meantime, throw out of the transaction with
    // the not-found text.
    if (changed != 1) throw EServiceMissing(std::string(Entity().notFound));
  });
}

// Edit rights first, then the item key; returns the normalised key.
std::string TProjectitemsService::CheckValueCall(const std::string& projectitem_nr) {
  CheckEditRights();
  return OVRequireKeyParameter("projectitem_nr", projectitem_nr);
}

void TProjectitemsService::SetQuantity(const std::string& projectitem_nr, double quantity) {
  const std::string item = CheckValueCall(projectitem_nr);
  // NaN and infinities are refused before any database work.
  if (!std::isfinite(quantity)) OVParameterNotValid("quantity", std::to_string(quantity));
  ChangeItem(item, "quantity", platform::db::Value(quantity));
}

void TProjectitemsService::SetItemunit(const std::string& projectitem_nr, const std::string& itemunit_nr) {
  const std::string item = CheckValueCall(projectitem_nr);
  const std::string unit = OVRequireKeyParameter("itemunit_nr", itemunit_nr);
  // The unit lookup runs inside ChangeItem's transaction, after the item's visibility is
  // confirmed.
  ChangeItem(item, "itemunit_nr", platform::db::Value(unit),
             [&] { RequireLookupKey(ItemunitsCatalogue().entity, "itemunit_nr", unit); });
}

void TProjectitemsService::SetItemcategory(const std::string& projectitem_nr, const std::string& itemcategory_nr) {
  const std::string item = CheckValueCall(projectitem_nr);
  const std::string category = OVRequireKeyParameter("itemcategory_nr", itemcategory_nr);
  // The category lookup likewise runs inside the transaction, after the visibility test.
  ChangeItem(item, "itemcategory_nr", platform::db::Value(category),
             [&] { RequireLookupKey(ItemCategoriesCatalogue().entity, "itemcategory_nr", category); });
}
