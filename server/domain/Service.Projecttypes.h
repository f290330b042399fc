// Project types; also served as an open dataset with its row count for the paged route.
#pragma once

#include <cstdint>

#include "server/domain/BusinessObject.Projecttypes.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& ProjecttypesCatalogue();

class TProjecttypesService : public TOVCatalogueService<TOVProjecttype, &TOVProjecttype::projecttype_nr> {
 public:
  explicit TProjecttypesService(TdmMain* AdmMain = nullptr);
  // The list as an open query, for the paged route; `totalcount` receives its row count.
  platform::db::Query GetAllAsDataset(std::int64_t& totalcount);
};
