/*
 * Builds the PDF and export column sets of the time reports and passes them, with a header or
 * title, to the list builders of OVListPrint. OVReportYearPrint and OVReportGroupPrint fill a
 * TOVReportPrint; its pdfColumns and exportColumns later go unchanged to OVBuildReportPDF or
 * OVBuildReportExport. The two sets are built side by side so they show the same values: the PDF
 * as hour text with sums at the right edge, the export as decimal numbers. NameCellOf picks the
 * group's name cell from the sum-up mode, and PdfValue and ExportValue build every value column.
 * The title helpers name the week and month reports.
 */
#include "server/reports/OVReportPrint.h"

#include "server/core/datefunc.h"

namespace report = platform::report;

namespace {

// "[OVMinutesToTimeStringDecimal(<expression>,2, <unit>)]": minutes as hours with two decimals.
std::string Hours(const std::string& minutes, bool unit) {
  // The result is report-script text, not a computed value; `unit` is written into the expression
  // as the literal true or false.
  return "[OVMinutesToTimeStringDecimal(" + minutes + ",2, " + (unit ? "true" : "false") + ")]";
}
// Sums the raw minutes over the MasterData band. Hours and the export's /60 then convert the sum
// once, so 30 and 45 minutes give 75 minutes and then 1.25 hours.
std::string Sum(const std::string& field) { return "SUM(" + OVField(field.c_str()) + ",MasterData,1)"; }

// A value column of the PDF at the right edge: minutes as hours, hidden when zero, the sum below it.
TOVPrintColumn PdfValue(const std::string& heading, double width, report::HAlign headingAlign, const std::string& field,
                        bool unit, bool totalHideZeros) {
  // Cells hide zero minutes. The total always shows its unit, whatever `unit` says for the cells,
  // and sits against the right edge like the column. Name and totalName stay empty here, so
  // callers that need report names set them afterwards.
  TOVPrintColumn column{.heading = heading,
                        .width = width,
                        .cell = Hours(OVField(field.c_str()), unit),
                        .headingAlign = headingAlign,
                        .cellAlign = report::HAlign::Right,
                        .headingGap = 2,
                        .cellGap = 2,
                        .hideZeros = true,
                        .total = Hours(Sum(field), true),
                        .totalHideZeros = totalHideZeros,
                        .align = report::BandAlign::Right};
  return column;
}

// A value column of the export: hours as a number with two decimals, its sum on the footer line.
TOVPrintColumn ExportValue(const std::string& heading, double width, report::HAlign headingAlign,
                           const std::string& field, int style, bool totalHideZeros) {
  // Minutes are divided by 60 and shown with "%.2f", so 90 minutes print as 1.50; the total
  // divides the summed minutes the same way. No placement is set, so align stays Left.
  TOVPrintColumn column{.heading = heading,
                        .width = width,
                        .cell = "[" + OVField(field.c_str()) + "/60]",
                        .format = "%.2f",
                        .headingAlign = headingAlign,
                        .cellAlign = report::HAlign::Right,
                        .headingGap = 2,
                        .cellGap = 2,
                        .cellStyle = style,
                        .hideZeros = true,
                        .total = "[" + Sum(field) + "/60]",
                        .totalHideZeros = totalHideZeros,
                        .totalFormat = "%.2f"};
  return column;
}

// The name column's cell and display format for a sum-up mode. The client and the main project are left out
// of project names when the report is narrowed to one of them.
struct NameCell {
  std::string cell;
  std::string format = {};
};

// The client is left out ('') when the filter names one, while the main project field is always
// passed in the task and main-project modes. In the task mode the cell has two lines: the project
// name, CR LF, then the task name. The date modes share itemdate and differ only in the display
// format. ovsmProject and any unlisted mode fall through to OVProjectnameCell, which also drops
// the main project when the filter names a project.
NameCell NameCellOf(TOVSumUpMode mode, const TReportFilterCommon& filter) {
  const std::string client = OVIsGuidEmpty(filter.client_nr) ? OVField("clientname") : "''";
  const std::string main = OVField("mainprojectname");
  switch (mode) {
    case ovsmTask:
      return {"[OVBuildProjectname(" + client + ", " + main + ", " + OVField("projectname") + ", '', 0, '')]\r\n" +
              OVFieldCell("taskname")};
    case ovsmMainProject: return {"[OVBuildProjectname(" + client + ", " + main + ", " + main + ", '', 0, '')]"};
    case ovsmClient: return {"[OVBuildClientname(" + OVField("clientname") + ", 0)]"};
    case ovsmActivity: return {OVFieldCell("activityname")};
    case ovsmPricegroup: return {OVFieldCell("pricegroupname")};
    case ovsmUser:
      // The personnel number goes in only with showpersnr; otherwise the literal 0 is passed.
      return {"[OVBuildUsername(''," + OVField("username") + ", '', '', " +
              (filter.showpersnr ? OVField("persnr") : std::string("0")) + ")]"};
    case ovsmProjecttype: return {OVFieldCell("projecttypename")};
    case ovsmDay: return {OVFieldCell("itemdate"), "dddd, dd.MM.YYYY"};
    // A week group carries the Monday of its ISO week.
    case ovsmWeek: return {OVFieldCell("itemdate"), "'Woche ab' dd.mm.yyyy"};
    case ovsmMonth: return {OVFieldCell("itemdate"), "MMMM, YYYY"};
    case ovsmYear: return {OVFieldCell("itemdate"), "YYYY"};
    case ovsmProject:
    default: return {OVProjectnameCell(filter.client_nr, filter.project_nr)};
  }
}

}  // namespace

