#include "server/domain/BusinessObject.ReportTotals.h"

const TOVPropertyList& TOVReportItemTotal::Properties() const {
  using R = TOVReportItemTotal;
  static const TOVPropertyList list = OVDescribe<R>({
      {"clientname", &R::clientname},
      {"mainprojectname", &R::mainprojectname},
      {"projectname", &R::projectname},
      {"taskname", &R::taskname},
      {"client_nr", &R::client_nr},
      {"parent_project_nr", &R::parent_project_nr},
      {"project_nr", &R::project_nr},
      {"todo_nr", &R::todo_nr},
      {"timeaccount", &R::timeaccount},
      {"state", &R::state},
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
      {"itemdate", &R::itemdate},
      {"totalminutes", &R::totalminutes},
      {"percentage", &R::percentage},
  });
  return list;
}

TOVReportItemTotal TOVReportItemTotal::From(const TOVReportRow& row) {
  TOVReportItemTotal item;
  OVCopyReportGroup(item, row);
  item.itemdate = row.itemdate;
  item.totalminutes = row.TotalMinutes;
  return item;
}
