// A user group (table `usergroups`): its members hold the rights granted to it.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVUsergroup : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string usergroup_nr;
  std::string groupname;
  std::string description;
  int isdefault = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override;
  // Audit fields; refuses an empty name ("groupname must not be empty").
  void CheckUpdate() override;
};
