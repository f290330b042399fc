#include "server/domain/Entities.States.h"

const std::string& OVSQLProjectIsOpen() {
  static const std::string condition = "(p.state = " + std::to_string(kProjectStateActive) +
                                       " or (p.state >= " + std::to_string(kFirstOpenUserProjectState) +
                                       " and p.state <= " + std::to_string(kLastOpenUserProjectState) + "))";
  return condition;
}

const std::string& OVSQLProjectCanStart() {
  static const std::string condition = "p.timeaccount = 1 and " + OVSQLProjectIsOpen();
  return condition;
}

std::string OVSQLProjectInCharge(std::string_view project, std::string_view mainProject, std::string_view user) {
  const auto column = [](std::string_view alias, std::string_view name) {
    return alias.empty() ? std::string(name) : std::string(alias) + "." + std::string(name);
  };
  const std::string is = " = " + std::string(user);
  std::string condition = column(project, "user_nr") + is;
  if (!mainProject.empty()) condition += " or " + column(mainProject, "user_nr") + is;
  condition += " or " + column(project, "secondincharge_nr") + is;
  if (!mainProject.empty()) condition += " or " + column(mainProject, "secondincharge_nr") + is;
  return condition;
}

std::string OVSQLFavouriteProject(std::string_view projectColumn, std::string_view user) {
  return std::string(projectColumn) +
         " in (select project_nr from userprojects where storniert is null and user_nr = " + std::string(user) +
         " and favouritecounter <> 0)";
}
