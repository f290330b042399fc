// Item units: the list holds the active units; no right exists for item units, so none is checked.
#pragma once

#include "server/domain/BusinessObject.Itemunits.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& ItemunitsCatalogue();

class TItemUnitsService : public TOVCatalogueService<TOVItemUnit, &TOVItemUnit::itemunit_nr> {
 public:
  explicit TItemUnitsService(TdmMain* AdmMain = nullptr);
};
