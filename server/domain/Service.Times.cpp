#include "server/domain/Service.Times.h"

#include "platform/base/Text.h"
#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Activities.h"
#include "server/domain/Service.Entity.h"
#include "server/domain/Service.Pricegroups.h"
#include "server/domain/Service.Visibility.h"

namespace {

const std::string kDisplayColumns =
    OVSQLProjectDisplayColumns() +
    ",  u.firstname,u.lastname,u.persnr, "
    " t.*, td.todo_nr, td.text as taskname, td.todonumber as tasknumber, "
    " t.gps_latitude_start as location_lat, gps_longitude_start as location_lng, "
    " t.itemdate as DATE_CREATED, "
    " p.teamproject as isteamproject, p.state as projectstate, "
    " a.activityname, a.shortcut as activityshortcut, a.color as activitycolor, pg.pricegroupname";

// The statement of the list; `filter.user_nr` is resolved into `userNr`.
std::string BuildTimesSQL(platform::db::Connection& connection, const platform::web::WebContext* context,
                          const TTimesServiceFilterParams& filter, bool countOnly, std::string& userNr) {
  const TTimesVisibility sees = TimesVisibility(connection, context, filter.visibility, filter.user_nr);
  userNr = sees.user;

  std::string sql = std::string("SELECT  ") + (countOnly ? std::string("count(*)") : kDisplayColumns) + " " +
                    " FROM times t, projects p, projects pp, clients c, projecttypes pt, users u, todo td,"
                    " activities a, pricegroups pg "
                    " WHERE t.storniert is null and pp.storniert is null and p.storniert is null " +
                    std::string(filter.closedtoo ? "" : " and p.archived is null ") +
                    " and t.project_nr <> :emptyguid and p.parent_project_nr <> :emptyguid "
                    " and t.activity_nr = a.activity_nr "
                    " and t.pricegroup_nr = pg.pricegroup_nr "
                    " and " +
                    OVSQLProjectChainJoin() +
                    " and t.project_nr = p.project_nr "
                    " and td.todo_nr = t.todo_nr "
                    " and p.projecttype_nr = pt.projecttype_nr "
                    " and u.user_nr = t.user_nr ";

  if (!filter.search.empty()) sql = OVSQLAddWhere(sql, OVSQLTextSearch({"t.comment"}, "search"));
  if (OVIsGuidSet(filter.parent_project_nr)) sql = OVSQLAddWhere(sql, "p.parent_project_nr = :parent_project_nr");
  if (filter.output != opmJson) sql = OVSQLAddWhere(sql, "t.tilltime is not null");
  if (filter.haslocation) sql = OVSQLAddWhere(sql, "t.gps_latitude_start <> 0 and t.gps_longitude_start <> 0");
  return OVAddTimeRecordConditions(context, std::move(sql), filter, sees, filter.daterangefrom, filter.daterangetill);
}

constexpr std::string_view kStartOrder = "t.fromtime";

// The list's order. The record's key breaks ties (many records start at the same moment), so that every
// record is on exactly one page of the list, whatever plan the database picks for each page.
std::string TimesOrderClause(const std::string& sql, const std::string& sortField, const std::string& sortDirection) {
  const std::string direction = OVIsSortDirection(sortDirection) ? " " + platform::lowerAscii(sortDirection) : "";
  std::string order;
  if (sortField.empty() || platform::equalsNoCase(sortField, "itemdate"))
    order = std::string(kStartOrder) + direction;
  else if (platform::equalsNoCase(sortField, "minutes"))
    order = "t.minutesneeded" + direction;
  else
    order = OVSortClause(sql, sortField, sortDirection, kStartOrder);
  return order + ", t.times_nr" + direction;
}

// Whether the order is the start time's, which the indexes on `fromtime` (alone and after `user_nr`) give
// with the key as their last part.
bool OrdersByStart(const std::string& order) {
  return order.size() > kStartOrder.size() &&
         platform::equalsNoCase(order.substr(0, kStartOrder.size()), kStartOrder) &&
         (order[kStartOrder.size()] == ' ' || order[kStartOrder.size()] == ',');
}

void SetTimesQueryParams(TOVDataset& query, const TTimesServiceFilterParams& filter, const std::string& userNr) {
  // The statement's parameter names are read once for the filter's conditions and the list's own.
  const std::vector<std::string> names = platform::db::paramNames(query.SQL);
  OVSetTimeRecordParams(query.Params, names, filter, userNr);
  auto set = [&](std::string_view name, const std::string& value) {
    for (const auto& n : names)
      if (platform::equalsNoCase(n, name)) query.Params.set(name, platform::db::Value(value));
  };
  if (!filter.search.empty()) set("search", OVSQLSearchPattern(filter.search));
  set("parent_project_nr", filter.parent_project_nr);
}

}  // namespace

