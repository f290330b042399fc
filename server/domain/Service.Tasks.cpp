#include "server/domain/Service.Tasks.h"

#include <cctype>

#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVParameters.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Entities.Keys.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.TodoCategories.h"
#include "server/domain/Service.Users.h"
#include "server/domain/Service.Visibility.h"
#include "platform/base/Text.h"

namespace {

const std::vector<TOVCascadeStep> kTaskCascades = {
    {"times", "todo_nr"},
    {"notes", "todo_nr"},
    {"documents", "document_nr", TOVCascadeMark::TimeAndUser,
     "select document_nr from documentprojects where storniert is null and todo_nr = :TODO_NR"},
    {"documentprojects", "todo_nr", TOVCascadeMark::Time},
};

const std::string kTaskSelectList =
    OVSQLProjectDisplayColumns() +
    ",  p.state as projectstate,"
    " p.timeaccount as hastimeaccount,  u.firstname,u.lastname, uc.firstname as creatorfirstname,"
    " uc.lastname as creatorlastname,  tc.categoryname as todocategory,  td.todo_nr, td.project_nr, td.user_nr,"
    " td.TODOCATEGORY_NR, td.ITEMDATE, td.DONEDATE, td.READDATE,  td.TOBEDONEFROM, td.TOBEDONETILL,"
    " td.TEXT as subject, td.PRIORITY, td.PROGRESS, td.TODONUMBER as tasknumber , td.TASKSTATE ,"
    " td.TASKSTATECOMMENT ,  td.NOTECOUNT , td.ATTACHMENTCOUNT , td.MINUTESNEEDED , td.MINUTESESTIMATED,"
    " td.textformat, ";

constexpr std::string_view kPool = "(td.user_nr is null or td.user_nr = :emptyguid)";
constexpr std::string_view kNotPool = "(td.user_nr is not null and td.user_nr <> :emptyguid)";

std::string BuildTasksSQL(platform::db::Connection& connection, const platform::web::WebContext* context,
                          const TTasksServiceFilterParams& filter, const std::string& sortField, bool countOnly,
                          platform::db::Params& params) {
  const std::string filterUser = OVFilterKey(filter.user_nr);
  const std::string projectNr = OVFilterKey(filter.project_nr);
  const std::string parentNr = OVFilterKey(filter.parent_project_nr);
  const std::string clientNr = OVFilterKey(filter.client_nr);
  const std::string categoryNr = OVFilterKey(filter.todocategory_nr);
  const std::string workgroupNr = OVFilterWorkgroupKey(filter.workgroup_nr);

  const TOVVisibilityMode visibility = ResolveVisibilityMode(
      connection, context, filter.visibility, Userright::TasksSeeAll, Userright::TasksSeeOwnWorkgroups,
      Userright::TasksSeeProjectsInCharge, Userright::TasksSeeWorkgroupsInChargeByUser,
      Userright::TasksSeeWorkgroupsInChargeByProject);
  const std::string sessionUser = OVGetUserNr(context);
  // Another user's tasks only for a caller who may see others; own visibility is always the caller's own.
  const bool namesOtherUser =
      !filterUser.empty() && visibility != ovvmOwn && HasTasksVisibilityRight(connection, context);
  const std::string userKey = namesOtherUser ? filterUser : sessionUser;
  const bool poolRight = HasUserrights(connection, context, {Userright::TasksSeePool});
  const bool poolOnly = filter.taskpoolmode == ovftpOnly;
  const bool poolOnlyWithRight = poolOnly && poolRight;
  const bool poolBeside = filter.taskpoolmode == ovftpMixed && poolRight;

  std::string select = countOnly ? "count(*)"
                                 : kTaskSelectList + (filter.columnvisiblebody ? "td.comment as body, " : "") +
                                       " td.date_created, td.creator_nr, td.lastchange, td.lastchangeby_nr ";
  std::string sql = "SELECT  " + select + " " +
                    " FROM projects p, projects pp, clients c, todocategory tc, todo td, users u, users uc " +
                    " WHERE td.storniert is null and pp.storniert is null and p.storniert is null " +
                    (filter.closedtoo ? "" : " and p.archived is null ") + " and td.todo_nr <> :emptyguid and " +
                    OVSQLProjectChainJoin() + " and td.project_nr = p.project_nr " +
                    " and td.todocategory_nr = tc.todocategory_nr " + " and u.user_nr = td.user_nr " +
                    " and uc.user_nr = td.creator_nr ";

  if (!filter.search.empty()) {
    std::string condition = OVSQLTextSearch({"td.comment", "td.text"}, "search");
    if (platform::isWholeNumber(filter.search, 9)) {
      condition += " or td.TODONUMBER = :tasknumber";
      params.set("tasknumber", platform::db::Value(std::stoi(filter.search)));
    }
    sql = OVSQLAddWhere(sql, condition);
    params.set("search", OVSQLSearchPattern(filter.search));
  }
  if (filter.favoritesonly) {
    sql = OVSQLAddWhere(sql, OVSQLFavouriteProject());
  }
  if (!projectNr.empty()) sql = OVSQLAddWhere(sql, "td.project_nr = :project_nr or p.parent_project_nr = :project_nr");
  if (!parentNr.empty()) sql = OVSQLAddWhere(sql, "p.parent_project_nr = :parent_project_nr");
  if (!clientNr.empty()) sql = OVSQLAddWhere(sql, "c.client_nr = :client_nr");
  if (!categoryNr.empty()) sql = OVSQLAddWhere(sql, "td.todocategory_nr = :todocategory_nr");
  if (filter.priority != 255) {
    sql = OVSQLAddWhere(sql, "td.priority = :priority");
    params.set("priority", platform::db::Value(int{filter.priority}));
  }
  params.set("project_nr", projectNr);
  params.set("parent_project_nr", parentNr);
  params.set("client_nr", clientNr);
  params.set("todocategory_nr", categoryNr);
  if (platform::equalsNoCase(sortField, "tobedonetill"))
    sql = OVSQLAddWhere(sql, "td.tobedonetill is not null");
  else if (platform::equalsNoCase(sortField, "estimated"))
    sql = OVSQLAddWhere(sql, "td.minutesestimated > 0");
  else if (platform::equalsNoCase(sortField, "minutes"))
    sql = OVSQLAddWhere(sql, "td.minutesneeded > 0");
  if (!filter.daterangefrom.isZero())
    sql = OVSQLAddWhere(sql, OVSQLFromCondition("td.date_created", filter.daterangefrom));
  if (!filter.daterangetill.isZero())
    sql = OVSQLAddWhere(sql, OVSQLUpToDayCondition("td.date_created", filter.daterangetill));
  switch (filter.taskstate) {
    case -6:
      sql = OVSQLAddWhere(sql, "td.donedate is null and " + OVSQLProjectIsOpen() +
                                   " and td.tobedonetill is not null and td.tobedonetill <= :today");
      break;
    case -5: sql = OVSQLAddWhere(sql, "td.donedate is null and " + OVSQLProjectIsOpen()); break;
    case -4:
      sql = OVSQLAddWhere(sql, "td.donedate is null and td.taskstate >= " + std::to_string(kTaskStateInProgress) +
                                   " and td.taskstate <= " + std::to_string(kTaskStateProblem));
      break;
    case -3: sql = OVSQLAddWhere(sql, "td.donedate is null"); break;
    case -2: sql = OVSQLAddWhere(sql, "td.readdate is null"); break;
    default:
      if (filter.taskstate >= 0) {
        sql = OVSQLAddWhere(sql, "td.taskstate = :taskstate");
        params.set("taskstate", platform::db::Value(filter.taskstate));
      }
  }

  sql = OVSQLAddSecurityLevels(sql, context, {"p", "pp", "c"});

  // The task pool: off hides pool tasks, only shows nothing else.
  if (filter.taskpoolmode == ovftpOff) sql = OVSQLAddWhere(sql, kNotPool);
  if (poolOnly) sql = OVSQLAddWhere(sql, kPool);

  const std::string userIs = "td.user_nr = :user_nr";
  const int workgroupMode = OVGetWorkgroupMode(context);
  if (workgroupMode != ovwmOff) {
    const std::string poolOfWorkgroups = "(" + std::string(kPool) + " and (" +
                                         WorkgroupRecordsFilter(connection, context, "", "td", sessionUser, workgroupNr,
                                                                Userright::TasksSeeWorkgroupsInChargeByUser,
                                                                Userright::TasksSeeWorkgroupsInChargeByProject) +
                                         "))";
    auto frame = [&](const std::string& x) { return poolRight ? "(" + x + ") or " + poolOfWorkgroups : x; };
    if (workgroupMode == ovwmMultiWorkgroup) {
      const bool byUser = HasUserrights(connection, context, {Userright::TasksSeeWorkgroupsInChargeByUser});
      const bool byProject = HasUserrights(connection, context, {Userright::TasksSeeWorkgroupsInChargeByProject});
      if (visibility == ovvmWorkgroup && HasUserrights(connection, context, {Userright::TasksSeeOwnWorkgroups})) {
        sql =
            OVSQLAddWhere(sql, frame(WorkgroupRecordsFilter(connection, context, poolOnly ? "" : "u", "p", sessionUser,
                                                            workgroupNr, Userright::TasksSeeWorkgroupsInChargeByUser,
                                                            Userright::TasksSeeWorkgroupsInChargeByProject)));
      } else if (visibility == ovvmInChargeOfWorkgroup && (byUser || byProject)) {
        sql = OVSQLAddWhere(sql, frame(InChargeWorkgroupFilter(context, byUser ? "u" : "", byProject ? "p" : "",
                                                               sessionUser, workgroupNr)));
      } else if (visibility != ovvmAll && visibility != ovvmInChargeOfProject) {
        // Pool tasks of the caller's workgroups only, never every workgroup's.
        sql = OVSQLAddWhere(sql, poolOnlyWithRight ? poolOfWorkgroups : frame(userIs));
      }
    } else {
      const std::string mainWorkgroup = OVGetMainWorkgroupNr(context);
      if (visibility != ovvmAll && OVIsGuidSet(mainWorkgroup)) {
        sql = OVSQLAddWhere(sql, "p.created_workgroup_nr = :main_workgroup_nr or p.created_workgroup_nr = :emptyguid");
        params.set("main_workgroup_nr", mainWorkgroup);
      }
      if (visibility == ovvmOwn && !poolOnlyWithRight) sql = OVSQLAddWhere(sql, frame(userIs));
    }
    // A named user narrows any wider visibility.
    if (namesOtherUser && !poolOnlyWithRight)
      sql = OVSQLAddWhere(sql, poolBeside ? "(" + userIs + " or " + std::string(kPool) + ")" : userIs);
  } else if ((visibility == ovvmOwn || namesOtherUser) && !poolOnlyWithRight) {
    sql = OVSQLAddWhere(sql, poolBeside ? "(" + userIs + " or " + std::string(kPool) + ")" : userIs);
  }
  params.set("user_nr", userKey);

  if (visibility == ovvmInChargeOfProject &&
      HasUserrights(connection, context, {Userright::TasksSeeProjectsInCharge})) {
    sql = OVSQLAddWhere(sql, OVSQLProjectInCharge());
  }
  if (!workgroupNr.empty()) {
    sql = OVSQLAddWhere(sql,
                        "p.project_nr in (select wgp.project_nr from workgroupprojects wgp where wgp.storniert is null"
                        " and wgp.workgroup_nr = :workgroup_nr)");
    params.set("workgroup_nr", workgroupNr);
  }
  return OVExpandSQLMacros(sql, context);
}

std::string SetTasksOrder(const std::string& sql, const std::string& sortField, const std::string& sortDirection) {
  const std::string direction =
      OVIsSortDirection(sortDirection) ? " " + platform::lowerAscii(sortDirection) : std::string();
  std::string order;
  if (sortField.empty() || platform::equalsNoCase(sortField, "itemdate"))
    order = "td.itemdate" + direction;
  else if (platform::equalsNoCase(sortField, "subject") || platform::equalsNoCase(sortField, "taskname"))
    order = "td.text" + direction;
  else if (platform::equalsNoCase(sortField, "username"))
    order = "u.firstname" + direction + ", u.lastname" + direction;
  else if (platform::equalsNoCase(sortField, "creatorname"))
    order = "uc.firstname" + direction + ", uc.lastname" + direction;
  else if (platform::equalsNoCase(sortField, "body"))
    order = "td.comment" + direction;
  else if (platform::equalsNoCase(sortField, "minutes"))
    order = "td.minutesneeded" + direction;
  else if (platform::equalsNoCase(sortField, "estimated"))
    order = "td.minutesestimated" + direction;
  else if (platform::equalsNoCase(sortField, "tasknumber"))
    order = "td.todonumber" + direction;
  else if (platform::equalsNoCase(sortField, "priority"))
    order = "td.priority" + direction;
  else if (platform::equalsNoCase(sortField, "todocategory"))
    order = "td.todocategory_nr" + direction;
  else
    order = OVSortClause(sql, sortField, sortDirection, "td.itemdate");
  return OVSQLSetOrderBy(sql, order);
}

}  // namespace

