#include "server/domain/BusinessObject.Userfields.h"

#include <stdexcept>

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
  if (tablename.empty()) throw std::runtime_error("Tablename must not be empty");
}
