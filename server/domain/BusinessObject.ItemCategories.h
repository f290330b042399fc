// A category of project items and catalogue items (table `itemcategory`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVItemCategory : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string itemcategory_nr;
  std::string itemcategoryname;
  int color = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("Itemcategoryname must not be empty").
  void CheckUpdate() override;
};
