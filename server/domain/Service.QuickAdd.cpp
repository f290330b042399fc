/*
 * Creates clients, projects, tasks and notes from a few request values, and finds record keys by
 * their human-readable numbers. Each public method creates the data module, checks one user right,
 * checks texts and key forms, and then resolves the records it refers to through security-filtered
 * SQL and the services' visibility checks. Inserts use column-limited statements built once.
 * Client and task numbers, and a project's parent update, order number and assignments, run inside
 * the insert's transaction. Each add returns the new key, or an empty string when no row was
 * inserted.
 */
#include "server/domain/Service.QuickAdd.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "platform/base/Text.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVIncludes.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Entity.h"
#include "server/domain/Service.Notes.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/core/OVWorkgroups.h"

namespace {

// Only an empty string is refused; text of spaces passes.
void RequireText(std::string_view name, const std::string& value) {
  if (value.empty()) throw EServiceInvalidValue(QuickAddMissingText(name));
}

// A whole number in 32-bit range; decimals and anything else are refused with the type message.
int WholeNumber(std::string_view name, const std::string& text) {
  // An empty text gets the missing message, not the type message.
  RequireText(name, text);
  const std::optional<std::int64_t> value = platform::parseWholeNumber(text);
  // The parse yields 64 bits, so the range is checked here: "3000000000" parses but lies above
  // 2147483647 and is refused.
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
    throw EServiceInvalidValue("Parameter \"" + std::string(name) + "\" must be of type INTEGER.");
  return static_cast<int>(*value);
}

// The creation audit of a quick add: the caller as creator, written as ":ovuser_nr" writes him; created at
// the local time, last changed at UTC.
void StampCreation(TOVBusinessObjectBase& object, const platform::web::WebContext* context) {
  // The creator is stored in macro form, which the insert resolves to the caller.
  object.Creator_Nr = OVSQLGuidMacroValue(OVGetUserNr(context));
  object.Date_Created = OVNow();
  object.LastChange = OVUTCNow();
}

}  // namespace

// Shared by the checks here; AddNote passes all three key names joined as one name.
std::string QuickAddMissingText(std::string_view name) {
  return "Parameter \"" + std::string(name) + "\" is missing or empty.";
}

// Returns the first non-null key in column 0 that `visible` accepts, in the order the statement
// yields rows, or an empty string when none qualifies; each candidate costs one visibility check
// until one passes.
std::string TQuickAddService::FirstKey(const std::string& sql, const platform::db::Params& params,
                                       const std::function<bool(const std::string&)>& visible) {
  const platform::db::Query keys = OVDBOpenSql(GetConnection(), Context(), sql, params);
  for (const auto& row : keys.rows())
    if (!row[0].isNull() && visible(row[0].asText())) return row[0].asText();
  return {};
}

// Live records are tried first, filtered by the caller's security levels on `securityAlias` and by
// `visible`; only when none matches are deleted records searched.
std::string TQuickAddService::KeyByNumber(const TNumberLookup& lookup, const platform::db::Params& params,
                                          const std::function<bool(const std::string&)>& visible) {
  const std::string alias(lookup.alias);
  // The condition is added to the lookup's statement first, and the security levels are added
  // after it, on the lookup's security alias.
  const auto statement = [&](const std::string& condition) {
    return OVSQLAddSecurityLevels(OVSQLAddWhere(lookup.sql, condition), Context(), {lookup.securityAlias});
  };
  const std::string live = FirstKey(statement(alias + ".storniert is null"), params, visible);
  if (!live.empty()) return live;
  // A deleted record keeps its number taken. Its key opens nothing (every read by key answers a deleted record
  // as missing); it is told to whoever may see every record of the kind, and to its creator.
  const bool seesAll = HasUserrights(GetConnection(), Context(), {lookup.seeAllRight});
  std::string deleted = alias + ".storniert is not null";
  if (!seesAll) deleted += " and " + alias + ".creator_nr = :ovuser_nr";
  // Deleted keys bypass the visibility check, because the lambda accepts any key; the see-all
  // right or the creator condition limits them instead.
  return FirstKey(statement(deleted), params, [](const std::string&) { return true; });
}

