// Document folders: the list leaves out folders without a name (the system row has none); no right exists for folders,
// so none is checked.
#pragma once

#include "server/domain/BusinessObject.DocumentFolders.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& DocumentFoldersCatalogue();

class TDocumentFoldersService : public TOVCatalogueService<TOVDocumentFolder, &TOVDocumentFolder::documentfolder_nr> {
 public:
  explicit TDocumentFoldersService(TdmMain* AdmMain = nullptr);
};
