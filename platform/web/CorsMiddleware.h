// CORS: sets the allow headers on every answer before routing and answers OPTIONS (preflight) at
// once with 200.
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
  void OnBeforeRouting(WebContext& context, bool& handled) override;

 private:
  CorsOptions options_;
};

}  // namespace platform::web
