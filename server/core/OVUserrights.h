// User rights: the rights the system knows, the implied-right pairs, and the checks that the services
// run before every read or write.
//
// Rights are GUID texts in braces. A user holds a right through the user groups it belongs to; an
// administrator's session passes every check without asking the database. The any-of check
// (`CheckUserrights`) is also passed by members of the administrators user group and by users with
// users.admin = 1, and follows one implied-right step (view -> edit -> add); the single-right check
// (`CheckUserright`) counts only the rights granted to the user's groups.
//
// Every value reaches the database as a bound parameter.
//
// The checks of one request ask the database once: the request's data module keeps their outcomes (by user and
// right list) for the connection it lends. A write naming the users, the user groups or their memberships or
// rights, in any request, makes the kept outcomes be asked again; an outcome read inside a transaction is not
// kept, as it may rest on writes that are rolled back.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Userrights.h"

namespace platform::db {
class Connection;
}
namespace platform::web {
class WebContext;
}

// Asking for `asked` is also satisfied by `impliedBy`; only one step is followed.
struct TOVImpliedUserright {
  std::string_view asked;
  std::string_view impliedBy;
};

inline constexpr std::array<TOVImpliedUserright, 16> ImpliedUserrights = {{
    {Userright::ClientsView, Userright::ClientsEdit},
    {Userright::ClientsEdit, Userright::ClientsAdd},
    {Userright::ProjectsView, Userright::ProjectsEdit},
    {Userright::ProjectsEdit, Userright::ProjectsAdd},
    {Userright::TasksView, Userright::TasksEdit},
    {Userright::TasksEdit, Userright::TasksAdd},
    {Userright::UsersView, Userright::UsersEdit},
    {Userright::UsersEdit, Userright::UsersAdd},
    {Userright::TimesView, Userright::TimesEdit},
    {Userright::TimesEdit, Userright::TimesAdd},
    {Userright::DocumentsView, Userright::DocumentsEdit},
    {Userright::DocumentsEdit, Userright::DocumentsAdd},
    {Userright::ProjectitemsView, Userright::ProjectitemsEdit},
    {Userright::ProjectitemsEdit, Userright::ProjectitemsAdd},
    {Userright::NotesView, Userright::NotesEdit},
    {Userright::NotesEdit, Userright::NotesAdd},
}};

// The visibility rights of each list, in the order the shortcuts ask for them. Time records keep theirs beside
// their visibility rule (server/domain/OVTimeRecordFilter.h).
inline constexpr std::array<std::string_view, 5> TasksVisibilityRights = {
    Userright::TasksSeeOwnWorkgroups, Userright::TasksSeeAll, Userright::TasksSeeProjectsInCharge,
    Userright::TasksSeeWorkgroupsInChargeByUser, Userright::TasksSeeWorkgroupsInChargeByProject};
inline constexpr std::array<std::string_view, 5> ProjectitemsVisibilityRights = {
    Userright::ProjectitemsSeeOwnWorkgroups, Userright::ProjectitemsSeeAll, Userright::ProjectitemsSeeProjectsInCharge,
    Userright::ProjectitemsSeeWorkgroupsInChargeByUser, Userright::ProjectitemsSeeWorkgroupsInChargeByProject};
inline constexpr std::array<std::string_view, 5> ClientsVisibilityRights = {
    Userright::ClientsSeeAll, Userright::ClientsSeeOwnWorkgroups, Userright::ClientsSeeProjectsInCharge,
    Userright::ClientsSeeWorkgroupsInCharge1, Userright::ClientsSeeWorkgroupsInCharge2};
inline constexpr std::array<std::string_view, 5> ProjectsVisibilityRights = {
    Userright::ProjectsSeeAll, Userright::ProjectsSeeOwnWorkgroups, Userright::ProjectsSeeInCharge,
    Userright::ProjectsSeeWorkgroupsInChargeByUser, Userright::ProjectsSeeWorkgroupsInChargeByProject};
inline constexpr std::array<std::string_view, 4> UsersVisibilityRights = {
    Userright::UsersSeeAll, Userright::UsersSeeOwnWorkgroups, Userright::UsersSeeProjectsInCharge,
    Userright::UsersSeeWorkgroupsInCharge};

// Message of a refused any-of check (the spelling is what clients show and match).
inline constexpr std::string_view UserrightsDeniedMessage =
    "You dont have the neccessary access rights for this operation.";

// The right that asking for `right` is also satisfied by, or empty when it implies nothing.
std::string_view ImpliedUserright(std::string_view right);

// A right condition of the any-of check: SQL text with one bound parameter per right. The
// parameter names are `prefix` + a running number.
struct TOVRightCondition {
  std::string text;                 // "ugr.right_nr = :RIGHT0 or ugr.right_nr = :RIGHT1"
  std::vector<std::string> names;   // RIGHT0, RIGHT1, ...
  std::vector<std::string> values;  // the rights, in the order of `names`
};

// Appends the test for one right (and, when it is the first of an implied pair, the test for the
// right that implies it) to `condition`. An empty right adds nothing.
void AddRightCondition(TOVRightCondition& condition, std::string_view right);

using TOVRightList = std::vector<std::string>;

// One right, no implied rights, no administrators group. An empty user means the caller.
// Raises "CheckUserright: Right_nr missing" for an empty right and, with `raise`, the denial message
// followed by " right_nr: " and the right when the user lacks it.
bool CheckUserright(platform::db::Connection& connection, const platform::web::WebContext* context,
                    std::string_view right, std::string_view userNr = {}, bool raise = true);

// Any of the rights (with one implied step), else membership of the administrators group, else
// users.admin = 1. With `raise`, a failing check raises `UserrightsDeniedMessage`.
// A list holding only empty rights passes for any live user who holds some right through a group.
bool CheckUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                     const TOVRightList& rights, std::string_view userNr = {}, bool raise = true);
bool CheckUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                     std::initializer_list<std::string_view> rights, std::string_view userNr = {}, bool raise = true);

// `CheckUserrights` that never raises a rights error (database errors still pass).
bool HasUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                   const TOVRightList& rights, std::string_view userNr = {});
bool HasUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                   std::initializer_list<std::string_view> rights, std::string_view userNr = {});

// Whether the caller holds any visibility right of the list.
bool HasTasksVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context);
bool HasProjectitemsVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context);
bool HasClientsVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context);
bool HasProjectsVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context);
bool HasUsersVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context);

// The outcomes of the rights checks made on one data module's connection.
class TOVCheckedRights;
std::shared_ptr<TOVCheckedRights> OVNewCheckedRights();
// The checks on `connection` keep their outcomes in `checked` while it lives (checks on this thread only).
void OVKeepCheckedRights(const platform::db::Connection& connection, const std::shared_ptr<TOVCheckedRights>& checked);
// Notes a write statement: one naming the users, user groups, memberships or group rights makes every kept
// outcome stale.
void OVNoteRightsWrite(std::string_view sql);
