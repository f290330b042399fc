// Task and project-item values for the clients' list views: thin adapters over the tasks and project-items
// services, which check the rights, then the keys, then make the change; a task or item the caller may not
// see answers as a missing one.
#include <charconv>

#include "server/core/OVFuncs.h"
#include "server/core/OVTimeFuncs.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Service.ProjectActions.h"
#include "server/domain/Service.Projectitems.h"
#include "server/domain/Service.Tasks.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

std::string TJSONRPCController::JsonText(const TRpcJson& object) {
  return object.dump(-1, ' ', false, TRpcJson::error_handler_t::replace);
}

// ---- Tasks ----

std::string TJSONRPCController::TaskSetTaskState(const std::string& todo_nr, int taskstate) {
  Service<TTasksService>().SetTaskState(todo_nr, taskstate);
  return JsonText({{"todo_nr", todo_nr}, {"taskstate", taskstate}});
}

std::string TJSONRPCController::TaskSetPriority(const std::string& todo_nr, int priority) {
  Service<TTasksService>().SetPriority(todo_nr, priority);
  return JsonText({{"todo_nr", todo_nr}, {"priority", priority}});
}

std::string TJSONRPCController::TaskSetTodoCategory(const std::string& todo_nr, const std::string& todocategory_nr) {
  Service<TTasksService>().SetTodoCategory(todo_nr, todocategory_nr);
  return JsonText({{"todo_nr", todo_nr}, {"todocategory_nr", todocategory_nr}});
}

std::string TJSONRPCController::TaskSetRead(const std::string& todo_nr) {
  Service<TTasksService>().SetRead(todo_nr);
  return JsonText({{"todo_nr", todo_nr}, {"readdate", OVNow().toLocaleText()}});
}

std::string TJSONRPCController::TaskSetUnread(const std::string& todo_nr) {
  Service<TTasksService>().SetUnread(todo_nr);
  return JsonText({{"todo_nr", todo_nr}, {"readdate", nullptr}});
}

std::string TJSONRPCController::TaskSetUser(const std::string& todo_nr, const std::string& user_nr) {
  Service<TTasksService>().SetUser(todo_nr, user_nr);
  return JsonText({{"todo_nr", todo_nr}, {"user_nr", user_nr}});
}

std::string TJSONRPCController::TaskSetSubject(const std::string& todo_nr, const std::string& subject) {
  const std::string text = OVDecodeURLText(subject);
  Service<TTasksService>().SetSubject(todo_nr, text);
  return JsonText({{"todo_nr", todo_nr}, {"subject", text}});
}

std::string TJSONRPCController::TaskGetContent(const std::string& todo_nr) {
  return Service<TTasksService>().Content(todo_nr);
}

TRpcTable TJSONRPCController::TaskGetChartTotals(const TRpcJson& aparamsObj) {
  using FT = TRpcFieldType;
  TRpcTable chart({{"item_nr", FT::String, 38},
                   {"itemname", FT::String, 200},
                   {"itemcount", FT::Integer, 0},
                   {"taskstatename", FT::String, 40}});
  // The chart runs the count of its filter (a refused filter fails the call) and has no rows.
  Service<TProjectActionsService>().CountTasks(OVTasksCountFilter(aparamsObj, CountDateRange()));
  return chart;
}

// ---- Project items ----

std::string TJSONRPCController::ProjectitemSetQuantity(const std::string& projectitem_nr, float quantity) {
  Service<TProjectitemsService>().SetQuantity(projectitem_nr, quantity);
  // Two decimals as the clients show them ("1.50"), written as a JSON number: a decimal point whatever the
  // server's locale, since a decimal comma would break the answer.
  char quantityText[64];
  const auto written =
      std::to_chars(quantityText, quantityText + sizeof quantityText, double{quantity}, std::chars_format::fixed, 2);
  return "{\"projectitem_nr\":" + TRpcJson(projectitem_nr).dump() +
         ",\"quantity\":" + std::string(quantityText, written.ptr) + "}";
}

std::string TJSONRPCController::ProjectitemSetItemunit(const std::string& projectitem_nr,
                                                       const std::string& itemunit_nr) {
  Service<TProjectitemsService>().SetItemunit(projectitem_nr, itemunit_nr);
  return JsonText({{"projectitem_nr", projectitem_nr}, {"itemunit_nr", itemunit_nr}});
}

std::string TJSONRPCController::ProjectitemSetItemcategory(const std::string& projectitem_nr,
                                                           const std::string& itemcategory_nr) {
  Service<TProjectitemsService>().SetItemcategory(projectitem_nr, itemcategory_nr);
  return JsonText({{"projectitem_nr", projectitem_nr}, {"itemcategory_nr", itemcategory_nr}});
}
