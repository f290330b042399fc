// TStatusMiddleware: counts every controller action into the published status and rewrites the status
// record. Requests answered without an action (refused by the login check, static files, 404, errors
// thrown by the action) are not counted.
//
// What counts: BytesReceived adds the bytes of the request's path and body, BytesSent the bytes of the
// answer's body as it leaves the engine (deflated when compression applied; a file streamed from disk
// adds 0).
#pragma once

#include "platform/web/Middleware.h"

class TStatusMiddleware : public platform::web::Middleware {
 public:
  void OnAfterControllerAction(platform::web::WebContext& context, const std::string& actionName,
                               bool handled) override;
};
