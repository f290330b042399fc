#include "server/domain/Service.TodoCategories.h"

#include "server/core/OVUserrights.h"

namespace {

TOVUpdateObject TodoCategoriesStatements() {
  return OVMakeUpdateObject("todocategory", "todocategory_nr", {{"todocategory_nr"}, {"categoryname"}, {"color"}});
}

}  // namespace

const TOVCatalogueInfo& TodoCategoriesCatalogue() {
  static const TOVCatalogueInfo info{
      {"updTodoCategories",
       "todocategory",
       "TODOCATEGORY_NR",
       "Category not found",
       {.edit = Userright::TodoCategoriesEdit,
        .add = Userright::TodoCategoriesAdd,
        .del = Userright::TodoCategoriesDelete,
        .addBySingleRight = true,
        .readsUnchecked = true}},
      "dsTodoCategories",
      "SELECT * FROM todocategory WHERE storniert is null and todocategory_nr <> '%s' ORDER BY categoryname",
      &TodoCategoriesStatements};
  return info;
}

TTodoCategoriesService::TTodoCategoriesService(TdmMain* AdmMain)
    : TOVCatalogueService(AdmMain, TodoCategoriesCatalogue()) {}
