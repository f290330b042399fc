// Memory of request bodies: rounds of concurrent large chunked uploads to the real server (the bound on body
// memory as the service sets it, 256 MiB by default) and the resident size of this process, the server's,
// idle, at its peak and after each round once every body is answered.
// Run: build/bench/bench/body_memory_bench [clients] [megabytes per body] [rounds] [bound in MiB]
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessMemory.h"
#include "platform/web/HttpServer.h"
#include "platform/web/WebEngine.h"

using namespace platform::web;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

class EchoSizeController : public WebController {
 public:
  void Size() { Render(Json{{"size", Context().request().body.size()}}); }
};

std::map<std::string, double> Memory() { return ovbench::ResidentMemory(); }

// One upload of `bytes` in 64 KiB chunks; the answer's status (0 when the connection ended without one).
int Upload(unsigned short port, std::size_t bytes) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  boost::system::error_code ec;
  net::write(socket,
             net::buffer(std::string("POST /api/size HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                     "Transfer-Encoding: chunked\r\n\r\n")),
             ec);
  const std::string chunk = "10000\r\n" + std::string(65536, 'b') + "\r\n";
  for (std::size_t sent = 0; sent < bytes && !ec; sent += 65536) net::write(socket, net::buffer(chunk), ec);
  if (!ec) net::write(socket, net::buffer(std::string("0\r\n\r\n")), ec);
  std::string answer;
  net::read(socket, net::dynamic_buffer(answer), ec);
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 16;
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::size_t bound = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 256;

  auto engine = std::make_shared<WebEngine>();
  engine->AddController(RegisterController<EchoSizeController>(
      "Controller.Size.TEchoSizeController", "/api/size", {{kPost, "", "Size", Action(&EchoSizeController::Size)}}));
  HttpServerOptions options;
  options.bindings = {{"127.0.0.1", 0, false, nullptr}};
  options.bodyMemoryLimit = bound << 20;
  HttpServer server(options, [engine](WebContext& context) { engine->Handle(context); });
  server.Start();
  const unsigned short port = server.BoundPorts().at(0);

  auto idle = Memory();
  std::printf("bound %zu MiB, %d clients x %zu MB chunked, %d rounds\n", bound, clients, megabytes, rounds);
  std::printf("idle: RSS %.1f MiB\n", idle["VmRSS"]);
  for (int round = 1; round <= rounds; ++round) {
    std::map<int, int> statuses;
    std::vector<int> results(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
      threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = Upload(port, megabytes << 20); });
    for (auto& thread : threads) thread.join();
    for (int status : results) ++statuses[status];
    auto after = Memory();
    std::printf("round %d: answers", round);
    for (const auto& [status, count] : statuses) std::printf(" %d x%d", status, count);
    std::printf("; peak RSS %.1f MiB, RSS after %.1f MiB, body bytes counted %zu\n", after["VmHWM"], after["VmRSS"],
                server.BodyBytesInFlight());
  }
  server.Stop();
  return 0;
}
