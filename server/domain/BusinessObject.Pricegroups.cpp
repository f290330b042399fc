#include "server/domain/BusinessObject.Pricegroups.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVPricegroup::Properties() const {
  using C = TOVPricegroup;
  static const TOVPropertyList list = OVDescribe<C>({
      {"pricegroup_nr", &C::pricegroup_nr},
      {"pricegroupname", &C::pricegroupname},
      {"pricegroupid", &C::pricegroupid},
      {"comment", &C::comment},
      {"active", &C::active},
  });
  return list;
}

void TOVPricegroup::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  comment = OVDecodeURLText(comment);
  if (pricegroupname.empty()) throw EServiceInvalidValue("pricegroupname must not be empty");
}
