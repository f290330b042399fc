/*
 * Turns the comma-separated column keys of a time-record filter into columns for the PDF list and
 * the export, and hands them to OVBuildListPDF or OVBuildListExport. Columns builds both variants
 * from one key: the pdf flag changes widths, gaps and cell expressions, and only the PDF variant
 * gets totals and a fill column. OVTimesPrintColumns then places the PDF columns, while the export
 * keeps them in key order without placement. An empty key list falls back to kDefaultTimeColumns
 * in both paths.
 */
#include "server/reports/OVTimesPrint.h"

#include <cctype>

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/domain/Service.NameLookups.h"
#include "server/reports/OVFuncsFR.h"

namespace report = platform::report;

namespace {

constexpr const char* kDefaultTitle = "Zeitstempel";
constexpr const char* kDefaultTimeColumns = "itemdate,minutesneeded,projectname,comment";

// The system's time format shows AM/PM: the start column needs room for it.
bool UsesAmDesignator() {
  std::string am = OVGetReportSettings().formats.timeAMString;
  for (char& c : am) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return am == "AM";
}

// The columns of one key of "columns"; none for an unknown key.
std::vector<TOVPrintColumn> Columns(const std::string& key, const TTimesServiceFilterParams& filter, bool pdf) {
  const auto& formats = OVGetReportSettings().formats;
  const bool am = UsesAmDesignator();
  const int gap = pdf ? 10 : 0;
  // One key gives three columns. Date and start both read FromTime, one with the date format and
  // one with the time format, and the end hides a zero value. With AM/PM the start widens from 1.2
  // to 2.2 and the end from 1.2 to 1.3.
  if (key == "itemdate") {
    TOVPrintColumn from{"Von", am ? 2.2 : 1.2, OVFieldCell("FromTime"), formats.shortTimeFormat};
    from.name = "memFromTime";
    TOVPrintColumn till{"Bis", am ? 1.3 : 1.2, OVFieldCell("TillTime"), formats.shortTimeFormat};
    till.name = "memTillTime";
    till.hideZeros = true;
    TOVPrintColumn date{"Datum", 2.3, OVFieldCell("FromTime"), formats.shortDateFormat};
    date.name = "memDate";
    // PDF columns get a gap of 10, export columns 0.
    for (TOVPrintColumn* c : {&date, &from, &till}) c->headingGap = c->cellGap = gap;
    return {date, from, till};
  }
  // The PDF shows minutes as text and sums them under the column, hiding the pause total when
  // zero. The export shows decimal hours, so 45 minutes print as 0.75, and has no total.
  if (key == "minutesneeded" || key == "minutespause") {
    const bool needed = key == "minutesneeded";
    const char* field = needed ? "minutesneeded" : "minutespause";
    TOVPrintColumn c{needed ? "Dauer" : "Pause", pdf ? 1.5 : 2.0, "", ""};
    if (pdf) {
      c.cell = "[OVMinutesToTimeStringTextual(" + OVField(field) + ",true,false)]";
      c.total = "[OVMinutesToTimeStringTextual(SUM(" + OVField(field) + ",MasterData,1),true,false)]";
      c.totalName = needed ? "memFooterTotalMinutesNeeded" : "memFooterTotalMinutesNeededPause";
      c.totalHideZeros = !needed;
    } else {
      c.cell = "[" + OVField(field) + "/60]";
      c.format = "%.2f";
    }
    c.headingAlign = report::HAlign::Center;
    c.cellAlign = report::HAlign::Right;
    c.headingGap = 2;
    c.cellGap = pdf ? 2 : 0;
    c.name = needed ? "memMinutesNeeded" : "memMinutesPause";
    c.hideZeros = true;
    return {c};
  }
  if (key == "state") {
    TOVPrintColumn c{"Status", pdf ? 2.0 : 3.5, "[OVGetTimestampStateText(" + OVField("state") + ")]", ""};
    // Status and user keep a gap of 2 in both variants.
    c.headingGap = c.cellGap = 2;
    c.name = "memTimestampstate";
    return {c};
  }
  if (key == "username") {
    // Without showpersnr the literal 0 goes in place of the personnel number.
    const std::string persnr = filter.showpersnr ? OVField("persnr") : "0";
    TOVPrintColumn c{
        "Mitarbeiter", pdf ? 2.0 : 8.0,
        "[OVBuildUsernameShort(" + OVField("firstname") + "," + OVField("lastname") + ", '', '', " + persnr + ")]", ""};
    c.headingGap = c.cellGap = 2;
    c.name = "memUsername";
    return {c};
  }
  if (key == "projectname") {
    // Client and main project are left out ('') when the filter names a client or a project. Only
    // in the PDF does this column fill the remaining width.
    const std::string client = OVIsGuidEmpty(filter.client_nr) ? OVField("clientname") : "''";
    const std::string main = OVIsGuidEmpty(filter.project_nr) ? OVField("mainprojectname") : "''";
    TOVPrintColumn c{"Projekt", pdf ? 2.3 : 9.0,
                     "[OVBuildProjectname(" + client + ", " + main + ", " + OVField("projectname") + ", '', 0, '')]",
                     ""};
    c.headingGap = c.cellGap = gap;
    c.fill = pdf;
    return {c};
  }
  struct Plain {
    const char* key;
    const char* heading;
    double pdfWidth, exportWidth;
    const char* field;
    const char* name;
  };
  // Keys that only show one text field. Of these, only the comment column may run past its cell
  // (notClipped).
  static const Plain kPlain[] = {
      {"comment", "Kommentar", 6.0, 9.0, "comment", "memComment"},
      {"location", "Ort", 3.0, 6.0, "location", "memLocation"},
      {"activity", "Tätigkeit", 2.0, 6.0, "activityname", "memActivity"},
      {"pricegroup", "Preisgruppe", 2.5, 3.0, "pricegroupname", "memPricegroup"},
  };
  for (const Plain& p : kPlain) {
    if (key != p.key) continue;
    TOVPrintColumn c{p.heading, pdf ? p.pdfWidth : p.exportWidth, OVFieldCell(p.field), ""};
    c.headingGap = c.cellGap = gap;
    c.name = p.name;
    c.notClipped = key == "comment";
    return {c};
  }
  // An unknown key yields no columns, so both callers skip it.
  return {};
}

}  // namespace

