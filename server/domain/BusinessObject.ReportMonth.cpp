#include "server/domain/BusinessObject.ReportMonth.h"

const TOVPropertyList& TOVReportItemMonth::Properties() const {
  using R = TOVReportItemMonth;
  static const TOVPropertyList list = OVDescribe<R>({
      {"clientname", &R::clientname},
      {"mainprojectname", &R::mainprojectname},
      {"projectname", &R::projectname},
      {"taskname", &R::taskname},
      {"client_nr", &R::client_nr},
      {"parent_project_nr", &R::parent_project_nr},
      {"project_nr", &R::project_nr},
      {"todo_nr", &R::todo_nr},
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
      {"timeaccount", &R::timeaccount},
      {"state", &R::state},
      {"totalminutes", &R::totalminutes},
      {"percentage", &R::percentage},
  });
  return list;
}

TOVReportItemMonth TOVReportItemMonth::From(const TOVReportRow& row) {
  TOVReportItemMonth item;
  item.clientname = row.clientname;
  item.mainprojectname = row.mainprojectname;
  item.projectname = row.projectname;
  item.taskname = row.taskname;
  item.client_nr = row.client_nr;
  item.parent_project_nr = row.parent_project_nr;
  item.project_nr = row.project_nr;
  item.todo_nr = row.todo_nr;
  item.projecttype_nr = row.projecttype_nr;
  item.projecttypename = row.projecttypename;
  item.activity_nr = row.activity_nr;
  item.activityname = row.activityname;
  item.activityshortcut = row.activityshortcut;
  item.activitycolor = row.activitycolor;
  item.pricegroup_nr = row.pricegroup_nr;
  item.pricegroupname = row.pricegroupname;
  item.user_nr = row.user_nr;
  item.username = row.username;
  item.persnr = std::to_string(row.persnr);
  item.timeaccount = row.timeaccount;
  item.state = row.state;
  item.totalminutes = row.TotalMinutes;
  return item;
}
