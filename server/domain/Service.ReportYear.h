// The year report: the recorded minutes per month of one year (or of an explicit period).
#pragma once

#include <string>

#include "platform/db/Query.h"
#include "server/core/Service.Base.h"
#include "server/domain/Service.ReportCommon.h"

struct TReportYearFilterParams : TReportFilterCommon {
  int year = 0;  // below 1: the current year
};

class TReportYearService : public TServiceBase {
 public:
  using TServiceBase::TServiceBase;
  // Rows (month, year, totalminutes), ordered by year and month or, with the sort field "totalminutes" (any
  // but "month"), by the total; leaves the total count. Failures, a rights refusal included, raise.
  platform::db::Query GetAll(const std::string& SortField, const std::string& SortDirection,
                             TReportYearFilterParams filter);
};
