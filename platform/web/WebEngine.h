// The web engine: routes a request to a new controller object through the middleware chain, serves
// static files of the document root (with their entity tag and modification time; a matching If-None-Match gets
// 304 without the file), and turns every exception into the JSON error object.
// Build it once at start (add controllers and middlewares), then share it read-only: Handle may run
// on many threads at once; adding after the first Handle is not allowed.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/web/Middleware.h"
#include "platform/web/Router.h"
#include "platform/web/SessionStore.h"
#include "platform/web/StaticFiles.h"
#include "platform/web/TypeSerializers.h"
#include "platform/web/WebController.h"

namespace platform::web {

struct WebEngineOptions {
  // Static files are served from here; empty: no static files.
  std::string documentRoot;
  // Served for GET/HEAD outside "/api/" when no file of the path exists (client-side routing).
  std::string fallbackResource = "index.html";
  // Paths under this prefix are never static: an unknown one answers 404 with the error object.
  std::string apiPrefix = "/api/";
  // Sessions; nullptr: requests get no session from a cookie (sessionOrCreate makes a throwaway one).
  std::shared_ptr<SessionStore> sessionStore;
  std::string sessionCookieName = "ovsessionid";
  // Receives the error answers the engine makes from exceptions (status, message); may be empty.
  std::function<void(int status, const std::string& message)> errorLog;
};

class WebEngine {
 public:
  explicit WebEngine(WebEngineOptions options = {});
  ~WebEngine();

  // Registers a controller and its routes; throws std::invalid_argument on a duplicate route.
  void AddController(ControllerRegistration registration);
  // Middlewares run in the order they are added.
  void AddMiddleware(std::shared_ptr<Middleware> middleware);
  // The serializer of values of T for the content type and charset; each request's context reaches it.
  template <class T>
  void RegisterTypeSerializer(const std::string& contentType, const std::string& charset,
                              std::shared_ptr<const TypeSerializer<T>> serializer) {
    if (sealed_) throw std::logic_error("Serializers must be registered before the engine serves requests");
    serializers_.Register<T>(contentType, charset, std::move(serializer));
  }
  const TypeSerializers& Serializers() const { return serializers_; }

  // Serves one request: fills context.response(). Never throws.
  void Handle(WebContext& context) const;
  // The check made once the headers of a request with a body are in, before the body is read (the
  // server's checkHeaders): the middlewares' before-body hooks (the login check of the route) and the answer
  // for a path no route, middleware or static file serves. True when it answered the request in
  // context.response(); otherwise the request goes on to Handle with its body. Never blocks, never throws.
  bool CheckBeforeBody(WebContext& context) const;

  // Does the engine answer this request without running a controller: GET or HEAD outside the API prefix that no
  // route serves (a static file, the fallback page, a 404 or 405)? Such an answer never waits for a database or
  // another service, so the server may make it on its I/O thread (HttpServerOptions::runInline).
  bool AnswersWithoutBlocking(const WebRequest& request) const;

  const WebEngineOptions& Options() const { return options_; }

 private:
  struct Route {
    const ControllerRegistration* registration;
    const ActionRoute* action;
  };
  void Dispatch(WebContext& context) const;
  void CheckHeaders(WebContext& context) const;
  // Runs a step; an exception it throws becomes the error answer.
  void Guarded(WebContext& context, void (WebEngine::*step)(WebContext&) const) const;
  // The after-routing hooks, in reverse order.
  void AfterRouting(WebContext& context, bool handled) const;
  bool ServeStatic(WebContext& context) const;
  // GET or HEAD outside the API prefix: a static file may answer it.
  bool MayBeStatic(const WebRequest& request) const;
  // 405 with the Allow header, a static file, or 404.
  void AnswerUnrouted(WebContext& context, const RouteResult& result) const;
  void AnswerException(WebContext& context, int status, const std::string& message,
                       std::optional<int> appErrorCode) const;

  WebEngineOptions options_;
  std::filesystem::path canonicalRoot_;
  std::vector<std::unique_ptr<ControllerRegistration>> controllers_;
  std::vector<Route> routes_;
  Router router_;
  std::vector<std::shared_ptr<Middleware>> middlewares_;
  TypeSerializers serializers_;
  mutable std::atomic<bool> sealed_{false};
  mutable StaticFileCache staticFiles_;
};

}  // namespace platform::web
