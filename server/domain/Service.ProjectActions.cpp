/*
 * Carries out single-value project actions and builds the filter records of the filtered task and
 * time counts from a JSON object. The operations are driven by tables and switches: kFields gives
 * a setter's column, and CountRows gives each counter its right, its missing-key name and its
 * ordered levels of SQL. SumSql, KeyOf and NamesOf pick the text for an owner. Each public
 * operation calls CreateDatamod before it touches the connection and checks the caller's rights
 * before anything else it reads. The minute recount and the assignment to several projects run
 * their writes inside InTransaction.
 */
#include "server/domain/Service.ProjectActions.h"

#include <cctype>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "common/vxString.h"
#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVWorkgroups.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVParameters.h"
#include "server/core/OVTimeFuncs.h"
#include "server/core/OVUserrights.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Projecttypes.h"
#include "server/domain/Service.Tasks.h"
#include "platform/base/Text.h"

namespace {

using platform::db::Params;
using platform::db::Value;
using TOwner = TProjectActionsService::TOwner;
using TCount = TProjectActionsService::TCount;
using TField = TProjectActionsService::TField;

// The rights of a project change, passed to CheckUserrights by SetField and by RecalcMinutesNeeded
// for any owner but a task.
constexpr std::initializer_list<std::string_view> kProjectChange = {Userright::ProjectsEdit, Userright::ProjectsAdd};

// Pairs a setter field with the projects column it writes; SetField looks the column up here.
struct TFieldRow {
  TField field;
  const char* column;
};

// Each of the five TField values appears exactly once, so SetField finds a column for every value
// of the enum.
constexpr TFieldRow kFields[] = {
    {TField::State, "state"},       {TField::AccountMode, "accountmode"},
    {TField::Progress, "progress"}, {TField::ProjectType, "projecttype_nr"},
    {TField::Name, "projectname"},
};

// One level of a counter's key precedence: the record that the key names and the rows counted for it
// (:KEY bound to the key).
struct TCountLevel {
  TOwner owner;
  const char* sql;
};

// A counter's table row: the right CheckUserrights demands, the parameter OVParameterMissing names
// when no level has a GUID key, and the levels that Count tries in order.
struct TCountRow {
  TCount what;
  std::string_view right;
  const char* missingKey;
  std::vector<TCountLevel> levels;  // in precedence order
};

// The shared head of the document counters. It ends in " and ", so the condition each level
// appends completes the where clause.
const std::string kDocumentLinks =
    "select count(*) from documentprojects dp, documents d where dp.document_nr = d.document_nr"
    " and dp.storniert is null and d.storniert is null and ";

// Builds the counter table once, on the first call. The three document texts are function statics
// declared before rows, so the c_str pointers that rows keeps stay valid for as long as the table.
const std::vector<TCountRow>& CountRows() {
  static const std::string documentsOfTask = kDocumentLinks + "dp.todo_nr = :KEY";
  static const std::string documentsOfProject = kDocumentLinks + "dp.project_nr = :KEY and dp.todo_nr = :emptyguid";
  static const std::string documentsOfClient = kDocumentLinks + "dp.client_nr = :KEY and dp.todo_nr = :emptyguid";
  static const std::vector<TCountRow> rows = {
      {TCount::Contacts,
       Userright::ContactsView,
       "client_nr",
       {{TOwner::Client, "select count(*) from contacts where storniert is null and client_nr = :KEY"}}},
      {TCount::SubProjects,
       Userright::ProjectsView,
       "project_nr",
       {{TOwner::Project,
         "select count(*) from projects where storniert is null and parent_project_nr = :KEY"
         " and project_nr <> parent_project_nr"},
        {TOwner::Client, "select count(*) from projects where storniert is null and client_nr = :KEY"}}},
      {TCount::TeamSubProjects,
       Userright::ProjectsView,
       "project_nr",
       {{TOwner::Project,
         "select count(*) from projects where storniert is null and parent_project_nr = :KEY"
         " and project_nr <> parent_project_nr and teamproject = 1"},
        {TOwner::Client,
         "select count(*) from projects where storniert is null and client_nr = :KEY and teamproject = 1"}}},
      {TCount::Users,
       Userright::UsersView,
       "project_nr",
       {{TOwner::Project,
         "select count(*) from userprojects up, users u where up.user_nr = u.user_nr and up.storniert is null"
         " and u.storniert is null and up.project_nr = :KEY"}}},
      {TCount::Documents,
       Userright::DocumentsView,
       "project_nr",
       {{TOwner::Task, documentsOfTask.c_str()},
        {TOwner::Project, documentsOfProject.c_str()},
        {TOwner::Client, documentsOfClient.c_str()}}},
      {TCount::Notes,
       Userright::NotesView,
       "project_nr",
       {{TOwner::Task, "select count(*) from notes where storniert is null and todo_nr = :KEY"},
        {TOwner::Project,
         "select count(*) from notes where storniert is null and project_nr = :KEY and todo_nr = :emptyguid"},
        {TOwner::Client,
         "select count(*) from notes where storniert is null and client_nr = :KEY and todo_nr = :emptyguid"}}},
      {TCount::Projectitems,
       Userright::ProjectitemsView,
       "project_nr",
       {{TOwner::Project, "select count(*) from projectitems where storniert is null and project_nr = :KEY"},
        {TOwner::Client, "select count(*) from projectitems where storniert is null and client_nr = :KEY"}}},
  };
  return rows;
}

const std::string& KeyOf(TOwner owner, const TProjectActionsService::TKeys& keys) {
  switch (owner) {
    case TOwner::Client: return keys.client_nr;
    case TOwner::Project: return keys.project_nr;
    case TOwner::Task: break;
  }
  return keys.todo_nr;
}

// How an owner is named: its word in the answer of a missing one ("task not found: <key>") and its key
// parameter, whose message names it when it is no GUID.
struct TOwnerNames {
  const char* word;
  const char* keyName;
};
// Example: TOwner::Project gives the word "project" and the key name "project_nr", which
// MinutesNeeded turns into "project not found: <key>".
TOwnerNames NamesOf(TOwner owner) {
  switch (owner) {
    case TOwner::Client: return {"client", "client_nr"};
    case TOwner::Project: return {"project", "project_nr"};
    case TOwner::Task: break;
  }
  return {"task", "todo_nr"};
}
const char* KeyName(TOwner owner) { return NamesOf(owner).keyName; }

// The minutes of the stopped, live records; time records carry no client, so a client's are those of its
// projects.
const char* SumSql(TOwner owner) {
  switch (owner) {
    case TOwner::Client:
      return "select sum(t.minutesneeded) as minutes from times t, projects p where t.project_nr = p.project_nr"
             " and p.client_nr = :KEY and t.storniert is null and t.tilltime is not null";
    case TOwner::Project:
      return "select sum(minutesneeded) as minutes from times where project_nr = :KEY and storniert is null"
             " and tilltime is not null";
    case TOwner::Task: break;
  }
  return "select sum(minutesneeded) as minutes from times where todo_nr = :KEY and storniert is null"
         " and tilltime is not null";
}

// The JSON reader's text access: a missing key or null is empty, a number or Boolean its JSON text.
std::string JsonText(const platform::web::Json& object, const char* key) {
  // A value that is not an object, a missing key and an explicit null all read as empty.
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  // A string gives its contents; anything else is serialised with dump, so 5 becomes "5" and true
  // becomes "true".
  return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string JsonLower(const platform::web::Json& object, const char* key) {
  std::string text = JsonText(object, key);
  // Lower-cases byte by byte; the cast to unsigned char keeps bytes above 127 valid arguments for
  // tolower.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole number of the text, else the fallback.
long long JsonInt(const platform::web::Json& object, const char* key, long long fallback) {
  // Missing, empty or non-numeric text yields the fallback, because parseInteger's empty optional
  // falls through to value_or.
  return platform::parseInteger(JsonText(object, key)).value_or(fallback);
}

// A byte-sized filter value: negative gives `negative`, above a byte gives the fallback.
std::uint8_t JsonByte(const platform::web::Json& object, const char* key, long long fallback, std::uint8_t negative) {
  // Traces: for priority (fallback 255, negative 255), -1 gives 255, 300 gives 255 and 7 gives 7.
  // For timestampstate (fallback -1), a missing key reads -1 and takes the negative branch. A
  // value of 300 also gives the negative value, because the fallback itself is below zero.
  const long long value = JsonInt(object, key, fallback);
  if (value < 0) return negative;
  return value > 255 ? static_cast<std::uint8_t>(fallback < 0 ? negative : fallback) : static_cast<std::uint8_t>(value);
}

// Reads the fields both filter records share, so F needs the visibility, key and date-range
// members assigned below.
template <class F>
void ReadCommon(F& filter, const platform::web::Json& object, const TOVCountDateRange& range) {
  // A missing visibility reads as 0, which OVEnumFromInt maps with ovvmOwn passed as its default.
  filter.visibility = OVEnumFromInt(JsonInt(object, "visibility", 0), ovvmOwn);
  filter.user_nr = JsonLower(object, "user_nr");
  filter.client_nr = JsonLower(object, "client_nr");
  filter.project_nr = JsonLower(object, "project_nr");
  filter.parent_project_nr = JsonLower(object, "parent_project_nr");
  // The preset comes from the query-string record, not from the JSON object, with ovfdDateAll
  // passed as the default.
  filter.daterange = OVEnumFromInt(range.daterange, ovfdDateAll);
  filter.daterangefrom = range.from;
  filter.daterangetill = range.till;
  // Any other preset overwrites range.from and range.till with the bounds OVGetDateRange computes;
  // only 'all' and 'user-defined' keep them as given.
  if (filter.daterange != ovfdDateAll && filter.daterange != ovfdDateUserdefined)
    OVGetDateRange(filter.daterange, filter.daterangefrom, filter.daterangetill);
}

}  // namespace

// The task count's filter adds three fields to the shared ones: the task category, the task state
// (-1 when absent or not a number) and the priority.
TTasksServiceFilterParams OVTasksCountFilter(const platform::web::Json& object, const TOVCountDateRange& range) {
  TTasksServiceFilterParams filter;
  ReadCommon(filter, object, range);
  filter.todocategory_nr = JsonLower(object, "todocategory_nr");
  filter.taskstate = static_cast<int>(JsonInt(object, "taskstate", -1));
  // A missing, negative or over-byte priority becomes 255, as traced in JsonByte.
  filter.priority = JsonByte(object, "priority", 255, 255);
  return filter;
}

// The time count's filter adds the task key, the project type, three byte-sized states and the
// location flag to the shared fields.
TTimesServiceFilterParams OVTimesCountFilter(const platform::web::Json& object, const TOVCountDateRange& range) {
  TTimesServiceFilterParams filter;
  ReadCommon(filter, object, range);
  filter.todo_nr = JsonLower(object, "todo_nr");
  filter.projecttype_nr = JsonLower(object, "projecttype_nr");
  // A project state that is missing, negative or above 255 becomes kAnyProjectState.
  filter.projectstate = JsonByte(object, "projectstate", kAnyProjectState, kAnyProjectState);
  filter.timestampstate = JsonByte(object, "timestampstate", -1, kAnyTimestampState);
  filter.accountmode = JsonByte(object, "accountmode", -1, kAnyAccountMode);
  // Reads the raw value rather than going through JsonText, so a JSON Boolean counts as such. A
  // string is compared lower-cased, so "TRUE" counts as true. Any other value, including the
  // number 1 (text "1"), gives false, and so does a non-object.
  const auto location = object.is_object() ? object.find("haslocation") : object.end();
  filter.haslocation = object.is_object() && location != object.end() &&
                       (location->is_boolean() ? location->get<bool>() : JsonLower(object, "haslocation") == "true");
  return filter;
}

TProjectActionsService::TProjectActionsService(TdmMain* AdmMain) : TProjectsService(AdmMain) {}

// Projects go through this service's IsVisible, clients and tasks through OVIsVisibleTo with their
// own service type. Task falls out of the switch to the last line.
bool TProjectActionsService::Sees(TOwner owner, const std::string& key) {
  CreateDatamod();
  switch (owner) {
    case TOwner::Project: return IsVisible(key);
    case TOwner::Client: return OVIsVisibleTo<TClientsService>(DM, Context(), key);
    case TOwner::Task: break;
  }
  return OVIsVisibleTo<TTasksService>(DM, Context(), key);
}

// Checks run in this order: rights, the project key, the value, then visibility. So an
// out-of-range progress on a hidden project fails with the value error, not with not-found.
void TProjectActionsService::SetField(const std::string& project_nr, TField field, const Value& value) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckUserrights(connection, Context(), kProjectChange, {}, true);
  const std::string project = OVRequireKeyParameter("project_nr", project_nr);
  Value stored = value;
  // Example: progress 101 throws a text ending "It is 101."; 0 and 100 pass.
  if (field == TField::Progress && (value.asInt() < 0 || value.asInt() > 100)) {
    throw EServiceInvalidValue("Parameter \"progress\" has to be between 0 and 100. It is " +
                               std::to_string(value.asInt()) + ".");
  }
  if (field == TField::ProjectType) {
    // Every project list joins its type: a project with a type that does not exist would vanish from them.
    if (value.asText().empty()) OVParameterNotValid("projecttype_nr", value.asText());
    // The type key is normalised by OVKeyOf and must exist in the project-type catalogue before it
    // replaces the value to store.
    const std::string type = OVKeyOf("projecttype_nr", value.asText());
    RequireLookupKey(ProjecttypesCatalogue().entity, "projecttype_nr", type);
    stored = Value(type);
  }
  // Only the name and the project type are transformed; state, account mode and progress are
  // stored as given.
  if (field == TField::Name) stored = Value(OVDecodeURLText(value.asText()));
  if (!IsVisible(project)) throw EServiceNotFound("project not found: " + project);
  // Filled from kFields; each field has exactly one row, so exactly one assignment happens.
  const char* column = nullptr;
  for (const TFieldRow& row : kFields)
    if (row.field == field) column = row.column;
  // The column name comes from kFields, never from the caller, and the value is bound as :VALUE.
  // Only a project whose storniert is null is updated, and no row count is asked for.
  OVDBExecuteSQL(connection, Context(),
                 std::string("update projects set ") + column +
                     " = :VALUE, lastchange = :utcnow, lastchangeby_nr = :ovuser_nr"
                     " where project_nr = :PROJECT_NR and storniert is null",
                 Params{{"VALUE", stored}, {"PROJECT_NR", project}});
}

// The read right is enough here, because the update touches only the caller's own userprojects
// row, not the project.
void TProjectActionsService::SetFavorite(const std::string& project_nr, bool favorite) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::ProjectsView}, {}, true);
  const std::string project = OVRequireKeyParameter("project_nr", project_nr);
  if (!IsVisible(project)) throw EServiceNotFound("project not found: " + project);
  // favouritecounter is written as 1 or 0. A caller without a live assignment row matches nothing,
  // and no error follows.
  OVDBExecuteSQL(connection, Context(),
                 "update userprojects set favouritecounter = :FAVORITE, lastchange = :utcnow"
                 " where project_nr = :PROJECT_NR and user_nr = :ovuser_nr and storniert is null",
                 Params{{"FAVORITE", favorite ? 1 : 0}, {"PROJECT_NR", project}});
}

