#include "server/domain/Service.TodoCategories.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& TodoCategoriesCatalogue() {
  // Function-local statics are built once, on the first call, so the returned reference stays
  // valid for the rest of the program.
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVTodoCategory>};
  // The list SQL keeps only rows whose storniert is null, leaves out the category whose key fills
  // '%s', and sorts by categoryname.
  static const TOVCatalogueInfo info{
      {"updTodoCategories",
       "todocategory",
       "TODOCATEGORY_NR",
       &statements,
       "Category not found",
       {.edit = Userright::TodoCategoriesEdit,
        .add = Userright::TodoCategoriesAdd,
        .del = Userright::TodoCategoriesDelete,
        .addBySingleRight = true,
        .readsUnchecked = true}},
      "dsTodoCategories",
      "SELECT * FROM todocategory WHERE storniert is null and todocategory_nr <> '%s' ORDER BY categoryname"};
  return info;
}

TTodoCategoriesService::TTodoCategoriesService(TdmMain* AdmMain)
    : TOVCatalogueService(AdmMain, TodoCategoriesCatalogue()) {}
