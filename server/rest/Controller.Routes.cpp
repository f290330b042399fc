/*
 * Builds the REST API's controller table once and looks controllers up in it by class name.
 * OV_CONTROLLER pairs a controller type with its stringified name. Row registers a controller
 * under a unit name and class path with its routes. ResourceRow takes the class path and key
 * segment from the controller's resource declaration and puts the five CRUD routes before any
 * extra ones. ReportRow gives a report its GET and POST routes on the class path.
 * OVRestControllerTable registers everything when its static is first initialized, and
 * OVRestController scans that table.
 */
#include "server/rest/Controller.Routes.h"

#include <stdexcept>
#include <type_traits>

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

// A controller class with the name it is registered under, both written once: OV_CONTROLLER(TClientsController).
template <class C>
struct TOVNamedController {
  // The stringified class name; the type parameter carries the controller type itself, so Row can
  // register it without the name being written twice.
  const char* className;
};
// #C stringifies the argument, so OV_CONTROLLER(TClientsController) yields className
// "TClientsController" with C deduced as TClientsController; name and type cannot drift apart.
#define OV_CONTROLLER(C) \
  TOVNamedController<C> { #C }

// The controller of unit "Controller.<unit>" at the class path with its routes.
template <class C>
TOVControllerRow Row(TOVNamedController<C> controller, const char* unit, const char* classPath,
                     std::vector<web::ActionRoute> routes) {
  // The registration name is Controller.<unit>.<class name>, for example
  // "Controller.Clients.TClientsController". The row keeps the bare class name for
  // OVRestController's lookup.
  return {controller.className,
          web::RegisterController<C>(std::string("Controller.") + unit + "." + controller.className, classPath,
                                     std::move(routes))};
}

// A resource controller at its declared class path with the five standard routes on its declared key: GET list
// "Get"+plural, GET/DELETE/PUT by key "Get"/"Delete"/"Update"+singular+"ByNR", POST "Create"+singular; then
// its own routes.
template <class C>
TOVControllerRow ResourceRow(TOVNamedController<C> controller, const char* unit, const std::string& plural,
                             const std::string& singular, void (std::type_identity_t<C>::*list)(),
                             std::vector<web::ActionRoute> more = {}) {
  // Reading texts requires C::ResourceType, which TOVResourceController supplies. Because `list`
  // is typed through std::type_identity_t, C is deduced from the controller argument alone, and a
  // member pointer of a base class of C still converts.
  const TOVResourceTexts& resource = C::ResourceType::texts;
  // The key segment is a path parameter named after the resource key: keyParam "task_nr" gives
  // "/($task_nr)", the same name RecordKey reads back through PathParam.
  const std::string keyPath = std::string("/($") + resource.keyParam + ")";
  // The standard routes, with names built from plural and singular: "Clients" and "Client" give
  // GetClients, GetClientByNR, DeleteClientByNR, UpdateClientByNR and CreateClient. The list and
  // create routes sit on the class path itself, the other three on the key path.
  std::vector<web::ActionRoute> routes = {
      {kGet, "", "Get" + plural, Action(list)},
      {kGet, keyPath, "Get" + singular + "ByNR", Action<C>(&C::GetByKey)},
      {kDelete, keyPath, "Delete" + singular + "ByNR", Action<C>(&C::DeleteByKey)},
      {kPut, keyPath, "Update" + singular + "ByNR", Action<C>(&C::UpdateByKey)},
      {kPost, "", "Create" + singular, Action<C>(&C::Create)},
  };
  // Extra routes come after the five standard ones, in the order given.
  for (auto& route : more) routes.push_back(std::move(route));
  return Row(controller, unit, resource.classPath, std::move(routes));
}

// A report controller: GET answers the rows, POST the same (a print's body is the signature picture).
template <class C>
TOVControllerRow ReportRow(TOVNamedController<C> controller, const char* unit, const char* classPath) {
  // Both routes sit on the class path; the POST action is GetReportPDF, which in the report
  // controllers shown calls GetReport.
  return Row(controller, unit, classPath,
             {{kGet, "", "GetReport", Action(&C::GetReport)}, {kPost, "", "GetReportPDF", Action(&C::GetReportPDF)}});
}

}  // namespace

