#include "server/domain/Service.DocumentFolders.h"

#include "server/core/OVUserrights.h"

namespace {

TOVUpdateObject DocumentFoldersStatements() {
  return OVMakeUpdateObject(
      "documentfolders", "documentfolder_nr",
      {{"documentfolder_nr"}, {"foldername"}, {"date_created"}, {"creator_nr"}, {"lastchange"}, {"lastchangeby_nr"}});
}

}  // namespace

const TOVCatalogueInfo& DocumentFoldersCatalogue() {
  static const TOVCatalogueInfo info{
      {"updDocumentFolders",
       "documentfolders",
       "DOCUMENTFOLDER_NR",
       "Documentfolder not found",
       {.edit = Userright::DocumentsEdit,
        .add = Userright::DocumentsEdit,
        .del = Userright::DocumentsEdit,
        .readsUnchecked = true}},
      "dsDocumentFolders",
      "SELECT * FROM documentfolders WHERE storniert is null and foldername <> ''  ORDER BY foldername",
      &DocumentFoldersStatements};
  return info;
}

TDocumentFoldersService::TDocumentFoldersService(TdmMain* AdmMain)
    : TOVCatalogueService(AdmMain, DocumentFoldersCatalogue()) {}
