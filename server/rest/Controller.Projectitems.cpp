#include "server/rest/Controller.Projectitems.h"

#include "server/core/OVFuncsNumbering.h"
#include "server/reports/OVFuncsFR.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/reports/OVEntityPrint.h"
#include "server/domain/Service.NameLookups.h"

void TProjectitemsController::GetProjectitems() {
  const TOVPagingParams paging = GetPagingParams();
  const auto filter = OVReadFilter(OVProjectitemsFilter(), TOVQueryReader(Context()));
  RenderRowList(paging, filter, false,
                [&](auto rows) { return OVBuildProjectitemsPDF(Service<TNameLookupsService>(), filter, rows); });
}

void TCatalogItemsController::GetCatalogItems() {
  RenderSearchedPage(Service<TCatalogItemsService>(), OVSearchArgs(), OVCatalogItemsFilter());
}
