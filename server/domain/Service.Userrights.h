// The rights list: the right GUIDs the logged-in user holds, limited to the rights the system knows. Users
// who pass every rights check (an administrator's session, members of the administrators group, users with
// admin = 1) get every live known right.
#pragma once

#include <memory>
#include <vector>

#include "server/core/Service.Base.h"
#include "server/domain/BusinessObject.Userrights.h"

class TUserrightsService : public TServiceBase {
 public:
  explicit TUserrightsService(TdmMain* AdmMain = nullptr);

  // Each right once, unpaged, in the database's order; the total count is the number of rights returned.
  // `readall` is not used.
  std::vector<std::unique_ptr<TOVUserright>> GetAll(bool readall = false);
};
