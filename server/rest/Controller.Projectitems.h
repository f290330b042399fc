// TProjectitemsController: "/api/projectitems" (list without pagination hints, PDF list on outputmode 1), and
// TCatalogItemsController: "/api/catalogitems" (paged list with pagination hints).
#pragma once

#include "server/domain/Service.CatalogItems.h"
#include "server/domain/Service.Projectitems.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(TProjectitemsResource, TOVProjectitem, TProjectitemsService, PROJECTITEM_NR, "/api/projectitems",
                 "projectitem_nr", "Projectitem Created", "Projectitem Updated", nullptr, 404);

class TProjectitemsController : public TOVResourceController<TProjectitemsResource> {
 public:
  void GetProjectitems();
};

OV_REST_RESOURCE(TCatalogItemsResource, TOVCatalogItem, TCatalogItemsService, catalogitem_nr, "/api/catalogitems",
                 "catalogitem_nr", "Catalogitem Created", "CatalogItem Updated", nullptr, 404);
class TCatalogItemsController : public TOVResourceController<TCatalogItemsResource> {
 public:
  void GetCatalogItems();
};
