#include "server/domain/BusinessObject.Taskstates.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVTaskstate::Properties() const {
  using C = TOVTaskstate;
  static const TOVPropertyList list = OVDescribe<C>({
      {"taskstate_nr", &C::taskstate_nr},
      {"taskstatename", &C::taskstatename},
      {"taskstate_id", &C::taskstate_id},
      {"comment", &C::comment},
      {"icon", &C::icon},
      {"active", &C::active},
      {"orderpos", &C::orderpos},
  });
  return list;
}

void TOVTaskstate::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (taskstatename.empty()) throw EServiceInvalidValue("Taskstatename must not be empty");
}
