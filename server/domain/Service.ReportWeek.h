// The week report: per group (project, task, main project, client, activity, price group, user, project
// type) the recorded minutes of each weekday of one ISO week.
#pragma once

#include <string>

#include "server/core/Service.Base.h"
#include "server/domain/Service.ReportCommon.h"

struct TReportWeekFilterParams : TReportFilterCommon {
  int year = 0;
  int week = 0;  // 0 or below: the current week
};

class TReportWeekService : public TServiceBase {
 public:
  using TServiceBase::TServiceBase;
  // One row per group with Day[0..6] (Monday..Sunday) and TotalMinutes; writes the period, the lowered
  // visibility, the effective user and the captions into the filter; leaves the total count. Failures,
  // a rights refusal included, raise (an error answer, never an empty report).
  TOVReportTable GetAll(const std::string& SortField, const std::string& SortDirection, TOVSumUpMode sumupmode,
                        TReportWeekFilterParams& filter);
};
