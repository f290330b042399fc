#include "server/domain/Service.Itemunits.h"

#include "server/core/OVUserrights.h"

namespace {

TOVUpdateObject ItemunitsStatements() {
  return OVMakeUpdateObject("itemunits", "itemunit_nr",
                            {{"itemunit_nr"},
                             {"itemunitname"},
                             {"shortcut"},
                             {"active"},
                             {"date_created"},
                             {"creator_nr"},
                             {"lastchange"},
                             {"lastchangeby_nr"}});
}

}  // namespace

const TOVCatalogueInfo& ItemunitsCatalogue() {
  static const TOVCatalogueInfo info{
      {"updItemunits",
       "itemunits",
       "ITEMUNIT_NR",
       "Itemunit not found",
       {.edit = Userright::CatalogitemsEdit,
        .add = Userright::CatalogitemsEdit,
        .del = Userright::CatalogitemsEdit,
        .readsUnchecked = true}},
      "dsItemunits",
      "SELECT * FROM itemunits WHERE storniert is null and active = 1 and itemunit_nr <> '%s'   ORDER BY itemunitname",
      &ItemunitsStatements};
  return info;
}

TItemUnitsService::TItemUnitsService(TdmMain* AdmMain) : TOVCatalogueService(AdmMain, ItemunitsCatalogue()) {}
