// The web context of one request: what a controller, a middleware or a server-side helper may read
// and write about the request being served. It knows nothing of sockets: tests build one directly.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

class RequestMemory;
class TypeSerializers;

// Case-insensitive ordering for header names.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

using HeaderMap = std::map<std::string, std::string, CaseInsensitiveLess>;

struct WebRequest {
  std::string method;                                      // "GET", "POST", ...
  std::string path;                                        // decoded path without the query, "/api/times"
  std::string rawQuery;                                    // text after '?', still encoded
  std::vector<std::pair<std::string, std::string>> query;  // decoded query parameters in their order
  HeaderMap headers;
  std::string body;
  std::map<std::string, std::string> pathParams;  // values of the route's ($name) segments
  std::string clientAddress;
  std::string rawPath;           // path as sent, still percent-encoded
  unsigned short localPort = 0;  // port of the binding that accepted the connection
  bool secure = false;           // arrived over TLS

  // First query parameter of exactly that name (case-sensitive: "Visibility" is not "visibility"), or nullopt.
  std::optional<std::string> queryParam(const std::string& name) const;
  // Query parameter or the fallback when absent.
  std::string queryParamOr(const std::string& name, const std::string& fallback) const;
  std::optional<std::string> header(const std::string& name) const;
};

struct WebResponse {
  int status = 200;
  std::string reason;  // empty: the standard reason phrase of the status
  HeaderMap headers;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  // A body kept elsewhere and shared by many answers (a static file held in memory), sent while body is empty.
  // Rendering another answer drops it.
  std::shared_ptr<const std::string> sharedBody;
  // A file streamed as the answer instead of body (owned by the request; the engine reads it in chunks).
  std::string filePath;
  bool answered = false;  // set by a before-hook or controller that produced the answer
  // Runs once after the answer was sent or the connection failed; the place to delete a streamed
  // temporary file. Runs on a server thread, so it must not touch the request.
  std::function<void()> afterSend;
  // A streamed file never goes through compression: it is sent as it lies on disk.

  void setHeader(const std::string& name, const std::string& value) { headers[name] = value; }
  // The length of the body that is sent (not of a streamed file).
  std::size_t bodySize() const { return body.empty() && sharedBody ? sharedBody->size() : body.size(); }
  // The length of the body before a content coding (deflate) was applied to it; unset when none was.
  std::optional<std::size_t> bodySizeBeforeCoding;
  // The length of the answer's own text, whatever coding it is sent in (not of a streamed file).
  std::size_t textSize() const { return bodySizeBeforeCoding.value_or(bodySize()); }
};

// The logged user of a request, filled by the authentication middleware from the token's claims.
struct LoggedUser {
  std::string userName;
  std::vector<std::string> roles;
  std::map<std::string, std::string> customData;  // the token's custom claims ("ovuser_nr", ...)
  bool isValid() const { return !userName.empty(); }
};

// A web session: a small thread-safe string map kept between requests of one client.
class WebSession {
 public:
  explicit WebSession(std::string id) : id_(std::move(id)) {}
  virtual ~WebSession() = default;
  const std::string& id() const { return id_; }
  std::optional<std::string> get(const std::string& key) const;
  std::string value(const std::string& key) const;  // empty when absent
  void set(const std::string& key, const std::string& value);
  bool contains(const std::string& key) const;

 private:
  std::string id_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

class WebContext {
 public:
  WebContext() = default;
  WebRequest& request() { return request_; }
  const WebRequest& request() const { return request_; }
  WebResponse& response() { return response_; }
  const WebResponse& response() const { return response_; }
  LoggedUser& loggedUser() { return loggedUser_; }
  const LoggedUser& loggedUser() const { return loggedUser_; }

  // The request's session; nullptr when the client has none and nothing created one.
  std::shared_ptr<WebSession> session() const { return session_; }
  void setSession(std::shared_ptr<WebSession> session) { session_ = std::move(session); }
  // The request's session, created through the engine's session store when the client has none.
  // Without a store (a context built by a test) a session of its own is made.
  std::shared_ptr<WebSession> sessionOrCreate();
  void setSessionFactory(std::function<std::shared_ptr<WebSession>()> factory) { sessionFactory_ = std::move(factory); }
  bool sessionCreated() const { return sessionCreated_; }

  // Qualified controller class name and action name of the route being served (empty before routing).
  const std::string& controllerName() const { return controllerName_; }
  const std::string& actionName() const { return actionName_; }
  void setRoute(std::string controllerName, std::string actionName) {
    controllerName_ = std::move(controllerName);
    actionName_ = std::move(actionName);
  }

  // Free-form values that middleware hands to later steps of the same request.
  std::map<std::string, std::string>& data() { return data_; }

  // The memory the request may take for its body and what is built from it (the server's bound on the bodies in
  // flight); nullptr for a request without a body and a context built by a test.
  const std::shared_ptr<RequestMemory>& memory() const { return memory_; }
  void setMemory(std::shared_ptr<RequestMemory> memory) { memory_ = std::move(memory); }

  // The type serializers of the engine serving the request; nullptr in a context built without one.
  const TypeSerializers* serializers() const { return serializers_; }
  void setSerializers(const TypeSerializers* serializers) { serializers_ = serializers; }

 private:
  WebRequest request_;
  WebResponse response_;
  LoggedUser loggedUser_;
  std::shared_ptr<WebSession> session_;
  std::function<std::shared_ptr<WebSession>()> sessionFactory_;
  bool sessionCreated_ = false;
  std::string controllerName_;
  std::string actionName_;
  std::map<std::string, std::string> data_;
  const TypeSerializers* serializers_ = nullptr;
  std::shared_ptr<RequestMemory> memory_;
};

}  // namespace platform::web