std::string PrepareTimesQuery(platform::db::Connection& connection, const platform::web::WebContext* context,
                              TOVDataset& query, const TTimesServiceFilterParams& filter, bool countOnly,
                              const std::string& sortField, const std::string& sortDirection) {
  std::string userNr;
  std::string sql = BuildTimesSQL(connection, context, filter, countOnly, userNr);
  std::string order;
  if (!countOnly) {
    order = TimesOrderClause(sql, sortField, sortDirection);
    sql = OVSQLSetOrderBy(sql, order);
  }
  query.Close();
  query.SQL = std::move(sql);
  query.Params.clear();
  SetTimesQueryParams(query, filter, userNr);
  return order;
}

const TOVEntityInfo& TimesEntity() {
  // The creation date is the database's default; the other properties not written are joined in by the lists.
  // The position the record was started at is stored as gps_*_start.
  static const TOVEntityStatements statements{
      .properties = OVPropertiesOf<TOVTimestamp>,
      .notWritten = {"date_created",     "client_nr",         "parent_project_nr", "clientname",    "clientid",
                     "mainprojectname",  "mainprojectnumber", "projectname",       "projectnumber", "taskname",
                     "tasknumber",       "lastname",          "firstname",         "persnr",        "activityname",
                     "activityshortcut", "activitycolor",     "pricegroupname",    "isteamproject", "projectstate"},
      .sources = {{"gps_latitude_start", "location_lat"}, {"gps_longitude_start", "location_lng"}}};
  static const TOVEntityInfo info{
      "updTimes",
      "times",
      "TIMES_NR",
      &statements,
      "Timestamp not found",
      {Userright::TimesView, Userright::TimesEdit, Userright::TimesAdd, Userright::TimesDelete, true},
      "t.times_nr"};
  return info;
}

TTimesService::TTimesService(TdmMain* AdmMain) : TOVEntityService(AdmMain, TimesEntity()) {}

void TTimesService::PrepareList(ListStatements& list, const TOVPagingParams& paging,
                                const TTimesServiceFilterParams& filter) {
  CheckListRights();
  TOVDataset& query = list.query;
  const std::string order =
      PrepareTimesQuery(GetConnection(), Context(), query, filter, false, paging.SortField, paging.SortDirection);
  // A page in start order reads `times` first, in the order of its index, and stops when the page is full;
  // left to itself, a server's planner may join and sort every record for each page instead. The whole
  // list (no page size) keeps the planner's choice. The count reads `times` first too, from an index that
  // holds every key it joins: MariaDB's own choice for a prepared count (from the clients through the
  // project index, the price groups buffered) read every record's row and took four times as long.
  const platform::db::Dialect dialect = GetConnection().dialect();
  if (paging.PageSize > 0 && OrdersByStart(order)) list.pageSql = platform::db::inWrittenJoinOrder(query.SQL, dialect);
  list.countSql = platform::db::inWrittenJoinOrder(query.SQL, dialect);
}

platform::db::Query TTimesService::GetAll(const TOVPagingParams& paging, const TTimesServiceFilterParams& filter) {
  ListStatements list;
  PrepareList(list, paging, filter);
  return OpenPagedList(list.query.SQL, list.query.Params, paging, list.pageSql, list.countSql);
}

void TTimesService::ForEachOfAll(const TOVPagingParams& paging, const TTimesServiceFilterParams& filter,
                                 const platform::db::Connection::RowVisitor& visit) {
  ListStatements list;
  PrepareList(list, paging, filter);
  ForEachOfPagedList(list.query.SQL, list.query.Params, paging, list.pageSql, list.countSql, visit);
}

