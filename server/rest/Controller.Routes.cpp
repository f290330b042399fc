#include "server/rest/Controller.Routes.h"

#include "server/rest/Controller.Activities.h"
#include "server/rest/Controller.Catalogues.h"
#include "server/rest/Controller.Clients.h"
#include "server/rest/Controller.Contacts.h"
#include "server/rest/Controller.Documents.h"
#include "server/rest/Controller.History.h"
#include "server/rest/Controller.Notes.h"
#include "server/rest/Controller.Pricegroups.h"
#include "server/rest/Controller.Projectitems.h"
#include "server/rest/Controller.Projects.h"
#include "server/rest/Controller.ReportMonth.h"
#include "server/rest/Controller.ReportTotals.h"
#include "server/rest/Controller.ReportWeek.h"
#include "server/rest/Controller.ReportYear.h"
#include "server/rest/Controller.System.h"
#include "server/rest/Controller.Tasks.h"
#include "server/rest/Controller.Textphrases.h"
#include "server/rest/Controller.Times.h"
#include "server/rest/Controller.Users.h"
#include "server/rest/Controller.Workgroups.h"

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
      {"TContactsController",
       [] {
         return Resource<TContactsController>("Contacts", "TContactsController", "/api/contacts", "/($contact_nr)",
                                              "Contacts", "Contact", &TContactsController::GetContacts);
       }},
      {"TProjecttypesController",
       [] {
         // "/paged" is a literal segment: it wins over the key path.
         return Resource<TProjecttypesController>("Projecttypes", "TProjecttypesController", "/api/projecttypes",
                                                  "/($projecttype_nr)", "Projecttypes", "Projecttype",
                                                  &TProjecttypesController::GetList,
                                                  {{kGet, "/paged", "GetProjecttypesWithMetadata",
                                                    Action(&TProjecttypesController::GetProjecttypesWithMetadata)}});
       }},
      {"TTodoCategoriesController",
       [] {
         return Resource<TTodoCategoriesController>("TodoCategories", "TTodoCategoriesController",
                                                    "/api/todocategories", "/($todocategory_nr)", "TodoCategories",
                                                    "TodoCategory", &TTodoCategoriesController::GetList);
       }},
      {"TReportYearController", ReportYearControllerRegistration},
      {"TReportWeekController", ReportWeekControllerRegistration},
      {"TReportTotalsController", ReportTotalsControllerRegistration},
      {"TReportMonthController", ReportMonthControllerRegistration},
      {"TTimesController", TimesControllerRegistration},
      {"TNotesController",
       [] {
         return Resource<TNotesController>("Notes", "TNotesController", "/api/notes", "/($note_nr)", "Notes", "Note",
                                           &TNotesController::GetNotes);
       }},
      {"THistoryController",
       [] {
         return Resource<THistoryController>("History", "THistoryController", "/api/history", "/($history_nr)",
                                             "History", "History", &THistoryController::GetHistory);
       }},
      {"TDocumentsController",
       [] {
         return Resource<TDocumentsController>("Documents", "TDocumentsController", "/api/documents", "/($document_nr)",
                                               "Documents", "Document", &TDocumentsController::GetDocuments);
       }},
      {"TActivitiesController",
       [] {
         return Resource<TActivitiesController>("Activities", "TActivitiesController", "/api/activities",
                                                "/($activity_nr)", "Activities", "Activity",
                                                &TActivitiesController::GetActivities);
       }},
      {"TPricegroupsController",
       [] {
         return Resource<TPricegroupsController>("Pricegroups", "TPricegroupsController", "/api/pricegroups",
                                                 "/($pricegroup_nr)", "Pricegroups", "Pricegroup",
                                                 &TPricegroupsController::GetPricegroups);
       }},
      {"TTextphrasesController",
       [] {
         return Resource<TTextphrasesController>("Textphrases", "TTextphrasesController", "/api/textphrases",
                                                 "/($textphrase_nr)", "Textphrases", "Textphrase",
                                                 &TTextphrasesController::GetTextphrases);
       }},
      {"TProjectitemsController",
       [] {
         return Resource<TProjectitemsController>("Projectitems", "TProjectitemsController", "/api/projectitems",
                                                  "/($projectitem_nr)", "Projectitems", "Projectitem",
                                                  &TProjectitemsController::GetProjectitems);
       }},
      {"TItemUnitsController",
       [] {
         return Resource<TItemUnitsController>("Itemunits", "TItemUnitsController", "/api/itemunits", "/($itemunit_nr)",
                                               "ItemUnits", "ItemUnit", &TItemUnitsController::GetList);
       }},
      {"TItemCategoriesController",
       [] {
         return Resource<TItemCategoriesController>("ItemCategories", "TItemCategoriesController",
                                                    "/api/itemcategories", "/($itemcategory_nr)", "ItemCategories",
                                                    "ItemCategory", &TItemCategoriesController::GetList);
       }},
      {"TCatalogItemsController",
       [] {
         return Resource<TCatalogItemsController>("Catalogitems", "TCatalogItemsController", "/api/catalogitems",
                                                  "/($catalogitem_nr)", "CatalogItems", "CatalogItem",
                                                  &TCatalogItemsController::GetCatalogItems);
       }},
      {"TUserfieldsController",
       [] {
         return Resource<TUserfieldsController>("Userfields", "TUserfieldsController", "/api/userfields",
                                                "/($tablename)", "Userfields", "Userfield",
                                                &TUserfieldsController::GetList);
       }},
      {"TProjectstatesController",
       [] {
         // Its list action is named "GetTodoCategories", as the clients know it.
         return Resource<TProjectstatesController>("Projectstates", "TProjectstatesController", "/api/projectstates",
                                                   "/($projectstate_nr)", "TodoCategories", "Projectstate",
                                                   &TProjectstatesController::GetList);
       }},
      {"TTaskstatesController",
       [] {
         return Resource<TTaskstatesController>("Taskstates", "TTaskstatesController", "/api/taskstates",
                                                "/($taskstate_nr)", "Taskstates", "Taskstate",
                                                &TTaskstatesController::GetList);
       }},
      {"TNoteCategoriesController",
       [] {
         return Resource<TNoteCategoriesController>("NoteCategories", "TNoteCategoriesController",
                                                    "/api/notecategories", "/($notecategory_nr)", "NoteCategories",
                                                    "NoteCategory", &TNoteCategoriesController::GetList);
       }},
      {"TLocationsController",
       [] {
         return web::RegisterController<TLocationsController>(
             "Controller.Locations.TLocationsController", "/api/locations",
             {{kGet, "", "Getlocations", Action(&TLocationsController::Getlocations)}});
       }},
      {"TUserrightsController",
       [] {
         return web::RegisterController<TUserrightsController>(
             "Controller.Userrights.TUserrightsController", "/api/userrights",
             {{kGet, "", "GetUserrights", Action(&TUserrightsController::GetUserrights)}});
       }},
      {"TUsersettingsController",
       [] {
         return web::RegisterController<TUsersettingsController>(
             "Controller.Usersettings.TUsersettingsController", "/api/usersettings",
             {{kGet, "", "GetUsersetting", Action(&TUsersettingsController::GetUsersetting)},
              {kDelete, "", "DeleteUsersetting", Action(&TUsersettingsController::DeleteUsersetting)},
              {kPut, "", "UpdateUsersetting", Action(&TUsersettingsController::UpdateUsersetting)},
              {kPost, "", "CreateUsersetting", Action(&TUsersettingsController::CreateUsersetting)}});
       }},
      {"TSystemController",
       [] {
         // Answers without a login (the login handler knows this controller).
         return web::RegisterController<TSystemController>("Controller.System.TSystemController", "/api/system",
                                                           {{kGet, "", "Get", Action(&TSystemController::Get)}});
       }},
      {"TDocumentFoldersController",
       [] {
         return Resource<TDocumentFoldersController>("DocumentFolders", "TDocumentFoldersController",
                                                     "/api/documentfolders", "/($documentfolder_nr)", "DocumentFolders",
                                                     "DocumentFolder", &TDocumentFoldersController::GetList);
       }},
      {"TWorkgroupsController",
       [] {
         return Resource<TWorkgroupsController>("Workgroups", "TWorkgroupsController", "/api/workgroups",
                                                "/($workgroup_nr)", "Workgroups", "Workgroup",
                                                &TWorkgroupsController::GetWorkgroups);
       }},
      {"TUsergroupsController",
       [] {
         // Its list action is named "Getusergroups", as the clients know it.
         return Resource<TUsergroupsController>("Usergroups", "TUsergroupsController", "/api/usergroups",
                                                "/($usergroup_nr)", "usergroups", "Usergroup",
                                                &TUsergroupsController::Getusergroups);
       }},
  };
  return rows;
}
