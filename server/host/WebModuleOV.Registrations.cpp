#include "server/host/WebModuleOV.Registrations.h"

#include "server/host/CustomAuth.h"
#include "server/jsonrpc/Controller.JSONRPC.h"
#include "server/status/Controller.Website.h"
#include "server/status/OVStatusMiddleware.h"

const std::vector<TOVControllerRow>& OVControllerTable() { return OVRestControllerTable(); }

std::shared_ptr<platform::web::Middleware> OVCreateStatusMiddleware() {
  return std::make_shared<TStatusMiddleware>();
}

std::shared_ptr<platform::web::AuthenticationHandler> OVCreateAuthenticationHandler(const std::string& iniFile) {
  return std::make_shared<TCustomAuth>(iniFile);
}

std::optional<platform::web::ControllerRegistration> OVWebSiteControllerRegistration() {
  return TWebSiteController::Registration();
}

std::optional<platform::web::ControllerRegistration> OVJSONRPCControllerRegistration() {
  return JSONRPCControllerRegistration();
}
