// TActivitiesController: /api/activities (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Activities.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(TActivitiesResource, TOVActivity, TActivitiesService, ACTIVITY_NR, "/api/activities", "activity_nr",
                 "Activity Created", "Activity Updated", nullptr, 404);

class TActivitiesController : public TOVResourceController<TActivitiesResource> {
 public:
  void GetActivities();
};
