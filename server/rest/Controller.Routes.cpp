#include "server/rest/Controller.Routes.h"

#include <stdexcept>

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

// The controller `className` of unit "Controller.<unit>" at the class path with its routes.
template <class C>
TOVControllerRow Row(const char* unit, const char* className, const char* classPath,
                     std::vector<web::ActionRoute> routes) {
  return {className, web::RegisterController<C>(std::string("Controller.") + unit + "." + className, classPath,
                                                std::move(routes))};
}

// A resource controller at its declared class path with the five standard routes on its declared key: GET list
// "Get"+plural, GET/DELETE/PUT by key "Get"/"Delete"/"Update"+singular+"ByNR", POST "Create"+singular; then
// its own routes.
template <class C>
TOVControllerRow ResourceRow(const char* unit, const char* className, const std::string& plural,
                             const std::string& singular, void (C::*list)(), std::vector<web::ActionRoute> more = {}) {
  const TOVResourceTexts& resource = C::ResourceType::texts;
  const std::string keyPath = std::string("/($") + resource.keyParam + ")";
  std::vector<web::ActionRoute> routes = {
      {kGet, "", "Get" + plural, Action(list)},
      {kGet, keyPath, "Get" + singular + "ByNR", Action<C>(&C::GetByKey)},
      {kDelete, keyPath, "Delete" + singular + "ByNR", Action<C>(&C::DeleteByKey)},
      {kPut, keyPath, "Update" + singular + "ByNR", Action<C>(&C::UpdateByKey)},
      {kPost, "", "Create" + singular, Action<C>(&C::Create)},
  };
  for (auto& route : more) routes.push_back(std::move(route));
  return Row<C>(unit, className, resource.classPath, std::move(routes));
}

// A report controller: GET answers the rows, POST the same (a print's body is the signature picture).
template <class C>
TOVControllerRow ReportRow(const char* unit, const char* className, const char* classPath) {
  return Row<C>(
      unit, className, classPath,
      {{kGet, "", "GetReport", Action(&C::GetReport)}, {kPost, "", "GetReportPDF", Action(&C::GetReportPDF)}});
}

}  // namespace

