#include "server/domain/BusinessObject.Workgroups.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVWorkgroup::Properties() const {
  using W = TOVWorkgroup;
  static const TOVPropertyList list = OVDescribe<W>({
      {"workgroup_nr", &W::workgroup_nr},
      {"groupname", &W::groupname},
      {"description", &W::description},
      {"isdefault", &W::isdefault},
      {"incharge_nr", &W::incharge_nr},
      {"secondincharge_nr", &W::secondincharge_nr},
      {"shortcut", &W::shortcut},
      {"costcenter", &W::costcenter},
  });
  return list;
}

void TOVWorkgroup::CheckInsert() { CheckUpdate(); }

void TOVWorkgroup::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (groupname.empty()) throw EServiceInvalidValue("groupname must not be empty");
}
