// Project states: the list holds the active user-defined states (id 100 and above) by position.
#pragma once

#include "server/domain/BusinessObject.States.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& ProjectstatesCatalogue();

class TProjectstatesService : public TOVCatalogueService<TOVProjectstate, &TOVProjectstate::state_nr> {
 public:
  explicit TProjectstatesService(TdmMain* AdmMain = nullptr);
};
