#include "server/domain/BusinessObject.Taskstates.h"

#include <stdexcept>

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
  if (taskstatename.empty()) throw std::runtime_error("Taskstatename must not be empty");
}
