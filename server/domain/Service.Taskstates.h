// Task states: the list holds the active user-defined states (id 100 and above) by position; every write needs the one
// task-state right itself (single-right check).
#pragma once

#include "server/domain/BusinessObject.States.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& TaskstatesCatalogue();

class TTaskstatesService : public TOVCatalogueService<TOVTaskstate, &TOVTaskstate::state_nr> {
 public:
  explicit TTaskstatesService(TdmMain* AdmMain = nullptr);
};
