#include "server/domain/BusinessObject.ReportGroup.h"

#include <vector>

TOVPropertyList TOVReportItemGroup::DescribeGroup(TOVProjectFlagsPlace place, const TOVPropertyList& own) {
  using R = TOVReportItemGroup;
  static const TOVPropertyList names = OVDescribe<R>({
      {"clientname", &R::clientname},
      {"mainprojectname", &R::mainprojectname},
      {"projectname", &R::projectname},
      {"taskname", &R::taskname},
      {"client_nr", &R::client_nr},
      {"parent_project_nr", &R::parent_project_nr},
      {"project_nr", &R::project_nr},
      {"todo_nr", &R::todo_nr},
  });
  static const TOVPropertyList projectFlags = OVDescribe<R>({
      {"timeaccount", &R::timeaccount},
      {"state", &R::state},
  });
  static const TOVPropertyList catalogues = OVDescribe<R>({
      {"projecttype_nr", &R::projecttype_nr},
      {"projecttypename", &R::projecttypename},
      {"activity_nr", &R::activity_nr},
      {"activityname", &R::activityname},
      {"activityshortcut", &R::activityshortcut},
      {"activitycolor", &R::activitycolor},
      {"pricegroup_nr", &R::pricegroup_nr},
      {"pricegroupname", &R::pricegroupname},
      {"user_nr", &R::user_nr},
      {"username", &R::username},
      {"persnr", &R::persnr},
  });
  std::vector<TOVProperty> properties;
  auto append = [&](const TOVPropertyList& list) { properties.insert(properties.end(), list.begin(), list.end()); };
  append(names);
  if (place == TOVProjectFlagsPlace::AfterTask) append(projectFlags);
  append(catalogues);
  if (place == TOVProjectFlagsPlace::AfterUser) append(projectFlags);
  append(own);
  return TOVPropertyList(std::move(properties));
}

void TOVReportItemGroup::CopyGroup(const TOVReportRow& row) {
  clientname = row.clientname;
  mainprojectname = row.mainprojectname;
  projectname = row.projectname;
  taskname = row.taskname;
  client_nr = row.client_nr;
  parent_project_nr = row.parent_project_nr;
  project_nr = row.project_nr;
  todo_nr = row.todo_nr;
  timeaccount = row.timeaccount;
  state = row.state;
  projecttype_nr = row.projecttype_nr;
  projecttypename = row.projecttypename;
  activity_nr = row.activity_nr;
  activityname = row.activityname;
  activityshortcut = row.activityshortcut;
  activitycolor = row.activitycolor;
  pricegroup_nr = row.pricegroup_nr;
  pricegroupname = row.pricegroupname;
  user_nr = row.user_nr;
  username = row.username;
  persnr = std::to_string(row.persnr);
}
