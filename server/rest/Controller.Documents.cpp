#include "server/rest/Controller.Documents.h"

#include "server/rest/Controller.ListFilters.h"

void TDocumentsController::GetDocuments() {
  const TOVPagingParams paging = GetPagingParams();
  const TDocumentsServiceFilterParams filter = OVReadFilter(OVDocumentsFilter(), TOVQueryReader(Context()));
  RenderPage(Service<TDocumentsService>().GetAll(paging, filter), paging);
}
