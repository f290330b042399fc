// TProjectsController: "/api/projects" (list with pagination hints, PDF list on outputmode 1, "/print").
#pragma once

#include "server/domain/Service.Projects.h"
#include "server/rest/Controller.Resource.h"

struct TProjectsResource {
  using Object = TOVProject;
  using ServiceType = TProjectsService;
  static std::string& Key(TOVProject& project) { return project.PROJECT_NR; }
  static constexpr TOVResourceTexts texts{"/api/projects",   "project_nr",      nullptr,
                                          "Project Updated", "Project Deleted", 500};
};

class TProjectsController : public TOVResourceController<TProjectsResource> {
 public:
  void GetProjects();
  void GetProjectsPDF() { GetProjects(); }
};
