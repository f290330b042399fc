#include "server/domain/BusinessObject.TodoCategories.h"

#include <stdexcept>
#include <vector>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVTodoCategory::Properties() const {
  using C = TOVTodoCategory;
  // Built without OVDescribe, which would append the audit properties.
  static const TOVPropertyList list = [] {
    std::vector<TOVProperty> properties;
    for (const auto& row : std::initializer_list<TOVPropertyOf<C>>{
             {"todocategory_nr", &C::todocategory_nr},
             {"categoryname", &C::categoryname},
             {"color", &C::color},
         })
      properties.push_back(row.property);
    return TOVPropertyList(std::move(properties));
  }();
  return list;
}

void TOVTodoCategory::CheckUpdate() {
  if (categoryname.empty()) throw EServiceInvalidValue("Categoryname must not be empty");
}
