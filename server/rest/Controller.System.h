// The caller's and the system's resources: user settings (the caller's one row, on the class path), system
// information (no login), the rights list and the caller's recorded locations.
#pragma once

#include "server/domain/Service.Locations.h"
#include "server/domain/Service.System.h"
#include "server/domain/Service.Userrights.h"
#include "server/domain/Service.Usersettings.h"
#include "server/rest/Controller.Base.h"

class TUsersettingsController : public TBaseController {
 public:
  void GetUsersetting();
  void DeleteUsersetting();
  void UpdateUsersetting();
  void CreateUsersetting();
};

class TSystemController : public TBaseController {
 public:
  void Get();
};

class TUserrightsController : public TBaseController {
 public:
  void GetUserrights();
};

class TLocationsController : public TBaseController {
 public:
  void Getlocations();
};
