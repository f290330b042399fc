/*
 * Maps the catalogue item's column names to its members and validates an item before it is
 * written; an insert runs the update check unchanged.
 */
#include "server/domain/BusinessObject.Catalogitems.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVCatalogItem::Properties() const {
  using C = TOVCatalogItem;
  // Function-local static, so the list is built once on first call and shared by every item.
  static const TOVPropertyList list = OVDescribe<C>({
      {"catalogitem_nr", &C::catalogitem_nr},
      {"itemname", &C::itemname},
      {"itemnumber", &C::itemnumber},
      {"comment", &C::comment},
      {"quantity", &C::quantity},
      {"price_payable", &C::price_payable},
      {"price_accountable", &C::price_accountable},
      {"itemcategory_nr", &C::itemcategory_nr},
      {"itemunit_nr", &C::itemunit_nr},
      {"active", &C::active},
      {"accountable", &C::accountable},
      {"CURRENCY_LCID", &C::CURRENCY_LCID},
      {"VATPERCENTAGE", &C::VATPERCENTAGE},
  });
  return list;
}

void TOVCatalogItem::CheckInsert() { CheckUpdate(); }

void TOVCatalogItem::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (itemname.empty()) throw EServiceInvalidValue("Itemname must not be empty");
  // Runs only after the name check passes, so a refused item keeps its comment as sent.
  comment = OVDecodeURLText(comment);
}
