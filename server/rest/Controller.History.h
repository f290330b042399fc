// THistoryController: /api/history (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.History.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(THistoryResource, TOVHistory, THistoryService, HISTORY_NR, "/api/history", "history_nr",
                 "History Created", "History Updated", nullptr, 404);

class THistoryController : public TOVResourceController<THistoryResource> {
 public:
  void GetHistory();
};
