#include "server/domain/BusinessObject.Projectstates.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVProjectstate::Properties() const {
  using C = TOVProjectstate;
  static const TOVPropertyList list = OVDescribe<C>({
      {"projectstate_nr", &C::projectstate_nr},
      {"projectstatename", &C::projectstatename},
      {"projectstate_id", &C::projectstate_id},
      {"comment", &C::comment},
      {"icon", &C::icon},
      {"active", &C::active},
      {"orderpos", &C::orderpos},
  });
  return list;
}

void TOVProjectstate::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (projectstatename.empty()) throw EServiceInvalidValue("projectstatename must not be empty");
}