TOVReportPrint OVReportYearPrint() {
  TOVReportPrint print;
  print.pdfTitle = print.exportTitle = "Jahresauswertung";
  print.exportDaterange = false;
  // Month numbers become a date in a fixed year. The format "mmmm" shows only the month's name, so
  // the year never appears; month 3 becomes the first of March and prints as that month's name.
  const std::string month = "[EncodeDate(2020," + OVField("month") + ",1)]";
  print.pdfColumns = {
      TOVPrintColumn{.heading = "Monat",
                     .width = 2.3,
                     .cell = month,
                     .format = "mmmm",
                     .name = "memName",
                     .align = report::BandAlign::Client},
      PdfValue("Summe", 2.5, report::HAlign::Right, "totalminutes", true, false),
  };
  // PdfValue leaves the names empty, so the sum column gets its report names here. Its total is
  // drawn 3 wide, wider than the column's 2.5.
  print.pdfColumns[1].name = "memMinutesNeeded";
  print.pdfColumns[1].totalName = "memFooterTotalMinutesNeeded";
  print.pdfColumns[1].totalWidth = 3;
  // OVBuildReportExport always asks for the summary line, so the Summe total lands on the export's
  // footer line.
  print.exportColumns = {
      TOVPrintColumn{.heading = "Monat", .width = 8.0, .cell = month, .format = "mmmm", .headingGap = 0, .cellGap = 0},
      ExportValue("Summe", 3.0, report::HAlign::Right, "totalminutes", 0, false),
  };
  return print;
}

