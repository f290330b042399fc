// TProjectsController: "/api/projects" (list with pagination hints, PDF list on outputmode 1, "/print").
#pragma once

#include "server/domain/Service.Projects.h"
#include "server/rest/Controller.Resource.h"

struct TProjectsResource : TOVResource<TOVProject, TProjectsService, &TOVProject::PROJECT_NR> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/projects",
                                          .keyParam = "project_nr",
                                          .updated = "Project Updated",
                                          .deleted = "Project Deleted",
                                          .missingStatus = 500};
};

class TProjectsController : public TOVResourceController<TProjectsResource> {
 public:
  void GetProjects();
  void GetProjectsPDF() { GetProjects(); }
};
