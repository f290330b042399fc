#include "server/domain/BusinessObject.ReportTotals.h"

const TOVPropertyList& TOVReportItemTotal::Properties() const {
  using R = TOVReportItemTotal;
  static const TOVPropertyList list =
      DescribeGroup(TOVProjectFlagsPlace::AfterTask, OVDescribe<R>({
                                                         {"itemdate", &R::itemdate},
                                                         {"totalminutes", &R::totalminutes},
                                                         {"percentage", &R::percentage},
                                                     }));
  return list;
}

TOVReportItemTotal TOVReportItemTotal::From(const TOVReportRow& row) {
  TOVReportItemTotal item;
  item.CopyGroup(row);
  item.itemdate = row.itemdate;
  item.totalminutes = row.TotalMinutes;
  return item;
}
