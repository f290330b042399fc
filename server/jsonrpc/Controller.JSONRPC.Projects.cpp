// Client and project methods: thin adapters over the projects service.
#include "server/domain/Service.Projects.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

namespace {

// Rights first, then the key, then the value.
platform::db::Value ProjectValue(std::unique_ptr<TProjectsService> service,
                                 const std::string& project_nr, TProjectsService::TValue value,
                                 void (*checkKey)(std::string_view, const std::string&)) {
  service->CheckValueRights(value);
  checkKey("project_nr", project_nr);
  return service->ReadValue(project_nr, value);
}

}  // namespace

std::string TJSONRPCController::ProjectGetProjectnumber(const std::string& project_nr) {
  return ProjectValue(Service<TProjectsService>(), project_nr, TProjectsService::TValue::Projectnumber,
                      &CheckKey)
      .asText();
}
int TJSONRPCController::ProjectGetForceCommentMode(const std::string& project_nr) {
  return static_cast<int>(ProjectValue(Service<TProjectsService>(), project_nr,
                                       TProjectsService::TValue::ForceCommentMode, &CheckKey)
                              .asInt());
}
int TJSONRPCController::ProjectGetTimeaccount(const std::string& project_nr) {
  return static_cast<int>(
      ProjectValue(Service<TProjectsService>(), project_nr, TProjectsService::TValue::Timeaccount, &CheckKey)
          .asInt());
}
int TJSONRPCController::ProjectGetFavorite(const std::string& project_nr) {
  return static_cast<int>(
      ProjectValue(Service<TProjectsService>(), project_nr, TProjectsService::TValue::Favorite, &CheckKey)
          .asInt());
}
