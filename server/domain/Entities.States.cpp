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
