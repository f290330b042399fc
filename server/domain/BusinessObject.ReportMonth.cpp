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
  OVCopyReportGroup(item, row);
  item.totalminutes = row.TotalMinutes;
  return item;
}
