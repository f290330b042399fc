// A web engine served on a free loopback port; stops in its destructor.
#pragma once

#include <memory>

#include "platform/web/HttpServer.h"
#include "platform/web/WebEngine.h"

namespace ovtest {

class LoopbackServer {
 public:
  // Without bindings: one plain listener on 127.0.0.1 with a free port; without thread counts: 2 I/O threads
  // and 4 workers; without a header check: the engine's check before the body, and without runInline: the
  // engine's answers that never block on the I/O thread, as the service has them.
  explicit LoopbackServer(std::shared_ptr<platform::web::WebEngine> engine,
                          platform::web::HttpServerOptions options = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  unsigned short port() const { return port_; }
  platform::web::HttpServer& server() { return *server_; }
  platform::web::WebEngine& engine() { return *engine_; }

 private:
  std::shared_ptr<platform::web::WebEngine> engine_;
  std::unique_ptr<platform::web::HttpServer> server_;
  unsigned short port_ = 0;
};

}  // namespace ovtest