// A clientid that is not a whole number is refused before any query; for "42" the first visible
// live client with id 42 is returned, otherwise a deleted one as KeyByNumber allows, otherwise an
// empty string.
std::string TQuickAddService::ClientByClientId(const std::string& clientid) {
  CreateDatamod();
  CheckUserrights(GetConnection(), Context(), {Userright::ClientsView}, {}, true);
  platform::db::Params params;
  params.set("CLIENTID", WholeNumber("clientid", clientid));
  return KeyByNumber(
      {"select c.client_nr from clients c where c.clientid = :CLIENTID", "c", "c", Userright::ClientsSeeAll}, params,
      [&](const std::string& key) { return OVIsVisibleTo<TClientsService>(DM, Context(), key); });
}

// Project numbers are text, so only emptiness is checked, not the form.
std::string TQuickAddService::ProjectByProjectnumber(const std::string& projectnumber) {
  CreateDatamod();
  CheckUserrights(GetConnection(), Context(), {Userright::ProjectsView}, {}, true);
  RequireText("projectnumber", projectnumber);
  platform::db::Params params;
  params.set("NUMBER", projectnumber);
  return KeyByNumber(
      {"select p.project_nr from projects p where p.projectnumber = :NUMBER", "p", "p", Userright::ProjectsSeeAll},
      params, [&](const std::string& key) { return OVIsVisibleTo<TProjectsService>(DM, Context(), key); });
}

// The join through projects lets the security levels apply to the task's project (alias p), while
// the deleted filter applies to the task itself (alias td).
std::string TQuickAddService::TaskByTasknumber(const std::string& tasknumber) {
  CreateDatamod();
  CheckUserrights(GetConnection(), Context(), {Userright::TasksView}, {}, true);
  platform::db::Params params;
  params.set("NUMBER", WholeNumber("tasknumber", tasknumber));
  return KeyByNumber({"select td.todo_nr from todo td, projects p where td.project_nr = p.project_nr"
                      " and td.todonumber = :NUMBER",
                      "td", "p", Userright::TasksSeeAll},
                     params, [&](const std::string& key) { return OVIsVisibleTo<TTasksService>(DM, Context(), key); });
}

// Keeps the caller's main workgroup unless multi-workgroup mode is on and a different set key is
// asked for; the comparison ignores case, so the main key in another case needs no query.
std::string TQuickAddService::CreatedWorkgroup(const std::string& created_workgroup_nr) {
  std::string workgroup = OVGetMainWorkgroupNr(Context());
  if (OVGetWorkgroupMode(Context()) == ovwmMultiWorkgroup && OVIsGuidSet(created_workgroup_nr) &&
      !platform::equalsNoCase(created_workgroup_nr, workgroup)) {
    platform::db::Params member;
    member.set("WG", created_workgroup_nr);
    // Counts the caller's live memberships in the asked workgroup; a count of zero refuses the
    // request.
    const std::int64_t found = OVDBOpenSqlGetFieldValue(
        GetConnection(), Context(),
        "select count(*) from workgroupusers where storniert is null and user_nr = :ovuser_nr and workgroup_nr = :WG",
        std::int64_t{0}, {}, member);
    if (found == 0) throw EServiceRefused("You are no member of the workgroup " + created_workgroup_nr + ".");
    workgroup = created_workgroup_nr;
  }
  return workgroup;
}

