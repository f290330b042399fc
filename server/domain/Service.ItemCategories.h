// Item categories; no right exists for item categories, so none is checked.
#pragma once

#include "server/domain/BusinessObject.ItemCategories.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& ItemCategoriesCatalogue();

class TItemCategoriesService : public TOVCatalogueService<TOVItemCategory, &TOVItemCategory::itemcategory_nr> {
 public:
  explicit TItemCategoriesService(TdmMain* AdmMain = nullptr);
};
