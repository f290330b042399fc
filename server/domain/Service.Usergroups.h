// The user-groups service: lists, reads, adds, updates and soft-deletes user groups. The list and the read
// by key need no right; writes take single rights: add and update the edit right, delete the delete right.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/domain/BusinessObject.Usergroups.h"
#include "server/domain/Service.Entity.h"

struct TUsergroupsServiceFilterParams {
  std::string search;   // not read (the search text is an argument of GetAll)
  std::string user_nr;  // only the groups of this user: another user's only for a caller who may view users
  std::string username;
};

const TOVEntityInfo& UsergroupsEntity();

class TUsergroupsService : public TOVEntityService {
 public:
  explicit TUsergroupsService(TdmMain* AdmMain = nullptr);

  // Ordered by group name whatever the sort arguments say; `search` matches the name in any case. Leaves
  // the total count.
  std::vector<std::unique_ptr<TOVUsergroup>> GetAll(const TOVPagingParams& paging, const std::string& search,
                                                    const TUsergroupsServiceFilterParams& filter);
  // EServiceException "Usergroup not found" for a missing or deleted group.
  std::unique_ptr<TOVUsergroup> GetByNR(const std::string& usergroup_nr);
  void Delete(TOVUsergroup& AUsergroup);
  void Add(TOVUsergroup& AUsergroup);
  void Update(TOVUsergroup& AUsergroup);
};
