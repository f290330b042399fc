/*
 * Implements the user-settings, system, rights and locations controllers as thin calls into their
 * services. Single-object reads turn a service failure into 404. Writes read the JSON body into a
 * settings record and answer fixed messages. Lists render as JSON arrays.
 */
#include "server/rest/Controller.System.h"

#include "server/core/OVFuncs.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/rest/Controller.Resource.h"

void TUsersettingsController::GetUsersetting() {
  try {
    Render(OVObjectToJson(*Service<TUsersettingsService>().Get()));
  } catch (const EServiceException& e) {
    throw platform::web::WebException(e.what(), 404);
  }
}

void TUsersettingsController::DeleteUsersetting() {
  // No key is read from the request; the empty-body success is set only after the service call
  // returns, so a throw from the service reaches the caller instead.
  Service<TUsersettingsService>().DeleteOwn();
  Context().response().answered = true;
}

void TUsersettingsController::UpdateUsersetting() {
  TOVUsersetting setting;
  OVReadBody(Context(), setting);
  Service<TUsersettingsService>().Update(setting);
  RenderStatus(200, "Usersetting Updated");
}

void TUsersettingsController::CreateUsersetting() {
  TOVUsersetting setting;
  OVReadBody(Context(), setting);
  Service<TUsersettingsService>().Add(setting);
  // The Location header is the class path itself, as settings have no key segment.
  Context().response().setHeader("Location", "/api/usersettings");
  RenderStatus(201, "Usersetting Created");
}

void TSystemController::Get() {
  try {
    Render(OVObjectToJson(*Service<TSystemService>().Get()));
  } catch (const EServiceException& e) {
    throw platform::web::WebException(e.what(), 404);
  }
}

void TUserrightsController::GetUserrights() {
  RenderJsonText(OVObjectsJsonText(Service<TUserrightsService>().GetAll(false)));
}

void TLocationsController::Getlocations() {
  const TOVPagingParams p = GetPagingParams();
  // The locations arguments are read from the query string; only the location name reaches the
  // service.
  const auto args = OVReadFilter(OVLocationsArgs(), TOVQueryReader(Context()));
  RenderListJson(OVObjectsJsonText(Service<TLocationsService>().GetAll(p, args.locationname)));
  // The hints use the page number of the same paging parameters the service received.
  WritePaginationHintsIntoHeader("/api/locations", p.PageNumber);
}
