// Client and project methods: thin adapters over the projects service and its single-value operations.
// The answers that the clients read as JSON texts are written by the JSON library.
#include <cstdlib>

#include "server/core/OVFuncs.h"
#include "server/domain/Service.ProjectActions.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

namespace {

using TOwner = TProjectActionsService::TOwner;
using TCount = TProjectActionsService::TCount;
using TField = TProjectActionsService::TField;

std::string Number(std::int64_t value) { return std::to_string(value); }

// The moment an ISO 8601 text names, in UTC; zero when it does not parse.
TDateTime Moment(const std::string& text) {
  if (text.empty()) return TDateTime();
  try {
    return OVParseISO8601AsUTC(text);
  } catch (const std::exception&) {
    return TDateTime();
  }
}

}  // namespace

// The date range of the filtered counts comes from the request's query string, not from the JSON filter.
TOVCountDateRange TJSONRPCController::CountDateRange() const {
  TOVCountDateRange range;
  const std::string preset = QueryParam("daterange");
  range.daterange = preset.empty() ? 0 : std::strtoll(preset.c_str(), nullptr, 10);
  range.from = Moment(QueryParam("daterangefrom"));
  range.till = Moment(QueryParam("daterangetill"));
  return range;
}

namespace {}  // namespace

std::string TJSONRPCController::ProjectGetProjectnumber(const std::string& project_nr) {
  return Service<TProjectsService>().ReadValue(project_nr, TProjectsService::TValue::Projectnumber).asText();
}
int TJSONRPCController::ProjectGetForceCommentMode(const std::string& project_nr) {
  return static_cast<int>(
      Service<TProjectsService>().ReadValue(project_nr, TProjectsService::TValue::ForceCommentMode).asInt());
}
int TJSONRPCController::ProjectGetTimeaccount(const std::string& project_nr) {
  return static_cast<int>(
      Service<TProjectsService>().ReadValue(project_nr, TProjectsService::TValue::Timeaccount).asInt());
}
int TJSONRPCController::ProjectGetFavorite(const std::string& project_nr) {
  return static_cast<int>(
      Service<TProjectsService>().ReadValue(project_nr, TProjectsService::TValue::Favorite).asInt());
}

// ---- Setters ----

std::string TJSONRPCController::ProjectSetProjectState(const std::string& project_nr, int projectstate) {
  Service<TProjectActionsService>().SetField(project_nr, TField::State, platform::db::Value(projectstate));
  return JsonText({{"project_nr", project_nr}, {"projectstate", projectstate}});
}
std::string TJSONRPCController::ProjectSetAccountMode(const std::string& project_nr, int accountmode) {
  Service<TProjectActionsService>().SetField(project_nr, TField::AccountMode, platform::db::Value(accountmode));
  return JsonText({{"project_nr", project_nr}, {"accountmode", accountmode}});
}
std::string TJSONRPCController::ProjectSetProgress(const std::string& project_nr, int progress) {
  Service<TProjectActionsService>().SetField(project_nr, TField::Progress, platform::db::Value(progress));
  return JsonText({{"project_nr", project_nr}, {"progress", progress}});
}
std::string TJSONRPCController::ProjectSetProjectType(const std::string& project_nr,
                                                      const std::string& projecttype_nr) {
  Service<TProjectActionsService>().SetField(project_nr, TField::ProjectType, platform::db::Value(projecttype_nr));
  return JsonText({{"project_nr", project_nr}, {"projecttype_nr", projecttype_nr}});
}
std::string TJSONRPCController::ProjectSetProjectname(const std::string& project_nr, const std::string& projectname) {
  Service<TProjectActionsService>().SetField(project_nr, TField::Name, platform::db::Value(projectname));
  return JsonText({{"project_nr", project_nr}, {"projectname", OVDecodeURLText(projectname)}});
}
std::string TJSONRPCController::ProjectSetFavorite(const std::string& project_nr, bool favorite) {
  Service<TProjectActionsService>().SetFavorite(project_nr, favorite);
  return JsonText({{"project_nr", project_nr}, {"favorite", favorite ? 1 : 0}});
}

