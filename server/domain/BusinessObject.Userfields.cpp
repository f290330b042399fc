#include "server/domain/BusinessObject.Userfields.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVUserfield::Properties() const {
  using C = TOVUserfield;
  static const TOVPropertyList list = OVDescribe<C>({
      {"userfield_nr", &C::userfield_nr},
      {"tablename", &C::tablename},
      {"fields", &C::fields},
  });
  return list;
}

void TOVUserfield::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (tablename.empty()) throw EServiceInvalidValue("Tablename must not be empty");
}
