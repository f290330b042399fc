// The PDF frame of the printed lists (clients, projects, tasks, project items, time records, the time
// reports): the header values, the bands, the columns in their placement, optional totals and signature, the
// report script and the written file; and the export frame of the spreadsheet and CSV files. The layouts
// themselves are tables of TOVPrintColumn. The REST answer that streams either file is Controller.ListFile.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/report/Model.h"
#include "platform/report/RowSet.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVIncludes.h"
#include "server/domain/Service.NameLookups.h"

// One column of a printed list: heading, width, the cell and how it is shown.
struct TOVPrintColumn {
  std::string heading = {};
  double width = 0;
  std::string cell;  // report expression over "sqlquery"
  std::string format = {};
  platform::report::HAlign headingAlign = platform::report::HAlign::Left;
  platform::report::HAlign cellAlign = platform::report::HAlign::Left;
  int headingGap = 10;
  int cellGap = 10;
  const char* name = "";
  int cellStyle = 0;  // font style of the cell (platform::report::kFontBold)
  int headingFrame = platform::report::kFrameTop | platform::report::kFrameBottom;
  int cellFrame = 0;
  bool hideZeros = false;
  bool notClipped = false;
  // A fill column takes the remaining width; `fillWidth` is its width once a fill column stands before it.
  bool fill = false;
  double fillWidth = 0;
  std::string total = {};  // summary expression under the column
  const char* totalName = "";
  bool totalHideZeros = false;
  std::string totalFormat = {};
  double totalWidth = 0;  // 0: the column's width
  // Placement, set by the layout's placement rule: left from the running position, filling, or right.
  platform::report::BandAlign align = platform::report::BandAlign::Left;
};

// What the header of a printed list shows.
struct TOVPrintHeader {
  std::string title;
  std::string clientname, projectname, username;
  std::string daterange;  // caption, empty for none
  bool showheader = false;
  int orientation = 0;
  bool signatureField = false;
  std::string signature;  // data URL of a picture for the summary band; empty for none
  bool summary = false;   // a summary band with "Gesamt:" (and the columns' totals)
  // The time reports: "Gesamt:" a little below the band's top, filling the room left of the totals.
  bool summaryLabelFills = false;
};

// The placement of the list prints: left to right; the first fill column takes the remaining width (with
// the smaller of its widths), every column after it goes against the right edge, a later fill column with
// its larger width.
void OVPlaceListColumns(std::vector<TOVPrintColumn>& columns);

// The columns of a list print: the layout's column of each key of `columns` (unknown keys are skipped), in
// the placement of the list prints.
std::vector<TOVPrintColumn> OVLayoutColumns(const std::vector<std::pair<const char*, TOVPrintColumn>>& layout,
                                            const std::string& columns);

// The comma-separated keys of "columns" (blanks around a key are dropped, empty keys skipped).
std::vector<std::string> OVColumnKeys(const std::string& columns);

// "dd.mm.yyyy - dd.mm.yyyy" of a date range; empty when neither bound is set.
std::string OVDateRangeCaption(TDateTime from, TDateTime till);

// "<sqlquery."name">" and "[<sqlquery."name">]".
std::string OVField(const char* name);
std::string OVFieldCell(const char* name);

// "[OVBuildProjectname(C, M, <projectname>, '', 0, '')]" where the client (C) and the main project (M) are left
// out ('') when the list is narrowed to one client or one main project.
std::string OVProjectnameCell(const std::string& client_nr, const std::string& mainproject_nr);
// "[OVMinutesToTimeStringTextual(<field>,true,false)]".
std::string OVMinutesCell(const char* field);
// "[OVBuildUsernameShort(<first>,<last>, '', '', 0)]".
std::string OVUsernameShortCell(const char* firstField, const char* lastField);

// The columns the task, project and project item lists print alike.
// A date in the short date format of the report settings.
TOVPrintColumn OVDateColumn(const char* heading, const char* field, const char* name);
// A user's short name from the first and last name fields.
TOVPrintColumn OVUsernameColumn(const char* heading, const char* firstField, const char* lastField, const char* name);
// Minutes as text, centred heading, right-aligned cell.
TOVPrintColumn OVMinutesColumn(const char* heading, double width, const char* field, const char* name, bool hideZeros);
// The project name filling the rest of the line (see OVProjectnameCell).
TOVPrintColumn OVProjectnameColumn(const std::string& client_nr, const std::string& mainproject_nr);

// The header of a list narrowed by client, project and user (tasks, project items, time records): the title
// or its default, the display names of the keys the caller's lists show (TNameLookupsService::HeaderNames),
// the date-range caption, the print options.
template <class Filter>
TOVPrintHeader OVPrintHeaderOf(TNameLookupsService& lookups, const Filter& filter, const char* defaultTitle) {
  TOVPrintHeader header;
  header.title = filter.title.empty() ? defaultTitle : filter.title;
  const auto names = lookups.HeaderNames(filter.client_nr, filter.project_nr, filter.user_nr);
  header.clientname = names.client;
  header.projectname = names.project;
  header.username = names.user;
  header.daterange = OVDateRangeCaption(filter.daterangefrom, filter.daterangetill);
  header.showheader = filter.showheader;
  header.orientation = filter.orientation;
  return header;
}

// Builds and writes the PDF; returns its file name. A failure is logged ("  Exception: ..."), a partly written
// file removed, and thrown as the answer's error (platform::web::WebException, status 500). Every column is at
// least as wide as its widest word; columns keep the layout's widths where these fit the page; where they do not,
// they share the width so that rows stay a few lines tall (narrower gaps, then a smaller font, if need be). No word
// is cut at a column's edge: one wider than any column could be breaks with a hyphen. Headings carry the report
// script's check that marks a heading past the page in red.
std::string OVBuildListPDF(std::shared_ptr<const platform::report::RowSet> rows, const TOVPrintHeader& header,
                           const std::vector<TOVPrintColumn>& columns);

// Builds and writes an export file (columns from the left, in their order); with `summary` a line with
// "Gesamt:" as wide as the first column and the columns' totals, in the footer style. Returns the file name,
// or "" when the type is none the exporters know. A failure is logged, a partly written file removed, and
// thrown as the answer's error: status 422 naming the limit when the rows do not fit the format (more than an
// XLS sheet holds), else 500.
std::string OVBuildListExport(std::shared_ptr<const platform::report::RowSet> rows, const std::string& title,
                              const std::vector<TOVPrintColumn>& columns, bool summary, TOVExportType exporttype);

// The export title: the title, with ": " and the date-range caption when both are set and the range is
// asked for.
std::string OVExportTitle(const std::string& title, const std::string& daterange, bool showdaterange);

// A signature picture that is none is the caller's mistake: answered 400 before any work.
void OVCheckPrintSignature(TOVOutputMode output, const std::string& signaturefile);
