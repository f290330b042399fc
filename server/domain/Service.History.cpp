/*
 * Gives history entries their entity description and builds the SQL that limits them to what the
 * caller may see. VisibleHistorySQL narrows the base select to the caller's own or
 * assigned-project entries. BuildHistorySQL adds the list filters, security levels and sort order
 * to it, and VisibleEntrySQL adds one key instead. Every read, delete, revive check and update
 * check goes through these statements, so an entry hidden from the caller behaves as a missing
 * one. Writes run their checks in a transaction or in the ModifyObjectChecked callback.
 */
#include "server/domain/Service.History.h"

#include "platform/base/Text.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Users.h"
#include "server/domain/Service.Visibility.h"

namespace {

// The date, task and time record are read too, so that an entry read and written back keeps them.
const std::string kHistoryColumns =
    "SELECT " + OVSQLProjectDisplayColumns({.keys = false}) +
    ",  u.firstname,u.lastname, h.HISTORY_NR, h.PROJECT_NR, h.user_nr, h.text,"
    " h.itemdate, h.todo_nr, h.times_nr, c.client_nr,  h.date_created, h.creator_nr, h.lastchange,"
    " h.lastchangeby_nr  FROM projects p, projects pp, clients c, history h, users u ";
// The chain join gives p the entry's project and pp its main project; both must be neither
// storniert nor archived, so entries of such projects drop out of every statement here.
const std::string kHistoryJoins =
    "pp.storniert is null and p.storniert is null and p.archived is null "
    " and " +
    OVSQLProjectChainJoin() +
    " and h.project_nr = p.project_nr "
    " and u.user_nr = h.user_nr ";

// The live entries of live, not archived projects; `deletedToo`: deleted entries of such projects as well.
std::string HistorySelect(bool deletedToo) {
  // kHistoryJoins starts a condition, so the optional filter ends in "and"; with deletedToo false
  // the WHERE reads "h.storniert is null and pp.storniert is null ...".
  return kHistoryColumns + " WHERE " + (deletedToo ? "" : "h.storniert is null and ") + kHistoryJoins;
}

}  // namespace

// The function-local statics are built once on first call and shared by every service instance.
const TOVEntityInfo& HistoryEntity() {
  // The properties not written are joined in by the lists.
  static const TOVEntityStatements statements{
      .properties = OVPropertiesOf<TOVHistory>,
      .notWritten = {"client_nr", "parent_project_nr", "clientname", "clientid", "mainprojectname", "mainprojectnumber",
                     "projectname", "projectnumber", "taskname", "tasknumber", "lastname", "firstname"}};
  // updateRevives is set so that Update also brings back an entry that was deleted.
  static const TOVEntityInfo info{
      "updHistory",
      "history",
      "HISTORY_NR",
      &statements,
      "History not found",
      {Userright::HistoryView, Userright::HistoryEdit, Userright::HistoryAdd, Userright::HistoryDelete},
      /*listKey=*/{},
      /*updateRevives=*/true};
  return info;
}

THistoryService::THistoryService(TdmMain* AdmMain) : TOVEntityService(AdmMain, HistoryEntity()) {}

std::string THistoryService::VisibleHistorySQL(bool deletedToo) {
  std::string sql = HistorySelect(deletedToo);
  // The filter is added only when the context carries a user number: then the entry must be the
  // caller's own or lie in a project assigned to him.
  if (OVIsGuidSet(OVGetUserNr(Context()))) {
    sql = OVSQLAddWhere(sql, "(h.user_nr = :ovuser_nr) or (" + OVSQLAssignedProject("h.project_nr") + ")");
  }
  return sql;
}

std::string THistoryService::BuildHistorySQL(platform::db::Params& params, const std::string& SortField,
                                             const std::string& SortDirection, const std::string& search,
                                             const std::string& client_nr, const std::string& project_nr) {
  std::string sql = VisibleHistorySQL();
  if (!search.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"h.text"}, "search"));
    params.set("search", OVSQLSearchPattern(search));
  }
  if (!client_nr.empty()) {
    sql = OVSQLAddWhere(sql, "c.client_nr = :client_nr");
    params.set("client_nr", client_nr);
  }
  if (!project_nr.empty()) {
    // Matching pp as well lets a main project's number select the entries of every project below
    // it.
    sql = OVSQLAddWhere(sql, "h.project_nr = :project_nr or pp.project_nr = :project_nr");
    params.set("project_nr", project_nr);
  }
  // Security levels apply to the project, the main project and the client. Sorting comes next, and
  // macro expansion runs last over the finished statement.
  sql = OVSQLAddSecurityLevels(sql, Context(), {"p", "pp", "c"});
  return OVExpandSQLMacros(OVSetPlainSortOrder(sql, SortField, SortDirection), Context());
}

