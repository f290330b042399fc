// Quick add and look-up by number: thin adapters over the quick-add service.
#include "server/domain/Service.QuickAdd.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

std::string TJSONRPCController::GetClientByClientID(const std::string& clientid) {
  return Service<TQuickAddService>().ClientByClientId(clientid);
}
std::string TJSONRPCController::GetProjectByProjectnumber(const std::string& projectnumber) {
  return Service<TQuickAddService>().ProjectByProjectnumber(projectnumber);
}
std::string TJSONRPCController::GetTaskByTasknumber(const std::string& tasknumber) {
  return Service<TQuickAddService>().TaskByTasknumber(tasknumber);
}
std::string TJSONRPCController::AddClient(const std::string& clientname, const std::string& created_workgroup_nr) {
  return Service<TQuickAddService>().AddClient(clientname, created_workgroup_nr);
}
std::string TJSONRPCController::AddProject(const std::string& projectname, const std::string& client_nr,
                                           const std::string& parent_project_nr, const std::string& projectnumber,
                                           const std::string& created_workgroup_nr) {
  return Service<TQuickAddService>().AddProject(projectname, client_nr, parent_project_nr, projectnumber,
                                                created_workgroup_nr);
}
std::string TJSONRPCController::AddTask(const std::string& subject, const std::string& project_nr,
                                        const std::string& user_nr) {
  return Service<TQuickAddService>().AddTask(subject, project_nr, user_nr);
}
std::string TJSONRPCController::AddNote(const std::string& subject, const std::string& client_nr,
                                        const std::string& project_nr, const std::string& todo_nr) {
  return Service<TQuickAddService>().AddNote(subject, client_nr, project_nr, todo_nr);
}
