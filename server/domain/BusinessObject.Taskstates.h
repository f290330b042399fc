// A state a task can be in (table `taskstates`); ids below 100 are the built-in states.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVTaskstate : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string taskstate_nr;
  std::string taskstatename;
  int taskstate_id = 0;
  std::string comment;
  int icon = 0;
  bool active = false;
  int orderpos = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("Taskstatename must not be empty").
  void CheckUpdate() override;
};
