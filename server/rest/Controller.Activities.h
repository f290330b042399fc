// TActivitiesController: /api/activities (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Activities.h"
#include "server/rest/Controller.Resource.h"

struct TActivitiesResource : TOVResource<TOVActivity, TActivitiesService, &TOVActivity::ACTIVITY_NR> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/activities",
                                          .keyParam = "activity_nr",
                                          .created = "Activity Created",
                                          .updated = "Activity Updated"};
};

class TActivitiesController : public TOVResourceController<TActivitiesResource> {
 public:
  void GetActivities();
};
