// A folder that documents are filed in (table `documentfolders`).
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVDocumentFolder : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string documentfolder_nr;
  std::string foldername;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name ("Documentfoldername must not be empty").
  void CheckUpdate() override;
};
