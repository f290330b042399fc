// A named price class that time records, project assignments and users refer to (table `pricegroups`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVPricegroup : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string pricegroup_nr;
  std::string pricegroupname;
  int pricegroupid = 0;
  std::string comment;
  bool active = false;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields and the decoded comment; refuses an empty name ("pricegroupname must not be empty").
  void CheckUpdate() override;
};
