// A workgroup (table `workgroups`): it groups users and projects and, when workgroups are on, limits what its
// members see.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVWorkgroup : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string workgroup_nr;
  std::string groupname;
  std::string description;
  int isdefault = 0;
  std::string incharge_nr;        // the user in charge
  std::string secondincharge_nr;  // the deputy
  std::string shortcut;
  std::string costcenter;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override;
  // Audit fields; refuses an empty name ("groupname must not be empty").
  void CheckUpdate() override;
};
