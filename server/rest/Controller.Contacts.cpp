#include "server/rest/Controller.Contacts.h"

#include "server/rest/Controller.ListFilters.h"

void TContactsController::GetContacts() {
  const TOVPagingParams p = GetPagingParams();
  const auto args = OVReadFilter(OVContactsArgs(), TOVQueryReader(Context()));
  RenderPage(Service<TContactsService>().GetAll(p, args.contactname, args.client_nr), p);
}
