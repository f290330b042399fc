// User-field definitions, read by table name; add and delete need the user-field right itself (single-right check).
#pragma once

#include <memory>
#include <string>

#include "server/domain/BusinessObject.Userfields.h"
#include "server/domain/Service.Catalogue.h"

// The declaration of the member (statements, list, rights, messages).
const TOVCatalogueInfo& UserfieldsCatalogue();

class TUserfieldsService : public TOVCatalogueService<TOVUserfield, &TOVUserfield::userfield_nr> {
 public:
  explicit TUserfieldsService(TdmMain* AdmMain = nullptr);
  // User fields are read by table name: the live definition of `tablename`, or a new empty object (no key)
  // when the table has none.
  std::unique_ptr<TOVUserfield> GetByNR(const std::string& tablename);
  // Updates the definition of `tablename` (the key is the stored row's, whatever the object carries);
  // a plain exception "Userfield not found" when the table has no live definition.
  void UpdateByTablename(const std::string& tablename, TOVUserfield& AUserfield);
};
