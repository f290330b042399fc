#include "server/domain/BusinessObject.States.h"

#include "server/core/OVFuncs.h"

template <const TOVStateColumns& Columns>
const TOVPropertyList& TOVState<Columns>::Properties() const {
  using C = TOVState;
  static const TOVPropertyList list = OVDescribe<C>({
      {Columns.key, &C::state_nr},
      {Columns.name, &C::statename},
      {Columns.id, &C::state_id},
      {"comment", &C::comment},
      {"icon", &C::icon},
      {"active", &C::active},
      {"orderpos", &C::orderpos},
  });
  return list;
}

template <const TOVStateColumns& Columns>
void TOVState<Columns>::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (statename.empty()) throw EServiceInvalidValue(Columns.nameMissing);
}

template class TOVState<kOVProjectstateColumns>;
template class TOVState<kOVTaskstateColumns>;
