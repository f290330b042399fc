// A kind of work that time records can carry (table `activities`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVActivity : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string ACTIVITY_NR;
  std::string ACTIVITYNAME;
  std::string SHORTCUT;
  int COLOR = 0;
  bool ACTIVE = false;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("ACTIVITYNAME must not be empty").
  void CheckUpdate() override;
};
