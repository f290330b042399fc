#include "platform/web/WebEngine.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/web/StaticFiles.h"
#include "platform/base/Text.h"

namespace platform::web {

const std::string& WebController::PathParam(const std::string& name) const {
  const auto& params = context_->request().pathParams;
  auto it = params.find(name);
  if (it == params.end()) throw WebException("Missing path parameter \"" + name + "\"", 400);
  return it->second;
}

std::string WebController::QueryParam(const std::string& name) const {
  return context_->request().queryParamOr(name, std::string());
}

namespace {

std::string CookieValue(const WebRequest& request, const std::string& name) {
  auto header = request.header("Cookie");
  if (!header) return {};
  std::string_view rest = *header;
  while (!rest.empty()) {
    std::size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

WebEngine::WebEngine(WebEngineOptions options) : options_(std::move(options)) {
  if (!options_.documentRoot.empty()) {
    std::error_code error;
    canonicalRoot_ = std::filesystem::canonical(options_.documentRoot, error);
    if (error) canonicalRoot_.clear();  // a missing document root serves nothing, it does not fail the start
  }
}

WebEngine::~WebEngine() = default;

void WebEngine::AddController(ControllerRegistration registration) {
  if (sealed_) throw std::logic_error("Controllers must be added before the engine serves requests");
  if (!registration.factory) throw std::invalid_argument("Controller without factory: " + registration.controllerName);
  auto owned = std::make_unique<ControllerRegistration>(std::move(registration));
  std::string classPath = owned->classPath;
  while (!classPath.empty() && classPath.back() == '/') classPath.pop_back();
  for (const auto& action : owned->routes) {
    if (!action.action) throw std::invalid_argument("Action without body: " + action.actionName);
    std::string pattern = classPath + action.path;
    if (pattern.empty()) pattern = "/";
    router_.Add(pattern, action.methods, routes_.size());
    routes_.push_back(Route{owned.get(), &action});
  }
  controllers_.push_back(std::move(owned));
}

void WebEngine::AddMiddleware(std::shared_ptr<Middleware> middleware) {
  if (sealed_) throw std::logic_error("Middlewares must be added before the engine serves requests");
  if (middleware) middlewares_.push_back(std::move(middleware));
}

void WebEngine::Handle(WebContext& context) const {
  sealed_ = true;
  auto& request = context.request();
  if (request.rawPath.empty()) request.rawPath = PercentEncodePath(request.path);
  context.setSerializers(&serializers_);
  std::shared_ptr<SessionStore> store = options_.sessionStore;
  if (store) {
    std::string id = CookieValue(request, options_.sessionCookieName);
    if (!id.empty()) context.setSession(store->Find(id));
    context.setSessionFactory([store] { return store->Create(); });
  }
  Guarded(context, &WebEngine::Dispatch);
  AfterRouting(context, context.response().answered);
  if (context.sessionCreated() && context.session()) {
    std::string cookie =
        options_.sessionCookieName + "=" + context.session()->id() + "; Path=/; HttpOnly; SameSite=Lax";
    if (request.secure) cookie += "; Secure";
    context.response().setHeader("Set-Cookie", cookie);
  }
}

void WebEngine::Dispatch(WebContext& context) const {
  auto& request = context.request();
  auto& response = context.response();
  bool handled = false;
  for (const auto& middleware : middlewares_) {
    middleware->OnBeforeRouting(context, handled);
    if (handled || response.answered) return;
  }

  RouteResult result = router_.Match(request.method, request.rawPath);
  if (result.status == RouteStatus::kFound) {
    const Route& route = routes_[result.match.routeIndex];
    request.pathParams = std::move(result.match.pathParams);
    const std::string& controllerName = route.registration->controllerName;
    const std::string& actionName = route.action->actionName;
    context.setRoute(controllerName, actionName);
    for (const auto& middleware : middlewares_) {
      middleware->OnBeforeControllerAction(context, controllerName, actionName, handled);
      // A refused request runs no action, so the after-action hooks (counters, compression) skip it.
      if (handled || response.answered) return;
    }
    std::unique_ptr<WebController> controller = route.registration->factory();
    controller->context_ = &context;
    bool actionHandled = false;
    controller->OnBeforeAction(context, actionName, actionHandled);
    if (!actionHandled) controller->RunAction(route.action->action);
    controller->OnAfterAction(context, actionName);
    controller.reset();
    response.answered = true;
    for (auto it = middlewares_.rbegin(); it != middlewares_.rend(); ++it)
      (*it)->OnAfterControllerAction(context, actionName, actionHandled);
    return;
  }
  AnswerUnrouted(context, result);
}

bool WebEngine::MayBeStatic(const WebRequest& request) const {
  if (request.method != "GET" && request.method != "HEAD") return false;
  std::string_view apiFolder = options_.apiPrefix;  // "/api/" also covers "/api" itself
  if (apiFolder.size() > 1 && apiFolder.back() == '/') apiFolder.remove_suffix(1);
  bool isApi = platform::startsWithNoCase(request.rawPath, options_.apiPrefix) ||
               (request.rawPath.size() == apiFolder.size() && platform::startsWithNoCase(request.rawPath, apiFolder));
  return !isApi;
}

void WebEngine::AnswerUnrouted(WebContext& context, const RouteResult& result) const {
  auto& request = context.request();
  auto& response = context.response();
  if (result.status == RouteStatus::kMethodNotAllowed) {
    response.setHeader("Allow", MethodSetText(result.allowed));
    RenderError(response, 405, "Method " + request.method + " not allowed for " + request.path);
    return;
  }
  if (MayBeStatic(request) && ServeStatic(context)) return;
  RenderError(response, 404, "Not found: " + request.path);
}

bool WebEngine::CheckBeforeBody(WebContext& context) const {
  sealed_ = true;
  auto& request = context.request();
  if (request.rawPath.empty()) request.rawPath = PercentEncodePath(request.path);
  Guarded(context, &WebEngine::CheckHeaders);
  context.setRoute({}, {});
  if (!context.response().answered) return false;
  AfterRouting(context, false);
  return true;
}

void WebEngine::CheckHeaders(WebContext& context) const {
  const auto& request = context.request();
  RouteResult result = router_.Match(request.method, request.rawPath);
  if (result.status == RouteStatus::kFound) {
    const Route& route = routes_[result.match.routeIndex];
    context.setRoute(route.registration->controllerName, route.action->actionName);
  }
  bool handled = false;
  for (const auto& middleware : middlewares_) {
    middleware->OnBeforeBody(context, handled);
    if (handled || context.response().answered) return;
  }
  // Without a route only a middleware or a static file can serve the request; the rest is answered now.
  if (result.status != RouteStatus::kFound && !MayBeStatic(request)) AnswerUnrouted(context, result);
}

void WebEngine::Guarded(WebContext& context, void (WebEngine::*step)(WebContext&) const) const {
  try {
    (this->*step)(context);
  } catch (const WebException& e) {
    AnswerException(context, e.status(), e.what(), e.appErrorCode());
  } catch (const std::exception& e) {
    AnswerException(context, 500, e.what(), std::nullopt);
  } catch (...) {
    AnswerException(context, 500, "Unknown error", std::nullopt);
  }
}

void WebEngine::AfterRouting(WebContext& context, bool handled) const {
  for (auto it = middlewares_.rbegin(); it != middlewares_.rend(); ++it) {
    try {
      (*it)->OnAfterRouting(context, handled);
    } catch (const WebException& e) {
      AnswerException(context, e.status(), e.what(), e.appErrorCode());
    } catch (const std::exception& e) {
      AnswerException(context, 500, e.what(), std::nullopt);
    }
  }
}

bool WebEngine::AnswersWithoutBlocking(const WebRequest& request) const {
  if (request.rawPath.empty()) {
    WebRequest copy;
    copy.method = request.method;
    copy.rawPath = PercentEncodePath(request.path);
    return AnswersWithoutBlocking(copy);
  }
  if (!MayBeStatic(request)) return false;
  return router_.Match(request.method, request.rawPath).status != RouteStatus::kFound;
}

bool WebEngine::ServeStatic(WebContext& context) const {
  if (canonicalRoot_.empty()) return false;
  auto relative = NormalizeStaticPath(context.request().rawPath);
  if (!relative) return false;
  auto file = staticFiles_.Find(canonicalRoot_, *relative);
  if (!file && !options_.fallbackResource.empty()) file = staticFiles_.Find(canonicalRoot_, options_.fallbackResource);
  if (!file) return false;
  auto& response = context.response();
  response.setHeader("ETag", file->etag);
  response.setHeader("Last-Modified", file->lastModified);
  auto ifNoneMatch = context.request().header("If-None-Match");
  if (ifNoneMatch && EntityTagMatches(*ifNoneMatch, file->etag)) {
    // The client holds this very file: the answer says so, without the file.
    response.status = 304;
    response.contentType.clear();
    response.body.clear();
    response.sharedBody.reset();
    response.filePath.clear();
    response.answered = true;
    return true;
  }
  if (file->kept) {
    response.status = 200;
    response.contentType = file->contentType;
    response.body.clear();
    response.sharedBody = std::shared_ptr<const std::string>(file, &file->content);
    response.filePath.clear();
    response.answered = true;
  } else {
    RenderFile(response, file->path.string(), file->contentType);
  }
  return true;
}

void WebEngine::AnswerException(WebContext& context, int status, const std::string& message,
                                std::optional<int> appErrorCode) const {
  if (status < 400 || status > 599) status = 500;
  auto& response = context.response();
  response.headers.erase("Content-Encoding");
  // afterSend stays: a temporary file handed over before the failure must still be removed.
  RenderError(response, status, message, appErrorCode);
  if (options_.errorLog) {
    try {
      options_.errorLog(status, message);
    } catch (...) {}
  }
}

}  // namespace platform::web
