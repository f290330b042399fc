// A category of notes (table `notecategory`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVNoteCategory : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string notecategory_nr;
  std::string categoryname;
  int color = 0;
  bool active = false;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("Categoryname must not be empty").
  void CheckUpdate() override;
};
