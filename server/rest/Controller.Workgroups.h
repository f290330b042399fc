// TWorkgroupsController: "/api/workgroups" and TUsergroupsController: "/api/usergroups" (paged lists with
// pagination hints).
#pragma once

#include "server/domain/Service.Usergroups.h"
#include "server/domain/Service.Workgroups.h"
#include "server/rest/Controller.Resource.h"

struct TWorkgroupsResource : TOVResource<TOVWorkgroup, TWorkgroupsService, &TOVWorkgroup::workgroup_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/workgroups",
                                          .keyParam = "workgroup_nr",
                                          .created = "Workgroup Created",
                                          .updated = "Workgroup Updated"};
};
struct TUsergroupsResource : TOVResource<TOVUsergroup, TUsergroupsService, &TOVUsergroup::usergroup_nr> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/usergroups",
                                          .keyParam = "usergroup_nr",
                                          .created = "Usergroup Created",
                                          .updated = "Usergroup Updated"};
};
class TWorkgroupsController : public TOVResourceController<TWorkgroupsResource> {
 public:
  void GetWorkgroups();
};
class TUsergroupsController : public TOVResourceController<TUsergroupsResource> {
 public:
  void Getusergroups();
};
