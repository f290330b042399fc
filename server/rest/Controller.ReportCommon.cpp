#include "server/rest/Controller.ReportCommon.h"

#include "server/core/OVFuncs.h"
#include "server/core/OVTimeFuncs.h"
#include "server/rest/Controller.Filters.h"
#include "server/rest/Controller.ListFile.h"
#include "server/domain/Service.NameLookups.h"

void TReportControllerBase::ReadFilterParams(TReportFilterCommon& filter, bool withTask, bool withDates) {
  const TOVQueryReader query(Context());
  OVReadTimeRecordFilter(query, filter, withTask);
  if (withDates) {
    filter.daterangefrom = query.Moment("daterangefrom");
    filter.daterangetill = query.Moment("daterangetill");
  }
  if (filter.output == opmJson) return;
  filter.maincolumnname = QueryParam("columnnames");  // a heading: its case is kept
  OVCheckPrintSignature(filter.output, filter.signaturefile);
}

TOVSumUpMode TReportControllerBase::ReadSumUpMode(bool withDateGroupings) {
  const std::int64_t value = QueryInt("sumupmode", 0);
  // Unknown modes group by project rather than reach the services.
  TOVSumUpMode mode = value < 0 || value > ovsmYear ? ovsmProject : static_cast<TOVSumUpMode>(value);
  if (!withDateGroupings && mode >= ovsmDay) mode = ovsmProject;
  return mode;
}

void TReportControllerBase::RenderReportFile(const TReportFilterCommon& filter,
                                             std::shared_ptr<const platform::report::RowSet> rows,
                                             const TOVReportPrint& print) {
  const TOVExportGate::TSlot slot = EnterExport();
  OVRenderListFile(
      *this, TOVPrintFiling::Of(filter),
      [&] { return OVBuildReportPDF(Service<TNameLookupsService>(), filter, rows, print); },
      [&](TOVExportType type) { return OVBuildReportExport(filter, rows, print, type); });
}
