/*
 * Implements the clients service on top of TOVEntityService. BuildClientsSQL turns a filter, the
 * caller's resolved visibility, the workgroup mode and the caller's rights into one list
 * statement, which serves both the paged list and VisibleRecordsSQL. Add draws the client id
 * inside the insert's transaction. Update keeps the stored creator and checks the lookup keys
 * inside the modify. Delete marks the client and then runs kClientCascades in the same
 * transaction, so a failed delete stops before any dependent row is marked.
 */
#include "server/domain/Service.Clients.h"

#include <cctype>

#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Contacts.h"
#include "server/domain/Service.Pricegroups.h"
#include "server/domain/Service.Workgroups.h"
#include "platform/base/Text.h"

namespace {

// Everything that hangs on a client, in the order it is marked: the records and tasks of its projects (also
// of projects deleted earlier) before the projects, documents while their links are still live.
constexpr std::string_view kClientProjects = "select project_nr from projects where client_nr = :CLIENT_NR";
const std::vector<TOVCascadeStep> kClientCascades = {
    {"times", "project_nr", TOVCascadeMark::TimeAndUser, kClientProjects},
    {"todo", "project_nr", TOVCascadeMark::TimeAndUser, kClientProjects},
    {"projects", "client_nr"},
    {"notes", "client_nr"},
    {"documents", "document_nr", TOVCascadeMark::TimeAndUser,
     "select document_nr from documentprojects where storniert is null and client_nr = :CLIENT_NR"},
    {"documentprojects", "client_nr", TOVCascadeMark::Time},
};

}  // namespace

const TOVEntityInfo& ClientsEntity() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVClient>};
  // With updateRevives false, an update does not clear a client's deletion mark, unlike the
  // catalogue members.
  static const TOVEntityInfo info{
      "updClients",
      "clients",
      "CLIENT_NR",
      &statements,
      "Client not found",
      {Userright::ClientsView, Userright::ClientsEdit, Userright::ClientsAdd, Userright::ClientsDelete, false},
      "c.client_nr",
      /*updateRevives=*/false,
      /*systemRow=*/"Client"};
  return info;
}

TClientsService::TClientsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, ClientsEntity()) {}

