// A state a project can be in (table `projectstates`); ids below 100 are the built-in states.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVProjectstate : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string projectstate_nr;
  std::string projectstatename;
  int projectstate_id = 0;
  std::string comment;
  int icon = 0;
  bool active = false;
  int orderpos = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("projectstatename must not be empty").
  void CheckUpdate() override;
};
