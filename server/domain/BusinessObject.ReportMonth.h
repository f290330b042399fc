// One group of the month report: its captions and keys and its total.
#pragma once

#include <cstdint>

#include "server/domain/BusinessObject.ReportGroup.h"

class TOVReportItemMonth : public TOVReportItemGroup {
 public:
  std::int64_t totalminutes = 0;
  std::int64_t percentage = 0;

  // The row's values; percentage is never filled.
  static TOVReportItemMonth From(const TOVReportRow& row);

  const TOVPropertyList& Properties() const override;
};
