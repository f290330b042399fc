// A unit of project items and catalogue items (table `itemunits`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVItemUnit : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string itemunit_nr;
  std::string itemunitname;
  std::string shortcut;
  bool active = false;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("Itemunitname must not be empty").
  void CheckUpdate() override;
};
