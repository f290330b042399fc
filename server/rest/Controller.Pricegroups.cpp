#include "server/rest/Controller.Pricegroups.h"

#include "server/rest/Controller.ListFilters.h"

void TPricegroupsController::GetPricegroups() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVSearchArgs(), TOVQueryReader(Context()));
  RenderPage(Service<TPricegroupsService>().GetAll(p, args.search), p);
}
