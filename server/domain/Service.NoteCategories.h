// Note categories.
#pragma once

#include "server/domain/BusinessObject.NoteCategories.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& NoteCategoriesCatalogue();

class TNoteCategoriesService : public TOVCatalogueService<TOVNoteCategory, &TOVNoteCategory::notecategory_nr> {
 public:
  explicit TNoteCategoriesService(TdmMain* AdmMain = nullptr);
};
