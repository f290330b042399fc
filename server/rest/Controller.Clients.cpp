#include "server/rest/Controller.Clients.h"

#include "server/core/OVFuncsNumbering.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/reports/OVEntityPrint.h"
#include "server/domain/Service.NameLookups.h"

void TClientsController::GetClients() {
  const TOVPagingParams paging = GetPagingParams();
  const auto filter = OVReadFilter(OVClientsFilter(), TOVQueryReader(Context()));
  RenderRowList(paging, filter, true,
                [&](auto rows) { return OVBuildClientsPDF(Service<TNameLookupsService>(), filter, rows); });
}
