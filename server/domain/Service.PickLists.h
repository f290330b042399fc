// The pick lists of the recording clients: the clients, projects and tasks a user recorded time on lately,
// the user's favourite projects, and the searches of clients, projects, tasks, users and location texts.
//
// Lists built from time records show only records the caller may see under the time-record visibility
// (his own, or more with the rights to see other users' records). Every list is limited to at least one
// row. Each list asks first for the view right of what it shows (clearing the favourites for the projects'
// edit or add right); a missing or invisible user reads as one without records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/db/Query.h"
#include "server/core/Service.Base.h"

class TPickListsService : public TServiceBase {
 public:
  explicit TPickListsService(TdmMain* AdmMain = nullptr) : TServiceBase(AdmMain) {}

  enum class TRecent { Clients, Projects, Tasks };
  // What the user recorded time on (stopped records) from the midnight 30 days ago, most recent first;
  // "No recent clients/projects/tasks found for user: <key>" when nothing is found.
  platform::db::Query Recent(TRecent what, const std::string& user_nr, int limit);
  // The user's favourite projects by client and project names; "No favorite projects found for user: <key>"
  // when there are none.
  platform::db::Query FavoriteProjects(const std::string& user_nr, int limit);
  // The user's favourite projects that can take time records.
  std::int64_t FavoriteProjectsCount(const std::string& user_nr);
  // Clears every favourite mark of the logged user.
  void ClearFavorites();

  // Text searches: a bound LIKE of "%text%"; no match is an empty list.
  // Clients the caller created or that own one of his assignments, by name (or client number for a whole
  // number text).
  platform::db::Query SearchClients(const std::string& name, int limit);
  // The caller's assigned projects.
  platform::db::Query SearchProjects(const std::string& name, const std::string& client_nr,
                                     const std::string& parent_project_nr, bool mainprojectsonly, bool canstartonly,
                                     int limit);
  // The caller's own tasks.
  platform::db::Query SearchTasks(const std::string& subject, const std::string& project_nr, bool canstartonly,
                                  int limit);
  // Active users by first or last name.
  platform::db::Query SearchUsers(const std::string& name, int limit);
  // Location texts of time records with their largest coordinates, the most recently used first.
  platform::db::Query SearchLocations(const std::string& location, int limit);

 private:
  // Raises the rights denial unless the caller holds one of the rights.
  void RequireAnyOf(std::initializer_list<std::string_view> rights);
  // Adds the condition that `column` names a time record the caller may see.
  std::string AddVisibleTimes(const std::string& sql, std::string_view column, platform::db::Params& params);
  // The condition that the user's favourites or assignments may be read: always for the caller himself,
  // else only for a user the caller may see.
  std::string AddVisibleUser(const std::string& sql, std::string_view column, const std::string& user_nr,
                             platform::db::Params& params);
  platform::db::Query Open(const std::string& sql, const platform::db::Params& params);
};