std::string TClientsService::BuildClientsSQL(const TClientsServiceFilterParams& filter, platform::db::Params& params,
                                             const std::string& sortField, const std::string& sortDirection) {
  platform::db::Connection& connection = GetConnection();
  const platform::web::WebContext* context = Context();
  // The requested mode is resolved against the five clients visibility rights. Every condition
  // below tests this resolved mode, not filter.visibility.
  const TOVVisibilityMode visibility =
      ResolveVisibilityMode(connection, context, filter.visibility, Userright::ClientsSeeAll,
                            Userright::ClientsSeeOwnWorkgroups, Userright::ClientsSeeProjectsInCharge,
                            Userright::ClientsSeeWorkgroupsInCharge1, Userright::ClientsSeeWorkgroupsInCharge2);
  std::string userNr = filter.user_nr;
  // An empty user falls back to the session user under own visibility, for state 2, or when the
  // caller lacks a clients visibility right. For example, state 2 with no user_nr lists the
  // caller's clients with open projects.
  if (OVIsGuidEmpty(userNr) &&
      (visibility == ovvmOwn || filter.state == 2 || !HasClientsVisibilityRight(connection, context)))
    userNr = OVGetUserNr(context);

  // The final order comes from OVSQLSetOrderBy at the end, not from this ORDER BY.
  std::string sql = "SELECT c.* FROM clients c WHERE c.storniert is null  and c.client_nr <> '" +
                    std::string(kOVEmptyGuid) + "' ORDER BY c.clientname";
  if (filter.favoritesonly) {
    sql = OVSQLAddWhere(sql, "c.client_nr in (select p.client_nr from projects p where p.storniert is null and " +
                                 OVSQLFavouriteProject() + ")");
  }
  if (!filter.clientname.empty()) {
    std::string condition = OVSQLTextSearch({"c.clientname"}, "clientname");
    // A whole-number search also matches the client id as text, with the same pattern. So "1042"
    // finds names containing it as well as ids like the pattern.
    if (platform::isWholeNumber(filter.clientname, 18))
      condition += " or { fn CONVERT( c.clientid , CHAR ) } like :clientname";
    sql = OVSQLAddWhere(sql, condition);
    params.set("clientname", OVSQLSearchPattern(filter.clientname));
  }
  // States 0 and 1 are bound as the active value. State 2 requires active clients, and the user
  // condition below narrows it further. Any other state adds nothing.
  if (filter.state == 0 || filter.state == 1) {
    sql = OVSQLAddWhere(sql, "c.active = :state");
    params.set("state", platform::db::Value(filter.state));
  } else if (filter.state == 2) {
    sql = OVSQLAddWhere(sql, "c.active = 1");
  }
  sql = OVSQLAddSecurityLevels(sql, context, {"c"});

  const int workgroupMode = OVGetWorkgroupMode(context);
  const std::string sessionUser = OVGetUserNr(context);
  // The workgroup restriction applies only in a workgroup mode with workgroup visibility and the
  // own-workgroups right. In single-workgroup mode without a main workgroup, no workgroup
  // condition is added.
  if ((workgroupMode == ovwmMultiWorkgroup || workgroupMode == ovwmSingleworkgroup) && visibility == ovvmWorkgroup &&
      HasUserrights(connection, context, {Userright::ClientsSeeOwnWorkgroups})) {
    if (workgroupMode == ovwmMultiWorkgroup) {
      sql = OVSQLAddWhere(sql, WorkgroupClientsFilter(context, "c", sessionUser));
    } else if (OVIsGuidSet(OVGetMainWorkgroupNr(context))) {
      sql = OVSQLAddWhere(sql, " c.created_workgroup_nr = " + OVSQLGuidLiteral(OVGetMainWorkgroupNr(context)) + " ");
    }
  } else if (workgroupMode == ovwmMultiWorkgroup && visibility == ovvmInChargeOfWorkgroup) {
    sql = OVSQLAddWhere(sql, InChargeClientsFilter(context, "c", sessionUser));
  } else if (!(visibility != ovvmOwn &&
               HasUserrights(connection, context,
                             {Userright::ClientsSeeAll, Userright::ClientsSeeOwnWorkgroups,
                              Userright::ClientsSeeProjectsInCharge, Userright::ClientsSeeWorkgroupsInCharge1}))) {
    sql = OVSQLAddWhere(sql,
                        "(c.creator_nr = :ovuser_nr) or (c.client_nr in (select p.client_nr from projects p"
                        " where p.storniert is null and " +
                            OVSQLAssignedProject() + "))");
  }

  // The assigned-project condition opens a parenthesis that each branch closes. State 2 drops the
  // creator alternative and requires an open project.
  if (OVIsGuidSet(userNr)) {
    const std::string assigned =
        "c.client_nr in (select p.client_nr from projects p where p.archived is null and p.storniert is null and " +
        OVSQLAssignedProject("p.project_nr", ":user_nr");
    if (filter.state == 2)
      sql = OVSQLAddWhere(sql, assigned + " and " + OVSQLProjectIsOpen() + ")");
    else
      sql = OVSQLAddWhere(sql, "c.creator_nr = :user_nr or " + assigned + ")");
    params.set("user_nr", userNr);
  }
  // In-charge visibility adds clients with a live project the caller is in charge of, on top of
  // the conditions above.
  if (visibility == ovvmInChargeOfProject &&
      HasUserrights(connection, context, {Userright::ClientsSeeProjectsInCharge})) {
    sql = OVSQLAddWhere(sql,
                        "c.client_nr in (select p.client_nr from projects p where p.storniert is null"
                        " and (" +
                            OVSQLProjectInCharge("p", "") + "))");
  }
  // Without a usable sort field the list is ordered by clientname.
  sql = OVSQLSetOrderBy(sql, OVSortClause(sql, sortField, sortDirection, "clientname"));
  return OVExpandSQLMacros(sql, context);
}

