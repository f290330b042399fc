#include "server/domain/BusinessObject.NoteCategories.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVNoteCategory::Properties() const {
  using C = TOVNoteCategory;
  static const TOVPropertyList list = OVDescribe<C>({
      {"notecategory_nr", &C::notecategory_nr},
      {"categoryname", &C::categoryname},
      {"color", &C::color},
      {"active", &C::active},
  });
  return list;
}

void TOVNoteCategory::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  if (categoryname.empty()) throw EServiceInvalidValue("Categoryname must not be empty");
}
