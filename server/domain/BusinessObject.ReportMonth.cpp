#include "server/domain/BusinessObject.ReportMonth.h"

const TOVPropertyList& TOVReportItemMonth::Properties() const {
  using R = TOVReportItemMonth;
  static const TOVPropertyList list =
      DescribeGroup(TOVProjectFlagsPlace::AfterUser, OVDescribe<R>({
                                                         {"totalminutes", &R::totalminutes},
                                                         {"percentage", &R::percentage},
                                                     }));
  return list;
}

TOVReportItemMonth TOVReportItemMonth::From(const TOVReportRow& row) {
  TOVReportItemMonth item;
  item.CopyGroup(row);
  item.totalminutes = row.TotalMinutes;
  return item;
}