// Finds the counter's table row, checks its right, then tries its levels in order. Example:
// Documents with client_nr a GUID and empty project and task keys skips the task and project
// levels. It then counts the client's document links with the key upper-cased.
std::int64_t TProjectActionsService::Count(TCount what, const TKeys& keys) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  const TCountRow* row = nullptr;
  for (const TCountRow& candidate : CountRows())
    if (candidate.what == what) row = &candidate;
  CheckUserrights(connection, Context(), {row->right}, {}, true);
  for (const TCountLevel& level : row->levels) {
    // The first level with a key counts; a value that is no key names none.
    const std::string& given = KeyOf(level.owner, keys);
    if (!IsGUIDText(given)) continue;
    const std::string key = platform::upperAscii(given);
    // A hidden record ends the walk with 0; it does not fall through to a lower level.
    if (!Sees(level.owner, key)) return 0;
    return OVDBOpenSqlGetFieldValue(connection, Context(), level.sql, std::int64_t{0}, {}, Params{{"KEY", key}});
  }
  // Reached only when no level's key is a GUID; the missing parameter named is the row's
  // missingKey.
  OVParameterMissing(row->missingKey);
}

std::int64_t TProjectActionsService::CountTasks(const TTasksServiceFilterParams& filter) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::TasksView}, {}, true);
  // Either key is enough; a filter with neither is reported as a missing project_nr.
  if (!IsGUIDText(filter.project_nr) && !IsGUIDText(filter.client_nr)) OVParameterMissing("project_nr");
  TOVDataset query;
  // countOnly true makes PrepareTasksQuery build a count, which is read here as one number with 0
  // as the default.
  PrepareTasksQuery(connection, Context(), query, filter, true);
  return OVDBOpenSqlGetFieldValue(connection, Context(), query.SQL, std::int64_t{0}, {}, query.Params);
}

