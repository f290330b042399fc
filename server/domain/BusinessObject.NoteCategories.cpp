#include "server/domain/BusinessObject.NoteCategories.h"

#include <stdexcept>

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
  if (categoryname.empty()) throw std::runtime_error("Categoryname must not be empty");
}
