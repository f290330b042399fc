// TTasksController: "/api/tasks" (list without pagination hints, PDF list on outputmode 1, "/print").
#pragma once

#include "server/domain/Service.Tasks.h"
#include "server/rest/Controller.Resource.h"

struct TTasksResource : TOVResource<TOVTask, TTasksService, &TOVTask::todo_nr> {
  static constexpr TOVResourceTexts texts{
      .classPath = "/api/tasks", .keyParam = "task_nr", .updated = "Task Updated", .deleted = "Task Deleted"};
};

class TTasksController : public TOVResourceController<TTasksResource> {
 public:
  void GetTasks();
  void GetTasksPDF() { GetTasks(); }
};
