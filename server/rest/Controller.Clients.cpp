#include "server/rest/Controller.Clients.h"

#include "server/core/OVFuncsNumbering.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/rest/Controller.ListPrint.h"
#include "server/domain/Service.NameLookups.h"

namespace {

// The clients print: key → column.
std::vector<TOVPrintColumn> ClientColumns(const std::string& columns) {
  return OVLayoutColumns(
      {
          {"clientname",
           {.heading = "Name", .width = 5, .cell = OVFieldCell("clientname"), .fill = true, .fillWidth = 7}},
          {"info",
           {.heading = "Kommentar",
            .width = 3,
            .cell = OVFieldCell("info"),
            .name = "memComment",
            .notClipped = true,
            .fill = true,
            .fillWidth = 6}},
          {"clientid",
           {.heading = "Nummer",
            .width = 2.0,
            .cell = OVFieldCell("clientid"),
            .cellAlign = platform::report::HAlign::Right,
            .name = "memClientnumber"}},
      },
      columns.empty() ? "clientname,clientid,info" : columns);
}

}  // namespace

void TClientsController::GetClients() {
  const TOVPagingParams paging = GetPagingParams();
  const auto filter = OVReadFilter(OVClientsFilter(), TOVQueryReader(Context()));
  RenderRowList(paging, filter, true, [&](auto rows) { return BuildPDFReport(filter, rows); });
}

std::string TClientsController::BuildPDFReport(TClientsServiceFilterParams filter,
                                               std::shared_ptr<const platform::report::RowSet> rows) {
  TOVPrintHeader header;
  header.title = filter.title.empty() ? "Kunden" : filter.title;
  header.clientname = filter.clientname;
  header.username = Service<TNameLookupsService>().HeaderNames({}, {}, filter.user_nr).user;
  header.showheader = filter.showheader;
  header.orientation = filter.orientation;
  return OVBuildListPDF(rows, header, ClientColumns(filter.columns));
}
