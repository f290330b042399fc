#include "server/rest/Controller.Users.h"

#include "server/core/OVFuncs.h"
#include "server/rest/Controller.ListFilters.h"

void TUsersController::GetUsers() {
  const TOVPagingParams paging = GetPagingParams();
  const TUsersServiceFilterParams filter = OVReadFilter(OVUsersFilter(), TOVQueryReader(Context()));
  // The users list has no print.
  if (filter.output != opmJson) return RenderNothing();
  RenderJsonText(OVQueryRowsJsonText(Service<TUsersService>().GetAll(paging.PageNumber, paging.PageSize,
                                                                     paging.SortField, paging.SortDirection, filter)));
  WriteHints(paging.PageNumber);
}

void TUsersController::GetByKey() {
  const std::string& key = PathParam("user_nr");
  std::unique_ptr<TOVUser> user;
  try {
    user = Read(key == "current" ? OVGetUserNr(&Context()) : key);
  } catch (const EServiceException& e) {
    // A user that is missing or hidden answers 500, as the users resource always has.
    throw platform::web::WebException(e.what(), 500);
  }
  RenderJsonText(OVObjectJsonText(*user));
}

void TUsersController::GetUsersByName() { RenderObjects(Service<TUsersService>().GetByName(PathParam("username"))); }
