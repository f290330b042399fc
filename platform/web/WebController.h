// Base class of controllers. The engine creates a new controller object for every request routed to
// it, runs one action on it and destroys it, so whatever a controller holds belongs to one request.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/web/Router.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebRender.h"

namespace platform::web {

class WebController {
 public:
  virtual ~WebController() = default;

  WebContext& Context() { return *context_; }

  // Runs before the action; set handled to answer without running it.
  virtual void OnBeforeAction(WebContext& context, const std::string& actionName, bool& handled) {
    (void)context;
    (void)actionName;
    (void)handled;
  }
  // Runs the routed action; a controller family overrides it to turn its layer's exceptions into answers.
  virtual void RunAction(const std::function<void(WebController&)>& action) { action(*this); }
  // Runs after the action when it did not throw.
  virtual void OnAfterAction(WebContext& context, const std::string& actionName) {
    (void)context;
    (void)actionName;
  }

  // Value of the route's ($name) segment; throws WebException 400 when the route has none of that name.
  const std::string& PathParam(const std::string& name) const;
  // Query parameter or "" when absent.
  std::string QueryParam(const std::string& name) const;

  void Render(const Json& value, int status = 200) { RenderJson(context_->response(), value, status); }
  // A body written as JSON text already (JsonText), taken over as it is.
  void RenderJsonText(std::string body, int status = 200) {
    platform::web::RenderJsonText(context_->response(), std::move(body), status);
  }
  void RenderStatus(int status, const std::string& message) {
    platform::web::RenderStatus(context_->response(), status, message);
  }
  void SetContentType(const std::string& contentType) { context_->response().contentType = contentType; }

 private:
  friend class WebEngine;
  WebContext* context_ = nullptr;
};

using ControllerFactory = std::function<std::unique_ptr<WebController>()>;
using ControllerAction = std::function<void(WebController&)>;

// One route of a controller: methods, path below the controller's class path ("" for the class path
// itself, "/($client_nr)", "/print"), the action's name and the action.
struct ActionRoute {
  MethodSet methods;
  std::string path;
  std::string actionName;
  ControllerAction action;
};

// Turns a member function of a controller class into an action: Action(&TClientsController::GetClients).
template <class T>
ControllerAction Action(void (T::*method)()) {
  return [method](WebController& controller) { (static_cast<T&>(controller).*method)(); };
}

// The registration of one controller class: its qualified name (asked about by the authentication
// handler), its class path, how to create it, and its routes.
struct ControllerRegistration {
  std::string controllerName;
  std::string classPath;
  ControllerFactory factory;
  std::vector<ActionRoute> routes;
};

template <class T>
ControllerRegistration RegisterController(std::string controllerName, std::string classPath,
                                          std::vector<ActionRoute> routes) {
  return ControllerRegistration{std::move(controllerName), std::move(classPath),
                                [] { return std::unique_ptr<WebController>(new T()); }, std::move(routes)};
}

}  // namespace platform::web
