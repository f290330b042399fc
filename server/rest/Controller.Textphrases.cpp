/*
 * Answers a page of text phrases narrowed by search text and group id, with pagination hints.
 */
#include "server/rest/Controller.Textphrases.h"

#include "server/rest/Controller.ListFilters.h"

void TTextphrasesController::GetTextphrases() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVTextphrasesArgs(), TOVQueryReader(Context()));
  RenderPage(Service<TTextphrasesService>().GetAll(p, args.search, args.groupid), p);
}
