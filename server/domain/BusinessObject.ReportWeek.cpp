#include "server/domain/BusinessObject.ReportWeek.h"

const TOVPropertyList& TOVReportItemWeek::Properties() const {
  using R = TOVReportItemWeek;
  static const TOVPropertyList list =
      DescribeGroup(TOVProjectFlagsPlace::AfterUser, OVDescribe<R>({
                                                         {"Day1", &R::Day1},
                                                         {"Day2", &R::Day2},
                                                         {"Day3", &R::Day3},
                                                         {"Day4", &R::Day4},
                                                         {"Day5", &R::Day5},
                                                         {"Day6", &R::Day6},
                                                         {"Day7", &R::Day7},
                                                         {"totalminutes", &R::totalminutes},
                                                         {"percentage", &R::percentage},
                                                     }));
  return list;
}

TOVReportItemWeek TOVReportItemWeek::From(const TOVReportRow& row) {
  TOVReportItemWeek item;
  item.CopyGroup(row);
  item.Day1 = row.Day[0];
  item.Day2 = row.Day[1];
  item.Day3 = row.Day[2];
  item.Day4 = row.Day[3];
  item.Day5 = row.Day[4];
  item.Day6 = row.Day[5];
  item.Day7 = row.Day[6];
  item.totalminutes = row.TotalMinutes;
  return item;
}