std::vector<std::unique_ptr<TOVHistory>> THistoryService::GetAll(const TOVPagingParams& paging,
                                                                 const std::string& search,
                                                                 const std::string& client_nr,
                                                                 const std::string& project_nr,
                                                                 const std::string& /*todo_nr*/) {
  CheckListRights();
  platform::db::Params params;
  const std::string sql =
      BuildHistorySQL(params, paging.SortField, paging.SortDirection, search, client_nr, project_nr);
  return OVQueryToObjects<TOVHistory>(OpenPagedList(sql, params, paging));
}

std::string THistoryService::VisibleEntrySQL(bool deletedToo) {
  // Security levels are added before the key filter, so a single-entry read obeys the same rule as
  // the list.
  return OVSQLAddWhere(OVSQLAddSecurityLevels(VisibleHistorySQL(deletedToo), Context(), {"p", "pp", "c"}),
                       "h.HISTORY_NR = :HISTORY_NR");
}

std::unique_ptr<TOVHistory> THistoryService::GetByNR(const std::string& history_nr) {
  CheckListRights();
  return ReadObject<TOVHistory>("dsHistory", VisibleEntrySQL(), {{"HISTORY_NR", history_nr}});
}

void THistoryService::RequireVisible(const std::string& history_nr) {
  // A key the caller may not see and a key that does not exist both give the entity's "History not
  // found".
  if (GetRecordCount(VisibleEntrySQL(), {{"HISTORY_NR", history_nr}}) == 0)
    throw EServiceMissing(std::string(Entity().notFound));
}

bool THistoryService::IsChangeable(const std::string& history_nr) {
  // With deletedToo true, a deleted entry still counts, so the caller can revive it as long as he
  // would see it.
  return GetRecordCount(VisibleEntrySQL(true), {{"HISTORY_NR", history_nr}}) > 0;
}

// Rights first, so that a caller without them learns nothing of which keys exist.
void THistoryService::Delete(TOVHistory& AHistory) {
  CheckDeleteRights();
  // The visibility check and the delete share one transaction.
  InTransaction([&] {
    RequireVisible(AHistory.HISTORY_NR);
    DeleteObjectChecked(AHistory);
  });
}

void THistoryService::Add(TOVHistory& AHistory) {
  CheckAddRights();
  // All checks that need no lock run before the transaction opens.
  RequireKeyForms(AHistory, TOVWrittenRecord::New);
  // No right lets a user keep history in another's name.
  RequireOwnUser(AHistory.USER_NR, {});
  RequireLookupKey(UsersEntity(), "user_nr", AHistory.USER_NR);
  OVRequireVisibleProject(DM, Context(), AHistory.PROJECT_NR);
  OVRequireVisibleTask(DM, Context(), AHistory.TODO_NR);
  OVRequireVisibleTimeRecord(DM, Context(), AHistory.TIMES_NR);
  InTransaction([&] {
    // The archived check runs inside the transaction together with the insert.
    RequireUnarchivedProject(AHistory.PROJECT_NR);
    AddObject(AHistory, AHistory.HISTORY_NR);
  });
}

void THistoryService::Update(TOVHistory& AHistory) {
  CheckEditRights();
  AdoptObject(AHistory);
  // The checks inside the callback run as part of ModifyObjectChecked, so each one applies to the
  // entry being changed.
  ModifyObjectChecked(AHistory, AHistory.HISTORY_NR, [&] {
    RequireOwnUserKept(AHistory.HISTORY_NR, AHistory.USER_NR, {});
    RequireLookupKey(UsersEntity(), "user_nr", AHistory.USER_NR);
    OVRequireVisibleProject(DM, Context(), AHistory.PROJECT_NR);
    RequireUnarchivedProject(AHistory.PROJECT_NR, AHistory.HISTORY_NR);
    OVRequireVisibleTask(DM, Context(), AHistory.TODO_NR);
    // The time record an entry stems from stays as stored (it may be gone since); a new one is checked.
    const platform::db::Query stored = GetConnection().open(
        "select times_nr from history where history_nr = :HISTORY_NR", {{"HISTORY_NR", AHistory.HISTORY_NR}});
    // The time record is checked when there is no stored row or when it differs from the stored
    // one, compared without case: stored "AB" and given "ab" count as unchanged and skip the
    // check.
    if (stored.eof() || !platform::equalsNoCase(stored.value(0).asText(), AHistory.TIMES_NR))
      OVRequireVisibleTimeRecord(DM, Context(), AHistory.TIMES_NR);
    // Authorship is the stored row's, whatever the body carries.
    KeepCreationAudit(AHistory, "history", "history_nr", AHistory.HISTORY_NR);
    // CheckUpdate runs last, after the creation audit has been copied from the stored row.
    AHistory.CheckUpdate();
  });
}

void THistoryService::CheckNullParams(platform::db::Params& Cmd) {
  // The base handling runs first, and only then are the date and the two keys adjusted.
  TOVEntityService::CheckNullParams(Cmd);
  OVClearZeroDateParam(Cmd, "NEW_ITEMDATE");
  OVMarkEmptyGuidParam(Cmd, "NEW_TODO_NR");
  OVMarkEmptyGuidParam(Cmd, "NEW_TIMES_NR");
}
