#include "server/rest/Controller.ReportCommon.h"

#include "server/core/OVFuncs.h"
#include "server/core/OVTimeFuncs.h"

namespace {

std::uint8_t ByteOr(std::int64_t value, std::uint8_t fallback) {
  return value < 0 || value > 255 ? fallback : static_cast<std::uint8_t>(value);
}

}  // namespace

TDateTime OVCalendarDay(const std::string& text) {
  if (text.empty()) return TDateTime();
  try {
    return OVParseISO8601(text).value.date();
  } catch (const std::exception&) {
    return TDateTime();
  }
}

void TReportControllerBase::ReadFilterParams(TReportFilterCommon& filter, bool withTask, bool withDates) {
  filter.output = static_cast<TOVOutputMode>(ByteOr(QueryInt("outputmode", 0), opmJson));
  filter.visibility = OVEnumFromInt(QueryInt("visibility", 0), ovvmOwn);
  filter.user_nr = QueryLower("user_nr");
  filter.searchProjectname = QueryLower("projectname");
  filter.client_nr = QueryLower("client_nr");
  filter.project_nr = QueryLower("project_nr");
  if (withTask) filter.todo_nr = QueryLower("todo_nr");
  filter.projecttype_nr = QueryLower("projecttype_nr");
  filter.projectstate = ByteOr(QueryInt("projectstate", 10), 10);
  filter.timestampstate = ByteOr(QueryInt("timestampstate", -1), 255);
  filter.accountmode = ByteOr(QueryInt("accountmode", -1), 255);
  if (withDates) {
    filter.daterangefrom = OVCalendarDay(QueryParam("daterangefrom"));
    filter.daterangetill = OVCalendarDay(QueryParam("daterangetill"));
  }
  if (filter.output == opmJson) return;
  filter.orientation = static_cast<int>(QueryInt("orientation", 0));
  filter.title = QueryParam("title");
  filter.showsignaturefield = QueryFlag("showsignaturefield");
  filter.showheader = QueryFlag("showheader");
  filter.showdaterange = QueryFlag("showdaterange");
  filter.maincolumnname = QueryParam("columnnames");  // a heading: its case is kept
  filter.savetodms = QueryFlag("savetodms");
  if (Context().request().method == "POST") filter.signaturefile = Context().request().body;
  if (withTask) filter.showpersnr = QueryFlag("showpersnr");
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
  OVRenderListFile(
      *this, TOVPrintFiling::Of(filter),
      [&] { return OVBuildReportPDF(GetNameLookupsService(), filter, rows, print); },
      [&](TOVExportType type) {
        const std::string caption =
            print.exportDaterange ? OVDateRangeCaption(filter.daterangefrom, filter.daterangetill) : std::string();
        const std::string title =
            OVExportTitle(filter.title.empty() ? print.exportTitle : filter.title, caption, filter.showdaterange);
        return OVBuildListExport(rows, filter.showheader ? title : std::string(), print.exportColumns, true, type);
      });
}