void PrepareTasksQuery(platform::db::Connection& connection, const platform::web::WebContext* context,
                       TOVDataset& query, const TTasksServiceFilterParams& filter, bool countOnly,
                       const std::string& sortField, const std::string& sortDirection) {
  platform::db::Params candidates;
  std::string sql = BuildTasksSQL(connection, context, filter, sortField, countOnly, candidates);
  if (!countOnly) sql = SetTasksOrder(sql, sortField, sortDirection);
  query.Close();
  query.SQL = std::move(sql);
  query.Params = OVParamsNamedIn(query.SQL, candidates);
}

const TOVEntityInfo& TasksEntity() {
  // The recorded minutes and the note and attachment counters belong to the services that keep them: a
  // task update never writes them. The properties not written are joined in by the lists.
  static const TOVEntityStatements statements{
      .properties = OVPropertiesOf<TOVTask>,
      .insertOnly = {"todo_nr", "minutesneeded", "notecount", "attachmentcount"},
      .notWritten = {"client_nr", "parent_project_nr", "clientname", "clientid", "mainprojectname", "mainprojectnumber",
                     "projectname", "projectnumber", "lastname", "firstname", "creatorlastname", "creatorfirstname",
                     "projectstate", "hastimeaccount"}};
  static const TOVEntityInfo info{
      "updTasks",
      "todo",
      "TODO_NR",
      &statements,
      "Task not found",
      {Userright::TasksView, Userright::TasksEdit, Userright::TasksAdd, Userright::TasksDelete, true},
      "td.todo_nr",
      /*updateRevives=*/false,
      /*systemRow=*/"Task"};
  return info;
}

