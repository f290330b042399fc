#include "server/rest/Controller.Workgroups.h"

#include "server/rest/Controller.ListFilters.h"

void TWorkgroupsController::GetWorkgroups() {
  const TOVPagingParams p = GetPagingParams();
  const TOVQueryReader query(Context());
  const auto args = OVReadFilter(OVGroupnameArgs(), query);
  const auto filter = OVReadFilter(OVWorkgroupsFilter(), query);
  RenderPage(GetWorkgroupsService().GetAll(p.PageNumber, p.PageSize, p.SortField, p.SortDirection, args.search, filter),
             p);
}

void TUsergroupsController::Getusergroups() {
  const TOVPagingParams p = GetPagingParams();
  const TOVQueryReader query(Context());
  const auto args = OVReadFilter(OVGroupnameArgs(), query);
  const auto filter = OVReadFilter(OVUsergroupsFilter(), query);
  RenderPage(GetUsergroupsService().GetAll(p.PageNumber, p.PageSize, p.SortField, p.SortDirection, args.search, filter),
             p);
}
