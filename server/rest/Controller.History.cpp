#include "server/rest/Controller.History.h"

#include "server/rest/Controller.ListFilters.h"

void THistoryController::GetHistory() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVHistoryArgs(), TOVQueryReader(Context()));
  RenderPage(Service<THistoryService>().GetAll(p, args.search, args.client_nr, args.project_nr, args.todo_nr), p);
}
