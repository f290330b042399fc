// TWorkgroupsController: "/api/workgroups" and TUsergroupsController: "/api/usergroups" (paged lists with
// pagination hints).
#pragma once

#include "server/domain/Service.Usergroups.h"
#include "server/domain/Service.Workgroups.h"
#include "server/rest/Controller.Resource.h"

OV_REST_RESOURCE(TWorkgroupsResource, TOVWorkgroup, TWorkgroupsService, workgroup_nr, "/api/workgroups", "workgroup_nr",
                 "Workgroup Created", "Workgroup Updated", nullptr, 404);
OV_REST_RESOURCE(TUsergroupsResource, TOVUsergroup, TUsergroupsService, usergroup_nr, "/api/usergroups", "usergroup_nr",
                 "Usergroup Created", "Usergroup Updated", nullptr, 404);
class TWorkgroupsController : public TOVResourceController<TWorkgroupsResource> {
 public:
  void GetWorkgroups();
};
class TUsergroupsController : public TOVResourceController<TUsergroupsResource> {
 public:
  void Getusergroups();
};
