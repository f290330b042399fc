/*
 * Builds the PDF lists of clients, projects, tasks and project items. Each list has a table of the
 * columns it can print, keyed by request key. The request's comma-separated "columns" string, or a
 * default, picks the keys that OVLayoutColumns turns into print columns. Each OVBuild…PDF function
 * fills a TOVPrintHeader from the filter and hands the rows, header and columns to OVBuildListPDF,
 * which returns its result string. Clients and projects assemble the header here. Tasks and
 * project items take theirs from OVPrintHeaderOf with a fixed default title.
 */
#include "server/reports/OVEntityPrint.h"

#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/domain/Service.NameLookups.h"
#include "server/reports/OVFuncsFR.h"

namespace {

using platform::report::HAlign;

// The clients print: key → column.
std::vector<TOVPrintColumn> ClientColumns(const std::string& columns) {
  // The table holds every column the client list can print; only the keys named in the string are
  // laid out. An empty request falls back to name, number and comment, so the client list never
  // prints without columns.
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

// Without "columns" the print shows name, number, state and duration.
constexpr const char* kDefaultProjectColumns = "projectname,projectnumber,projectstate,minutes";

// The project name column is given the filter's client and parent project numbers, where the task
// and project item lists pass project_nr.
std::vector<TOVPrintColumn> ProjectColumns(const TProjectsServiceFilterParams& filter) {
  // The cell strings of status and billing mode wrap the raw field in a report function call in
  // square brackets, so the print shows text instead of the stored code.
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

// Unlike the other lists, the request's column string goes to OVLayoutColumns unchanged, with no
// fallback chosen here.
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

// With no requested columns, the project item print shows the date the item was rendered, its
// name, project, user, quantity and unit.
constexpr const char* kDefaultProjectitemColumns =
    "itemdate,projectitemname,projectname,username,quantity,itemunitname";

std::vector<TOVPrintColumn> ProjectitemColumns(const TProjectItemsServiceFilterParams& filter) {
  // The plain columns set only heading, width and field cell, so they carry no memo name and keep
  // every other option at its default.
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
             // The lambda is called immediately, so the column is built from plain and then
             // changed in place; the catalogue number is the only plain column that hides zero
             // values.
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

// The client list looks up only the user's name; the client name in its header is the filter's
// text as given.
std::string OVBuildClientsPDF(TNameLookupsService& lookups, const TClientsServiceFilterParams& filter,
                              std::shared_ptr<const platform::report::RowSet> rows) {
  TOVPrintHeader header;
  // An empty title falls back to the fixed list title, and the same holds in the project list.
  header.title = filter.title.empty() ? "Kunden" : filter.title;
  header.clientname = filter.clientname;
  // The empty client and project arguments make HeaderNames resolve only the user number.
  header.username = lookups.HeaderNames({}, {}, filter.user_nr).user;
  header.showheader = filter.showheader;
  header.orientation = filter.orientation;
  return OVBuildListPDF(rows, header, ClientColumns(filter.columns));
}

// The project header resolves client and user names from their numbers. It takes the project name
// as text from the filter and adds a caption built from the two date range bounds.
std::string OVBuildProjectsPDF(TNameLookupsService& lookups, const TProjectsServiceFilterParams& filter,
                               std::shared_ptr<const platform::report::RowSet> rows) {
  TOVPrintHeader header;
  header.title = filter.title.empty() ? "Projekte" : filter.title;
  // The lookup is made once and read twice, for the client and for the user.
  const auto names = lookups.HeaderNames(filter.client_nr, {}, filter.user_nr);
  header.clientname = names.client;
  header.projectname = filter.projectname;
  header.username = names.user;
  header.daterange = OVDateRangeCaption(filter.daterangefrom, filter.daterangetill);
  header.showheader = filter.showheader;
  header.orientation = filter.orientation;
  return OVBuildListPDF(rows, header, ProjectColumns(filter));
}

// Tasks and project items differ from the other two lists only in their default title and their
// column table.
std::string OVBuildTasksPDF(TNameLookupsService& lookups, const TTasksServiceFilterParams& filter,
                            std::shared_ptr<const platform::report::RowSet> rows) {
  return OVBuildListPDF(rows, OVPrintHeaderOf(lookups, filter, "Aufgaben"), TaskColumns(filter));
}

std::string OVBuildProjectitemsPDF(TNameLookupsService& lookups, const TProjectItemsServiceFilterParams& filter,
                                   std::shared_ptr<const platform::report::RowSet> rows) {
  return OVBuildListPDF(rows, OVPrintHeaderOf(lookups, filter, "Leistungen"), ProjectitemColumns(filter));
}
