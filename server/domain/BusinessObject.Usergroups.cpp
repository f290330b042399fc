#include "server/domain/BusinessObject.Usergroups.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVUsergroup::Properties() const {
  using G = TOVUsergroup;
  static const TOVPropertyList list = OVDescribe<G>({
      {"usergroup_nr", &G::usergroup_nr},
      {"groupname", &G::groupname},
      {"description", &G::description},
      {"isdefault", &G::isdefault},
  });
  return list;
}

void TOVUsergroup::CheckInsert() { CheckUpdate(); }

void TOVUsergroup::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (groupname.empty()) throw EServiceInvalidValue("groupname must not be empty");
}
