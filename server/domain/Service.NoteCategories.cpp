#include "server/domain/Service.NoteCategories.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& NoteCategoriesCatalogue() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVNoteCategory>};
  static const TOVCatalogueInfo info{
      {"updNoteCategories",
       "notecategory",
       "NOTECATEGORY_NR",
       &statements,
       "Category not found",
       {.edit = Userright::NoteCategoriesEdit,
        .add = Userright::NoteCategoriesAdd,
        .del = Userright::NoteCategoriesDelete,
        .readsUnchecked = true}},
      "dsNoteCategories",
      "SELECT * FROM notecategory WHERE storniert is null and NOTECATEGORY_nr <> '%s' ORDER BY categoryname"};
  return info;
}

TNoteCategoriesService::TNoteCategoriesService(TdmMain* AdmMain)
    : TOVCatalogueService(AdmMain, NoteCategoriesCatalogue()) {}