std::string TQuickAddService::AddClient(const std::string& clientname, std::string created_workgroup_nr) {
  CreateDatamod();
  auto& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::ClientsAdd}, {}, true);
  RequireText("clientname", clientname);
  // The key form is checked before CreatedWorkgroup reads it.
  TOVEntityService::RequireKeyForms({{"created_workgroup_nr", created_workgroup_nr}});
  TOVClient client;
  // The name arrives URL-encoded and is stored decoded; the empty check above ran on the encoded
  // text.
  client.Clientname = OVDecodeURLText(clientname);
  client.Active = true;
  client.created_workgroup_nr = CreatedWorkgroup(created_workgroup_nr);
  StampCreation(client, Context());
  // Built once, on the first call, from the entity description; only these columns are written,
  // and the rest take the database's defaults.
  static const std::string insert =
      OVMakeInsertSQL(ClientsEntity(), {"client_nr", "clientname", "clientid", "date_created", "lastchange",
                                        "creator_nr", "active", "created_workgroup_nr"});
  TClientsService clients(DM);
  clients.SetContext(Context());
  std::int64_t rows = 0;
  // The number is read in the insert's transaction, whose read locks until the commit; a run of it that the
  // server rolled back takes the number again.
  clients.InTransaction([&] {
    client.ClientID = OVGetNextClientId(connection);
    rows = clients.InsertRecord(client, client.CLIENT_NR, insert);
  });
  // When no row is inserted, the answer is an empty string, not an error.
  return rows > 0 ? client.CLIENT_NR : std::string();
}

std::string TQuickAddService::AddProject(const std::string& projectname, std::string client_nr,
                                         std::string parent_project_nr, const std::string& projectnumber,
                                         std::string created_workgroup_nr) {
  CreateDatamod();
  auto& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::ProjectsAdd}, {}, true);
  RequireText("projectname", projectname);
  TOVEntityService::RequireKeyForms({{"client_nr", client_nr},
                                     {"parent_project_nr", parent_project_nr},
                                     {"created_workgroup_nr", created_workgroup_nr}});
  // The marker as parent means no parent, as an empty one does: nothing hangs under the system project.
  std::string parent;
  std::string parentClient = OVEmptyGuid();
  // The parent must be visible to the caller and live; its client becomes the default for the new
  // project.
  if (OVIsGuidSet(parent_project_nr)) {
    if (!OVIsVisibleTo<TProjectsService>(DM, Context(), parent_project_nr))
      throw EServiceNotFound("Parent project not found");
    const platform::db::Query row = OVDBOpenSql(
        connection, Context(),
        "select parent_project_nr, client_nr from projects where project_nr = :PARENT and storniert is null",
        {{"PARENT", parent_project_nr}});
    if (row.eof()) throw EServiceNotFound("Parent project not found");
    parentClient = row.value("client_nr").asText();
    // A subproject of a subproject hangs under the main project.
    parent = row.value("parent_project_nr").asText();
    // Under subproject S of main project M the parent read is M; under a main project, which
    // stores its own key as parent, the read key is that project itself, and an unset one falls
    // back to the asked key.
    if (!OVIsGuidSet(parent)) parent = parent_project_nr;
  }
  std::string client = client_nr;
  // Without a client key the parent's client is taken, or the marker when there is no parent; a
  // given client must be visible.
  if (!OVIsGuidSet(client)) {
    client = parentClient;
  } else {
    if (!OVIsVisibleTo<TClientsService>(DM, Context(), client)) throw EServiceNotFound("Client not found");
  }
  TOVProject project;
  project.Projectname = OVDecodeURLText(projectname);
  // The literal text "null" stands for no number.
  project.Projectnumber = projectnumber == "null" ? std::string() : OVDecodeURLText(projectnumber);
  project.Client_Nr = client;
  project.Parent_Project_Nr = parent;  // none: the project's own key, once it has one
  project.TimeAccount = true;
  project.teamproject = true;
  project.MinutesNeeded = 0;
  project.MinutesEstimated = 0;
  for (std::string* reference :
       {&project.ProjectType_Nr, &project.maincontact_nr, &project.secondincharge_nr, &project.pricetable_id_nr})
    *reference = OVEmptyGuid();
  project.created_workgroup_nr = CreatedWorkgroup(created_workgroup_nr);
  StampCreation(project, Context());
  // The caller is in charge of the project he adds.
  project.user_nr = project.Creator_Nr;
  static const std::string insert = OVMakeInsertSQL(
      ProjectsEntity(),
      {"project_nr", "user_nr", "projectname", "projectnumber", "client_nr", "parent_project_nr", "date_created",
       "lastchange", "creator_nr", "timeaccount", "teamproject", "minutesneeded", "minutesestimated", "projecttype_nr",
       "maincontact_nr", "secondincharge_nr", "pricetable_id_nr", "subprojectorder", "created_workgroup_nr"});
  TProjectsService projects(DM);
  projects.SetContext(Context());
  std::int64_t rows = 0;
  // The parent's time-account switch, the order number, the insert and the assignments share one
  // transaction.
  projects.InTransaction([&] {
    project.SubprojectOrder = 0;
    if (!parent.empty()) {
      // Only a live parent whose time account is on is changed, so a parent that is already off
      // keeps its lastchange.
      OVDBExecuteSQL(connection, Context(),
                     "update projects set timeaccount = 0, lastchange = :utcnow, lastchangeby_nr = :ovuser_nr"
                     " where project_nr = :parent_project_nr and storniert is null and timeaccount = 1",
                     platform::db::Params{{"parent_project_nr", parent}});
      // The new subproject takes the next order number under its parent; a main project keeps 0.
      project.SubprojectOrder = OVGetNextSubprojectOrder(connection, parent);
    }
    // The callback edits the insert's parameters: an empty parent takes the new project's key, so
    // a main project stores itself as its own parent.
    rows = projects.InsertRecord(project, project.PROJECT_NR, insert, [](platform::db::Params& params) {
      platform::db::Value& parentKey = *params.find("NEW_PARENT_PROJECT_NR");
      if (parentKey.asText().empty()) parentKey = *params.find("NEW_PROJECT_NR");
    });
    // The creator and the workgroup are assigned only when a row was inserted.
    if (rows > 0) {
      // The creator is assigned, without a menu entry.
      AssignUserToProject(connection, Context(), project.PROJECT_NR, OVGetUserNr(Context()), {.menuitem = 0});
      const std::string mainWorkgroup = OVGetMainWorkgroupNr(Context());
      // The main workgroup is linked only in workgroup mode and only when that workgroup is set.
      if (IsWorkgroupModeActive(Context()) && OVIsGuidSet(mainWorkgroup))
        AssignWorkgroupToProject(connection, Context(), project.PROJECT_NR, mainWorkgroup, false);
    }
  });
  return rows > 0 ? project.PROJECT_NR : std::string();
}