// ---- Counters ----

std::string TJSONRPCController::ClientGetContactCount(const std::string& client_nr) {
  return Number(Service<TProjectActionsService>().Count(TCount::Contacts, {client_nr, {}, {}}));
}
std::string TJSONRPCController::ProjectGetSubProjectCount(const std::string& client_nr, const std::string& project_nr,
                                                          bool teamprojectsonly) {
  return Number(Service<TProjectActionsService>().Count(
      teamprojectsonly ? TCount::TeamSubProjects : TCount::SubProjects, {client_nr, project_nr, {}}));
}
std::string TJSONRPCController::ProjectGetUserCount(const std::string& project_nr) {
  return Number(Service<TProjectActionsService>().Count(TCount::Users, {{}, project_nr, {}}));
}
std::string TJSONRPCController::ProjectGetDocumentCount(const std::string& client_nr, const std::string& project_nr,
                                                        const std::string& todo_nr) {
  return Number(Service<TProjectActionsService>().Count(TCount::Documents, {client_nr, project_nr, todo_nr}));
}
std::string TJSONRPCController::ProjectGetNoteCount(const std::string& client_nr, const std::string& project_nr,
                                                    const std::string& todo_nr) {
  return Number(Service<TProjectActionsService>().Count(TCount::Notes, {client_nr, project_nr, todo_nr}));
}
std::string TJSONRPCController::ProjectGetProjectitemCount(const std::string& client_nr,
                                                           const std::string& project_nr) {
  return Number(Service<TProjectActionsService>().Count(TCount::Projectitems, {client_nr, project_nr, {}}));
}

std::string TJSONRPCController::ProjectGetTaskCount(const TRpcJson& aparamsObj) {
  return Number(Service<TProjectActionsService>().CountTasks(OVTasksCountFilter(aparamsObj, CountDateRange())));
}
std::string TJSONRPCController::ProjectGetTimestampCount(const TRpcJson& aparamsObj) {
  return Number(Service<TProjectActionsService>().CountTimes(OVTimesCountFilter(aparamsObj, CountDateRange())));
}

// ---- Minute totals ----

std::string TJSONRPCController::ClientGetMinutesNeeded(const std::string& client_nr) {
  return Number(Service<TProjectActionsService>().MinutesNeeded(TOwner::Client, client_nr));
}
std::string TJSONRPCController::ProjectGetMinutesNeeded(const std::string& project_nr) {
  return Number(Service<TProjectActionsService>().MinutesNeeded(TOwner::Project, project_nr));
}
std::string TJSONRPCController::TaskGetMinutesNeeded(const std::string& todo_nr) {
  return Number(Service<TProjectActionsService>().MinutesNeeded(TOwner::Task, todo_nr));
}
std::string TJSONRPCController::ProjectRecalcMinutesNeeded(const std::string& project_nr) {
  return Number(Service<TProjectActionsService>().RecalcMinutesNeeded(TOwner::Project, project_nr));
}
std::string TJSONRPCController::TaskRecalcMinutesNeeded(const std::string& todo_nr) {
  return Number(Service<TProjectActionsService>().RecalcMinutesNeeded(TOwner::Task, todo_nr));
}

// ---- Number and assignment ----

std::string TJSONRPCController::ProjectGetNextProjectNumber() {
  return Service<TProjectActionsService>().NextProjectNumber();
}
std::string TJSONRPCController::ProjectAssignUser(const std::string& project_nr, const std::string& user_nr,
                                                  bool assignsubprojects) {
  Service<TProjectActionsService>().AssignUser(project_nr, user_nr, assignsubprojects);
  return JsonText({{"result", 1}});
}
std::string TJSONRPCController::ProjectUnassignUser(const std::string& project_nr, const std::string& user_nr) {
  return JsonText({{"result", Service<TProjectActionsService>().UnassignUser(project_nr, user_nr) ? 1 : 0}});
}
