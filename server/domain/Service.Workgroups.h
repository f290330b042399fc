// The workgroups service: lists, reads, adds, updates and soft-deletes workgroups. With workgroups on, a
// caller without the all-workgroups right sees only his own workgroups (several-workgroups mode) or his main
// workgroup (one-workgroup mode); reads, updates and deletes by key see exactly what that list shows.
// Writes take single rights: add and update the edit right, delete the delete right.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Workgroups.h"
#include "server/domain/Service.Entity.h"

struct TWorkgroupsServiceFilterParams {
  TOVVisibilityMode visibility = ovvmOwn;  // lowered to the caller's rights
  std::string search;                      // not read (the search text is an argument of GetAll)
  std::string user_nr;  // whose workgroups (several-workgroups mode); honoured only with the all-workgroups right
  std::string username;
  std::string project_nr;  // only workgroups linked to this project
  std::string projectname;
};

const TOVEntityInfo& WorkgroupsEntity();

class TWorkgroupsService : public TOVEntityService {
 public:
  explicit TWorkgroupsService(TdmMain* AdmMain = nullptr);

  // Ordered by group name whatever the sort arguments say; `search` matches the name in any case. Raises the
  // rights error for a visibility of all that the caller's rights do not lower. Leaves the total count.
  std::vector<std::unique_ptr<TOVWorkgroup>> GetAll(const TOVPagingParams& paging, const std::string& search,
                                                    const TWorkgroupsServiceFilterParams& filter);
  // EServiceException "Workgroup not found" for a missing, deleted or invisible workgroup.
  std::unique_ptr<TOVWorkgroup> GetByNR(const std::string& workgroup_nr);
  void Delete(TOVWorkgroup& AWorkgroup);
  // Stores a new workgroup; its key (new when empty) is written back.
  void Add(TOVWorkgroup& AWorkgroup);
  // Creation date, creator and the deputy's active period stay as stored. A deleted workgroup that the
  // caller would see is brought back.
  void Update(TOVWorkgroup& AWorkgroup);
  // Whether the caller would see the workgroup were it not deleted.
  bool IsChangeable(const std::string& workgroup_nr) override;

 private:
  // The list; `deletedToo` lists deleted workgroups beside the live ones.
  std::string BuildSQL(const std::string& search, const TWorkgroupsServiceFilterParams& filter,
                       platform::db::Params& params, bool deletedToo = false);
  // The workgroup of the key in the widest list the caller may ask for.
  std::string KeyedSQL(const std::string& workgroup_nr, platform::db::Params& params, bool deletedToo);
  void RequireVisible(const std::string& workgroup_nr);
  // The user in charge and the deputy a workgroup names, whom the in-charge filters read: unset, or live
  // users (RequireLookupKey); an update passes the workgroup's key as `kept`, so that the ones it names
  // already may stay.
  void RequireLookupKeys(const TOVWorkgroup& AWorkgroup, const std::string& kept);
};
