// TProjectitemsController: "/api/projectitems" (list without pagination hints, PDF list on outputmode 1), and
// TCatalogItemsController: "/api/catalogitems" (paged list with pagination hints).
#pragma once

#include "server/domain/Service.CatalogItems.h"
#include "server/domain/Service.Projectitems.h"
#include "server/rest/Controller.Resource.h"

struct TProjectitemsResource : TOVResource<TOVProjectitem, TProjectitemsService, &TOVProjectitem::PROJECTITEM_NR> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/projectitems",
                                          .keyParam = "projectitem_nr",
                                          .created = "Projectitem Created",
                                          .updated = "Projectitem Updated"};
};

class TProjectitemsController : public TOVResourceController<TProjectitemsResource> {
 public:
  void GetProjectitems();
};

struct TCatalogItemsResource : TOVResource<TOVCatalogItem, TCatalogItemsService, &TOVCatalogItem::catalogitem_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/catalogitems",
                                          .keyParam = "catalogitem_nr",
                                          .created = "Catalogitem Created",
                                          .updated = "CatalogItem Updated"};
};
class TCatalogItemsController : public TOVResourceController<TCatalogItemsResource> {
 public:
  void GetCatalogItems();
};
