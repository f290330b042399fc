#include "server/domain/BusinessObject.Projecttypes.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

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
  if (type_name.empty()) throw EServiceInvalidValue("Typename must not be empty");
}
