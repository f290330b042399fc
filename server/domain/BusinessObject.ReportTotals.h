// One group of the totals report: its captions and keys, the date of a day, week, month or year group,
// and its total.
#pragma once

#include <cstdint>
#include <string>

#include "server/core/BusinessObject.Base.h"
#include "server/domain/Service.ReportCommon.h"

class TOVReportItemTotal : public TOVDescribedObject {
 public:
  std::string clientname;
  std::string mainprojectname;
  std::string projectname;
  std::string taskname;
  std::string client_nr;
  std::string parent_project_nr;
  std::string project_nr;
  std::string todo_nr;
  bool timeaccount = false;
  std::int64_t state = 0;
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
  TDateTime itemdate;
  std::int64_t totalminutes = 0;
  std::int64_t percentage = 0;

  // The row's values; percentage is never filled.
  static TOVReportItemTotal From(const TOVReportRow& row);

  const TOVPropertyList& Properties() const override;
};
