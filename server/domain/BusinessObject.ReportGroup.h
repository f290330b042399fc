// The group columns the week, month and totals report items share: the names and keys of the client, main
// project, project and task, the project's time-account flag and state, the catalogue values and the user.
#pragma once

#include <cstdint>
#include <string>

#include "server/core/BusinessObject.Base.h"
#include "server/domain/Service.ReportCommon.h"

class TOVReportItemGroup : public TOVDescribedObject {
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

 protected:
  // Where a report's answer lists `timeaccount` and `state`: the totals right after the task, the week and the
  // month after the user.
  enum class TOVProjectFlagsPlace { AfterTask, AfterUser };

  // The group properties in the report's order, followed by the report's own.
  static TOVPropertyList DescribeGroup(TOVProjectFlagsPlace place, const TOVPropertyList& own);

  // Copies the group columns from a result row.
  void CopyGroup(const TOVReportRow& row);
};