void TTimesService::CheckNullParams(platform::db::Params& Cmd) {
  TServiceBase::CheckNullParams(Cmd);
  for (const char* name : {"NEW_FROMTIME", "NEW_TILLTIME", "NEW_PAUSEDSINCE", "NEW_TILLTIMEBEFOREROUNDING"})
    OVClearZeroDateParam(Cmd, name);
  if (platform::db::Value* archive = Cmd.find("NEW_BOOKINGARCHIVE_NR"); archive && archive->asText().empty())
    *archive = platform::db::Value::null(platform::db::FieldType::Text);
}

std::string TTimesService::VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) {
  TTimesServiceFilterParams filter;
  filter.visibility = mode;
  filter.closedtoo = true;
  TOVDataset query;
  PrepareTimesQuery(GetConnection(), Context(), query, filter, false);
  params = query.Params;
  return query.SQL;
}

std::unique_ptr<TOVTimestamp> TTimesService::GetByNR(const std::string& ATIMES_NR) {
  CheckListRights();
  return ReadObject<TOVTimestamp>(
      "dsTimes",
      "SELECT " + OVSQLProjectDisplayColumns() +
          ",  p.teamproject as isTeamproject,"
          " p.state as projectstate,  u.firstname,u.lastname,u.persnr,  t.*, t.gps_latitude_start as location_lat,"
          " gps_longitude_start as location_lng  FROM projects p, projects pp, clients c, projecttypes pt, times t,"
          " users u  WHERE t.storniert is null and " +
          OVSQLProjectChainJoin() +
          " and t.project_nr = p.project_nr  and p.projecttype_nr = pt.projecttype_nr  and u.user_nr = t.user_nr "
          " and t.TIMES_NR = :TIMES_NR ",
      {{"TIMES_NR", ATIMES_NR}});
}

TTimesService::StoredRecord TTimesService::ReadStored(const std::string& key) {
  platform::db::Connection& connection = GetConnection();
  std::string sql =
      "select project_nr, todo_nr, user_nr, minutesneeded, bookingarchive_nr, creator_nr, date_created from times"
      " where times_nr = :TIMES_NR and storniert is null";
  // SQLite's write transactions are exclusive already; the servers lock the row until the end.
  if (connection.dialect() == platform::db::Dialect::MySQL) sql += " for update";
  const platform::db::Query row = connection.open(sql, {{"TIMES_NR", key}});
  StoredRecord stored;
  if (row.eof()) return stored;
  stored.live = true;
  stored.project_nr = row.value(0).asText();
  stored.todo_nr = row.value(1).asText();
  stored.user_nr = row.value(2).asText();
  stored.minutes = row.value(3).asInt();
  stored.bookingarchive_nr = row.value(4).asText();
  stored.creator_nr = row.value(5).asText();
  stored.date_created = OVFromDBDateTime(row.value(6));
  return stored;
}

namespace {

// One of the three totals a record books into: the `minutesneeded` of the rows `where` names (by the
// parameters PROJECT_NR, USER_NR, TODO_NR).
struct TOVMinutesTotal {
  const char* table;
  const char* where;
  const char* name;  // for the refusal
};
constexpr TOVMinutesTotal kAssignmentTotal{
    "userprojects", "project_nr = :PROJECT_NR and user_nr = :USER_NR and storniert is null", "project assignment"};
constexpr TOVMinutesTotal kProjectTotal{"projects", "project_nr = :PROJECT_NR", "project"};
constexpr TOVMinutesTotal kTaskTotal{"todo", "todo_nr = :TODO_NR", "task"};

// What the total columns hold: INT on MariaDB and SQL Server, and the same bound on SQLite, whose columns would
// take any number and so keep totals that the other databases cannot read back.
constexpr std::int64_t kMaxTotalMinutes = 2147483647;

// Adds :MINUTES to the total; refuses (before writing) a change that would take it out of the column's range,
// so that the caller's transaction writes nothing.
void BookTotal(platform::db::Connection& connection, const platform::web::WebContext* context,
               const TOVMinutesTotal& total, platform::db::Params params) {
  params.set("LOWEST", platform::db::Value(-kMaxTotalMinutes - 1));
  params.set("HIGHEST", platform::db::Value(kMaxTotalMinutes));
  const std::string table(total.table), where(total.where);
  if (OVDBOpenSqlCheckCount(connection, context,
                            "select count(*) from " + table + " where " + where +
                                " and (COALESCE(minutesneeded, 0) + :MINUTES < :LOWEST"
                                " or COALESCE(minutesneeded, 0) + :MINUTES > :HIGHEST)",
                            params))
    throw EServiceRefused("The booked minutes of the " + std::string(total.name) + " would exceed " +
                          std::to_string(kMaxTotalMinutes) + ", the most its total holds; nothing was saved.");
  OVDBExecuteSQL(connection, context,
                 "update " + table +
                     " set minutesneeded = COALESCE(minutesneeded, 0) + :MINUTES,"
                     " LastChange = :utcnow where " +
                     where,
                 params);
}

}  // namespace

