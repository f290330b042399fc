// The REST API's route table: the 33 controllers in the order the engine registers them, each with its class
// path and every route (method, path, action).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/web/WebController.h"

struct TOVControllerRow {
  std::string className;  // "TClientsController"
  platform::web::ControllerRegistration registration;
};

const std::vector<TOVControllerRow>& OVRestControllerTable();

// The registration of the table's controller of that class name; std::out_of_range for none.
const platform::web::ControllerRegistration& OVRestController(std::string_view className);