TTasksService::TTasksService(TdmMain* AdmMain) : TOVEntityService(AdmMain, TasksEntity()) {}

void TTasksService::CheckNullParams(platform::db::Params& Cmd) {
  TServiceBase::CheckNullParams(Cmd);
  for (const char* name : {"NEW_DONEDATE", "NEW_READDATE", "NEW_TOBEDONEFROM", "NEW_TOBEDONETILL"}) {
    OVClearZeroDateParam(Cmd, name);
  }
  if (platform::db::Value* category = Cmd.find("NEW_TODOCATEGORY_NR"); category && category->asText().empty())
    *category = platform::db::Value(std::string(kOVEmptyGuid));
  if (platform::db::Value* user = Cmd.find("NEW_USER_NR"); user && user->asText().empty())
    *user = platform::db::Value(OVGetUserNr(Context()));
}

int TTasksService::GetNextTaskNumber() { return OVGetNextTodoNumber(GetConnection()); }

platform::db::Query TTasksService::GetAll(const TOVPagingParams& paging, const TTasksServiceFilterParams& filter) {
  CheckListRights();
  TOVDataset query;
  PrepareTasksQuery(GetConnection(), Context(), query, filter, false, paging.SortField, paging.SortDirection);
  return OpenPagedList(query.SQL, query.Params, paging);
}
std::string TTasksService::VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) {
  // The mixed pool mode shows every pool task the pool-only mode shows, beside the caller's own.
  TTasksServiceFilterParams filter;
  filter.visibility = mode;
  filter.taskpoolmode = ovftpMixed;
  filter.closedtoo = true;
  TOVDataset query;
  PrepareTasksQuery(GetConnection(), Context(), query, filter, false);
  params = query.Params;
  return query.SQL;
}

