#include "server/rest/Controller.Tasks.h"

#include "server/core/OVFuncsNumbering.h"
#include "server/reports/OVFuncsFR.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/rest/Controller.ListPrint.h"

namespace {

using platform::report::HAlign;

constexpr const char* kDefaultColumns = "date_created,subject,projectname,username";

std::vector<TOVPrintColumn> TaskColumns(const TTasksServiceFilterParams& filter) {
  const std::string shortDate = OVGetReportSettings().formats.shortDateFormat;
  auto date = [&](const char* heading, const char* field, const char* name) {
    return TOVPrintColumn{
        .heading = heading, .width = 2.3, .cell = OVFieldCell(field), .format = shortDate, .name = name};
  };
  return OVLayoutColumns(
      {
          {"date_created", date("Erstellt", "date_created", "memDate")},
          {"lastchange", date("Geändert", "lastchange", "")},
          {"readdate", date("Gelesen", "readdate", "")},
          {"tobedonetill", date("Fällig", "tobedonetill", "memToBeDoneTill")},
          {"minutes",
           {.heading = "Dauer",
            .width = 1.5,
            .cell = OVMinutesCell("minutesneeded"),
            .headingAlign = HAlign::Center,
            .cellAlign = HAlign::Right,
            .headingGap = 2,
            .cellGap = 2,
            .name = "memMinutes"}},
          {"estimated",
           {.heading = "Geschätzt",
            .width = 1.6,
            .cell = OVMinutesCell("minutesestimated"),
            .headingAlign = HAlign::Center,
            .cellAlign = HAlign::Right,
            .headingGap = 2,
            .cellGap = 2,
            .name = "memMinutesEstimated"}},
          {"taskstate",
           {.heading = "Status",
            .width = 2.1,
            .cell = "[OVGetTaskstateText(" + OVField("taskstate") + ")]",
            .headingGap = 2,
            .cellGap = 2,
            .name = "memTaskstate"}},
          {"username",
           {.heading = "Bearbeiter",
            .width = 2.0,
            .cell = OVUsernameShortCell("firstname", "lastname"),
            .headingGap = 2,
            .cellGap = 2,
            .name = "memUsername"}},
          {"creatorname",
           {.heading = "Ersteller",
            .width = 2.0,
            .cell = OVUsernameShortCell("creatorfirstname", "creatorlastname"),
            .headingGap = 2,
            .cellGap = 2,
            .name = "memCreatorname"}},
          {"subject",
           {.heading = "Betreff",
            .width = 3,
            .cell = OVFieldCell("subject"),
            .name = "memSubject",
            .fill = true,
            .fillWidth = 6}},
          {"projectname",
           {.heading = "Projekt",
            .width = 3,
            .cell = OVProjectnameCell(filter.client_nr, filter.project_nr),
            .fill = true,
            .fillWidth = 5}},
          {"body",
           {.heading = "Text",
            .width = 3,
            .cell = OVFieldCell("body"),
            .name = "memBody",
            .notClipped = true,
            .fill = true,
            .fillWidth = 6}},
          {"tasknumber", {.heading = "ID", .width = 1.0, .cell = OVFieldCell("tasknumber"), .name = "memTasknumber"}},
          {"priority", {.heading = "Priorität", .width = 1.7, .cell = OVFieldCell("priority"), .name = "memPriority"}},
          {"todocategory",
           {.heading = "Kategorie", .width = 2.0, .cell = OVFieldCell("todocategory"), .name = "memTodocategory"}},
      },
      filter.columns);
}

}  // namespace

void TTasksController::GetTasks() {
  const TOVPagingParams paging = GetPagingParams();
  auto filter = OVReadFilter(OVTasksFilter(), TOVQueryReader(Context()));
  if (filter.output == opmPDF) {
    if (filter.columns.empty()) filter.columns = kDefaultColumns;
    // The text column prints the body, which the list selects only when asked to.
    for (const std::string& key : OVColumnKeys(filter.columns)) filter.columnvisiblebody |= key == "body";
  }
  RenderRowList(paging, filter, false, [&](auto rows) { return BuildPDFReport(filter, rows); });
}

std::string TTasksController::BuildPDFReport(TTasksServiceFilterParams filter,
                                             std::shared_ptr<const platform::report::RowSet> rows) {
  return OVBuildListPDF(rows, OVPrintHeaderOf(GetConnection(), filter, "Aufgaben"), TaskColumns(filter));
}
