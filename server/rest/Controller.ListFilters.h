// The query parameters of each REST list, one table per list (see Controller.Filters.h for the
// conversions). A list reads its paging first, then its table.
#pragma once

#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Documents.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/domain/Service.Users.h"
#include "server/rest/Controller.Filters.h"

const TOVFilterTable<TUsersServiceFilterParams>& OVUsersFilter();
const TOVFilterTable<TClientsServiceFilterParams>& OVClientsFilter();
const TOVFilterTable<TProjectsServiceFilterParams>& OVProjectsFilter();
const TOVFilterTable<TTasksServiceFilterParams>& OVTasksFilter();
const TOVFilterTable<TDocumentsServiceFilterParams>& OVDocumentsFilter();
