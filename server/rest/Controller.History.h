// THistoryController: /api/history (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.History.h"
#include "server/rest/Controller.Resource.h"

struct THistoryResource : TOVResource<TOVHistory, THistoryService, &TOVHistory::HISTORY_NR> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/history",
                                          .keyParam = "history_nr",
                                          .created = "History Created",
                                          .updated = "History Updated"};
};

class THistoryController : public TOVResourceController<THistoryResource> {
 public:
  void GetHistory();
};