// The function-local static is initialized on the first call, and the language runs that once even
// when first calls overlap. Every registration happens then, and later calls return the same
// vector.
const std::vector<TOVControllerRow>& OVRestControllerTable() {
  // Plural and singular are only parts of route names and may differ from the unit: the Times
  // unit's actions are GetTimestamps, GetTimestampByNR and so on, and History uses one word for
  // both.
  static const std::vector<TOVControllerRow> rows = {
      ResourceRow(OV_CONTROLLER(TClientsController), "Clients", "Clients", "Client", &TClientsController::GetClients,
                  {{kPost, "/print", "GetClientsPDF", Action(&TClientsController::GetClientsPDF)}}),
      ResourceRow(OV_CONTROLLER(TProjectsController), "Projects", "Projects", "Project",
                  &TProjectsController::GetProjects,
                  {{kPost, "/print", "GetProjectsPDF", Action(&TProjectsController::GetProjectsPDF)}}),
      ResourceRow(OV_CONTROLLER(TTasksController), "Tasks", "Tasks", "Task", &TTasksController::GetTasks,
                  {{kPost, "/print", "GetTasksPDF", Action(&TTasksController::GetTasksPDF)}}),
      ResourceRow(OV_CONTROLLER(TUsersController), "Users", "Users", "User", &TUsersController::GetUsers,
                  {{kGet, "/findbyname/($username)", "GetUsersByName", Action(&TUsersController::GetUsersByName)}}),
      ResourceRow(OV_CONTROLLER(TContactsController), "Contacts", "Contacts", "Contact",
                  &TContactsController::GetContacts),
      // "/paged" is a literal segment: it wins over the key path.
      ResourceRow(OV_CONTROLLER(TProjecttypesController), "Projecttypes", "Projecttypes", "Projecttype",
                  &TProjecttypesController::GetList,
                  {{kGet, "/paged", "GetProjecttypesWithMetadata",
                    Action(&TProjecttypesController::GetProjecttypesWithMetadata)}}),
      ResourceRow(OV_CONTROLLER(TTodoCategoriesController), "TodoCategories", "TodoCategories", "TodoCategory",
                  &TTodoCategoriesController::GetList),
      ReportRow(OV_CONTROLLER(TReportYearController), "ReportYear", "/api/reportyear"),
      ReportRow(OV_CONTROLLER(TReportWeekController), "ReportWeek", "/api/reportweek"),
      ReportRow(OV_CONTROLLER(TReportTotalsController), "ReportTotals", "/api/reporttotals"),
      ReportRow(OV_CONTROLLER(TReportMonthController), "ReportMonth", "/api/reportmonth"),
      ResourceRow(OV_CONTROLLER(TTimesController), "Times", "Timestamps", "Timestamp", &TTimesController::GetTimestamps,
                  {{kPost, "/print", "GetTimestampsPDF", Action(&TTimesController::GetTimestampsPDF)}}),
      ResourceRow(OV_CONTROLLER(TNotesController), "Notes", "Notes", "Note", &TNotesController::GetNotes),
      ResourceRow(OV_CONTROLLER(THistoryController), "History", "History", "History", &THistoryController::GetHistory),
      ResourceRow(OV_CONTROLLER(TDocumentsController), "Documents", "Documents", "Document",
                  &TDocumentsController::GetDocuments),
      ResourceRow(OV_CONTROLLER(TActivitiesController), "Activities", "Activities", "Activity",
                  &TActivitiesController::GetActivities),
      ResourceRow(OV_CONTROLLER(TPricegroupsController), "Pricegroups", "Pricegroups", "Pricegroup",
                  &TPricegroupsController::GetPricegroups),
      ResourceRow(OV_CONTROLLER(TTextphrasesController), "Textphrases", "Textphrases", "Textphrase",
                  &TTextphrasesController::GetTextphrases),
      ResourceRow(OV_CONTROLLER(TProjectitemsController), "Projectitems", "Projectitems", "Projectitem",
                  &TProjectitemsController::GetProjectitems),
      ResourceRow(OV_CONTROLLER(TItemUnitsController), "Itemunits", "ItemUnits", "ItemUnit",
                  &TItemUnitsController::GetList),
      ResourceRow(OV_CONTROLLER(TItemCategoriesController), "ItemCategories", "ItemCategories", "ItemCategory",
                  &TItemCategoriesController::GetList),
      ResourceRow(OV_CONTROLLER(TCatalogItemsController), "Catalogitems", "CatalogItems", "CatalogItem",
                  &TCatalogItemsController::GetCatalogItems),
      ResourceRow(OV_CONTROLLER(TUserfieldsController), "Userfields", "Userfields", "Userfield",
                  &TUserfieldsController::GetList),
      // Its list action is named "GetTodoCategories", as the clients know it.
      ResourceRow(OV_CONTROLLER(TProjectstatesController), "Projectstates", "TodoCategories", "Projectstate",
                  &TProjectstatesController::GetList),
      ResourceRow(OV_CONTROLLER(TTaskstatesController), "Taskstates", "Taskstates", "Taskstate",
                  &TTaskstatesController::GetList),
      ResourceRow(OV_CONTROLLER(TNoteCategoriesController), "NoteCategories", "NoteCategories", "NoteCategory",
                  &TNoteCategoriesController::GetList),
      Row(OV_CONTROLLER(TLocationsController), "Locations", "/api/locations",
          {{kGet, "", "Getlocations", Action(&TLocationsController::Getlocations)}}),
      Row(OV_CONTROLLER(TUserrightsController), "Userrights", "/api/userrights",
          {{kGet, "", "GetUserrights", Action(&TUserrightsController::GetUserrights)}}),
      Row(OV_CONTROLLER(TUsersettingsController), "Usersettings", "/api/usersettings",
          {{kGet, "", "GetUsersetting", Action(&TUsersettingsController::GetUsersetting)},
           {kDelete, "", "DeleteUsersetting", Action(&TUsersettingsController::DeleteUsersetting)},
           {kPut, "", "UpdateUsersetting", Action(&TUsersettingsController::UpdateUsersetting)},
           {kPost, "", "CreateUsersetting", Action(&TUsersettingsController::CreateUsersetting)}}),
      // Answers without a login (the login handler knows this controller).
      Row(OV_CONTROLLER(TSystemController), "System", "/api/system",
          {{kGet, "", "Get", Action(&TSystemController::Get)}}),
      ResourceRow(OV_CONTROLLER(TDocumentFoldersController), "DocumentFolders", "DocumentFolders", "DocumentFolder",
                  &TDocumentFoldersController::GetList),
      ResourceRow(OV_CONTROLLER(TWorkgroupsController), "Workgroups", "Workgroups", "Workgroup",
                  &TWorkgroupsController::GetWorkgroups),
      // Its list action is named "Getusergroups", as the clients know it.
      ResourceRow(OV_CONTROLLER(TUsergroupsController), "Usergroups", "usergroups", "Usergroup",
                  &TUsergroupsController::Getusergroups),
  };
  return rows;
}

#undef OV_CONTROLLER

// A linear scan with an exact, case-sensitive comparison of the stored name against the view. The
// first matching row wins; a name absent from the table throws, naming it.
const platform::web::ControllerRegistration& OVRestController(std::string_view className) {
  for (const TOVControllerRow& row : OVRestControllerTable())
    if (row.className == className) return row.registration;
  throw std::out_of_range("No REST controller " + std::string(className));
}
