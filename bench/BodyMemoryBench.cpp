// Memory of request bodies: rounds of concurrent large chunked uploads to the real server (the bound on body
// memory as the service sets it, 256 MiB by default) and the resident size of this process, the server's,
// idle, at its peak and after each round once every body is answered. Then JSON bodies of each shape (numbers,
// empty objects, short strings, a flat object, one long string) parsed by the server as the service parses its
// bodies, one body and many at once: the answers, and the peak resident size above idle against the bound, beside
// what the same bodies take with the parse not counted (the bound then counts their text alone).
// Run: build/bench/bench/body_memory_bench [clients] [megabytes per body] [rounds] [bound in MiB] [json MB]
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessMemory.h"
#include "platform/base/JsonParse.h"
#include "platform/os/Memory.h"
#include "platform/web/HttpServer.h"
#include "platform/web/RequestMemory.h"
#include "platform/web/WebEngine.h"

using namespace platform::web;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

class EchoSizeController : public WebController {
 public:
  void Size() { Render(Json{{"size", Context().request().body.size()}}); }
  // The body parsed as the service parses its bodies; `counted` false: without counting the value (the bound
  // counts the text alone, as before the parse was counted).
  void Parse(bool counted) {
    Json value;
    const auto parsed =
        counted ? ParseRequestJson(Context(), value) : platform::parseJson(Context().request().body, value);
    Render(Json{{"parsed", parsed == platform::JsonParseResult::Parsed}});
  }
  void Counted() { Parse(true); }
  void Uncounted() { Parse(false); }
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

// One request with a Content-Length body, sent from where it is kept; the answer's status (0 without one).
int Post(unsigned short port, const std::string& target, const std::string& body) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  boost::system::error_code ec;
  const std::string head =
      "POST " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  net::write(socket, std::array<net::const_buffer, 2>{net::buffer(head), net::buffer(body)}, ec);
  std::string answer;
  net::read(socket, net::dynamic_buffer(answer), ec);
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// The process's peak resident size starts again from what it holds now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A JSON text of about `bytes` of each shape.
std::vector<std::pair<std::string, std::string>> Shapes(std::size_t bytes) {
  const auto repeated = [&](const char* open, const std::string& item, const char* close) {
    std::string text = open;
    text.reserve(bytes + 64);
    for (std::size_t i = 0; text.size() < bytes; ++i) (text += i == 0 ? "" : ",") += item;
    return text + close;
  };
  std::string members = "{";
  for (std::size_t i = 0; members.size() < bytes; ++i)
    members += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":1";
  members += "}";
  return {{"numbers", repeated("[", "1", "]")},
          {"empty objects", repeated("[", "{}", "]")},
          {"short strings", repeated("[", "\"ab\"", "]")},
          {"a flat object", members},
          {"one long string", "\"" + std::string(bytes, 'b') + "\""}};
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the service sets it.
  platform::os::setupAllocatorForServing();
  const int clients = argc > 1 ? std::atoi(argv[1]) : 16;
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::size_t bound = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 256;
  const std::size_t jsonMegabytes = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 20;

  auto engine = std::make_shared<WebEngine>();
  engine->AddController(RegisterController<EchoSizeController>(
      "Controller.Size.TEchoSizeController", "/api/size",
      {{kPost, "", "Size", Action(&EchoSizeController::Size)},
       {kPost, "/counted", "Counted", Action(&EchoSizeController::Counted)},
       {kPost, "/uncounted", "Uncounted", Action(&EchoSizeController::Uncounted)}}));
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

  std::printf("\nJSON bodies of %zu MB, bound %zu MiB: peak resident size above idle, parse counted | not counted\n",
              jsonMegabytes, bound);
  for (const auto& [shape, text] : Shapes(jsonMegabytes << 20)) {
    for (const int at : {1, clients}) {
      std::printf("%-16s x%-3d", shape.c_str(), at);
      for (const char* target : {"/api/size/counted", "/api/size/uncounted"}) {
        ::malloc_trim(0);
        const double idleRss = Memory()["VmRSS"];
        ResetPeak();
        std::map<int, int> statuses;
        std::vector<int> results(static_cast<std::size_t>(at));
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < at; ++i)
          threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = Post(port, target, text); });
        for (auto& thread : threads) thread.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int status : results) ++statuses[status];
        std::printf(" %7.1f MiB %5.1f s (", Memory()["VmHWM"] - idleRss, seconds);
        for (const auto& [status, count] : statuses) std::printf(" %d x%d", status, count);
        std::printf(" ) %s", target[10] == 'c' ? "|" : "\n");
      }
    }
  }
  server.Stop();
  return 0;
}
