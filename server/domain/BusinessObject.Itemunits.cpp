/*
 * Maps the four unit columns to members and, before a unit is written, refuses one whose
 * itemunitname is empty after the base update check.
 */
#include "server/domain/BusinessObject.Itemunits.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVItemUnit::Properties() const {
  using C = TOVItemUnit;
  static const TOVPropertyList list = OVDescribe<C>({
      {"itemunit_nr", &C::itemunit_nr},
      {"itemunitname", &C::itemunitname},
      {"shortcut", &C::shortcut},
      {"active", &C::active},
  });
  return list;
}

void TOVItemUnit::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (itemunitname.empty()) throw EServiceInvalidValue("Itemunitname must not be empty");
}
