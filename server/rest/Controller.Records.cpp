#include "server/rest/Controller.Records.h"

#include "server/rest/Controller.ListFilters.h"

void TContactsController::GetContacts() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVContactsArgs(), TOVQueryReader(Context()));
  RenderPage(Service<TContactsService>().GetAll(p, args.contactname, args.client_nr), p);
}

void TNotesController::GetNotes() {
  const TOVPagingParams p = GetPagingParams();
  const auto filter = OVReadFilter(OVNotesFilter(), TOVQueryReader(Context()));
  RenderPage(Service<TNotesService>().GetAll(p, filter), p);
}

void THistoryController::GetHistory() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVHistoryArgs(), TOVQueryReader(Context()));
  RenderPage(Service<THistoryService>().GetAll(p, args.search, args.client_nr, args.project_nr, args.todo_nr), p);
}

void TActivitiesController::GetActivities() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVSearchArgs(), TOVQueryReader(Context()));
  RenderPage(Service<TActivitiesService>().GetAll(p, args.search), p);
}

void TPricegroupsController::GetPricegroups() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVSearchArgs(), TOVQueryReader(Context()));
  RenderPage(Service<TPricegroupsService>().GetAll(p, args.search), p);
}

void TTextphrasesController::GetTextphrases() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVTextphrasesArgs(), TOVQueryReader(Context()));
  RenderPage(Service<TTextphrasesService>().GetAll(p, args.search, args.groupid), p);
}