void TTimesService::BookMinutes(platform::db::Connection& connection, const platform::web::WebContext* context,
                                const std::string& projectNr, const std::string& todoNr, std::int64_t minutes,
                                const std::string& userNr) {
  const platform::db::Params params{
      {"MINUTES", platform::db::Value(minutes)}, {"PROJECT_NR", projectNr}, {"USER_NR", userNr}, {"TODO_NR", todoNr}};
  BookTotal(connection, context, kAssignmentTotal, params);
  BookTotal(connection, context, kProjectTotal, params);
  if (OVIsGuidSet(todoNr)) BookTotal(connection, context, kTaskTotal, params);
}

void TTimesService::BeginTransactionWork() { pendingMinutes_.clear(); }

void TTimesService::FinishTransactionWork() {
  // Summed per row first: a split or a change that moves minutes within one total writes it once or not at
  // all. Then table by table, each in key order.
  std::map<std::pair<std::string, std::string>, std::int64_t> assignments;
  std::map<std::string, std::int64_t> projects, tasks;
  for (const auto& [targets, minutes] : pendingMinutes_) {
    const auto& [project, task, user] = targets;
    assignments[{project, user}] += minutes;
    projects[project] += minutes;
    if (OVIsGuidSet(task)) tasks[task] += minutes;
  }
  pendingMinutes_.clear();
  platform::db::Connection& connection = GetConnection();
  using platform::db::Params;
  using platform::db::Value;
  for (const auto& [key, minutes] : assignments)
    if (minutes != 0)
      BookTotal(connection, Context(), kAssignmentTotal,
                Params{{"MINUTES", Value(minutes)}, {"PROJECT_NR", key.first}, {"USER_NR", key.second}});
  for (const auto& [project, minutes] : projects)
    if (minutes != 0)
      BookTotal(connection, Context(), kProjectTotal, Params{{"MINUTES", Value(minutes)}, {"PROJECT_NR", project}});
  for (const auto& [task, minutes] : tasks)
    if (minutes != 0)
      BookTotal(connection, Context(), kTaskTotal, Params{{"MINUTES", Value(minutes)}, {"TODO_NR", task}});
}

TTimesService::TBookedRecord TTimesService::LockBooked(const std::string& key) { return ReadStored(key); }

void TTimesService::LockUser(const std::string& user_nr) {
  platform::db::Connection& connection = GetConnection();
  // The user's row is written too: on a cluster of MariaDB nodes a lock holds only on its own node, while two
  // transactions that wrote the same row cannot both commit.
  OVClaimRow(connection, "users", "user_nr", user_nr);
  // SQLite's write transactions are exclusive already; the servers lock the row until the end.
  const std::string lock = connection.dialect() == platform::db::Dialect::MySQL ? " for update" : "";
  connection.open("select user_nr from users where user_nr = :USERNR" + lock, {{"USERNR", user_nr}});
}