std::string TQuickAddService::AddTask(const std::string& subject, std::string project_nr, const std::string& user_nr) {
  CreateDatamod();
  auto& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::TasksAdd}, {}, true);
  // An empty user_nr means the caller.
  std::string user = user_nr.empty() ? ovuser_nr() : user_nr;
  RequireText("subject", subject);
  RequireText("project_nr", project_nr);
  RequireText("user_nr", user);
  TOVEntityService::RequireKeyForms({{"project_nr", project_nr}, {"user_nr", user}});
  platform::db::Params params;
  params.set("project_nr", project_nr);
  params.set("user_nr", user);
  // A task on a project or for a user that does not exist would be stored but never listed.
  const std::string projectSql = OVSQLAddSecurityLevels(
      "select count(*) from projects p where p.storniert is null and p.project_nr = :project_nr", Context(), {"p"});
  // The project must pass both the security-filtered count and the service's visibility check;
  // failing either gives the same message.
  if (OVDBOpenSqlGetFieldValue(connection, Context(), projectSql, std::int64_t{0}, {}, params) == 0 ||
      !OVIsVisibleTo<TProjectsService>(DM, Context(), project_nr))
    throw EServiceMissing("Project not found");
  // The user is checked only for being a live row, not for being visible to the caller.
  if (OVDBOpenSqlGetFieldValue(connection, Context(),
                               "select count(*) from users where storniert is null and user_nr = :user_nr",
                               std::int64_t{0}, {}, params) == 0)
    throw EServiceMissing("User not found");
  TOVTask task;
  task.user_nr = user;
  task.project_nr = project_nr;
  task.Subject = OVDecodeURLText(subject);
  task.todocategory_nr = OVEmptyGuid();
  task.Priority = 3;
  task.Textformat = 2;
  StampCreation(task, Context());
  // Added from the caller's own input field: read when created.
  task.readdate = task.Date_Created;
  static const std::string insert = OVMakeInsertSQL(
      TasksEntity(), {"todo_nr", "user_nr", "project_nr", "text", "todonumber", "date_created", "lastchange",
                      "creator_nr", "todocategory_nr", "readdate", "priority", "textformat"});
  TTasksService tasks(DM);
  tasks.SetContext(Context());
  std::int64_t rows = 0;
  // The number is read in the insert's transaction, as for a client.
  tasks.InTransaction([&] {
    task.TaskNumber = OVGetNextTodoNumber(connection);
    rows = tasks.InsertRecord(task, task.todo_nr, insert);
  });
  return rows > 0 ? task.todo_nr : std::string();
}

