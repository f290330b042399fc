// The query parameters of each REST list, one table per list (see Controller.Filters.h for the
// conversions). A list reads its paging first, then its table.
#pragma once

#include "server/domain/Service.CatalogItems.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Documents.h"
#include "server/domain/Service.Notes.h"
#include "server/domain/Service.Projectitems.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/domain/Service.Usergroups.h"
#include "server/domain/Service.Users.h"
#include "server/domain/Service.Workgroups.h"
#include "server/rest/Controller.Filters.h"

const TOVFilterTable<TUsersServiceFilterParams>& OVUsersFilter();
const TOVFilterTable<TClientsServiceFilterParams>& OVClientsFilter();
const TOVFilterTable<TProjectsServiceFilterParams>& OVProjectsFilter();
const TOVFilterTable<TTasksServiceFilterParams>& OVTasksFilter();
const TOVFilterTable<TDocumentsServiceFilterParams>& OVDocumentsFilter();

// The lists whose parameters go to the service as arguments: the arguments as one record each.
struct TOVSearchListArgs {
  std::string search;
};
struct TOVLocationsListArgs {
  std::string locationname;
};

const TOVFilterTable<TProjectItemsServiceFilterParams>& OVProjectitemsFilter();
// "search": activities, price groups, catalogue items.
const TOVFilterTable<TOVSearchListArgs>& OVSearchArgs();
// "groupname" as the search text: workgroups, user groups.
const TOVFilterTable<TOVSearchListArgs>& OVGroupnameArgs();
const TOVFilterTable<TOVLocationsListArgs>& OVLocationsArgs();
const TOVFilterTable<TCatalogItemsServiceFilterParams>& OVCatalogItemsFilter();
const TOVFilterTable<TWorkgroupsServiceFilterParams>& OVWorkgroupsFilter();
const TOVFilterTable<TUsergroupsServiceFilterParams>& OVUsergroupsFilter();

struct TOVContactsListArgs {
  std::string contactname, client_nr;
};
struct TOVHistoryListArgs {
  std::string search, client_nr, project_nr, todo_nr;
};
struct TOVTextphrasesListArgs {
  std::string search;
  int groupid = 0;
};
const TOVFilterTable<TNotesServiceFilterParams>& OVNotesFilter();
const TOVFilterTable<TOVContactsListArgs>& OVContactsArgs();
const TOVFilterTable<TOVHistoryListArgs>& OVHistoryArgs();
const TOVFilterTable<TOVTextphrasesListArgs>& OVTextphrasesArgs();
