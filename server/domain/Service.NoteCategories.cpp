#include "server/domain/Service.NoteCategories.h"

#include "server/core/OVUserrights.h"

namespace {

TOVUpdateObject NoteCategoriesStatements() {
  return OVMakeUpdateObject("notecategory", "notecategory_nr",
                            {{"notecategory_nr"},
                             {"categoryname"},
                             {"color"},
                             {"active"},
                             {"date_created"},
                             {"creator_nr"},
                             {"lastchange"},
                             {"lastchangeby_nr"}});
}

}  // namespace

const TOVCatalogueInfo& NoteCategoriesCatalogue() {
  static const TOVCatalogueInfo info{
      {"updNoteCategories",
       "notecategory",
       "NOTECATEGORY_NR",
       "Category not found",
       {.edit = Userright::NoteCategoriesEdit,
        .add = Userright::NoteCategoriesAdd,
        .del = Userright::NoteCategoriesDelete,
        .readsUnchecked = true}},
      "dsNoteCategories",
      "SELECT * FROM notecategory WHERE storniert is null and NOTECATEGORY_nr <> '%s' ORDER BY categoryname",
      &NoteCategoriesStatements};
  return info;
}

TNoteCategoriesService::TNoteCategoriesService(TdmMain* AdmMain)
    : TOVCatalogueService(AdmMain, NoteCategoriesCatalogue()) {}