std::vector<TOVPrintColumn> OVTimesPrintColumns(const TTimesServiceFilterParams& filter) {
  // From the left edge until the project or comment column; every column after them against the right edge.
  std::vector<TOVPrintColumn> columns;
  // rightSide turns on only after a key's columns are added, so the project or comment column
  // keeps its own place. With the default keys, Datum, Von, Bis and Dauer go left, Projekt fills
  // (Client), and Kommentar goes right.
  bool rightSide = false;
  for (const std::string& key : OVColumnKeys(filter.columns.empty() ? kDefaultTimeColumns : filter.columns)) {
    for (TOVPrintColumn& column : Columns(key, filter, true)) {
      column.align = column.fill ? report::BandAlign::Client
                     : rightSide ? report::BandAlign::Right
                                 : report::BandAlign::Left;
      columns.push_back(std::move(column));
    }
    if (key == "projectname" || key == "comment") rightSide = true;
  }
  return columns;
}

std::string OVBuildTimesPDF(TNameLookupsService& lookups, const TTimesServiceFilterParams& filter,
                            std::shared_ptr<const report::RowSet> rows) {
  TOVPrintHeader header = OVPrintHeaderOf(lookups, filter, kDefaultTitle);
  header.signatureField = filter.showsignaturefield;
  header.signature = filter.signaturefile;
  // Unlike the report PDF, the "Gesamt:" label keeps its default placement here, because
  // summaryLabelFills stays false.
  header.summary = true;
  return OVBuildListPDF(rows, header, OVTimesPrintColumns(filter));
}

std::string OVBuildTimesExport(const TTimesServiceFilterParams& filter, std::shared_ptr<const report::RowSet> rows,
                               TOVExportType exporttype) {
  const std::string title =
      OVExportTitle(filter.title.empty() ? kDefaultTitle : filter.title,
                    OVDateRangeCaption(filter.daterangefrom, filter.daterangetill), filter.showdaterange);
  std::vector<TOVPrintColumn> columns;
  for (const std::string& key : OVColumnKeys(filter.columns.empty() ? kDefaultTimeColumns : filter.columns))
    for (TOVPrintColumn& column : Columns(key, filter, false)) columns.push_back(std::move(column));
  // The time-record export is written without a totals line.
  return OVBuildListExport(rows, filter.showheader ? title : std::string(), columns, false, exporttype);
}
