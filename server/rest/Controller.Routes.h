// The REST API's route table: the 33 controllers in the order the engine registers them, each with its class
// path and every route (method, path, action).
#pragma once

#include <vector>

#include "platform/web/WebController.h"

struct TOVControllerRow {
  const char* className;  // "TClientsController"
  platform::web::ControllerRegistration (*registration)();
};

const std::vector<TOVControllerRow>& OVRestControllerTable();
