/*
 * Maps the three category columns to members and refuses a category without a name; inserts reuse
 * the update check, so both paths reject it.
 */
#include "server/domain/BusinessObject.ItemCategories.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVItemCategory::Properties() const {
  using C = TOVItemCategory;
  static const TOVPropertyList list = OVDescribe<C>({
      {"itemcategory_nr", &C::itemcategory_nr},
      {"itemcategoryname", &C::itemcategoryname},
      {"color", &C::color},
  });
  return list;
}

void TOVItemCategory::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (itemcategoryname.empty()) throw EServiceInvalidValue("Itemcategoryname must not be empty");
}
