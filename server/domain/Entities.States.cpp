/*
 * Builds the SQL fragments that the lists share for project states, responsibility, favourites,
 * assignments and the client, main-project and project chain. The fixed fragments are built once
 * into function-local statics and returned by reference. The others assemble text from the aliases
 * and user expressions passed in, which are inserted as given.
 */
#include "server/domain/Entities.States.h"

const std::string& OVSQLProjectIsOpen() {
  // Built from the state constants, this reads "(p.state = 0 or (p.state >= 100 and p.state <=
  // 109))", the same rule as OVIsProjectStateOpen.
  static const std::string condition = "(p.state = " + std::to_string(kProjectStateActive) +
                                       " or (p.state >= " + std::to_string(kFirstOpenUserProjectState) +
                                       " and p.state <= " + std::to_string(kLastOpenUserProjectState) + "))";
  return condition;
}

const std::string& OVSQLProjectCanStart() {
  // Reuses OVSQLProjectIsOpen inside its own static initializer, so the open rule has one source.
  static const std::string condition = "p.timeaccount = 1 and " + OVSQLProjectIsOpen();
  return condition;
}

const std::string& OVSQLProjectArchived() {
  static const std::string condition = "(p.archived is not null or pp.archived is not null)";
  return condition;
}

std::string OVSQLProjectInCharge(std::string_view project, std::string_view mainProject, std::string_view user) {
  // An empty alias yields the bare column: column("", "user_nr") gives "user_nr".
  const auto column = [](std::string_view alias, std::string_view name) {
    return alias.empty() ? std::string(name) : std::string(alias) + "." + std::string(name);
  };
  const std::string is = " = " + std::string(user);
  std::string condition = column(project, "user_nr") + is;
  // With the defaults the result is "p.user_nr = :ovuser_nr or pp.user_nr = :ovuser_nr or
  // p.secondincharge_nr = :ovuser_nr or pp.secondincharge_nr = :ovuser_nr". It has no surrounding
  // brackets, so a caller that joins it with "and" must add them.
  if (!mainProject.empty()) condition += " or " + column(mainProject, "user_nr") + is;
  condition += " or " + column(project, "secondincharge_nr") + is;
  if (!mainProject.empty()) condition += " or " + column(mainProject, "secondincharge_nr") + is;
  return condition;
}

std::string OVSQLFavouriteProject(std::string_view projectColumn, std::string_view user) {
  // Only live rows with a nonzero favouritecounter count.
  return std::string(projectColumn) +
         " in (select project_nr from userprojects where storniert is null and user_nr = " + std::string(user) +
         " and favouritecounter <> 0)";
}

std::string OVSQLAssignedProject(std::string_view projectColumn, std::string_view user) {
  return std::string(projectColumn) +
         " in (select up.project_nr from userprojects up where up.storniert is null and up.user_nr = " +
         std::string(user) + ")";
}

const std::string& OVSQLProjectChainJoin() {
  static const std::string condition = "pp.project_nr = p.parent_project_nr and p.client_nr = c.client_nr";
  return condition;
}

std::string OVSQLProjectDisplayColumns(TOVProjectDisplayParts parts) {
  // With parts {keys = false, mainProjectNumber = false, project = true} this gives "c.clientname,
  // c.clientid, pp.projectname as mainprojectname, p.projectname, p.projectnumber".
  std::string columns = parts.keys ? "c.client_nr, " : "";
  columns += "c.clientname, c.clientid, ";
  if (parts.keys) columns += "p.parent_project_nr, ";
  columns += "pp.projectname as mainprojectname";
  if (parts.mainProjectNumber) columns += ", pp.projectnumber as mainprojectnumber";
  if (parts.project) columns += ", p.projectname, p.projectnumber";
  return columns;
}

namespace {

// The chain's columns; `aliased` adds the names the lists give them.
std::string ProjectChain(std::string_view taskKey, std::string_view taskTextAs, bool aliased) {
  const auto as = [aliased](const char* column, const std::string& alias) {
    return std::string(column) + (aliased ? " as " + alias : "");
  };
  // A non-empty taskKey adds the task's key, text and number, each at its place in one of the
  // three groups.
  const bool task = !taskKey.empty();
  std::string columns = "c.client_nr, " + as("pp.project_nr", "parent_project_nr") + ", p.project_nr";
  if (task) columns += ", " + std::string(taskKey);
  columns += ", c.clientname, " + as("pp.projectname", "mainprojectname") + ", p.projectname";
  if (task) columns += ", " + as("td.text", std::string(taskTextAs));
  columns += ", c.clientid, " + as("pp.projectnumber", "mainprojectnumber") + ", p.projectnumber";
  if (task) columns += ", " + as("td.todonumber", "tasknumber");
  return columns;
}

}  // namespace

std::string OVSQLProjectChainColumns(std::string_view taskKey, std::string_view taskTextAs) {
  return ProjectChain(taskKey, taskTextAs, true);
}

// The columns come without aliases and in the same order as the select, so the GROUP BY matches
// it; taskTextAs plays no part here.
std::string OVSQLProjectChainGrouping(std::string_view taskKey) { return ProjectChain(taskKey, {}, false); }