void TTimesService::CheckNoOtherRunning(const std::string& user_nr, const std::string& times_nr) {
  const platform::db::Query running = GetConnection().open(
      "select times_nr from times where user_nr = :USERNR and tilltime is null and storniert is null"
      " and times_nr <> :TIMESNR",
      {{"USERNR", user_nr}, {"TIMESNR", times_nr}});
  if (!running.eof())
    throw EServiceRefused("TILLTIME must not be empty: the user has a running record already (" +
                          running.value(0).asText() + ")");
}

void TTimesService::BookChange(const TBookedRecord& before, const TBookedRecord& after) {
  auto book = [&](const TBookedRecord& record, std::int64_t minutes) {
    if (minutes == 0) return;
    if (InOwnTransaction())
      pendingMinutes_[{record.project_nr, record.todo_nr, record.user_nr}] += minutes;
    else
      BookMinutes(GetConnection(), Context(), record.project_nr, record.todo_nr, minutes, record.user_nr);
  };
  const bool sameTargets = before.live && after.live && platform::equalsNoCase(before.project_nr, after.project_nr) &&
                           platform::equalsNoCase(before.todo_nr, after.todo_nr) &&
                           platform::equalsNoCase(before.user_nr, after.user_nr);
  if (sameTargets) {
    book(after, after.minutes - before.minutes);
    return;
  }
  if (before.live) book(before, -before.minutes);
  if (after.live) book(after, after.minutes);
}

void TTimesService::CheckOtherUserRight(const std::string& user_nr) {
  // A record without a user is not the caller's: writing it is acting for others.
  RequireOwnUser(user_nr, Userright::TimesSplit, TUnsetUser::Other);
}

bool TTimesService::IsOwnOrAdmin(const std::string& user_nr) const {
  return OVIsAdmin(Context()) || (OVIsGuidSet(user_nr) && platform::equalsNoCase(user_nr, OVGetUserNr(Context())));
}

void TTimesService::CheckWriteForUser(const std::string& user_nr) {
  if (IsOwnOrAdmin(user_nr) || HasTimesVisibilityRight(GetConnection(), Context())) return;
  throw EServiceRefused(std::string(UserrightsDeniedMessage));
}

void TTimesService::CheckWrittenForUser(const std::string& key, const std::string& user_nr) {
  if (!IsOwnOrAdmin(user_nr) && !IsVisible(key)) throw EServiceRefused(std::string(UserrightsDeniedMessage));
}

void TTimesService::CheckTaskOfProject(const std::string& todo_nr, const std::string& project_nr) {
  if (!OVIsGuidSet(todo_nr)) return;
  OVRequireVisibleTask(DM, Context(), todo_nr);
  platform::db::Connection& connection = GetConnection();
  const platform::db::Query task = connection.open(
      "select project_nr from todo where todo_nr = :TODO_NR and storniert is null", {{"TODO_NR", todo_nr}});
  if (task.eof()) throw EServiceMissing("task not found: " + todo_nr);
  if (!platform::equalsNoCase(task.value(0).asText(), project_nr))
    throw EServiceRefused("Task \"" + OVDBGetTaskFullname(connection, todo_nr) + "\" is not a task of project \"" +
                          OVDBGetProjectFullname(connection, project_nr) + "\"");
}

void TTimesService::RequireCatalogueKeys(const std::string& activity_nr, const std::string& pricegroup_nr,
                                         const std::string& kept) {
  RequireLookupKey(ActivitiesEntity(), "activity_nr", activity_nr, kept);
  RequireLookupKey(PricegroupsEntity(), "pricegroup_nr", pricegroup_nr, kept);
}

void TTimesService::Add(TOVTimestamp& ATimestamp) {
  CheckAddRights();
  AdoptObject(ATimestamp);
  // The keys first: the record's checks read one of them (its booking archive).
  RequireKeyForms(ATimestamp, TOVWrittenRecord::New);
  ATimestamp.CheckInsert();
  platform::db::Connection& connection = GetConnection();
  CheckWriteForUser(ATimestamp.user_nr);
  OVRequireVisibleProject(DM, Context(), ATimestamp.project_nr);
  OVCheckProjectAssignedToUser(connection, ATimestamp.user_nr, ATimestamp.project_nr);
  OVCheckProjectHasTimeAccount(connection, ATimestamp.project_nr);
  CheckTaskOfProject(ATimestamp.todo_nr, ATimestamp.project_nr);
  RequireCatalogueKeys(ATimestamp.Activity_Nr, ATimestamp.pricegroup_nr);
  InTransaction([&] {
    RequireUnarchivedProject(ATimestamp.project_nr);
    if (ATimestamp.tilltime.isZero()) {
      LockUser(ATimestamp.user_nr);
      CheckNoOtherRunning(ATimestamp.user_nr, ATimestamp.TIMES_NR);
    }
    InsertObject(ATimestamp, ATimestamp.TIMES_NR);
    CheckWrittenForUser(ATimestamp.TIMES_NR, ATimestamp.user_nr);
    BookChange({}, LockBooked(ATimestamp.TIMES_NR));
  });
}

