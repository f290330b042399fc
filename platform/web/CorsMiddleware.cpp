/*
 * Both hooks call SetHeaders, so the allow headers reach whichever answer goes out first.
 * OnBeforeRouting alone builds the preflight reply, while OnBeforeBody only marks an OPTIONS
 * request handled.
 */
#include "platform/web/CorsMiddleware.h"

namespace platform::web {

// The three allow headers are always written. Credentials and expose headers are added only when
// enabled or non-empty, so an empty exposedHeaders adds nothing.
void CorsMiddleware::SetHeaders(WebResponse& response) const {
  response.setHeader("Access-Control-Allow-Origin", options_.allowedOrigin);
  response.setHeader("Access-Control-Allow-Methods", options_.allowedMethods);
  response.setHeader("Access-Control-Allow-Headers", options_.allowedHeaders);
  if (options_.allowCredentials) response.setHeader("Access-Control-Allow-Credentials", "true");
  if (!options_.exposedHeaders.empty()) response.setHeader("Access-Control-Expose-Headers", options_.exposedHeaders);
}

void CorsMiddleware::OnBeforeBody(WebContext& context, bool& handled) {
  SetHeaders(context.response());
  // A preflight is answered whatever the path, once it is read.
  if (context.request().method == "OPTIONS") handled = true;
}

void CorsMiddleware::OnBeforeRouting(WebContext& context, bool& handled) {
  auto& response = context.response();
  SetHeaders(response);
  if (context.request().method == "OPTIONS") {
    // The preflight answer is an empty text/plain body with status 200, flagged both answered and
    // handled.
    response.status = 200;
    response.body.clear();
    response.contentType = "text/plain";
    response.answered = true;
    handled = true;
  }
}

}  // namespace platform::web
