// What the time-record list and the reports over time records filter by, whose records a caller sees, and the
// one place that turns both into conditions on the joined records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Userrights.h"
#include "platform/db/Params.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVIncludes.h"
#include "server/core/OVWorkgroups.h"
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

// Whose time records a caller sees. The one rule that every list, print, export, count, report, pick list and
// read by key of time records follows: the caller's rights are read once into a TTimesVisibility
// (TimesVisibility), and AddTimesVisibilityFilter turns that value into the statement's conditions.

// The rights that widen what a caller sees of time records beyond his own, in the order the shortcut asks for them.
inline constexpr std::array<std::string_view, 5> TimesVisibilityRights = {
    Userright::TimesSeeOwnWorkgroups, Userright::TimesSeeAll, Userright::TimesSeeProjectsInCharge,
    Userright::TimesSeeWorkgroupsInChargeByUser, Userright::TimesSeeWorkgroupsInChargeByProject};

// Whether the caller holds any of them: writing a record for another user needs one.
bool HasTimesVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context);

// The records a resolved visibility mode shows under the workgroup mode.
enum class TTimesSeen : std::uint8_t {
  Own,                // the caller's own records
  All,                // every record
  ProjectsInCharge,   // the records of projects whose project or main project the caller is (second) in charge of
  SharedWorkgroups,   // several workgroups per user: records of users and projects of the caller's workgroups,
                      // widened by the workgroups he is in charge of as `inCharge` allows
  MainWorkgroup,      // one workgroup per user: records of projects created in the caller's main workgroup
  WorkgroupsInCharge  // several workgroups per user: records of the members (inCharge.byUser) and of the projects
                      // (inCharge.byProject) of the workgroups the caller is in charge of
};

// What a caller sees of the time records, decided once per statement.
struct TTimesVisibility {
  TOVVisibilityMode mode = ovvmOwn;  // the requested mode, lowered to the caller's rights
  TTimesSeen seen = TTimesSeen::Own;
  TOVInChargeRights inCharge;  // the in-charge rights of time records the caller holds, where `seen` uses them
  std::string user;            // the user the request names, narrowing `seen` to his records; empty: none
};

// Decides what the caller sees when he asks for `requested` (naming `namedUser`, empty for none):
// - the mode is lowered with the five time-record rights (ResolveVisibilityMode): all without its right becomes own
//   workgroups, workgroups in charge without either of its rights too; own workgroups without its right becomes
//   projects in charge, projects in charge without its right own; any other mode (none chosen) own;
// - own shows his own records; projects in charge those projects' records; with workgroups off (or
//   `ignoreWorkgroups`) any other mode shows every record, as does all under either workgroup mode; own
//   workgroups shows SharedWorkgroups or MainWorkgroup, workgroups in charge WorkgroupsInCharge or, with one
//   workgroup per user, his own records;
// - asked for his own records, the named user is dropped: the caller's own are shown, whoever was named. Asked for
//   more, a named user stays and narrows the rows to his records (another user than one the caller sees: none).
// Reads only the rights the decision needs, each once per request (the data module keeps the outcomes).
TTimesVisibility TimesVisibility(platform::db::Connection& connection, const platform::web::WebContext* context,
                                 TOVVisibilityMode requested, const std::string& namedUser = {},
                                 bool ignoreWorkgroups = false);

// The statement with the conditions of what the caller sees (`sees`, without its named user) added.
// `timesAlias` names the time records (its user_nr is the owner), `projectAlias` their project; a main project
// is expected under the alias pp when projects in charge are seen. A workgroup filter narrows the rows to the
// projects of that workgroup (several workgroups per user) or to projects created in it. Keys enter the text
// only as checked GUID literals (OVSQLGuidLiteral, which raises std::invalid_argument for anything else); the
// database is not read.
std::string AddTimesVisibilityFilter(const platform::web::WebContext* context, const std::string& sql,
                                     const TTimesVisibility& sees, std::string_view timesAlias,
                                     std::string_view projectAlias, std::string_view workgroupFilter = {});

// Adds the filter's conditions to a statement over `times t`, `projects p` (the record's project), `projects pp`
// (its main project) and `clients c`: the user `sees.user` names, the search in names, client, project, task,
// project type and the three states, the records starting from the moment `from` to the end of the day of `till`
// (zero: open), then the security levels and the time records the caller sees (`sees`).
std::string OVAddTimeRecordConditions(const platform::web::WebContext* context, std::string sql,
                                      const TOVTimeRecordFilter& filter, const TTimesVisibility& sees, TDateTime from,
                                      TDateTime till);

// Sets the parameters of those conditions that `sql` names.
void OVSetTimeRecordParams(platform::db::Params& params, const std::string& sql, const TOVTimeRecordFilter& filter,
                           const std::string& userNr);
// The same for a statement whose parameter names were read already (platform::db::paramNames), so that a caller
// setting further parameters of its own reads them once.
void OVSetTimeRecordParams(platform::db::Params& params, const std::vector<std::string>& names,
                           const TOVTimeRecordFilter& filter, const std::string& userNr);
