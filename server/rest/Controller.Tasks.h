// TTasksController: "/api/tasks" (list without pagination hints, PDF list on outputmode 1, "/print").
#pragma once

#include "server/domain/Service.Tasks.h"
#include "server/rest/Controller.Resource.h"

struct TTasksResource {
  using Object = TOVTask;
  using ServiceType = TTasksService;
  static std::string& Key(TOVTask& task) { return task.todo_nr; }
  static constexpr TOVResourceTexts texts{"/api/tasks", "task_nr", nullptr, "Task Updated", "Task Deleted", 404};
};

class TTasksController : public TOVResourceController<TTasksResource> {
 public:
  void GetTasks();
  void GetTasksPDF() { GetTasks(); }
};