std::int64_t TProjectActionsService::CountTimes(const TTimesServiceFilterParams& filter) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::TimesView}, {}, true);
  // Any one of the three keys is enough; without one, the error names project_nr as well.
  if (!IsGUIDText(filter.project_nr) && !IsGUIDText(filter.client_nr) && !IsGUIDText(filter.todo_nr))
    OVParameterMissing("project_nr");
  TOVDataset query;
  PrepareTimesQuery(connection, Context(), query, filter, true);
  return OVDBOpenSqlGetFieldValue(connection, Context(), query.SQL, std::int64_t{0}, {}, query.Params);
}

// Has no rights or visibility checks of its own; MinutesNeeded and RecalcMinutesNeeded run both
// before they call it.
std::int64_t TProjectActionsService::SumMinutes(TOwner owner, const std::string& key) {
  return OVDBOpenSqlGetFieldValue(GetConnection(), Context(), SumSql(owner), std::int64_t{0}, {}, Params{{"KEY", key}});
}

std::int64_t TProjectActionsService::MinutesNeeded(TOwner owner, const std::string& key) {
  CreateDatamod();
  CheckUserrights(GetConnection(), Context(), {Userright::TimesView}, {}, true);
  // The owner's key name is passed on so that a malformed key's message names the right parameter.
  const std::string record = OVRequireKeyParameter(KeyName(owner), key);
  // A record the caller does not see answers as a missing one does, as the other reads by key do.
  if (!Sees(owner, record)) throw EServiceNotFound(NamesOf(owner).word + std::string(" not found: ") + record);
  return SumMinutes(owner, record);
}

