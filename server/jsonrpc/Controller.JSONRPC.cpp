#include "server/jsonrpc/Controller.JSONRPC.h"

#include "platform/web/RequestMemory.h"
#include "platform/web/WebRender.h"
#include "server/core/BusinessObject.Json.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVLog.h"
#include "server/core/OVParameters.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Service.TimeRecording.h"

void TJSONRPCController::HandleRequest() {
  // Every method acts for the logged user; without one (authorization switched off in the settings) the
  // session values would name nobody and the methods would run anonymously.
  if (!Context().loggedUser().isValid()) {
    platform::web::RenderError(Context().response(), 401, "JSON-RPC calls need a login");
    return;
  }
  // A body too large for the memory the request may take answers 413 or 503 as the server's own refusals do.
  TRpcJson document;
  const auto parsed = platform::web::ParseRequestJson(Context(), document);
  // An answer that does not fit the memory now answers 503 with Retry-After (platform::web::MemoryBusy).
  std::optional<TRpcAnswer> answer = RpcDispatch(Context(), *this, Methods(), parsed, std::move(document));
  platform::dropJson(document);
  if (!answer) {
    Context().response().status = 204;
    Context().response().body.clear();
    Context().response().answered = true;
    return;
  }
  if (!answer->error.is_null()) OVLog("JSONRPC ERROR: " + answer->error.dump());
  platform::web::RenderJsonText(Context().response(), std::move(answer->text), 200);
}

platform::web::ControllerRegistration JSONRPCControllerRegistration() {
  return platform::web::RegisterController<TJSONRPCController>(
      "Controller.JSONRPC.TJSONRPCController", "/api/jsonrpc",
      {{platform::web::kPost, "", "HandleRequest", platform::web::Action(&TJSONRPCController::HandleRequest)}});
}

// ---- Conventions ----

std::string TJSONRPCController::Me() { return OVGetUserNr(&Context()); }

void TJSONRPCController::ParameterMissing(std::string_view name) {
  throw std::runtime_error(OVParameterMissingText(name));
}

std::string TJSONRPCController::UserOrMe(const std::string& user_nr) {
  return OVRequireKeyParameter("user_nr", user_nr.empty() ? Me() : user_nr);
}
