#include "server/rest/Controller.Projects.h"

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/rest/Controller.ListPrint.h"
#include "server/domain/Service.NameLookups.h"

namespace {

using platform::report::HAlign;

// Without "columns" the print shows name, number, state and duration.
constexpr const char* kDefaultProjectColumns = "projectname,projectnumber,projectstate,minutes";

std::vector<TOVPrintColumn> ProjectColumns(const TProjectsServiceFilterParams& filter) {
  return OVLayoutColumns(
      {
          {"minutes", OVMinutesColumn("Dauer", 1.5, "minutesneeded", "memMinutes", true)},
          {"estimated", OVMinutesColumn("Geschätzt", 1.6, "minutesestimated", "memMinutesEstimated", true)},
          {"projectstate",
           {.heading = "Status",
            .width = 2.1,
            .cell = "[OVGetProjectstateText(" + OVField("state") + ")]",
            .headingGap = 2,
            .cellGap = 2,
            .name = "memTaskstate"}},
          {"projectname", OVProjectnameColumn(filter.client_nr, filter.parent_project_nr)},
          {"comment",
           {.heading = "Beschreibung",
            .width = 3,
            .cell = OVFieldCell("comment"),
            .name = "memComment",
            .notClipped = true,
            .fill = true,
            .fillWidth = 6}},
          {"projectnumber",
           {.heading = "Nummer", .width = 2.5, .cell = OVFieldCell("projectnumber"), .name = "memProjectnumber"}},
          {"progress",
           {.heading = "Fortschritt",
            .width = 2.1,
            .cell = OVFieldCell("progress"),
            .format = "%d%%",
            .cellAlign = HAlign::Center,
            .name = "memProgress",
            .hideZeros = true}},
          {"accountmode",
           {.heading = "Abrechnung",
            .width = 2.5,
            .cell = "[OVGetAccountmodetext(" + OVField("accountmode") + ")]",
            .name = "memAccountmode"}},
          {"projecttype",
           {.heading = "Projekttyp", .width = 3.0, .cell = OVFieldCell("typename"), .name = "memProjecttype"}},
      },
      filter.columns.empty() ? kDefaultProjectColumns : filter.columns);
}

}  // namespace

void TProjectsController::GetProjects() {
  const TOVPagingParams paging = GetPagingParams();
  const auto filter = OVReadFilter(OVProjectsFilter(), TOVQueryReader(Context()));
  RenderRowList(paging, filter, true, [&](auto rows) { return BuildPDFReport(filter, rows); });
}

std::string TProjectsController::BuildPDFReport(TProjectsServiceFilterParams filter,
                                                std::shared_ptr<const platform::report::RowSet> rows) {
  TOVPrintHeader header;
  header.title = filter.title.empty() ? "Projekte" : filter.title;
  const auto names = Service<TNameLookupsService>().HeaderNames(filter.client_nr, {}, filter.user_nr);
  header.clientname = names.client;
  header.projectname = filter.projectname;
  header.username = names.user;
  header.daterange = OVDateRangeCaption(filter.daterangefrom, filter.daterangetill);
  header.showheader = filter.showheader;
  header.orientation = filter.orientation;
  return OVBuildListPDF(rows, header, ProjectColumns(filter));
}
