#include "server/rest/Controller.Tasks.h"

#include "server/core/OVFuncsNumbering.h"
#include "server/reports/OVFuncsFR.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/rest/Controller.ListPrint.h"
#include "server/domain/Service.NameLookups.h"

namespace {

constexpr const char* kDefaultTaskColumns = "date_created,subject,projectname,username";

std::vector<TOVPrintColumn> TaskColumns(const TTasksServiceFilterParams& filter) {
  return OVLayoutColumns(
      {
          {"date_created", OVDateColumn("Erstellt", "date_created", "memDate")},
          {"lastchange", OVDateColumn("Geändert", "lastchange", "")},
          {"readdate", OVDateColumn("Gelesen", "readdate", "")},
          {"tobedonetill", OVDateColumn("Fällig", "tobedonetill", "memToBeDoneTill")},
          {"minutes", OVMinutesColumn("Dauer", 1.5, "minutesneeded", "memMinutes", false)},
          {"estimated", OVMinutesColumn("Geschätzt", 1.6, "minutesestimated", "memMinutesEstimated", false)},
          {"taskstate",
           {.heading = "Status",
            .width = 2.1,
            .cell = "[OVGetTaskstateText(" + OVField("taskstate") + ")]",
            .headingGap = 2,
            .cellGap = 2,
            .name = "memTaskstate"}},
          {"username", OVUsernameColumn("Bearbeiter", "firstname", "lastname", "memUsername")},
          {"creatorname", OVUsernameColumn("Ersteller", "creatorfirstname", "creatorlastname", "memCreatorname")},
          {"subject",
           {.heading = "Betreff",
            .width = 3,
            .cell = OVFieldCell("subject"),
            .name = "memSubject",
            .fill = true,
            .fillWidth = 6}},
          {"projectname", OVProjectnameColumn(filter.client_nr, filter.project_nr)},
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
    if (filter.columns.empty()) filter.columns = kDefaultTaskColumns;
    // The text column prints the body, which the list selects only when asked to.
    for (const std::string& key : OVColumnKeys(filter.columns)) filter.columnvisiblebody |= key == "body";
  }
  RenderRowList(paging, filter, false, [&](auto rows) { return BuildPDFReport(filter, rows); });
}

std::string TTasksController::BuildPDFReport(TTasksServiceFilterParams filter,
                                             std::shared_ptr<const platform::report::RowSet> rows) {
  return OVBuildListPDF(rows, OVPrintHeaderOf(Service<TNameLookupsService>(), filter, "Aufgaben"), TaskColumns(filter));
}
