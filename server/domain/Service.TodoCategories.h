// Task categories; an add needs the add right itself (single-right check).
#pragma once

#include "server/domain/BusinessObject.TodoCategories.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& TodoCategoriesCatalogue();

class TTodoCategoriesService : public TOVCatalogueService<TOVTodoCategory, &TOVTodoCategory::todocategory_nr> {
 public:
  explicit TTodoCategoriesService(TdmMain* AdmMain = nullptr);
};
