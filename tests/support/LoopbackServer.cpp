#include "tests/support/LoopbackServer.h"

namespace ovtest {

LoopbackServer::LoopbackServer(std::shared_ptr<platform::web::WebEngine> engine,
                               platform::web::HttpServerOptions options)
    : engine_(std::move(engine)) {
  if (options.bindings.empty()) options.bindings.push_back(platform::web::Binding{"127.0.0.1", 0, true, nullptr});
  if (options.ioThreads == 0) options.ioThreads = 2;
  if (options.workerThreads == 0) options.workerThreads = 4;
  auto engine_ptr = engine_;
  if (!options.checkHeaders)
    options.checkHeaders = [engine_ptr](platform::web::WebContext& context) {
      return engine_ptr->CheckBeforeBody(context);
    };
  if (!options.runInline)
    options.runInline = [engine_ptr](const platform::web::WebRequest& request) {
      return engine_ptr->AnswersWithoutBlocking(request);
    };
  server_ = std::make_unique<platform::web::HttpServer>(
      options, [engine_ptr](platform::web::WebContext& context) { engine_ptr->Handle(context); });
  server_->Start();
  port_ = server_->BoundPorts().at(0);
}

LoopbackServer::~LoopbackServer() {
  if (server_) server_->Stop();
}

}  // namespace ovtest
