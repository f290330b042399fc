// The projects service: lists, reads, adds, updates and soft-deletes projects with their user assignments,
// workgroup links and everything that hangs on a project, following the common shape of TOVEntityService.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Projects.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Entity.h"

// What a projects list asks for (filled from the query string by the projects controller). Keys are empty,
// the empty marker or braced GUIDs; any other key is refused ("Invalid ... number").
struct TProjectsServiceFilterParams {
  TOVOutputMode output = opmJson;
  TOVVisibilityMode visibility = ovvmOwn;
  std::string user_nr, username;  // projects assigned to this user; the caller's own when he may see no others
  std::string client_nr, clientname;
  std::string parent_project_nr, mainprojectname;  // the subprojects of this main project
  TOVDaterangeFilter daterange = ovfdDateAll;
  TDateTime daterangefrom, daterangetill;  // creation days, both included; zero: open
  std::string projecttype_nr;
  std::uint8_t projectstate = kAnyProjectState;
  std::uint8_t accountmode = kAnyAccountMode;  // or kBilledAccountModes
  std::uint8_t priority = 255;                 // 255: any
  bool mainprojectsonly = false, timeaccountonly = false, teamprojectsonly = false;
  bool assignedtouser = false;  // only projects assigned to the caller
  bool favoritesonly = false;
  // Also archived projects and projects of inactive clients, which every list leaves out: what the caller's
  // access reaches, whatever state the project is in.
  bool closedtoo = false;
  std::string projectname;   // search in project, main project and client name and project number
  std::string workgroup_nr;  // narrows to one workgroup; never widens what the caller may see
  std::string columns, columnnames;
  int orientation = 0;
  std::string title;
  bool showheader = false;
};

// The entity description of projects.
const TOVEntityInfo& ProjectsEntity();

// The keys from the project up its parent chain to its main project (the project first). Stops at a main
// project, a missing project, a key met before (a loop in stored data) or after 32 steps.
std::vector<std::string> OVProjectChain(platform::db::Connection& connection, const std::string& projectNr);

class TProjectsService : public TOVEntityService {
 public:
  explicit TProjectsService(TdmMain* AdmMain = nullptr);

  // Zero start, end, started and finished dates are written as NULL.
  void CheckNullParams(platform::db::Params& Cmd) override;
  // The open, paged list; leaves the total count.
  platform::db::Query GetAll(const TOVPagingParams& paging, const TProjectsServiceFilterParams& filter);
  // EServiceException "Project not found" for a missing or deleted project or one whose main project is
  // deleted.
  // The list under `mode` with closed projects too (archived ones, those of inactive clients) and no other
  // request filter: what the caller may read, change or delete by key.
  std::string VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) override;
  std::unique_ptr<TOVProject> GetByNR(const std::string& APROJECT_NR);
  // Soft-deletes the project, its assignments, time records, tasks, notes, project items, documents and
  // document links (its subprojects stay). The system project cannot be deleted.
  void Delete(TOVProject& AProject);
  // Stores a new project (a main project without parent) with 0 minutes, assigns the creator and, in
  // workgroup mode, links the caller's main workgroup; a new subproject switches its parent's time account
  // off. The key is written back into the object.
  void Add(TOVProject& AProject);
  // A main project takes its live subprojects along to its client.
  void Update(TOVProject& AProject);

  // Single values of one project for clients that need no whole record.
  enum class TValue { Projectnumber, ForceCommentMode, Timeaccount, Favorite };
  // The value of a live project the caller sees (the favourite: the caller's own assignment's counter); for
  // any other key the value's default ("", 0, -1, 0). Asks first for the rights (project read for the number,
  // read or change for the others), then for a well-formed key.
  platform::db::Value ReadValue(const std::string& project_nr, TValue value);

  // The list statement and its parameters (exposed for the print path and tests).
  std::string BuildProjectsSQL(const TProjectsServiceFilterParams& filter, platform::db::Params& params,
                               const std::string& sortField, const std::string& sortDirection);

 private:
  // The rights step of a value.
  void CheckValueRights(TValue value);
  // Refuses a parent that is not a live project or whose chain leads back to the project, and a new parent
  // (`newParent`) that no list of the caller shows.
  void CheckParent(const TOVProject& project, bool newParent);
  // The project type, the users in charge, the price table, the main contact and the creating workgroup a
  // project names: unset, or live rows (RequireLookupKey); an update passes the project's key as `kept`, so
  // that the ones it names already may stay.
  void RequireLookupKeys(const TOVProject& AProject, const std::string& kept);
};
