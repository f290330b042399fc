// The tasks service: lists, reads, adds, updates and soft-deletes tasks, numbers them, and builds the task
// list that the JSON-RPC counters use (PrepareTasksQuery in count-only mode).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/Query.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Tasks.h"
#include "server/domain/Service.Entity.h"

namespace platform::web {
class WebContext;
}

// Which tasks of the task pool (tasks without user) a list shows. Off: none; only: nothing but pool tasks
// (for callers holding the right to see the pool; others get an empty list); mixed: pool tasks beside the
// caller's own (with that right).
enum TTaskpoolMode : std::uint8_t { ovftpOff = 0, ovftpOnly = 1, ovftpMixed = 2 };

// What a task list asks for. Keys are empty, the empty marker or braced GUIDs; any other key is refused
// ("Invalid ... number").
struct TTasksServiceFilterParams {
  TOVOutputMode output = opmJson;
  TOVVisibilityMode visibility = ovvmOwn;
  std::string search;  // subject and body; a whole number also matches the task number
  std::string user_nr, username;
  std::string client_nr, clientname;
  std::string parent_project_nr, mainprojectname;
  std::string project_nr, projectname;  // the project or its main project
  TOVDaterangeFilter daterange = ovfdDateAll;
  TDateTime daterangefrom, daterangetill;  // creation days, both included; zero: open
  int taskstate = -1;           // -1 any; -2 unread; -3 open; -4 open in progress (2 to 10); -5 open of open projects;
                                // -6 overdue open of open projects; 0 and above: that state
  std::uint8_t priority = 255;  // 255: any
  std::string todocategory_nr;
  TTaskpoolMode taskpoolmode = ovftpOff;
  // Also the tasks of archived projects, which every list leaves out: what the caller's access reaches.
  bool closedtoo = false;
  bool favoritesonly = false;
  bool columnvisiblebody = false;  // the list also answers the body as "body"
  std::string workgroup_nr;        // only tasks of projects of this workgroup; never widens
  std::string columns, columnnames;
  int orientation = 0;
  std::string title;
  bool showheader = false;
};

// Builds the list statement of the filter into `query` (SQL and bound parameters; only parameters that the
// statement uses) without opening or paging it. Count-only: the select list is count(*) and no order is set.
void PrepareTasksQuery(platform::db::Connection& connection, const platform::web::WebContext* context,
                       TOVDataset& query, const TTasksServiceFilterParams& filter, bool countOnly,
                       const std::string& sortField = {}, const std::string& sortDirection = {});

// The entity description of tasks.
const TOVEntityInfo& TasksEntity();

class TTasksService : public TOVEntityService {
 public:
  explicit TTasksService(TdmMain* AdmMain = nullptr);

  // Zero done, read and due dates are written as NULL; an empty category is the marker; an empty user the
  // caller.
  void CheckNullParams(platform::db::Params& Cmd) override;
  // The open, paged list; leaves the total count.
  platform::db::Query GetAll(const TOVPagingParams& paging, const TTasksServiceFilterParams& filter);
  // EServiceException "Task not found" for a missing or deleted task.
  // The list under `mode` with the pool beside the caller's tasks (where his rights show the pool) and the
  // tasks of archived projects, and no other request filter: what the caller may read, change or delete by key.
  std::string VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) override;
  std::unique_ptr<TOVTask> GetByNR(const std::string& ATASK_NR);
  // Soft-deletes the task, its time records, notes, documents and document links. The system task cannot
  // be deleted.
  void Delete(TOVTask& ATask);
  // Stores a new task in plain-text format with the next task number (taken inside the insert's
  // transaction, so concurrent adds never share a number), 0 minutes and no notes or attachments.
  // The task may name any user (a colleague, the pool), but only a project some list of the caller shows
  // ("Project is not assigned to user" otherwise, as the time records answer).
  void Add(TOVTask& ATask);
  // A task number of 0 is renumbered; a body in any other format than plain text is left as stored. A task
  // outside the caller's lists fails as a missing one; its project must be one the caller sees, as for Add.
  void Update(TOVTask& ATask);

  // ---- Single values set from the clients' list views ----
  // Each changes one live task the caller's task list can show (else "task not found: <key>", the answer
  // of a missing task) and stamps the change with the caller and the UTC time. Each asks first for the
  // tasks' edit or add right, then for a well-formed key.
  // State 6 (done) sets the done date unless one is set; any other state clears it.
  void SetTaskState(const std::string& todo_nr, int taskstate);
  void SetPriority(const std::string& todo_nr, int priority);
  // The category (and below the user) must name a live row (RequireLookupKey: a value that is no key is not
  // valid, a key of no live row "Category not found", "User not found").
  void SetTodoCategory(const std::string& todo_nr, const std::string& todocategory_nr);
  // Marks the task read now; a task read before keeps its read date.
  void SetRead(const std::string& todo_nr);
  void SetUnread(const std::string& todo_nr);
  // The new assignee must be a live user.
  void SetUser(const std::string& todo_nr, const std::string& user_nr);
  void SetSubject(const std::string& todo_nr, const std::string& subject);
  // The task's body as stored (a tasks right of any kind).
  std::string Content(const std::string& todo_nr);

 private:
  int GetNextTaskNumber();
  // One change of a visible live task inside a transaction: `assignments` is the SET list (values bound
  // from `params`, :TODO_NR is the key).
  void ChangeTask(const std::string& todo_nr, const std::string& assignments, platform::db::Params params);
  // The rights and the key form every single-value setter asks for first; the key in the stored spelling.
  std::string CheckValueCall(const std::string& todo_nr);
  [[noreturn]] static void TaskNotFound(const std::string& todo_nr);
};