std::unique_ptr<TOVTask> TTasksService::GetByNR(const std::string& ATASK_NR) {
  CheckListRights();
  return ReadObject<TOVTask>(
      "dsTasks",
      "SELECT " + OVSQLProjectDisplayColumns() +
          ",  u.firstname,u.lastname, td.* "
          " FROM projects p, projects pp, clients c, projecttypes pt, todo td, users u  WHERE td.storniert is null "
          " and " +
          OVSQLProjectChainJoin() +
          " and td.project_nr = p.project_nr "
          " and p.projecttype_nr = pt.projecttype_nr  and u.user_nr = td.user_nr  and td.TODO_NR = :TODO_NR ",
      {{"TODO_NR", ATASK_NR}});
}

void TTasksService::Delete(TOVTask& ATask) {
  CheckDeleteRights();
  RefuseSystemRowDelete(ATask.todo_nr);
  ATask.CheckDelete();
  InTransaction([&] {
    if (DeleteObject(ATask) != 1) ThrowNotFound();
    RunCascades(kTaskCascades, "TODO_NR", ATask.todo_nr);
  });
}

void TTasksService::Add(TOVTask& ATask) {
  CheckAddRights();
  if (!ATask.Context) ATask.Context = Context();
  ATask.CheckInsert();
  RequireKeyForms(ATask, TOVWrittenRecord::New);
  // The task may go to a colleague or to the pool, but only on a project the caller sees.
  OVRequireVisibleProject(DM, Context(), ATask.project_nr);
  RequireLookupKey(UsersEntity(), "user_nr", ATask.user_nr);
  RequireLookupKey(TodoCategoriesCatalogue().entity, "todocategory_nr", ATask.todocategory_nr);
  ATask.MinutesNeeded = 0;
  ATask.notecount = 0;
  ATask.attachmentcount = 0;
  // The number is read and the row written in one transaction: the read locks until the commit. Concurrent
  // adds can make the server pick one of them as a deadlock victim (InnoDB's gap locks on the max read);
  // InTransaction runs such a transaction again.
  InTransaction([&] {
    ATask.TaskNumber = GetNextTaskNumber();
    InsertObject(ATask, ATask.todo_nr, [&](platform::db::Params& params) {
      params.set("NEW_TODONUMBER", platform::db::Value(ATask.TaskNumber));
      params.set("NEW_MINUTESNEEDED", platform::db::Value(0));
    });
  });
}

