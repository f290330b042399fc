// A middleware is a small object with four hooks around the routing of a request.
// Before-hooks run in the order the middlewares were added and stop at the first that answers
// (sets handled); after-hooks run in reverse order. The engine shares one instance between all
// requests and threads, so a middleware keeps no per-request state in itself. The routing hooks of a request
// that no route serves (a static file, a 404) may run on a server I/O thread
// (WebEngine::AnswersWithoutBlocking): for such a request they must never block.
#pragma once

#include <string>

#include "platform/web/WebContext.h"

namespace platform::web {

class Middleware {
 public:
  virtual ~Middleware() = default;
  // The request's headers are in, its body is not read yet. The route is looked up already
  // (context.controllerName() is empty when none matched). Refuse here what the other hooks would refuse
  // anyway from the headers alone, so that a body nobody will use is never read: throw WebException or
  // answer. Set handled to let the request through without asking the later middlewares (this one
  // answers it itself once the body is in). Runs on a server I/O thread: never block (no database).
  virtual void OnBeforeBody(WebContext& context, bool& handled) {
    (void)context;
    (void)handled;
  }
  // Before the route is looked up; the place to answer OPTIONS or the login path.
  virtual void OnBeforeRouting(WebContext& context, bool& handled) {
    (void)context;
    (void)handled;
  }
  // A route was found; the controller is not yet created. controllerName is the qualified class name
  // given at registration ("Controller.Clients.TClientsController").
  virtual void OnBeforeControllerAction(WebContext& context, const std::string& controllerName,
                                        const std::string& actionName, bool& handled) {
    (void)context;
    (void)controllerName;
    (void)actionName;
    (void)handled;
  }
  // After the action has run without an exception (handled: a before-hook answered instead).
  virtual void OnAfterControllerAction(WebContext& context, const std::string& actionName, bool handled) {
    (void)context;
    (void)actionName;
    (void)handled;
  }
  // Always last, also after static files, 404 answers and error answers.
  virtual void OnAfterRouting(WebContext& context, bool handled) {
    (void)context;
    (void)handled;
  }
};

}  // namespace platform::web