const std::vector<TOVControllerRow>& OVRestControllerTable() {
  static const std::vector<TOVControllerRow> rows = {
      ResourceRow<TClientsController>("Clients", "TClientsController", "Clients", "Client",
                                      &TClientsController::GetClients,
                                      {{kPost, "/print", "GetClientsPDF", Action(&TClientsController::GetClientsPDF)}}),
      ResourceRow<TProjectsController>(
          "Projects", "TProjectsController", "Projects", "Project", &TProjectsController::GetProjects,
          {{kPost, "/print", "GetProjectsPDF", Action(&TProjectsController::GetProjectsPDF)}}),
      ResourceRow<TTasksController>("Tasks", "TTasksController", "Tasks", "Task", &TTasksController::GetTasks,
                                    {{kPost, "/print", "GetTasksPDF", Action(&TTasksController::GetTasksPDF)}}),
      ResourceRow<TUsersController>(
          "Users", "TUsersController", "Users", "User", &TUsersController::GetUsers,
          {{kGet, "/findbyname/($username)", "GetUsersByName", Action(&TUsersController::GetUsersByName)}}),
      ResourceRow<TContactsController>("Contacts", "TContactsController", "Contacts", "Contact",
                                       &TContactsController::GetContacts),
      // "/paged" is a literal segment: it wins over the key path.
      ResourceRow<TProjecttypesController>("Projecttypes", "TProjecttypesController", "Projecttypes", "Projecttype",
                                           &TProjecttypesController::GetList,
                                           {{kGet, "/paged", "GetProjecttypesWithMetadata",
                                             Action(&TProjecttypesController::GetProjecttypesWithMetadata)}}),
      ResourceRow<TTodoCategoriesController>("TodoCategories", "TTodoCategoriesController", "TodoCategories",
                                             "TodoCategory", &TTodoCategoriesController::GetList),
      ReportRow<TReportYearController>("ReportYear", "TReportYearController", "/api/reportyear"),
      ReportRow<TReportWeekController>("ReportWeek", "TReportWeekController", "/api/reportweek"),
      ReportRow<TReportTotalsController>("ReportTotals", "TReportTotalsController", "/api/reporttotals"),
      ReportRow<TReportMonthController>("ReportMonth", "TReportMonthController", "/api/reportmonth"),
      ResourceRow<TTimesController>(
          "Times", "TTimesController", "Timestamps", "Timestamp", &TTimesController::GetTimestamps,
          {{kPost, "/print", "GetTimestampsPDF", Action(&TTimesController::GetTimestampsPDF)}}),
      ResourceRow<TNotesController>("Notes", "TNotesController", "Notes", "Note", &TNotesController::GetNotes),
      ResourceRow<THistoryController>("History", "THistoryController", "History", "History",
                                      &THistoryController::GetHistory),
      ResourceRow<TDocumentsController>("Documents", "TDocumentsController", "Documents", "Document",
                                        &TDocumentsController::GetDocuments),
      ResourceRow<TActivitiesController>("Activities", "TActivitiesController", "Activities", "Activity",
                                         &TActivitiesController::GetActivities),
      ResourceRow<TPricegroupsController>("Pricegroups", "TPricegroupsController", "Pricegroups", "Pricegroup",
                                          &TPricegroupsController::GetPricegroups),
      ResourceRow<TTextphrasesController>("Textphrases", "TTextphrasesController", "Textphrases", "Textphrase",
                                          &TTextphrasesController::GetTextphrases),
      ResourceRow<TProjectitemsController>("Projectitems", "TProjectitemsController", "Projectitems", "Projectitem",
                                           &TProjectitemsController::GetProjectitems),
      ResourceRow<TItemUnitsController>("Itemunits", "TItemUnitsController", "ItemUnits", "ItemUnit",
                                        &TItemUnitsController::GetList),
      ResourceRow<TItemCategoriesController>("ItemCategories", "TItemCategoriesController", "ItemCategories",
                                             "ItemCategory", &TItemCategoriesController::GetList),
      ResourceRow<TCatalogItemsController>("Catalogitems", "TCatalogItemsController", "CatalogItems", "CatalogItem",
                                           &TCatalogItemsController::GetCatalogItems),
      ResourceRow<TUserfieldsController>("Userfields", "TUserfieldsController", "Userfields", "Userfield",
                                         &TUserfieldsController::GetList),
      // Its list action is named "GetTodoCategories", as the clients know it.
      ResourceRow<TProjectstatesController>("Projectstates", "TProjectstatesController", "TodoCategories",
                                            "Projectstate", &TProjectstatesController::GetList),
      ResourceRow<TTaskstatesController>("Taskstates", "TTaskstatesController", "Taskstates", "Taskstate",
                                         &TTaskstatesController::GetList),
      ResourceRow<TNoteCategoriesController>("NoteCategories", "TNoteCategoriesController", "NoteCategories",
                                             "NoteCategory", &TNoteCategoriesController::GetList),
      Row<TLocationsController>("Locations", "TLocationsController", "/api/locations",
                                {{kGet, "", "Getlocations", Action(&TLocationsController::Getlocations)}}),
      Row<TUserrightsController>("Userrights", "TUserrightsController", "/api/userrights",
                                 {{kGet, "", "GetUserrights", Action(&TUserrightsController::GetUserrights)}}),
      Row<TUsersettingsController>(
          "Usersettings", "TUsersettingsController", "/api/usersettings",
          {{kGet, "", "GetUsersetting", Action(&TUsersettingsController::GetUsersetting)},
           {kDelete, "", "DeleteUsersetting", Action(&TUsersettingsController::DeleteUsersetting)},
           {kPut, "", "UpdateUsersetting", Action(&TUsersettingsController::UpdateUsersetting)},
           {kPost, "", "CreateUsersetting", Action(&TUsersettingsController::CreateUsersetting)}}),
      // Answers without a login (the login handler knows this controller).
      Row<TSystemController>("System", "TSystemController", "/api/system",
                             {{kGet, "", "Get", Action(&TSystemController::Get)}}),
      ResourceRow<TDocumentFoldersController>("DocumentFolders", "TDocumentFoldersController", "DocumentFolders",
                                              "DocumentFolder", &TDocumentFoldersController::GetList),
      ResourceRow<TWorkgroupsController>("Workgroups", "TWorkgroupsController", "Workgroups", "Workgroup",
                                         &TWorkgroupsController::GetWorkgroups),
      // Its list action is named "Getusergroups", as the clients know it.
      ResourceRow<TUsergroupsController>("Usergroups", "TUsergroupsController", "usergroups", "Usergroup",
                                         &TUsergroupsController::Getusergroups),
  };
  return rows;
}

const platform::web::ControllerRegistration& OVRestController(std::string_view className) {
  for (const TOVControllerRow& row : OVRestControllerTable())
    if (row.className == className) return row.registration;
  throw std::out_of_range("No REST controller " + std::string(className));
}
