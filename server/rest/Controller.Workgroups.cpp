#include "server/rest/Controller.Workgroups.h"

#include "server/rest/Controller.ListFilters.h"

void TWorkgroupsController::GetWorkgroups() {
  RenderSearchedPage(GetWorkgroupsService(), OVGroupnameArgs(), OVWorkgroupsFilter());
}

void TUsergroupsController::Getusergroups() {
  RenderSearchedPage(GetUsergroupsService(), OVGroupnameArgs(), OVUsergroupsFilter());
}
