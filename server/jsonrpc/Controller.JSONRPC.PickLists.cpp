// Recent items, favourites and searches: thin adapters over the pick-lists service (which checks the list
// rights), answering its rows as memory tables.
#include "server/core/OVParameters.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Service.PickLists.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

namespace {

using FT = TRpcFieldType;

const std::vector<TRpcField>& ClientList() {
  static const std::vector<TRpcField> fields = {
      {"client_nr", FT::String, 38}, {"clientname", FT::String, 200}, {"clientid", FT::Integer, 0}};
  return fields;
}

const std::vector<TRpcField>& ProjectList() {
  static const std::vector<TRpcField> fields = {
      {"client_nr", FT::String, 38},   {"parent_project_nr", FT::String, 38},  {"project_nr", FT::String, 38},
      {"clientname", FT::String, 200}, {"mainprojectname", FT::String, 200},   {"projectname", FT::String, 200},
      {"clientid", FT::Integer, 0},    {"mainprojectnumber", FT::String, 200}, {"projectnumber", FT::String, 200},
      {"timeaccount", FT::Integer, 0}, {"projectstate", FT::Integer, 0},       {"addtimestampmode", FT::Integer, 0}};
  return fields;
}

const std::vector<TRpcField>& TaskList() {
  static const std::vector<TRpcField> fields = {
      {"client_nr", FT::String, 38},      {"parent_project_nr", FT::String, 38},
      {"project_nr", FT::String, 38},     {"todo_nr", FT::String, 38},
      {"clientname", FT::String, 200},    {"mainprojectname", FT::String, 200},
      {"projectname", FT::String, 200},   {"subject", FT::String, 200},
      {"clientid", FT::Integer, 0},       {"mainprojectnumber", FT::String, 200},
      {"projectnumber", FT::String, 200}, {"tasknumber", FT::Integer, 0}};
  return fields;
}

const std::vector<TRpcField>& UserList() {
  static const std::vector<TRpcField> fields = {{"user_nr", FT::String, 38},
                                                {"username", FT::String, 200},
                                                {"firstname", FT::String, 200},
                                                {"lastname", FT::String, 200},
                                                {"persnr", FT::Integer, 0}};
  return fields;
}

const std::vector<TRpcField>& LocationList() {
  static const std::vector<TRpcField> fields = {
      {"locationname", FT::String, 200}, {"lat", FT::Float, 0}, {"lng", FT::Float, 0}};
  return fields;
}

// Every row into the table, each field from the column of its name (other columns are left out).
TRpcTable Rows(platform::db::Query rows, const std::vector<TRpcField>& fields) {
  TRpcTable table(fields);
  for (; !rows.eof(); rows.next()) {
    table.Append();
    for (const TRpcField& field : fields) table.Set(field.name, rows.value(field.name));
  }
  return table;
}

}  // namespace

// ---- Recent items ----

TRpcTable TJSONRPCController::GetRecentClients(const std::string& user_nr, int numberOfClients) {
  const std::string user = UserOrMe(user_nr);
  return Rows(Service<TPickListsService>().Recent(TPickListsService::TRecent::Clients, user, numberOfClients),
              ClientList());
}

TRpcTable TJSONRPCController::GetRecentProjects(const std::string& user_nr, int numberOfProjects) {
  // This method's two parameter failures carry codes of their own: 2 missing, 1 not valid.
  const std::string user = user_nr.empty() ? Me() : user_nr;
  if (user.empty()) throw ERpcError(2, OVParameterMissingText("user_nr"));
  std::string key;
  try {
    key = OVKeyOf("user_nr", user);
  } catch (const EServiceInvalidParameter& e) {
    throw ERpcError(1, e.what());
  }
  return Rows(Service<TPickListsService>().Recent(TPickListsService::TRecent::Projects, key, numberOfProjects),
              ProjectList());
}

TRpcTable TJSONRPCController::GetRecentTasks(const std::string& user_nr, int numberOfTasks) {
  const std::string user = UserOrMe(user_nr);
  return Rows(Service<TPickListsService>().Recent(TPickListsService::TRecent::Tasks, user, numberOfTasks), TaskList());
}

// ---- Favourites ----

TRpcTable TJSONRPCController::GetFavoriteProjects(const std::string& user_nr, int numberOfProjects) {
  const std::string user = UserOrMe(user_nr);
  return Rows(Service<TPickListsService>().FavoriteProjects(user, numberOfProjects), ProjectList());
}

std::string TJSONRPCController::GetFavoriteProjectsCount(const std::string& user_nr) {
  // No default to the logged user.
  const std::string user = OVRequireKeyParameter("user_nr", user_nr);
  return std::to_string(Service<TPickListsService>().FavoriteProjectsCount(user));
}

std::string TJSONRPCController::UserClearFavorites() {
  UserOrMe({});
  Service<TPickListsService>().ClearFavorites();
  return {};
}

// ---- Searches ----

TRpcTable TJSONRPCController::SearchClients(const std::string& name, int numberOfClients) {
  return Rows(Service<TPickListsService>().SearchClients(name, numberOfClients), ClientList());
}

TRpcTable TJSONRPCController::SearchProjects(const std::string& name, const std::string& client_nr,
                                             const std::string& parent_project_nr, bool mainprojectsonly,
                                             bool canstartonly, int numberOfProjects) {
  return Rows(Service<TPickListsService>().SearchProjects(name, client_nr, parent_project_nr, mainprojectsonly,
                                                          canstartonly, numberOfProjects),
              ProjectList());
}

TRpcTable TJSONRPCController::SearchTasks(const std::string& subject, const std::string& project_nr, bool canstartonly,
                                          int numberOfTasks) {
  return Rows(Service<TPickListsService>().SearchTasks(subject, project_nr, canstartonly, numberOfTasks), TaskList());
}

TRpcTable TJSONRPCController::SearchUser(const std::string& name, int numberOfUsers) {
  return Rows(Service<TPickListsService>().SearchUsers(name, numberOfUsers), UserList());
}

TRpcTable TJSONRPCController::SearchLocation(const std::string& location, int numberOfLocations) {
  return Rows(Service<TPickListsService>().SearchLocations(location, numberOfLocations), LocationList());
}