std::string TQuickAddService::AddNote(const std::string& subject, std::string client_nr, std::string project_nr,
                                      std::string todo_nr) {
  CreateDatamod();
  auto& connection = GetConnection();
  CheckUserrights(connection, Context(), {Userright::NotesAdd}, {}, true);
  RequireText("subject", subject);
  // At least one of the three keys is needed; the message names all three.
  if (client_nr.empty() && project_nr.empty() && todo_nr.empty())
    throw EServiceInvalidValue(QuickAddMissingText("client_nr, project_nr and todo_nr"));
  TOVEntityService::RequireKeyForms({{"client_nr", client_nr}, {"project_nr", project_nr}, {"todo_nr", todo_nr}});
  std::string client = client_nr, project = project_nr, task = todo_nr;
  // Reads one value for key K; no row, an empty value or a key the service does not show throws
  // the given missing message.
  auto lookup = [&](const std::string& sql, const std::string& key, const char* notFound,
                    bool (*visible)(TdmMain*, platform::web::WebContext*, const std::string&)) {
    platform::db::Params params;
    params.set("K", key);
    const std::string value = OVDBOpenSqlGetFieldValue(connection, Context(), sql, std::string(), {}, params);
    if (value.empty() || !visible(DM, Context(), key)) throw EServiceMissing(notFound);
    return value;
  };
  if (OVIsGuidSet(task)) {
    const std::string owner =
        lookup(OVSQLAddSecurityLevels("select td.project_nr from todo td, projects p where td.project_nr = p.project_nr"
                                      " and td.storniert is null and td.todo_nr = :K",
                                      Context(), {"p"}),
               task, "Task not found", &OVIsVisibleTo<TTasksService>);
    if (project.empty()) project = owner;
  }
  if (OVIsGuidSet(project)) {
    const std::string owner = lookup(
        OVSQLAddSecurityLevels("select p.client_nr from projects p where p.storniert is null and p.project_nr = :K",
                               Context(), {"p"}),
        project, "Project not found", &OVIsVisibleTo<TProjectsService>);
    if (client.empty()) client = owner;
  }
  if (OVIsGuidSet(client)) {
    std::string sql = "select c.client_nr from clients c where c.storniert is null and c.client_nr = :K";
    sql = OVSQLAddSecurityLevels(sql, Context(), {"c"});
    // The client's value is not used; the lookup only proves that the client is live and visible.
    lookup(sql, client, "Client not found", &OVIsVisibleTo<TClientsService>);
  }
  TOVNote note;
  // The client is stored as given or derived, while project and task become the marker when they
  // are unset.
  note.CLIENT_NR = client;
  note.PROJECT_NR = OVIsGuidSet(project) ? project : OVEmptyGuid();
  note.TODO_NR = OVIsGuidSet(task) ? task : OVEmptyGuid();
  note.SUBJECT = OVDecodeURLText(subject);
  note.NOTECATEGORY_NR = OVEmptyGuid();
  note.CONTACTNAME = "";
  StampCreation(note, Context());
  static const std::string insert =
      OVMakeInsertSQL(NotesEntity(), {"note_nr", "client_nr", "project_nr", "todo_nr", "subject", "date_created",
                                      "lastchange", "creator_nr", "notecategory_nr", "contactname"});
  TNotesService notes(DM);
  notes.SetContext(Context());
  // The note is inserted without an explicit transaction, since no number is drawn first.
  const std::int64_t rows = notes.InsertRecord(note, note.NOTE_NR, insert);
  return rows > 0 ? note.NOTE_NR : std::string();
}
