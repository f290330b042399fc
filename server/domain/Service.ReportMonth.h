// The month report: per group the recorded minutes of one month (or of an explicit period).
#pragma once

#include <string>

#include "server/core/Service.Base.h"
#include "server/domain/Service.ReportCommon.h"

struct TReportMonthFilterParams : TReportFilterCommon {
  int year = 0;
  int month = 0;
};

class TReportMonthService : public TServiceBase {
 public:
  using TServiceBase::TServiceBase;
  // One row per group with TotalMinutes; writes the period (a year and month that make no date match
  // nothing), the lowered visibility, the effective user and the captions into the filter.
  TOVReportTable GetAll(const std::string& SortField, const std::string& SortDirection, TOVSumUpMode sumupmode,
                        TReportMonthFilterParams& filter);
};
