// CORS: sets the allow headers on every answer before routing and answers OPTIONS (preflight) at
// once with 200. The headers are set before the body is read too, so that a browser can read an answer
// refused at that point (a 401).
#pragma once

#include <string>

#include "platform/web/Middleware.h"

namespace platform::web {

struct CorsOptions {
  std::string allowedOrigin = "*";
  bool allowCredentials = true;
  std::string allowedMethods = "POST, GET, OPTIONS, PUT, DELETE";
  std::string allowedHeaders = "Content-Type, Accept";
  std::string exposedHeaders;
};

class CorsMiddleware : public Middleware {
 public:
  explicit CorsMiddleware(CorsOptions options) : options_(std::move(options)) {}
  void OnBeforeBody(WebContext& context, bool& handled) override;
  void OnBeforeRouting(WebContext& context, bool& handled) override;

 private:
  void SetHeaders(WebResponse& response) const;

  CorsOptions options_;
};

}  // namespace platform::web
