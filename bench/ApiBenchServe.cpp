// The serving side of ov_api_bench: the service's web module with the time-record resource on loopback.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/os/Memory.h"
#include "platform/web/HttpServer.h"
#include "server/core/OVDataModule.h"
#include "server/host/OVServerSetup.h"
#include "server/host/WebModuleOV.h"

int Serve(const std::string& ini, unsigned short port) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  platform::os::setupAllocatorForServing();  // as the service does
  OVDBSetupConnectionDef(ini);
  TWebModuleOV module(ini, std::filesystem::path(ini).parent_path().string(), std::string(64, 'b'));
  module.WebModuleCreate();  // its controller table serves the time records
  platform::web::HttpServerOptions options;
  options.bindings = {{"127.0.0.1", port, false, nullptr}};
  options.maxConnections = 20000;
  auto engine = module.FMVC;
  platform::web::HttpServer server(options, [engine](platform::web::WebContext& context) { engine->Handle(context); });
  server.Start();
  std::cout << "ready on " << port << std::endl;
  int signal = 0;
  sigwait(&signals, &signal);
  server.Stop();
  return 0;
}
