// One group of the week report: its captions and keys, the minutes of each weekday (Day1 Monday to Day7
// Sunday) and the total.
#pragma once

#include <cstdint>

#include "server/domain/BusinessObject.ReportGroup.h"

class TOVReportItemWeek : public TOVReportItemGroup {
 public:
  std::int64_t Day1 = 0;
  std::int64_t Day2 = 0;
  std::int64_t Day3 = 0;
  std::int64_t Day4 = 0;
  std::int64_t Day5 = 0;
  std::int64_t Day6 = 0;
  std::int64_t Day7 = 0;
  std::int64_t totalminutes = 0;
  std::int64_t percentage = 0;

  // The row's values; percentage is never filled.
  static TOVReportItemWeek From(const TOVReportRow& row);

  const TOVPropertyList& Properties() const override;
};
