#include "server/domain/BusinessObject.ReportYear.h"

const TOVPropertyList& TOVReportItemYear::Properties() const {
  using R = TOVReportItemYear;
  static const TOVPropertyList list = OVDescribe<R>({
      {"month", &R::month},
      {"year", &R::year},
      {"totalminutes", &R::totalminutes},
  });
  return list;
}
