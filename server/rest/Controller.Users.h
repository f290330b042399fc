// TUsersController: "/api/users" (list with pagination hints; "/current" is the caller; "/findbyname").
// A user travels with his user-group keys ("usergroups"); a create may carry the account's first password
// ("password"), which is never answered.
#pragma once

#include "server/domain/Service.Users.h"
#include "server/rest/Controller.Resource.h"

struct TUsersResource : TOVResource<TOVUser, TUsersService, &TOVUser::USER_NR> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/users",
                                          .keyParam = "user_nr",
                                          .created = "User Created",
                                          .updated = "User Updated",
                                          .missingStatus = 500};
};

class TUsersController : public TOVResourceController<TUsersResource> {
 public:
  void GetUsers();
  // GetUserByNR: the key "current" reads the calling user; the answer lists his user groups.
  void GetByKey();
  // CreateUser: the body's "password" (URL-encoded, as the login and the password change take it) becomes
  // the account's first password; without one the account cannot log in until a password is set.
  void Create();
  // UpdateUserByNR: "usergroups" in the body sets the memberships (an admin's update with a non-empty list).
  void UpdateByKey();
  void GetUsersByName();

 private:
  // The body into the user; `password` (when given) takes the first password.
  void ReadUser(TOVUser& user, std::string* password);
};