std::int64_t TProjectActionsService::RecalcMinutesNeeded(TOwner owner, const std::string& key) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::TimesView}, {}, true);
  const std::string record = OVRequireKeyParameter(KeyName(owner), key);
  // Visibility is decided before the transaction. A hidden record still passes the change-rights
  // check and then returns 0 without a write.
  const bool visible = Sees(owner, record);
  std::int64_t minutes = 0;
  InTransaction([&] {
    // The sum is read inside the transaction, so the value written is the one read within it.
    minutes = visible ? SumMinutes(owner, record) : 0;
    if (owner == TOwner::Task)
      CheckUserrights(connection, Context(), {Userright::TasksEdit, Userright::TasksAdd}, {}, true);
    else
      CheckUserrights(connection, Context(), kProjectChange, {}, true);
    // Change rights are checked for a hidden record too, so a caller without them gets the rights
    // error rather than a silent 0.
    if (!visible) return;
    OVDBExecuteSQL(connection, Context(),
                   owner == TOwner::Task ? "update todo set minutesneeded = :MINUTES, lastchange = :utcnow,"
                                           " lastchangeby_nr = :ovuser_nr where todo_nr = :KEY"
                                         : "update projects set minutesneeded = :MINUTES, lastchange = :utcnow,"
                                           " lastchangeby_nr = :ovuser_nr where project_nr = :KEY",
                   Params{{"MINUTES", minutes}, {"KEY", record}});
  });
  return minutes;
}

