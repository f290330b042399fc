#include "server/rest/Controller.Activities.h"

#include "server/rest/Controller.ListFilters.h"

void TActivitiesController::GetActivities() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVSearchArgs(), TOVQueryReader(Context()));
  RenderPage(Service<TActivitiesService>().GetAll(p, args.search), p);
}
