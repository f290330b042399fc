// A small server for the HTTP benchmark: the real server and engine with a static document root and
// one JSON route. Runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/web/HttpServer.h"
#include "platform/web/WebEngine.h"

using namespace platform::web;

namespace {

class SmallController : public WebController {
 public:
  void Small() {
    Render(Json{{"statuscode", 200}, {"message", "ok"}, {"items", Json::array({1, 2, 3})}, {"name", "bench"}});
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string root = ".";
  std::string certificate, key;
  unsigned short port = 18080;
  std::size_t ioThreads = 0, workers = 0;
  bool keepAlive = true;
  bool inlineStatic = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i], value = argv[i + 1];
    if (name == "--root")
      root = value;
    else if (name == "--port")
      port = static_cast<unsigned short>(std::stoi(value));
    else if (name == "--io-threads")
      ioThreads = std::stoul(value);
    else if (name == "--workers")
      workers = std::stoul(value);
    else if (name == "--cert")
      certificate = value;
    else if (name == "--key")
      key = value;
    else if (name == "--keep-alive")
      keepAlive = value != "0";
    else if (name == "--inline-static")
      inlineStatic = value != "0";
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  WebEngineOptions engineOptions;
  engineOptions.documentRoot = root;
  auto engine = std::make_shared<WebEngine>(engineOptions);
  engine->AddController(RegisterController<SmallController>("Controller.Small.TSmallController", "/api/small",
                                                            {{kGet, "", "Small", Action(&SmallController::Small)}}));

  HttpServerOptions options;
  options.bindings = {{"127.0.0.1", port, true, nullptr}};
  options.ioThreads = ioThreads;
  options.workerThreads = workers;
  options.keepAlive = keepAlive;
  options.maxConnections = 20000;
  // As the service does: static files never block, so they skip the worker pool.
  if (inlineStatic)
    options.runInline = [engine](const WebRequest& request) { return engine->AnswersWithoutBlocking(request); };
  if (!certificate.empty()) {
    options.tls.enabled = true;
    options.tls.certificateFile = certificate;
    options.tls.privateKeyFile = key;
    options.tls.verifyPeer = false;
  }
  HttpServer server(options, [engine](WebContext& context) { engine->Handle(context); });
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cout << "listening on " << server.BoundPorts().at(0) << std::endl;
  int signal = 0;
  sigwait(&signals, &signal);
  server.Stop();
  return 0;
}
