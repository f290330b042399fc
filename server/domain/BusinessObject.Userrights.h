// One right the logged-in user holds (a right GUID), as the rights list answers it.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVUserright : public TOVDescribedObject {
 public:
  std::string RIGHT_NR;

  const TOVPropertyList& Properties() const override;
};