TOVReportPrint OVReportGroupPrint(TOVReportLayout layout, TOVSumUpMode mode, const TReportFilterCommon& filter,
                                  const std::string& title) {
  // Only the week layout gets weekday columns and a bold PDF name; every other layout returns
  // after the single Summe column.
  const bool week = layout == TOVReportLayout::Week;
  TOVReportPrint print;
  print.pdfTitle = title;
  // The totals layout titles its export "Summierung" and heads the name column "Bezeichnung",
  // unless the filter names the main column.
  print.exportTitle = layout == TOVReportLayout::Totals ? "Summierung" : title;
  const NameCell name = NameCellOf(mode, filter);
  const std::string heading = !filter.maincolumnname.empty() ? filter.maincolumnname : "Name";
  const std::string exportHeading = !filter.maincolumnname.empty()      ? filter.maincolumnname
                                    : layout == TOVReportLayout::Totals ? "Bezeichnung"
                                                                        : "Name";
  print.pdfColumns.push_back(TOVPrintColumn{.heading = heading,
                                            .width = 2.3,
                                            .cell = name.cell,
                                            .format = name.format,
                                            .name = "memName",
                                            .cellStyle = week ? report::kFontBold : 0,
                                            .align = report::BandAlign::Client});
  // The export's name cells are bold in every layout except Month.
  print.exportColumns.push_back(TOVPrintColumn{.heading = exportHeading,
                                               .width = 8.0,
                                               .cell = name.cell,
                                               .format = name.format,
                                               .headingGap = 0,
                                               .cellGap = 0,
                                               .cellStyle = layout == TOVReportLayout::Month ? 0 : report::kFontBold});
  if (!week) {
    print.pdfColumns.push_back(PdfValue("Summe", 2.5, report::HAlign::Right, "totalminutes", true, false));
    print.pdfColumns.back().name = "memMinutesNeeded";
    print.pdfColumns.back().totalName = "memFooterTotalMinutesNeeded";
    print.pdfColumns.back().totalWidth = 3;
    print.exportColumns.push_back(ExportValue("Summe", 3.0, report::HAlign::Right, "totalminutes", 0, false));
    return print;
  }
  // In the week export the name column is framed on the right, with its heading also framed below,
  // which sets the names apart from the value columns.
  print.exportColumns[0].headingFrame = report::kFrameRight | report::kFrameBottom;
  print.exportColumns[0].cellFrame = report::kFrameRight;
  // The week's sum column is narrower (1.5) and centred, and it keeps the default total width.
  print.pdfColumns.push_back(PdfValue("Summe", 1.5, report::HAlign::Center, "totalminutes", true, false));
  print.pdfColumns.back().name = "memMinutesNeeded";
  print.pdfColumns.back().totalName = "memFooterTotalMinutesNeeded";
  print.exportColumns.push_back(
      ExportValue("Summe", 1.5, report::HAlign::Center, "totalminutes", report::kFontBold, false));
  // Adds seven day columns, day1 to day7, headed by WeekdayShortName. Their cells show hours
  // without the unit, and their totals are hidden when zero. With the name and sum columns, each
  // set then has 9 columns.
  for (int day = 1; day <= 7; ++day) {
    const std::string field = "day" + std::to_string(day);
    print.pdfColumns.push_back(PdfValue(WeekdayShortName(day), 1.5, report::HAlign::Center, field, false, true));
    print.exportColumns.push_back(
        ExportValue(WeekdayShortName(day), 2.0, report::HAlign::Center, field, report::kFontBold, true));
  }
  return print;
}

std::string OVBuildReportPDF(TNameLookupsService& lookups, const TReportFilterCommon& filter,
                             std::shared_ptr<const report::RowSet> rows, const TOVReportPrint& print) {
  // The report's own title is the default. The summary band always shows, with "Gesamt:" filling
  // the room left of the totals.
  TOVPrintHeader header = OVPrintHeaderOf(lookups, filter, print.pdfTitle.c_str());
  header.signatureField = filter.showsignaturefield;
  header.signature = filter.signaturefile;
  header.summary = true;
  header.summaryLabelFills = true;
  return OVBuildListPDF(rows, header, print.pdfColumns);
}

std::string OVBuildReportExport(const TReportFilterCommon& filter, std::shared_ptr<const report::RowSet> rows,
                                const TOVReportPrint& print, TOVExportType exporttype) {
  // The year report sets exportDaterange to false, so its title never carries the range even when
  // showdaterange asks for it. Without showheader no title is passed at all.
  const std::string caption =
      print.exportDaterange ? OVDateRangeCaption(filter.daterangefrom, filter.daterangetill) : std::string();
  const std::string title =
      OVExportTitle(filter.title.empty() ? print.exportTitle : filter.title, caption, filter.showdaterange);
  return OVBuildListExport(rows, filter.showheader ? title : std::string(), print.exportColumns, true, exporttype);
}

std::string OVReportWeekTitle(TDateTime periodStart) {
  // A zero start, a week that does not exist, gives the plain title.
  if (periodStart.isZero()) return "Wochenauswertung";
  // The Thursday of the start's week decides the week-numbering year.
  const TDateTime thursday = periodStart.date().addDays(4 - DayOfWeekISO(periodStart));
  return "Wochenauswertung KW" + std::to_string(WeekNumber(periodStart)) + "/" + std::to_string(YearOfDate(thursday));
}

std::string OVReportMonthTitle(int year, int month) {
  return "Monatsauswertung " + MonthName(month) + " " + std::to_string(year);
}
