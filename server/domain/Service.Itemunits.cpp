/*
 * Declares the item unit catalogue for TOVCatalogueService: table, key, statements, message, and
 * CatalogitemsEdit for edit, add and delete, with reads unchecked.
 */
#include "server/domain/Service.Itemunits.h"

#include "server/core/OVUserrights.h"

const TOVCatalogueInfo& ItemunitsCatalogue() {
  static const TOVEntityStatements statements{.properties = OVPropertiesOf<TOVItemUnit>};
  // The list holds only active, not storniert units, sorted by name, and leaves out the key that
  // fills '%s'.
  static const TOVCatalogueInfo info{
      {"updItemunits",
       "itemunits",
       "ITEMUNIT_NR",
       &statements,
       "Itemunit not found",
       {.edit = Userright::CatalogitemsEdit,
        .add = Userright::CatalogitemsEdit,
        .del = Userright::CatalogitemsEdit,
        .readsUnchecked = true}},
      "dsItemunits",
      "SELECT * FROM itemunits WHERE storniert is null and active = 1 and itemunit_nr <> '%s'   ORDER BY itemunitname"};
  return info;
}

TItemUnitsService::TItemUnitsService(TdmMain* AdmMain) : TOVCatalogueService(AdmMain, ItemunitsCatalogue()) {}
