// TUsersController: "/api/users" (list with pagination hints; "/current" is the caller; "/findbyname").
#pragma once

#include "server/domain/Service.Users.h"
#include "server/rest/Controller.Resource.h"

struct TUsersResource {
  using Object = TOVUser;
  using ServiceType = TUsersService;
  static std::string& Key(TOVUser& user) { return user.USER_NR; }
  static constexpr TOVResourceTexts texts{"/api/users", "user_nr", "User Created", "User Updated", nullptr, 500};
};

class TUsersController : public TOVResourceController<TUsersResource> {
 public:
  void GetUsers();
  // GetUserByNR: the key "current" reads the calling user.
  void GetByKey();
  void GetUsersByName();
};
