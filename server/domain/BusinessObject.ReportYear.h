// One month of the year report: the minutes recorded in it.
#pragma once

#include <cstdint>
#include <string>

#include "server/core/BusinessObject.Base.h"

class TOVReportItemYear : public TOVDescribedObject {
 public:
  std::int64_t month = 0;
  std::int64_t year = 0;
  std::int64_t totalminutes = 0;

  const TOVPropertyList& Properties() const override;
};
