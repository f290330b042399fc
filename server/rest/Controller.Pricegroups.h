// TPricegroupsController: /api/pricegroups (a page of records with pagination hints).
#pragma once

#include "server/domain/Service.Pricegroups.h"
#include "server/rest/Controller.Resource.h"

struct TPricegroupsResource : TOVResource<TOVPricegroup, TPricegroupsService, &TOVPricegroup::pricegroup_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/pricegroups",
                                          .keyParam = "pricegroup_nr",
                                          .created = "Pricegroup Created",
                                          .updated = "Pricegroup Updated"};
};

class TPricegroupsController : public TOVResourceController<TPricegroupsResource> {
 public:
  void GetPricegroups();
};
