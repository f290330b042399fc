// A reusable text with a shortcut, a phrase group and a global flag (table `textphrases`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVTextphrase : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string TEXTPHRASE_NR;
  std::string SHORTCUT;
  std::string TEXTPHRASE;
  int GROUPID = 0;
  bool ACTIVE = false;
  bool ISGLOBAL = false;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields and the decoded text; refuses an empty text ("TEXTPHRASE must not be empty").
  void CheckUpdate() override;
};
