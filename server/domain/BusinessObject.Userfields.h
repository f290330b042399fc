// The user-defined field definitions of one table (table `userfields`): `fields` holds them as one text.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVUserfield : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string userfield_nr;
  std::string tablename;
  std::string fields;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("Tablename must not be empty").
  void CheckUpdate() override;
};
