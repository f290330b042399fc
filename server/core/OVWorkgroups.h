// Workgroup visibility: the SQL conditions that restrict list rows to what the caller may see, the
// lowering of a requested visibility mode to the caller's rights, and the assignment of users and
// workgroups to projects.
//
// The condition builders return SQL text that the caller adds to its statement with `OVSQLAddWhere`;
// the table aliases of the caller's statement are arguments. " 1=1 " stands for no restriction. User
// and workgroup keys enter the text as quoted literals only after they were checked to be well-formed
// GUID texts ("{" 8-4-4-4-12 hexadecimal digits "}"); any other value raises, so no text from outside
// can change a statement. The macros `:emptyguid`, `:date` and `:ovuser_nr` in the conditions are
// expanded when the statement runs.
#pragma once

#include <string>
#include <string_view>

#include "server/core/OVIncludes.h"

namespace platform::db {
class Connection;
}
namespace platform::web {
class WebContext;
}

// The neutral condition.
inline constexpr std::string_view OVNoRestriction = " 1=1 ";

// True for any workgroup mode other than off.
bool IsWorkgroupModeActive(const platform::web::WebContext* context);

// `value` between single quotes, once it is known to be a GUID text; raises std::invalid_argument for
// anything else (the message names `what`).
std::string OVSQLGuidLiteral(std::string_view value, std::string_view what = "key");

// Bracketed sub-select of the workgroups that `userNr` (empty = the caller) is in charge of, or second in
// charge of within an active period around today.
std::string InChargeWorkgroupsSQL(const platform::web::WebContext* context, std::string_view userNr = {});

std::string WorkgroupUsersFilter(const platform::web::WebContext* context, std::string_view userAlias,
                                 std::string_view userNr = {}, std::string_view workgroupFilter = {});
std::string WorkgroupProjectsFilter(const platform::web::WebContext* context, std::string_view projectAlias,
                                    std::string_view userNr = {}, std::string_view workgroupFilter = {});
std::string WorkgroupClientsFilter(const platform::web::WebContext* context, std::string_view clientAlias,
                                   std::string_view userNr = {}, std::string_view workgroupFilter = {});
// Which of an entity's two rights to see the workgroups one is in charge of a caller holds: through their
// members (by user) and through their projects (by project).
struct TOVInChargeRights {
  bool byUser = false;
  bool byProject = false;
};

// Users condition and projects condition together, widened by the workgroups the caller is in charge of
// when the caller holds one of the two in-charge rights.
std::string WorkgroupRecordsFilter(platform::db::Connection& connection, const platform::web::WebContext* context,
                                   std::string_view userAlias, std::string_view projectAlias, std::string_view userNr,
                                   std::string_view workgroupFilter, std::string_view rightInChargeByUser,
                                   std::string_view rightInChargeByProject);
// The same for in-charge rights read already.
std::string WorkgroupRecordsFilter(const platform::web::WebContext* context, std::string_view userAlias,
                                   std::string_view projectAlias, std::string_view userNr,
                                   std::string_view workgroupFilter, TOVInChargeRights inCharge);

// Rows of users or projects of the workgroups in charge. Empty text when neither alias is given.
std::string InChargeWorkgroupFilter(const platform::web::WebContext* context, std::string_view userAlias,
                                    std::string_view projectAlias, std::string_view userNr = {},
                                    std::string_view workgroupFilter = {});
std::string InChargeUsersFilter(const platform::web::WebContext* context, std::string_view userAlias,
                                std::string_view userNr = {}, std::string_view workgroupFilter = {});
std::string InChargeClientsFilter(const platform::web::WebContext* context, std::string_view clientAlias,
                                  std::string_view userNr = {}, std::string_view workgroupFilter = {});
// `keyField` empty means "project_nr". Empty text when the caller holds neither projects in-charge right.
std::string InChargeProjectsFilter(platform::db::Connection& connection, const platform::web::WebContext* context,
                                   std::string_view projectAlias, std::string_view workgroupFilter = {},
                                   std::string_view userNr = {}, std::string_view keyField = {});

// Lowers a requested mode to what the caller's rights allow: all without the right all becomes own
// workgroups, own workgroups without its right becomes projects in charge, projects in charge without its
// right becomes own. Workgroups in charge without either of its rights becomes own workgroups (and goes on
// down the same way). An empty right is never held. Any other mode (no mode chosen) becomes own.
TOVVisibilityMode ResolveVisibilityMode(platform::db::Connection& connection, const platform::web::WebContext* context,
                                        TOVVisibilityMode requested, std::string_view rightAll,
                                        std::string_view rightOwnWorkgroups, std::string_view rightProjectsInCharge,
                                        std::string_view rightWorkgroupsInCharge1,
                                        std::string_view rightWorkgroupsInCharge2);

// What differs between the ways a user comes to a project. `menuitem` of a new row: 1 (the project is offered
// in the user's menu), 0 for the creator of a project made by the quick add. `revivedPricegroupToMarker`: a
// cancelled row brought back gets the empty marker as price group (an assignment through a workgroup), or
// keeps the price group it had (a user assigned to a team project).
struct TOVUserProjectAssignment {
  int menuitem = 1;
  bool revivedPricegroupToMarker = true;
};

// The one writer of userprojects rows: finds, revives or adds the row of the user and project; its key, or
// empty when either key is empty. A new row gets a new key, the caller as creator, the local time as creation
// date, no minutes, progress or submenu, and the empty marker as price group.
std::string AssignUserToProject(platform::db::Connection& connection, const platform::web::WebContext* context,
                                std::string_view projectNr, std::string_view userNr,
                                const TOVUserProjectAssignment& how = {});

// Finds, revives or adds the workgroupprojects row; sets the project's created workgroup when it has
// none; with `assignMembers` assigns every live member of the workgroup to the project. Empty when
// either key is empty or workgroups are off.
std::string AssignWorkgroupToProject(platform::db::Connection& connection, const platform::web::WebContext* context,
                                     std::string_view projectNr, std::string_view workgroupNr, bool assignMembers);
