// The catalogue-items service: lists the active articles, reads, adds, updates and soft-deletes them. Every
// operation checks the catalogue rights: reading takes any of view, edit and add; adding the add right;
// changing the edit or add right; deleting the edit right (there is no delete right of its own).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/domain/BusinessObject.Catalogitems.h"
#include "server/domain/Service.Entity.h"

struct TCatalogItemsServiceFilterParams {
  std::string itemcategory_nr;
  std::string itemunit_nr;
};

const TOVEntityInfo& CatalogItemsEntity();

class TCatalogItemsService : public TOVEntityService {
 public:
  explicit TCatalogItemsService(TdmMain* AdmMain = nullptr);

  // Active, live articles (never the system row), by item name unless a plain sort field is given; `search`
  // matches the name and, when it is a whole number, the article number. Leaves the total count.
  std::vector<std::unique_ptr<TOVCatalogItem>> GetAll(const TOVPagingParams& paging, const std::string& search,
                                                      const TCatalogItemsServiceFilterParams& filter);
  // A live article, also an inactive one (so that it can be activated again); EServiceException
  // "Catalogitem not found" otherwise.
  std::unique_ptr<TOVCatalogItem> GetByNR(const std::string& CATALOGITEM_NR);
  void Delete(TOVCatalogItem& ACatalogitem);
  // Stores a new article; its key (new when empty) is written back.
  void Add(TOVCatalogItem& ACatalogitem);
  // Changes a live article; creation date and creator stay as stored.
  void Update(TOVCatalogItem& ACatalogitem);

 private:
  // The unit and the category an article names: unset, or live rows (RequireLookupKey, "Itemunit not
  // found"), which a project item on the article then finds; an update passes the article's key as `kept`,
  // so that the ones it names already may stay.
  void RequireLookupKeys(const TOVCatalogItem& ACatalogitem, const std::string& kept);
};
