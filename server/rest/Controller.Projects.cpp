#include "server/rest/Controller.Projects.h"

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/reports/OVEntityPrint.h"
#include "server/domain/Service.NameLookups.h"

void TProjectsController::GetProjects() {
  const TOVPagingParams paging = GetPagingParams();
  const auto filter = OVReadFilter(OVProjectsFilter(), TOVQueryReader(Context()));
  RenderRowList(paging, filter, true,
                [&](auto rows) { return OVBuildProjectsPDF(Service<TNameLookupsService>(), filter, rows); });
}
