#include "server/rest/Controller.Notes.h"

#include "server/rest/Controller.ListFilters.h"

void TNotesController::GetNotes() {
  const TOVPagingParams p = GetPagingParams();
  const auto filter = OVReadFilter(OVNotesFilter(), TOVQueryReader(Context()));
  RenderPage(Service<TNotesService>().GetAll(p, filter), p);
}
