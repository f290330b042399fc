// One group of the week report: its captions and keys, the minutes of each weekday (Day1 Monday to Day7
// Sunday) and the total.
#pragma once

#include <cstdint>
#include <string>

#include "server/core/BusinessObject.Base.h"
#include "server/domain/Service.ReportCommon.h"

class TOVReportItemWeek : public TOVDescribedObject {
 public:
  std::string clientname;
  std::string mainprojectname;
  std::string projectname;
  std::string taskname;
  std::string client_nr;
  std::string parent_project_nr;
  std::string project_nr;
  std::string todo_nr;
  std::string projecttype_nr;
  std::string projecttypename;
  std::string activity_nr;
  std::string activityname;
  std::string activityshortcut;
  std::int64_t activitycolor = 0;
  std::string pricegroup_nr;
  std::string pricegroupname;
  std::string user_nr;
  std::string username;
  std::string persnr;
  bool timeaccount = false;
  std::int64_t state = 0;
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
