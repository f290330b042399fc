// The single-value operations that the recording clients' project views run on clients, projects and tasks:
// setters of one project column, the caller's favourite mark, counters of what hangs on a record, minute
// totals with their recount, the next free project number and the assignment of users to team projects.
//
// Every operation checks its rights first, then its keys, then whether the caller sees the record the key
// names (the entity's list visibility): a record the caller may not see is treated exactly as a missing
// one (a counter or total answers 0, a setter fails with the project's not-found message).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Value.h"
#include "platform/web/WebError.h"
#include "server/core/OVDateTime.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/domain/Service.Times.h"

// The date range of the filtered counts, taken from the request's query string (never from the JSON filter):
// the preset "daterange" and the days "daterangefrom" and "daterangetill" (zero when absent or unreadable).
struct TOVCountDateRange {
  long long daterange = 0;
  TDateTime from, till;
};

// The filter records of the filtered counts from the JSON filter object: texts by the JSON reader's text
// access (a missing key is empty, a number its text), keys lower-cased; the date range as above, a preset
// other than none and user-defined giving its own bounds.
TTasksServiceFilterParams OVTasksCountFilter(const platform::web::Json& object, const TOVCountDateRange& range);
TTimesServiceFilterParams OVTimesCountFilter(const platform::web::Json& object, const TOVCountDateRange& range);

class TProjectActionsService : public TProjectsService {
 public:
  explicit TProjectActionsService(TdmMain* AdmMain = nullptr);

  // ---- Setters of one project column (rights: project change) ----
  enum class TField { State, AccountMode, Progress, ProjectType, Name };
  // Sets the column of a live project the caller sees, with the change time and the caller as changer.
  // The progress must lie from 0 to 100; a project type must name a stored project type (lists join it);
  // a name is URL-decoded. "project not found: <key>" for a missing or hidden project.
  void SetField(const std::string& project_nr, TField field, const platform::db::Value& value);
  // The caller's favourite mark on his assignment to the project (rights: project read). Without an
  // assignment nothing changes.
  void SetFavorite(const std::string& project_nr, bool favorite);

  // ---- Counters ----
  enum class TCount { Contacts, SubProjects, TeamSubProjects, Users, Documents, Notes, Projectitems };
  struct TKeys {
    std::string client_nr, project_nr, todo_nr;
  };
  // The first key of the counter's precedence that is a GUID names the record (task before project before
  // client); none: "Parameter "project_nr" missing." ("client_nr" for contacts).
  std::int64_t Count(TCount what, const TKeys& keys);

  // The rows of the task list (rights: tasks read) or the time-record list (times read) under the filter and
  // the caller's visibility. The task count needs a project or client key, the time count a project, client
  // or task key: otherwise "Parameter "project_nr" missing.".
  std::int64_t CountTasks(const TTasksServiceFilterParams& filter);
  std::int64_t CountTimes(const TTimesServiceFilterParams& filter);

  // ---- Minute totals of the stopped, live time records ----
  enum class TOwner { Client, Project, Task };
  // Rights: times read. A client's total sums the records of its projects. A missing client, project or task,
  // and one the caller does not see: EServiceNotFound "client not found: <key>" ("project", "task").
  std::int64_t MinutesNeeded(TOwner owner, const std::string& key);
  // Recounts the project's or task's stored total: times read, then (after the sum is read) project or task
  // change. The sum and its write happen in one transaction. Returns the sum.
  std::int64_t RecalcMinutesNeeded(TOwner owner, const std::string& key);

  // ---- Numbers ----
  // One above the highest whole-number project number of the live projects ("" when there is none);
  // numbers that are not whole numbers ("A-3", "7a") are ignored. Rights: project read.
  std::string NextProjectNumber();

  // ---- Assignment of users (rights: assignment) ----
  // Assigns the user to the team project, to every project up its parent chain and, for a main project with
  // `withSubprojects`, to its live team subprojects (a soft-deleted assignment is revived). A loop in the
  // stored parent chain ends the walk. Every project is checked before anything is written: a project of
  // the chain that is missing or no team project fails with "Project is not a team project".
  void AssignUser(const std::string& project_nr, const std::string& user_nr, bool withSubprojects);
  // Soft-deletes the user's live assignment to the project (an empty user means the caller); false when
  // there was none or the caller does not see the project. Subprojects keep theirs.
  bool UnassignUser(const std::string& project_nr, const std::string& user_nr);

 private:
  // Whether the caller sees the client, project or task.
  bool Sees(TOwner owner, const std::string& key);
  std::int64_t SumMinutes(TOwner owner, const std::string& key);
};