void TTasksService::Update(TOVTask& ATask) {
  CheckEditRights();
  if (!ATask.Context) ATask.Context = Context();
  KeepCreationAudit(ATask, "todo", "todo_nr", ATask.todo_nr);
  ATask.CheckUpdate();
  // Decided once: a run of the transaction that was rolled back and retried must take the number again
  // instead of keeping the one it read.
  const bool takeNumber = ATask.TaskNumber == 0;
  InTransaction([&] {
    // A hidden task answers as a missing one before its new project is looked at, so that the answer
    // tells nothing of the task.
    if (!IsVisible(ATask.todo_nr)) throw EServiceMissing(std::string(Entity().notFound));
    RequireKeyForms(ATask, TOVWrittenRecord::Changed);
    OVRequireVisibleProject(DM, Context(), ATask.project_nr);
    RequireLookupKey(UsersEntity(), "user_nr", ATask.user_nr);
    RequireLookupKey(TodoCategoriesCatalogue().entity, "todocategory_nr", ATask.todocategory_nr, ATask.todo_nr);
    if (takeNumber) ATask.TaskNumber = GetNextTaskNumber();
    // Both statements go through the same visibility check: a body in a format of its own is only left
    // untouched, never a reason to write a row the caller may not see.
    static const std::string modifyWithoutBody = OVMakeModifySQL(TasksEntity(), {"comment"});
    ModifyObject(ATask, ATask.todo_nr,
                 ATask.Textformat == TOVTask::PlainTextFormat ? Statements().ModifySQL : modifyWithoutBody);
  });
}

