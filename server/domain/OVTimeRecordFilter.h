// What the time-record list and the reports over time records filter by, and the one place that turns it into
// conditions on the joined records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Params.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVIncludes.h"
#include "server/domain/Entities.States.h"

namespace platform::db {
class Connection;
}
namespace platform::web {
class WebContext;
}

// Keys count as set when neither empty nor the empty marker. The services write back the lowered visibility,
// the effective user and, where a report says so, the period and the captions.
struct TOVTimeRecordFilter {
  TOVOutputMode output = opmJson;  // anything but JSON lists finished records only
  TOVVisibilityMode visibility = ovvmOwn;
  std::string searchProjectname;  // LIKE search in project, main project and client name
  std::string user_nr, username;
  std::string client_nr, clientname;
  std::string parent_project_nr, mainprojectname;
  std::string project_nr, projectname;  // the project or its sub-projects
  std::string todo_nr, taskname;
  std::string projecttype_nr, projecttypename;
  std::uint8_t projectstate = kAnyProjectState;
  std::uint8_t timestampstate = kAnyTimestampState;
  std::uint8_t accountmode = kAnyAccountMode;  // or kBilledAccountModes
  TDateTime daterangefrom;                     // first calendar day; zero: open
  TDateTime daterangetill;                     // last calendar day (whole day included); zero: open
  std::string workgroup_nr;
  // Prints and exports.
  int orientation = 0;
  std::string title;
  bool showsignaturefield = false, showheader = false, showdaterange = false, savetodms = false;
  std::string signaturefile;
  bool showpersnr = false;
};

// Adds the filter's conditions to a statement over `times t`, `projects p` (the record's project), `projects pp`
// (its main project) and `clients c`: the user `userNr` (the one the visibility resolved to), the search in
// names, client, project, task, project type and the three states, the records starting from the moment `from`
// to the end of the day of `till` (zero: open), then the security levels and the time records' visibility
// `visibility`.
std::string OVAddTimeRecordConditions(platform::db::Connection& connection, const platform::web::WebContext* context,
                                      std::string sql, const TOVTimeRecordFilter& filter, TOVVisibilityMode visibility,
                                      const std::string& userNr, TDateTime from, TDateTime till);

// Sets the parameters of those conditions that `sql` names.
void OVSetTimeRecordParams(platform::db::Params& params, const std::string& sql, const TOVTimeRecordFilter& filter,
                           const std::string& userNr);
// The same for a statement whose parameter names were read already (platform::db::paramNames), so that a caller
// setting further parameters of its own reads them once.
void OVSetTimeRecordParams(platform::db::Params& params, const std::vector<std::string>& names,
                           const TOVTimeRecordFilter& filter, const std::string& userNr);

// The time records' visibility, which the conditions above apply and the list, print, export and reports share.
//
// The one place that decides whose records a list, print, export, count or report shows: the requested mode
// lowered with the five time-record rights (ResolveVisibilityMode; without any of them the caller's own). When
// own records are asked for, `userNr` (the user the request names) is cleared: AddTimesVisibilityFilter keeps
// the caller's own records, whoever was named. Otherwise a named user narrows the rows to his records, within
// what AddTimesVisibilityFilter lets the caller see; no name leaves every record the caller may see.
TOVVisibilityMode ResolveTimesVisibility(platform::db::Connection& connection, const platform::web::WebContext* context,
                                         TOVVisibilityMode requested, std::string& userNr);

// The statement with the complete visibility filter of time records added. `timesAlias` names the time
// records (its user_nr is the owner), `projectAlias` their project; a parent project is expected under
// the alias pp when `mode` is projects in charge. Keys enter the text only as checked GUID literals
// (OVSQLGuidLiteral, which raises std::invalid_argument for anything else).
std::string AddTimesVisibilityFilter(platform::db::Connection& connection, const platform::web::WebContext* context,
                                     const std::string& sql, TOVVisibilityMode mode, std::string_view timesAlias,
                                     std::string_view projectAlias, std::string_view workgroupFilter = {},
                                     bool ignoreWorkgroups = false);