// Example: live numbers "12", "40" and "A-3" give 40 as the highest and "41" as the answer; texts
// that parseWholeNumber rejects are passed over.
std::string TProjectActionsService::NextProjectNumber() {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::ProjectsView}, {}, true);
  // Decided here rather than in SQL, so that every database reads the same numbers the same way (and no
  // conversion of a text such as "7a" can fail in the database).
  const platform::db::Query numbers =
      OVDBOpenSql(connection, Context(),
                  "select distinct projectnumber from projects where storniert is null and projectnumber is not null"
                  " and projectnumber <> ''");
  // Stays empty until a readable number is seen, so a set with no readable number answers "".
  std::optional<std::int64_t> highest;
  for (const auto& row : numbers.rows()) {
    if (row[0].isNull()) continue;
    const auto number = platform::parseWholeNumber(row[0].asText());
    if (number && (!highest || *number > *highest)) highest = number;
  }
  // Stopping at the int64 maximum keeps the +1 below from overflowing; that case also answers "".
  if (!highest || *highest == std::numeric_limits<std::int64_t>::max()) return {};
  return std::to_string(*highest + 1);
}

void TProjectActionsService::AssignUser(const std::string& project_nr, const std::string& user_nr,
                                        bool withSubprojects) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::ProjectsAssignUsers}, {}, true);
  const std::string project = OVRequireKeyParameter("project_nr", project_nr);
  const std::string user = OVKeyOf("user_nr", user_nr);
  RequireVisible(project);
  // An assignment of a user that does not exist would be stored but never shown.
  if (!OVDBOpenSqlCheckCount(connection, Context(),
                             "select count(*) from users where storniert is null and user_nr = :USER_NR",
                             Params{{"USER_NR", user}}))
    OVParameterNotValid("user_nr", user_nr);

  // The projects to assign, all checked before the first write.
  std::vector<std::string> projects;
  // Upper-cased keys of the projects already queued; a repeat ends the walk, and no subproject is
  // queued twice.
  std::set<std::string> seen;
  std::string current = project;
  bool isMainProject = false;
  // Walks from the start project up through its parents; the insert fails on a key already
  // visited, which ends the loop.
  while (seen.insert(platform::upperAscii(current)).second) {
    const platform::db::Query row = OVDBOpenSql(
        connection, Context(),
        "select parent_project_nr, teamproject from projects where project_nr = :PROJECT_NR and storniert is null",
        Params{{"PROJECT_NR", current}});
    // A missing or soft-deleted project reads as eof and is refused, like one whose teamproject is
    // null or 0, before any write.
    if (row.eof() || row.value("teamproject").isNull() || row.value("teamproject").asInt() == 0)
      throw EServiceRefused("Project is not a team project");
    projects.push_back(current);
    // The parent is read as text; the check below decides whether it continues the walk.
    const std::string parent = row.value("parent_project_nr").asText();
    // The walk stops at a parent that is not a GUID or at a project that names itself as its
    // parent.
    if (!IsGUIDText(parent) || platform::equalsNoCase(parent, current)) {
      // True only when the first project read names itself as its parent. A walk that climbs to a
      // parent, or ends on a non-GUID parent or a repeat, leaves it false.
      isMainProject = platform::equalsNoCase(parent, project);
      break;
    }
    current = parent;
  }
  // Subprojects are added only for a main project, and only live team projects whose parent is the
  // start project.
  if (withSubprojects && isMainProject) {
    const platform::db::Query subprojects = OVDBOpenSql(
        connection, Context(),
        "select project_nr from projects where parent_project_nr = :PROJECT_NR and project_nr <> parent_project_nr"
        " and storniert is null and teamproject = 1",
        Params{{"PROJECT_NR", project}});
    // Each subproject not already in seen is queued.
    for (const auto& row : subprojects.rows())
      if (seen.insert(platform::upperAscii(row[0].asText())).second) projects.push_back(row[0].asText());
  }

  // All assignments are written in one transaction, after every project in the chain has passed
  // its check.
  InTransaction([&] {
    // A cancelled assignment comes back with the price group it had.
    for (const std::string& project : projects)
      AssignUserToProject(connection, Context(), project, user, {.revivedPricegroupToMarker = false});
  });
}

// Returns whether a live assignment was soft-deleted.
bool TProjectActionsService::UnassignUser(const std::string& project_nr, const std::string& user_nr) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::ProjectsAssignUsers}, {}, true);
  const std::string project = OVRequireKeyParameter("project_nr", project_nr);
  // An empty user_nr stands for the caller's own key, which is then normalised like a given one.
  const std::string user = OVKeyOf("user_nr", user_nr.empty() ? ovuser_nr() : user_nr);
  // A hidden project answers false without a write, just as a project without the assignment does.
  if (!IsVisible(project)) return false;
  std::int64_t removed = 0;
  OVDBExecuteSQL(connection, Context(),
                 "update userprojects set storniert = :now, lastchange = :utcnow where storniert is null"
                 " and user_nr = :USER_NR and project_nr = :PROJECT_NR",
                 Params{{"USER_NR", user}, {"PROJECT_NR", project}}, &removed);
  // removed is the update's row count, which OVDBExecuteSQL writes through the pointer.
  return removed > 0;
}