// ---- Single values set from the clients' list views ----

void TTasksService::TaskNotFound(const std::string& todo_nr) { throw EServiceNotFound("task not found: " + todo_nr); }

std::string TTasksService::CheckValueCall(const std::string& todo_nr) {
  CheckEditRights();
  return OVRequireKeyParameter("todo_nr", todo_nr);
}

void TTasksService::ChangeTask(const std::string& todo_nr, const std::string& assignments,
                               platform::db::Params params) {
  params.set("TODO_NR", todo_nr);
  InTransaction([&] {
    if (!IsVisible(todo_nr)) TaskNotFound(todo_nr);
    std::int64_t changed = 0;
    OVDBExecuteSQL(GetConnection(), Context(),
                   "update todo set " + assignments +
                       ", lastchange = :utcnow, lastchangeby_nr = :ovuser_nr where todo_nr = :TODO_NR"
                       " and storniert is null",
                   params, &changed);
    if (changed != 1) TaskNotFound(todo_nr);
  });
}

void TTasksService::SetTaskState(const std::string& todo_nr, int taskstate) {
  const std::string task = CheckValueCall(todo_nr);
  // One statement, so the done date never disagrees with the state.
  ChangeTask(task,
             std::string("taskstate = :TASKSTATE, donedate = ") +
                 (taskstate == kTaskStateDone ? "coalesce(donedate, :now)" : "null"),
             {{"TASKSTATE", taskstate}});
}

void TTasksService::SetPriority(const std::string& todo_nr, int priority) {
  const std::string task = CheckValueCall(todo_nr);
  ChangeTask(task, "priority = :PRIORITY", {{"PRIORITY", priority}});
}

void TTasksService::SetTodoCategory(const std::string& todo_nr, const std::string& todocategory_nr) {
  const std::string task = CheckValueCall(todo_nr);
  const std::string category = OVKeyOf("todocategory_nr", todocategory_nr);
  InTransaction([&] {
    if (!IsVisible(task)) TaskNotFound(task);
    RequireLookupKey(TodoCategoriesCatalogue().entity, "todocategory_nr", category);
    ChangeTask(task, "todocategory_nr = :TODOCATEGORY_NR", {{"TODOCATEGORY_NR", category}});
  });
}

void TTasksService::SetRead(const std::string& todo_nr) {
  const std::string task = CheckValueCall(todo_nr);
  ChangeTask(task, "readdate = coalesce(readdate, :now)", {});
}

void TTasksService::SetUnread(const std::string& todo_nr) {
  const std::string task = CheckValueCall(todo_nr);
  ChangeTask(task, "readdate = null", {});
}

void TTasksService::SetUser(const std::string& todo_nr, const std::string& user_nr) {
  const std::string task = CheckValueCall(todo_nr);
  // No default to the caller: a task is assigned on purpose.
  const std::string user = OVKeyOf("user_nr", user_nr);
  InTransaction([&] {
    if (!IsVisible(task)) TaskNotFound(task);
    RequireLookupKey(UsersEntity(), "user_nr", user);
    ChangeTask(task, "user_nr = :USER_NR", {{"USER_NR", user}});
  });
}

void TTasksService::SetSubject(const std::string& todo_nr, const std::string& subject) {
  const std::string task = CheckValueCall(todo_nr);
  ChangeTask(task, "text = :TEXT", {{"TEXT", subject}});
}

std::string TTasksService::Content(const std::string& todo_nr) {
  CheckListRights();
  const std::string task = OVRequireKeyParameter("todo_nr", todo_nr);
  if (!IsVisible(task)) TaskNotFound(task);
  const platform::db::Query row = GetConnection().open(
      "select comment from todo where todo_nr = :TODO_NR and storniert is null", {{"TODO_NR", task}});
  if (row.eof()) TaskNotFound(task);
  return row.value(0).asText();
}