void TTimesService::Update(TOVTimestamp& ATimestamp) {
  CheckEditRights();
  AdoptObject(ATimestamp);
  platform::db::Connection& connection = GetConnection();
  const std::string key = ATimestamp.TIMES_NR;
  // The stored row's booking archive replaces the body's, which is yet of the one form as every key of a write.
  std::string archive = ATimestamp.Bookingarchive_Nr;
  RequireKeyForms({{"bookingarchive_nr", archive}});
  InTransaction([&] {
    // A record left without an end takes the user's lock first, in the order the live recording takes it.
    const bool running = ATimestamp.tilltime.isZero();
    if (running) LockUser(OVIsGuidEmpty(ATimestamp.user_nr) ? OVGetUserNr(Context()) : ATimestamp.user_nr);
    const StoredRecord stored = ReadStored(key);
    if (!stored.live) ThrowNotFound();
    RequireVisible(key);
    // Whether a record belongs to a booking archive is the stored row's business, never the request's.
    OVCheckBookingArchive(stored.bookingarchive_nr);
    ATimestamp.Bookingarchive_Nr = stored.bookingarchive_nr;
    ATimestamp.Creator_Nr = stored.creator_nr;
    ATimestamp.Date_Created = stored.date_created;
    ATimestamp.CheckUpdate();
    RequireKeyForms(ATimestamp, TOVWrittenRecord::Changed);
    CheckWriteForUser(ATimestamp.user_nr);
    const bool projectChanged = !platform::equalsNoCase(stored.project_nr, ATimestamp.project_nr);
    if (projectChanged) OVRequireVisibleProject(DM, Context(), ATimestamp.project_nr);
    RequireUnarchivedProject(ATimestamp.project_nr, key);
    OVCheckProjectAssignedToUser(connection, ATimestamp.user_nr, ATimestamp.project_nr);
    // The task as stored is the record's business: tasks move between colleagues and into the pool, and a
    // record on a task handed on stays its user's to correct. A new task, or the task on a new project, is
    // checked.
    if (projectChanged || !platform::equalsNoCase(stored.todo_nr, ATimestamp.todo_nr))
      CheckTaskOfProject(ATimestamp.todo_nr, ATimestamp.project_nr);
    RequireCatalogueKeys(ATimestamp.Activity_Nr, ATimestamp.pricegroup_nr, key);
    if (running) {
      LockUser(ATimestamp.user_nr);
      CheckNoOtherRunning(ATimestamp.user_nr, key);
    }
    const TBookedRecord before = stored;
    ModifyObject(ATimestamp, key);
    CheckWrittenForUser(key, ATimestamp.user_nr);
    BookChange(before, LockBooked(key));
  });
}

void TTimesService::Delete(TOVTimestamp& ATimestamp) {
  CheckDeleteRights();
  AdoptObject(ATimestamp);
  ATimestamp.CheckDelete();
  InTransaction([&] {
    const StoredRecord stored = ReadStored(ATimestamp.TIMES_NR);
    if (!stored.live) ThrowNotFound();
    RequireVisible(ATimestamp.TIMES_NR);
    OVCheckBookingArchive(stored.bookingarchive_nr);
    const TBookedRecord before = stored;
    // Only the request that really marked the live row books its minutes back (also the negative minutes
    // of a running record).
    if (DeleteObject(ATimestamp) != 1) ThrowNotFound();
    BookChange(before, LockBooked(ATimestamp.TIMES_NR));
  });
}
