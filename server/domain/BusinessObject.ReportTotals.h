// One group of the totals report: its captions and keys, the date of a day, week, month or year group,
// and its total.
#pragma once

#include <cstdint>

#include "server/domain/BusinessObject.ReportGroup.h"

class TOVReportItemTotal : public TOVReportItemGroup {
 public:
  TDateTime itemdate;
  std::int64_t totalminutes = 0;
  std::int64_t percentage = 0;

  // The row's values; percentage is never filled.
  static TOVReportItemTotal From(const TOVReportRow& row);

  const TOVPropertyList& Properties() const override;
};
