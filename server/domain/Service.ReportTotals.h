// The totals report: per group the recorded minutes of a free period, where the groups also include days,
// weeks, months and years.
#pragma once

#include <string>

#include "server/core/Service.Base.h"
#include "server/domain/Service.ReportCommon.h"

struct TReportTotalsFilterParams : TReportFilterCommon {
  TOVDaterangeFilter daterange = ovfdDateAll;  // the controller turns it into daterangefrom/daterangetill
};

class TReportTotalsService : public TServiceBase {
 public:
  using TServiceBase::TServiceBase;
  // One row per group with TotalMinutes (and itemdate for the date groupings); each period bound applies
  // when it is not zero. Name-keyed and date groupings sort by their name or date unless "totalminutes".
  TOVReportTable GetAll(const std::string& SortField, const std::string& SortDirection, TOVSumUpMode sumupmode,
                        TReportTotalsFilterParams& filter);
};
