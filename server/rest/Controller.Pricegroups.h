// TPricegroupsController: /api/pricegroups (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Pricegroups.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(TPricegroupsResource, TOVPricegroup, TPricegroupsService, pricegroup_nr, "/api/pricegroups",
                 "pricegroup_nr", "Pricegroup Created", "Pricegroup Updated", nullptr, 404);

class TPricegroupsController : public TOVResourceController<TPricegroupsResource> {
 public:
  void GetPricegroups();
};
