#include "server/host/WebModuleOV.Registrations.h"

#include "server/host/CustomAuth.h"
#include "server/jsonrpc/Controller.JSONRPC.h"
#include "server/rest/Controller.Times.h"
#include "server/status/Controller.Website.h"
#include "server/status/OVStatusMiddleware.h"

const std::vector<TOVControllerRow>& OVControllerTable() {
  static const std::vector<TOVControllerRow> rows = {
      {"TClientsController", nullptr},
      {"TProjectsController", nullptr},
      {"TTasksController", nullptr},
      {"TUsersController", nullptr},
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
      {"TDocumentsController", nullptr},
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

std::shared_ptr<platform::web::Middleware> OVCreateStatusMiddleware() {
  return std::make_shared<TStatusMiddleware>();
}

std::shared_ptr<platform::web::AuthenticationHandler> OVCreateAuthenticationHandler(const std::string& iniFile) {
  return std::make_shared<TCustomAuth>(iniFile);
}

std::optional<platform::web::ControllerRegistration> OVWebSiteControllerRegistration() {
  return TWebSiteController::Registration();
}

std::optional<platform::web::ControllerRegistration> OVJSONRPCControllerRegistration() {
  return JSONRPCControllerRegistration();
}
