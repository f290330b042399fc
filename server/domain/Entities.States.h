// The states of projects and tasks that the service's rules read. Their captions are OVGetProjectstateText and
// OVGetTaskstateText; users add their own states with numbers from 100 on (the project and task state lists).
// The numbers are stored in every database: never renumber.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Project states.
inline constexpr int kProjectStateActive = 0;
// Of the user-defined project states, the first ten count as open, like the active state.
inline constexpr int kFirstOpenUserProjectState = 100;
inline constexpr int kLastOpenUserProjectState = 109;

// Task states.
inline constexpr int kTaskStateNotStarted = 0;
inline constexpr int kTaskStateInProgress = 2;  // "In Bearbeitung": states 2 to 10 are the working states
inline constexpr int kTaskStateDone = 6;
inline constexpr int kTaskStateProblem = 10;  // the last of the working states

// The values of the list filters on states and billing modes that set no condition, and the billing-mode filter
// value that asks for any billing mode above 0.
inline constexpr std::uint8_t kAnyProjectState = 10;
inline constexpr std::uint8_t kAnyTimestampState = 255;
inline constexpr std::uint8_t kAnyAccountMode = 255;
inline constexpr std::uint8_t kBilledAccountModes = 3;

// A project is open for recording in the active state and in the open user-defined states: time is booked,
// recent and favourite lists offered and tasks counted only there.
constexpr bool OVIsProjectStateOpen(std::int64_t state) {
  return state == kProjectStateActive || (state >= kFirstOpenUserProjectState && state <= kLastOpenUserProjectState);
}

// The same rule as a condition on the project under the alias "p": the one place statements get it from.
const std::string& OVSQLProjectIsOpen();
// An open project with a time account under the alias "p": one a recording can start on.
const std::string& OVSQLProjectCanStart();
// A project closed to new records under the aliases "p" and "pp" (its main project): it is archived, or its
// main project is, which closes the subprojects with it (`archived` holds the day of the archiving).
const std::string& OVSQLProjectArchived();

// The projects a user is in charge of: he leads the project (first or second in charge) or leads its main project.
// `project` and `mainProject` are the aliases of the two rows (an empty project alias names the bare columns, an
// empty main-project alias asks only for the project itself); `user` is the parameter or literal naming the user.
std::string OVSQLProjectInCharge(std::string_view project = "p", std::string_view mainProject = "pp",
                                 std::string_view user = ":ovuser_nr");
// The projects the user has marked as favourites; `projectColumn` names the project key the condition tests.
std::string OVSQLFavouriteProject(std::string_view projectColumn = "p.project_nr",
                                  std::string_view user = ":ovuser_nr");
// The projects the user is assigned to (a live assignment); `projectColumn` names the project key the condition
// tests.
std::string OVSQLAssignedProject(std::string_view projectColumn = "p.project_nr", std::string_view user = ":ovuser_nr");

// A project joined to its main project and its client under the aliases "p", "pp" and "c". Inner joins: a main
// project or a project without a client names the marker rows, which every database holds.
const std::string& OVSQLProjectChainJoin();

// The parts of OVSQLProjectDisplayColumns a list may leave out.
struct TOVProjectDisplayParts {
  bool keys = true;               // c.client_nr and p.parent_project_nr
  bool mainProjectNumber = true;  // pp.projectnumber as mainprojectnumber
  bool project = true;            // p.projectname, p.projectnumber
};
// What the lists of records on a project show of the project, its main project and its client, in this order
// (the parts in brackets as `parts` asks):
//   [c.client_nr,] c.clientname, c.clientid, [p.parent_project_nr,] pp.projectname as mainprojectname,
//   [pp.projectnumber as mainprojectnumber,] [p.projectname, p.projectnumber]
std::string OVSQLProjectDisplayColumns(TOVProjectDisplayParts parts = {});

// The keys, names and numbers of a client, main project and project, and of a task when `taskKey` names its key
// column ("td.todo_nr", or "t.todo_nr" of a time record), in the order the pick lists and name lookups give them:
//   c.client_nr, pp.project_nr as parent_project_nr, p.project_nr, [taskKey,]
//   c.clientname, pp.projectname as mainprojectname, p.projectname, [td.text as taskTextAs,]
//   c.clientid, pp.projectnumber as mainprojectnumber, p.projectnumber[, td.todonumber as tasknumber]
std::string OVSQLProjectChainColumns(std::string_view taskKey = {}, std::string_view taskTextAs = {});
// The same columns without their aliases, for the GROUP BY of a statement that lists them.
std::string OVSQLProjectChainGrouping(std::string_view taskKey = {});
