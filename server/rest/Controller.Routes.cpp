#include "server/rest/Controller.Routes.h"

#include "server/rest/Controller.Clients.h"
#include "server/rest/Controller.Documents.h"
#include "server/rest/Controller.Projects.h"
#include "server/rest/Controller.Tasks.h"
#include "server/rest/Controller.Times.h"
#include "server/rest/Controller.Users.h"

namespace {

namespace web = platform::web;
using web::Action;
using web::kDelete;
using web::kGet;
using web::kPost;
using web::kPut;

// A controller of unit "Controller.<unit>" at the class path with the five standard routes (key path, list
// and singular words) followed by its own routes.
template <class C>
web::ControllerRegistration Resource(const char* unit, const char* className, const char* classPath,
                                     const char* keyPath, const char* plural, const char* singular, void (C::*list)(),
                                     std::vector<web::ActionRoute> more = {}) {
  std::vector<web::ActionRoute> routes = OVResourceRoutes<C>(keyPath, plural, singular, list);
  for (auto& route : more) routes.push_back(std::move(route));
  return web::RegisterController<C>(std::string("Controller.") + unit + "." + className, classPath, std::move(routes));
}

}  // namespace

const std::vector<TOVControllerRow>& OVRestControllerTable() {
  static const std::vector<TOVControllerRow> rows = {
      {"TClientsController",
       [] {
         return Resource<TClientsController>(
             "Clients", "TClientsController", "/api/clients", "/($client_nr)", "Clients", "Client",
             &TClientsController::GetClients,
             {{kPost, "/print", "GetClientsPDF", Action(&TClientsController::GetClientsPDF)}});
       }},
      {"TProjectsController",
       [] {
         return Resource<TProjectsController>(
             "Projects", "TProjectsController", "/api/projects", "/($project_nr)", "Projects", "Project",
             &TProjectsController::GetProjects,
             {{kPost, "/print", "GetProjectsPDF", Action(&TProjectsController::GetProjectsPDF)}});
       }},
      {"TTasksController",
       [] {
         return Resource<TTasksController>("Tasks", "TTasksController", "/api/tasks", "/($task_nr)", "Tasks", "Task",
                                           &TTasksController::GetTasks,
                                           {{kPost, "/print", "GetTasksPDF", Action(&TTasksController::GetTasksPDF)}});
       }},
      {"TUsersController",
       [] {
         return Resource<TUsersController>(
             "Users", "TUsersController", "/api/users", "/($user_nr)", "Users", "User", &TUsersController::GetUsers,
             {{kGet, "/findbyname/($username)", "GetUsersByName", Action(&TUsersController::GetUsersByName)}});
       }},
      {"TContactsController", nullptr},
      {"TProjecttypesController", nullptr},
      {"TTodoCategoriesController", nullptr},
      {"TReportYearController", nullptr},
      {"TReportWeekController", nullptr},
      {"TReportTotalsController", nullptr},
      {"TReportMonthController", nullptr},
      {"TTimesController", TimesControllerRegistration},
      {"TNotesController", nullptr},
      {"THistoryController", nullptr},
      {"TDocumentsController",
       [] {
         return Resource<TDocumentsController>("Documents", "TDocumentsController", "/api/documents", "/($document_nr)",
                                               "Documents", "Document", &TDocumentsController::GetDocuments);
       }},
      {"TActivitiesController", nullptr},
      {"TPricegroupsController", nullptr},
      {"TTextphrasesController", nullptr},
      {"TProjectitemsController", nullptr},
      {"TItemUnitsController", nullptr},
      {"TItemCategoriesController", nullptr},
      {"TCatalogItemsController", nullptr},
      {"TUserfieldsController", nullptr},
      {"TProjectstatesController", nullptr},
      {"TTaskstatesController", nullptr},
      {"TNoteCategoriesController", nullptr},
      {"TLocationsController", nullptr},
      {"TUserrightsController", nullptr},
      {"TUsersettingsController", nullptr},
      {"TSystemController", nullptr},
      {"TDocumentFoldersController", nullptr},
      {"TWorkgroupsController", nullptr},
      {"TUsergroupsController", nullptr},
  };
  return rows;
}