// This is the paged list that leaves the total count. The sort from the paging is folded into the
// statement.
platform::db::Query TClientsService::GetAll(const TOVPagingParams& paging, const TClientsServiceFilterParams& filter) {
  CheckListRights();
  platform::db::Params params;
  const std::string sql = BuildClientsSQL(filter, params, paging.SortField, paging.SortDirection);
  return OpenPagedList(sql, params, paging);
}

std::string TClientsService::VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) {
  TClientsServiceFilterParams filter;
  filter.visibility = mode;
  // The default filter has state -1, no user and no search. Under own visibility, or without a
  // visibility right, the session user is still filled in, so the key check sees the
  // creator-or-assigned clients.
  return BuildClientsSQL(filter, params, {}, {});
}

std::unique_ptr<TOVClient> TClientsService::GetByNR(const std::string& ACLIENT_NR) {
  CheckListRights();
  // Deleted clients are excluded here, so a soft-deleted key answers as not found.
  return ReadObject<TOVClient>("dsClients", "SELECT * FROM clients WHERE CLIENT_NR = :CLIENT_NR and storniert is null",
                               {{"CLIENT_NR", ACLIENT_NR}});
}

void TClientsService::Delete(TOVClient& AClient) {
  CheckDeleteRights();
  AdoptObject(AClient);
  RefuseSystemRowDelete(AClient.CLIENT_NR);
  AClient.CheckDelete();
  InTransaction([&] {
    // Exactly one marked row is required; the throw stops the cascades from running for a missing
    // or already deleted client.
    if (DeleteObject(AClient) != 1) ThrowNotFound();
    RunCascades(kClientCascades, "CLIENT_NR", AClient.CLIENT_NR);
  });
}

void TClientsService::Add(TOVClient& AClient) {
  CheckAddRights();
  AdoptObject(AClient);
  AClient.CheckInsert();
  RequireKeyForms(AClient, TOVWrittenRecord::New);
  // Passing an empty kept key means every named price table, contact and workgroup must be a live
  // row or unset.
  RequireLookupKeys(AClient, {});
  InTransaction([&] {
    InsertObject(AClient, AClient.CLIENT_NR, [&](platform::db::Params& params) {
      // Inside the insert, a zero relation-state date is written as NULL. The next client id is
      // drawn and written into both the object and the insert parameters.
      OVClearZeroDateParam(params, "NEW_RELATIONSTATEDATE");
      AClient.ClientID = OVGetNextClientId(GetConnection());
      params.set("NEW_CLIENTID", platform::db::Value(AClient.ClientID));
    });
  });
}

void TClientsService::Update(TOVClient& AClient) {
  CheckEditRights();
  AdoptObject(AClient);
  // Authorship is the stored row's, whatever the body carries.
  KeepCreationAudit(AClient, "clients", "client_nr", AClient.CLIENT_NR);
  AClient.CheckUpdate();
  // The lookup check runs through ModifyObjectChecked's callback; the client's own key lets
  // references it already holds stay.
  ModifyObjectChecked(AClient, AClient.CLIENT_NR, [&] { RequireLookupKeys(AClient, AClient.CLIENT_NR); });
}

void TClientsService::RequireLookupKeys(const TOVClient& AClient, const std::string& kept) {
  RequireLookupKey(PricegroupsEntity(), "pricetable_id_nr", AClient.pricetable_id_nr, kept);
  RequireLookupKey(ContactsEntity(), "maincontact_nr", AClient.maincontact_nr, kept);
  RequireLookupKey(WorkgroupsEntity(), "created_workgroup_nr", AClient.created_workgroup_nr, kept);
}
