// A type of project (table `projecttypes`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVProjecttype : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string projecttype_nr;
  std::string type_name;
  std::string description;
  int icon = 0;
  bool Active = false;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("Typename must not be empty").
  void CheckUpdate() override;
};
