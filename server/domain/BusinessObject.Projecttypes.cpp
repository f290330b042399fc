#include "server/domain/BusinessObject.Projecttypes.h"

#include <stdexcept>

const TOVPropertyList& TOVProjecttype::Properties() const {
  using C = TOVProjecttype;
  static const TOVPropertyList list = OVDescribe<C>({
      {"projecttype_nr", &C::projecttype_nr},
      {"typename", &C::type_name},
      {"description", &C::description},
      {"icon", &C::icon},
      {"Active", "ACTIVE", &C::Active},
  });
  return list;
}

void TOVProjecttype::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (type_name.empty()) throw std::runtime_error("Typename must not be empty");
}
