#include "server/rest/Controller.Users.h"

#include "server/core/OVFuncs.h"
#include "server/rest/Controller.ListFilters.h"

void TUsersController::GetUsers() {
  const TOVPagingParams paging = GetPagingParams();
  const TUsersServiceFilterParams filter = OVReadFilter(OVUsersFilter(), TOVQueryReader(Context()));
  // The users list has no print.
  if (filter.output != opmJson) return RenderNothing();
  Render(OVQueryRowsToJson(
      GetUsersService().GetAll(paging.PageNumber, paging.PageSize, paging.SortField, paging.SortDirection, filter)));
  WriteHints(paging.PageNumber);
}

void TUsersController::GetByKey() {
  const std::string& key = PathParam("user_nr");
  Render(OVObjectToJson(*Read(key == "current" ? OVGetUserNr(&Context()) : key)));
}

void TUsersController::GetUsersByName() { RenderObjects(GetUsersService().GetByName(PathParam("username"))); }
