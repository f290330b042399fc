#include "server/rest/Controller.Projectitems.h"

#include "server/core/OVFuncsNumbering.h"
#include "server/reports/OVFuncsFR.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/rest/Controller.ListPrint.h"
#include "server/domain/Service.NameLookups.h"

namespace {

constexpr const char* kDefaultProjectitemColumns =
    "itemdate,projectitemname,projectname,username,quantity,itemunitname";

std::vector<TOVPrintColumn> ProjectitemColumns(const TProjectItemsServiceFilterParams& filter) {
  auto plain = [](const char* heading, double width, const char* field) {
    return TOVPrintColumn{.heading = heading, .width = width, .cell = OVFieldCell(field)};
  };
  return OVLayoutColumns(
      {
          {"date_created", OVDateColumn("Erstellt", "date_created", "memDate")},
          {"lastchange", OVDateColumn("Geändert", "lastchange", "")},
          {"itemdate", OVDateColumn("Erbracht", "itemdate", "")},
          {"date_accounted", OVDateColumn("Abgerech.", "date_accounted", "")},
          {"username", OVUsernameColumn("Bearbeiter", "firstname", "lastname", "memUsername")},
          {"creatorname", OVUsernameColumn("Ersteller", "creatorfirstname", "creatorlastname", "memCreatorname")},
          {"projectitemname",
           {.heading = "Bezeichnung",
            .width = 3,
            .cell = OVFieldCell("projectitemname"),
            .name = "memItemname",
            .fill = true,
            .fillWidth = 6}},
          {"projectname", OVProjectnameColumn(filter.client_nr, filter.project_nr)},
          {"comment", plain("Kommentar", 4.0, "comment")},
          {"catalogitemnumber",
           [&] {
             TOVPrintColumn c = plain("Nummer", 2.0, "catalogitemnumber");
             c.hideZeros = true;
             return c;
           }()},
          {"vatpercentage", plain("MwSt.%", 2.0, "vatpercentage")},
          {"quantity", plain("Menge", 2.0, "quantity")},
          {"itemcategoryname", plain("Kategorie", 2.0, "itemcategoryname")},
          {"itemunitname", plain("Einheit", 1.7, "itemunitname")},
          {"catalogitemname", plain("Leistungsname", 2.0, "catalogitemname")},
          {"location", plain("Ort", 3.0, "location")},
      },
      filter.columns.empty() ? kDefaultProjectitemColumns : filter.columns);
}

}  // namespace

void TProjectitemsController::GetProjectitems() {
  const TOVPagingParams paging = GetPagingParams();
  const auto filter = OVReadFilter(OVProjectitemsFilter(), TOVQueryReader(Context()));
  RenderRowList(paging, filter, false, [&](auto rows) { return BuildPDFReport(filter, rows); });
}

std::string TProjectitemsController::BuildPDFReport(TProjectItemsServiceFilterParams filter,
                                                    std::shared_ptr<const platform::report::RowSet> rows) {
  return OVBuildListPDF(rows, OVPrintHeaderOf(Service<TNameLookupsService>(), filter, "Leistungen"),
                        ProjectitemColumns(filter));
}

void TCatalogItemsController::GetCatalogItems() {
  RenderSearchedPage(Service<TCatalogItemsService>(), OVSearchArgs(), OVCatalogItemsFilter());
}
