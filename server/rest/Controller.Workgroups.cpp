#include "server/rest/Controller.Workgroups.h"

#include "server/rest/Controller.ListFilters.h"

void TWorkgroupsController::GetWorkgroups() {
  RenderSearchedPage(Service<TWorkgroupsService>(), OVGroupnameArgs(), OVWorkgroupsFilter());
}

void TUsergroupsController::Getusergroups() {
  RenderSearchedPage(Service<TUsergroupsService>(), OVGroupnameArgs(), OVUsergroupsFilter());
}
