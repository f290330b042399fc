// The one place where the web module learns what it serves. Later units plug in here:
//
// - A REST controller: its unit provides `platform::web::ControllerRegistration <Name>Registration()`
//   (see platform/web/WebController.h, RegisterController<T>). Put that function into its row of
//   OVControllerTable() in WebModuleOV.Registrations.cpp (the rows are already there, in the order the
//   engine registers them; a row without a function is skipped).
// - The login handler: OVCreateAuthenticationHandler() returns the handler the JWT middleware asks
//   (TCustomAuth of server/host/CustomAuth.h, reading the service's settings file).
// - The request status middleware, the website controller and the JSON-RPC controller have their own
//   functions below.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/JwtMiddleware.h"
#include "platform/web/Middleware.h"
#include "platform/web/WebController.h"

struct TOVControllerRow {
  const char* className;                                  // "TClientsController"
  platform::web::ControllerRegistration (*registration)();  // nullptr until the controller exists
};

// The REST controllers in registration order.
const std::vector<TOVControllerRow>& OVControllerTable();

// TStatusMiddleware: counts requests for the status record; a no-op until the status unit exists.
std::shared_ptr<platform::web::Middleware> OVCreateStatusMiddleware();
// TCustomAuth on the service's settings file.
std::shared_ptr<platform::web::AuthenticationHandler> OVCreateAuthenticationHandler(const std::string& iniFile);
// TWebSiteController ("/", "/login", "/_status"), registered when usehtmlstatus is on.
std::optional<platform::web::ControllerRegistration> OVWebSiteControllerRegistration();
// TJSONRPCController at "/api/jsonrpc".
std::optional<platform::web::ControllerRegistration> OVJSONRPCControllerRegistration();
