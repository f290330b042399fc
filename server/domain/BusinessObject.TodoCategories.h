// A category of tasks (table `todocategory`). It carries no audit properties: neither its answers nor its statements
// have creator or change stamps.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVTodoCategory : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string todocategory_nr;
  std::string categoryname;
  int color = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // refuses an empty name ("Categoryname must not be empty").
  void CheckUpdate() override;
};
