/*
 * Declares the document-folders member of the catalogue family. The description is built once as
 * function statics, because TOVCatalogueService keeps only a reference to it for the service's
 * whole life.
 */
#include "server/domain/Service.DocumentFolders.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& DocumentFoldersCatalogue() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVDocumentFolder>};
  // Edit, add and delete all require DocumentsEdit, while readsUnchecked leaves reads unchecked.
  // The list drops folders with an empty name.
  static const TOVCatalogueInfo info{
      {"updDocumentFolders",
       "documentfolders",
       "DOCUMENTFOLDER_NR",
       &statements,
       "Documentfolder not found",
       {.edit = Userright::DocumentsEdit,
        .add = Userright::DocumentsEdit,
        .del = Userright::DocumentsEdit,
        .readsUnchecked = true}},
      "dsDocumentFolders",
      "SELECT * FROM documentfolders WHERE storniert is null and foldername <> ''  ORDER BY foldername"};
  return info;
}

TDocumentFoldersService::TDocumentFoldersService(TdmMain* AdmMain)
    : TOVCatalogueService(AdmMain, DocumentFoldersCatalogue()) {}
