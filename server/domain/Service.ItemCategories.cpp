/*
 * Declares the item category catalogue: its table, key, statements, not-found message and rights,
 * each set to CatalogitemsEdit with reads left unchecked. TOVCatalogueService does the work.
 */
#include "server/domain/Service.ItemCategories.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& ItemCategoriesCatalogue() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVItemCategory>};
  // The list keeps rows that are not storniert and leaves out the one key that fills '%s'.
  static const TOVCatalogueInfo info{
      {"updItemCategories",
       "itemcategory",
       "ITEMCATEGORY_NR",
       &statements,
       "Itemcategory not found",
       {.edit = Userright::CatalogitemsEdit,
        .add = Userright::CatalogitemsEdit,
        .del = Userright::CatalogitemsEdit,
        .readsUnchecked = true}},
      "dsItemCategories",
      "SELECT * FROM itemcategory WHERE storniert is null and itemcategory_nr <> '%s'   ORDER BY itemcategoryname"};
  return info;
}

TItemCategoriesService::TItemCategoriesService(TdmMain* AdmMain)
    : TOVCatalogueService(AdmMain, ItemCategoriesCatalogue()) {}
