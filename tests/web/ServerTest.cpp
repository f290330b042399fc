#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/support/HeldConnection.h"
#include "tests/support/HttpClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"
#include "platform/web/JwtMiddleware.h"
#include "platform/web/WebEngine.h"

using namespace platform::web;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

class PingController : public WebController {
 public:
  void Ping() { Render(Json{{"pong", Context().request().body.size()}}); }
  void Slow() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Render(Json{{"slow", true}});
  }
};

std::shared_ptr<WebEngine> PingEngine() {
  auto engine = std::make_shared<WebEngine>();
  engine->AddController(RegisterController<PingController>("Controller.Ping.TPingController", "/api/ping",
                                                           {{kGet | kPost, "", "Ping", Action(&PingController::Ping)},
                                                            {kGet, "/slow", "Slow", Action(&PingController::Slow)}}));
  return engine;
}

std::string RawRequest(const std::string& method, const std::string& target, const std::string& extraHeaders,
                       const std::string& body, bool close = true) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: x\r\n" + extraHeaders;
  if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (close) text += "Connection: close\r\n";
  return text + "\r\n" + body;
}

// Every route but the ping's public one needs a login; the one valid login is demo/demo.
class PingAuth : public AuthenticationHandler {
 public:
  void OnRequest(WebContext&, const std::string&, const std::string& actionName, bool& required) override {
    required = actionName != "Slow";
  }
  void OnAuthentication(WebContext&, const std::string& userName, const std::string& password,
                        std::vector<std::string>&, bool& valid, std::map<std::string, std::string>&) override {
    valid = userName == "demo" && password == "demo";
  }
};

std::shared_ptr<WebEngine> PingEngineWithLogin() {
  auto engine = PingEngine();
  JwtOptions jwt;
  jwt.secret = "ping secret";
  engine->AddMiddleware(std::make_shared<JwtMiddleware>(std::make_shared<PingAuth>(), jwt));
  return engine;
}

// A connection that sends a request's headers and then as much of its body as the test wants.
struct HeldUpload {
  HeldUpload(unsigned short port, const std::string& head) : socket(ioc) {
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    net::write(socket, net::buffer(head));
  }
  void Send(std::size_t bytes) { net::write(socket, net::buffer(std::string(bytes, 'u'))); }
  void SendText(const std::string& text) { net::write(socket, net::buffer(text)); }
  // What the server sends up to and including the first empty line (the end of an answer's header), or
  // up to its close; waits 10 s at most.
  std::string UntilBlankLine() {
    timeval tv{10, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string raw;
    char c = 0;
    boost::system::error_code ec;
    while (raw.find("\r\n\r\n") == std::string::npos && socket.read_some(net::buffer(&c, 1), ec) == 1) raw += c;
    return raw;
  }
  // The answer, read until the server closes.
  std::string Answer() {
    std::string raw;
    boost::system::error_code ec;
    net::read(socket, net::dynamic_buffer(raw), ec);
    return raw;
  }
  net::io_context ioc;
  tcp::socket socket;
};

// One chunk of a chunked body: its size in hex, the bytes, the line end.
std::string Chunk(std::size_t bytes, char fill = 'c') {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes);
  return size + std::string(bytes, fill) + "\r\n";
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 4096 && limit.rlim_max >= 4096) {
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

TEST(Server, HeaderAndBodyLimitsAnswer431And413) {
  HttpServerOptions options;
  options.headerLimit = 2048;
  options.bodyLimit = 4096;
  ovtest::LoopbackServer server(PingEngine(), options);
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"small", RawRequest("POST", "/api/ping", "", std::string(100, 'b')), 200},
      {"body at the limit", RawRequest("POST", "/api/ping", "", std::string(4096, 'b')), 200},
      {"body over the limit", RawRequest("POST", "/api/ping", "", std::string(4097, 'b')), 413},
      {"announced body over the limit", "POST /api/ping HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n", 413},
      {"chunked body over the limit",
       "POST /api/ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2000\r\n" + std::string(0x2000, 'c') +
           "\r\n0\r\n\r\n",
       413},
      {"long header", RawRequest("GET", "/api/ping", "X-Big: " + std::string(3000, 'h') + "\r\n", ""), 431},
      {"long target", RawRequest("GET", "/api/ping?" + std::string(3000, 'q'), "", ""), 431},
      {"garbage", "HELLO\r\n\r\n", 400},
      {"no leading slash", RawRequest("GET", "api/ping", "", ""), 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw = ovtest::RawExchange(server.port(), c.request);
    EXPECT_EQ(ovtest::RawStatus(raw), c.status) << raw.substr(0, 200);
    if (c.status >= 400 && c.status != 400) {
      EXPECT_NE(raw.find("\"statuscode\":" + std::to_string(c.status)), std::string::npos);
    }
  }
  EXPECT_EQ(ovtest::Get(server.port(), "/api/ping").status, 200);
}

TEST(Server, KeepAliveServesManyRequestsOnOneConnection) {
  ovtest::LoopbackServer server(PingEngine());
  std::string pipeline;
  for (int i = 0; i < 5; ++i) pipeline += RawRequest("GET", "/api/ping", "", "", false);
  pipeline += RawRequest("GET", "/api/ping", "", "", true);
  std::string raw = ovtest::RawExchange(server.port(), pipeline);
  std::size_t answers = 0;
  for (std::size_t at = raw.find("HTTP/1.1 200"); at != std::string::npos; at = raw.find("HTTP/1.1 200", at + 1))
    ++answers;
  EXPECT_EQ(answers, 6u);
}

TEST(Server, KeepAliveOffClosesAfterEachAnswer) {
  HttpServerOptions options;
  options.keepAlive = false;
  ovtest::LoopbackServer server(PingEngine(), options);
  std::string raw = ovtest::RawExchange(
      server.port(), RawRequest("GET", "/api/ping", "", "", false) + RawRequest("GET", "/api/ping", "", "", false));
  EXPECT_NE(raw.find("Connection: close"), std::string::npos);
  EXPECT_EQ(raw.find("HTTP/1.1", 5), std::string::npos);  // one answer only
}

TEST(Server, BusyPortFailsTheStartAndFreesTheOtherBindings) {
  ovtest::LoopbackServer first(PingEngine());
  HttpServerOptions options;
  options.bindings = {{"127.0.0.1", 0, true, nullptr}, {"127.0.0.1", first.port(), true, nullptr}};
  HttpServer second(options, [](WebContext&) {});
  try {
    second.Start();
    FAIL() << "start succeeded on a busy port";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(first.port())), std::string::npos) << e.what();
  }
  EXPECT_FALSE(second.Running());
  EXPECT_TRUE(second.BoundPorts().empty());
  EXPECT_EQ(ovtest::Get(first.port(), "/api/ping").status, 200);
}

TEST(Server, StopFreesThePortAndABindingHandlerAnswersItsOwnRequests) {
  HttpServerOptions options;
  options.bindings = {{"127.0.0.1", 0, true, nullptr}, {"127.0.0.1", 0, true, [](WebContext& context) {
                                                          context.response().status = 301;
                                                          context.response().setHeader(
                                                              "Location", "https://example/" + context.request().path);
                                                        }}};
  auto engine = PingEngine();
  auto server = std::make_unique<HttpServer>(options, [engine](WebContext& c) { engine->Handle(c); });
  server->Start();
  auto ports = server->BoundPorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ovtest::Get(ports[0], "/api/ping").status, 200);
  auto redirected = ovtest::Get(ports[1], "/api/ping");
  EXPECT_EQ(redirected.status, 301);
  EXPECT_EQ(redirected.header("Location"), "https://example//api/ping");
  server->Stop();
  // Its listeners are closed at once (whoever takes the ports next is no concern of the test).
  for (const unsigned short port : ports) EXPECT_FALSE(ovtest::Listens(::getpid(), "127.0.0.1", port)) << port;
}

namespace {

// Waits until the server holds `count` connections (10 s at most); returns how many it holds.
std::size_t WaitOpen(HttpServer& server, std::size_t count) {
  for (int i = 0; i < 1000 && server.OpenConnections() != count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return server.OpenConnections();
}

const std::string kKeptPing = RawRequest("GET", "/api/ping", "", "", false);

// The ping's answer came on the connection, which stays open.
bool Pinged(ovtest::HeldConnection& connection) {
  const std::string head = connection.AnswerHead();
  return ovtest::RawStatus(head) == 200 && connection.Read(10) == R"({"pong":0})";
}

// Sends `piece` on a connection every `every`, at most `times` times, until it is stopped or the connection fails.
class Trickle {
 public:
  Trickle(ovtest::HeldConnection& connection, std::string piece, std::chrono::milliseconds every, int times = 1000)
      : thread_([this, &connection, piece = std::move(piece), every, times] {
          for (int i = 0; i < times && !stop_ && connection.Send(piece); ++i) {
            ++sent_;
            const auto next = std::chrono::steady_clock::now() + every;
            while (!stop_ && std::chrono::steady_clock::now() < next)
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~Trickle() { Stop(); }
  // Returns the pieces sent.
  int Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return sent_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// The answer on the connection is a 200 with this body; the connection stays open.
bool Answered(ovtest::HeldConnection& connection, const std::string& body) {
  const std::string head = connection.AnswerHead();
  return ovtest::RawStatus(head) == 200 && connection.Read(body.size()) == body;
}

}  // namespace

// When every slot is taken, a new connection takes the slot of the oldest one not being served: one that sent
// nothing, one still sending its head, one idle after its answer, one whose body has come slower than the minimum
// rate, in that order. One whose body keeps the rate, or whose request is being handled, keeps its slot; when every
// connection is such, a new one is closed at once.
TEST(Server, ANewConnectionTakesTheSlotOfTheOldestNotBeingServed) {
  struct Gate {
    void Open() {
      if (!open.exchange(true)) opened.set_value();
    }
    std::atomic<bool> open{false};
    std::promise<void> opened;
    std::shared_future<void> wait = opened.get_future().share();
  } gate;
  std::atomic<int> held{0};
  HttpServerOptions options;
  options.bindings = {{"127.0.0.1", 0, true, nullptr}};
  options.maxConnections = 6;
  options.workerThreads = 8;
  options.minBodyBytesPerSecond = 1000;
  options.bodyRateGrace = std::chrono::seconds(60);
  HttpServer server(options, [&](WebContext& context) {
    if (context.request().path == "/held") {
      ++held;
      gate.wait.wait();
    }
    context.response().contentType = "text/plain";
    context.response().body = std::to_string(context.request().body.size());
  });
  server.Start();
  struct Opener {
    Gate& gate;
    ~Opener() { gate.Open(); }  // before the server stops: it waits for its handlers
  } opener{gate};
  const unsigned short port = server.BoundPorts().at(0);
  auto waitHeld = [&](int count) {
    for (int i = 0; i < 1000 && held < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return held.load();
  };
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string getHeld = "GET /held HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string upload = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n";

  ovtest::HeldConnection silent(port);
  ASSERT_EQ(WaitOpen(server, 1), 1u);
  ovtest::HeldConnection headSent(port, "127.0.0.1", "GET / HTTP/1.1\r\nHost: x\r\n");
  ASSERT_EQ(WaitOpen(server, 2), 2u);
  ovtest::HeldConnection idle(port, "127.0.0.1", get);
  ASSERT_TRUE(Answered(idle, "0"));
  ovtest::HeldConnection bodyBehind(port, "127.0.0.1", upload);
  ASSERT_EQ(WaitOpen(server, 4), 4u);
  // Three seconds ahead of the rate at once, then four times the rate.
  ovtest::HeldConnection bodyOnPace(port, "127.0.0.1", upload + std::string(3000, 'u'));
  Trickle pace(bodyOnPace, std::string(200, 'u'), std::chrono::milliseconds(50), 400);
  ASSERT_EQ(WaitOpen(server, 5), 5u);
  ovtest::HeldConnection busy(port, "127.0.0.1", getHeld);
  ASSERT_EQ(waitHeld(1), 1);
  ASSERT_EQ(server.OpenConnections(), 6u);

  std::vector<std::unique_ptr<ovtest::HeldConnection>> newcomers;
  for (ovtest::HeldConnection* givesWay : {&silent, &headSent, &idle, &bodyBehind}) {
    newcomers.push_back(std::make_unique<ovtest::HeldConnection>(port, "127.0.0.1", get));
    EXPECT_TRUE(Answered(*newcomers.back(), "0")) << newcomers.size();
    EXPECT_TRUE(givesWay->ClosedByServer()) << newcomers.size();
  }
  // The oldest not being served is the first newcomer now, idle after its answer.
  ovtest::HeldConnection fifth(port, "127.0.0.1", get);
  EXPECT_TRUE(Answered(fifth, "0"));
  EXPECT_TRUE(newcomers[0]->ClosedByServer());
  EXPECT_FALSE(bodyOnPace.Gone());
  EXPECT_FALSE(busy.Gone());

  // Every other one with a request being handled: a new connection finds no slot.
  std::vector<ovtest::HeldConnection*> waiting = {&busy, newcomers[1].get(), newcomers[2].get(), newcomers[3].get(),
                                                  &fifth};
  for (std::size_t i = 1; i < waiting.size(); ++i) EXPECT_TRUE(waiting[i]->Send(getHeld));
  ASSERT_EQ(waitHeld(5), 5);
  ovtest::HeldConnection refused(port, "127.0.0.1", get);
  EXPECT_TRUE(refused.ClosedByServer());
  gate.Open();
  for (auto* connection : waiting) EXPECT_TRUE(Answered(*connection, "0"));
  const int pieces = pace.Stop();
  EXPECT_TRUE(bodyOnPace.Send(std::string(100000 - 3000 - 200 * pieces, 'u')));
  EXPECT_TRUE(Answered(bodyOnPace, "100000"));
  EXPECT_EQ(server.OpenConnections(), 6u);
}

// The whole head of a request must be in within its time-out from its first byte on, however its bytes come: a
// connection that sent its request line and then sends a header line every 200 ms is closed at that bound, while one
// whose head takes less is answered, and so is one idle for longer than that bound before its head.
TEST(Server, TheHeadMustComeWithinItsTimeOutFromItsFirstByte) {
  HttpServerOptions options;
  options.requestHeadTimeout = std::chrono::milliseconds(2000);
  options.readTimeout = std::chrono::seconds(60);
  ovtest::LoopbackServer server(PingEngine(), options);
  const unsigned short port = server.port();
  ovtest::HeldConnection keptAlive(port, "127.0.0.1", kKeptPing);
  ASSERT_TRUE(Pinged(keptAlive));
  ovtest::HeldConnection trickling(port, "127.0.0.1", "GET /api/ping HTTP/1.1\r\nHost: x\r\n");
  ovtest::HeldConnection slowHead(port, "127.0.0.1", "GET /api/ping HTTP/1.1\r\n");
  {
    Trickle headerLines(trickling, "X-Slow: s\r\n", std::chrono::milliseconds(200));
    Trickle slowLines(slowHead, "Host: x\r\n\r\n", std::chrono::milliseconds(500), 1);
    EXPECT_TRUE(trickling.ClosedByServer());
    EXPECT_TRUE(Pinged(slowHead));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(keptAlive.Send(kKeptPing));
  EXPECT_TRUE(Pinged(keptAlive));
}

// After its grace a body must come at the minimum rate: one that trickles, with a length or in chunks, is answered
// 408 and closed once it falls behind, while one that comes in pieces at a good rate is answered.
TEST(Server, ABodySlowerThanTheMinimumRateIsAnswered408) {
  HttpServerOptions options;
  options.minBodyBytesPerSecond = 1000;
  options.bodyRateGrace = std::chrono::milliseconds(500);
  options.readTimeout = std::chrono::seconds(60);
  ovtest::LoopbackServer server(PingEngine(), options);
  struct Case {
    const char* name;
    std::string head;
    std::string piece;  // sent every 100 ms
    int times;
    int status;
    std::string body;  // of a 200
  } cases[] = {
      {"a length", "POST /api/ping HTTP/1.1\r\nHost: x\r\nContent-Length: 20000\r\n\r\n", std::string(10, 'u'), 200,
       408, ""},
      {"in chunks", "POST /api/ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", Chunk(10), 200, 408,
       ""},
      {"a good rate", "POST /api/ping HTTP/1.1\r\nHost: x\r\nContent-Length: 6000\r\n\r\n", std::string(300, 'u'), 20,
       200, R"({"pong":6000})"},
  };
  std::vector<std::unique_ptr<ovtest::HeldConnection>> connections;
  std::vector<std::unique_ptr<Trickle>> trickles;
  for (const auto& c : cases) {
    connections.push_back(std::make_unique<ovtest::HeldConnection>(server.port(), "127.0.0.1", c.head));
    trickles.push_back(
        std::make_unique<Trickle>(*connections.back(), c.piece, std::chrono::milliseconds(100), c.times));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string head = connections[i]->AnswerHead();
    EXPECT_EQ(ovtest::RawStatus(head), cases[i].status) << cases[i].name << ": " << head;
    if (cases[i].status == 200)
      EXPECT_EQ(connections[i]->Read(cases[i].body.size()), cases[i].body);
    else
      EXPECT_NE(head.find("Connection: close"), std::string::npos) << cases[i].name;
  }
}

// The first line of each request must come within the request-line time-out, though the read time-out of the whole
// request is far longer: a connection that sends nothing, idles after an answer or dribbles its request line is
// closed; one whose line came in time has the rest of the read time-out for its headers.
TEST(Server, TheRequestLineMustComeWithinItsTimeOut) {
  HttpServerOptions options;
  options.requestLineTimeout = std::chrono::milliseconds(1000);
  options.readTimeout = std::chrono::seconds(60);
  ovtest::LoopbackServer server(PingEngine(), options);
  const unsigned short port = server.port();
  ovtest::HeldConnection silent(port);
  ovtest::HeldConnection keptAlive(port, "127.0.0.1", kKeptPing);
  ASSERT_TRUE(Pinged(keptAlive));
  ovtest::HeldConnection dribbling(port);
  ovtest::HeldConnection slowHeaders(port, "127.0.0.1", "GET /api/ping HTTP/1.1\r\n");
  // A byte every 100 ms for up to 3 s: the dribbler's never end its line, the slow headers end after 2.5 s.
  std::thread senders([&] {
    const std::string header = "X-Slow: " + std::string(16, 's') + "\r\n\r\n";
    bool dribblerOpen = true;
    for (std::size_t i = 0; i < 30; ++i) {
      if (dribblerOpen) dribblerOpen = dribbling.Send("G");
      if (i < header.size()) slowHeaders.Send(header.substr(i, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_TRUE(keptAlive.ClosedByServer());
  EXPECT_TRUE(dribbling.ClosedByServer());
  EXPECT_TRUE(Pinged(slowHeaders));
  senders.join();
  EXPECT_EQ(WaitOpen(server.server(), 1), 1u);  // the slow one, kept alive after its answer
}

// One address holds at most its share of the connections: one more from it is closed at once, while other addresses
// get in and an address the cap leaves out holds more; once one of its connections has ended, it gets a new one.
TEST(Server, OneAddressHoldsAtMostItsShareOfTheConnections) {
  HttpServerOptions options;
  options.maxConnections = 64;
  options.maxConnectionsPerAddress = 8;
  options.uncappedAddresses = {"127.0.0.3"};
  ovtest::LoopbackServer server(PingEngine(), options);
  const unsigned short port = server.port();
  std::vector<std::unique_ptr<ovtest::HeldConnection>> capped;
  for (int i = 0; i < 8; ++i) capped.push_back(std::make_unique<ovtest::HeldConnection>(port, "127.0.0.2"));
  ASSERT_EQ(WaitOpen(server.server(), 8), 8u);
  ovtest::HeldConnection beyond(port, "127.0.0.2", kKeptPing);
  EXPECT_TRUE(beyond.ClosedByServer());

  std::vector<std::unique_ptr<ovtest::HeldConnection>> proxied;
  for (int i = 0; i < 12; ++i) {
    proxied.push_back(std::make_unique<ovtest::HeldConnection>(port, "127.0.0.3", kKeptPing));
    EXPECT_TRUE(Pinged(*proxied.back())) << i;
  }
  ovtest::HeldConnection other(port, "127.0.0.1", kKeptPing);
  EXPECT_TRUE(Pinged(other));

  capped.front().reset();
  ASSERT_EQ(WaitOpen(server.server(), 7 + 12 + 1), 20u);
  ovtest::HeldConnection again(port, "127.0.0.2", kKeptPing);
  EXPECT_TRUE(Pinged(again));
}

// A thousand idle connections and a few that dribble one byte per second neither exhaust the server
// nor keep a new client from its answer, and the time-outs close them.
TEST(Server, IdleAndSlowConnectionsDoNotStopOtherClients) {
  RaiseDescriptorLimit();
  HttpServerOptions options;
  options.readTimeout = std::chrono::milliseconds(3000);
  options.maxConnections = 2000;
  ovtest::LoopbackServer server(PingEngine(), options);
  net::io_context ioc;
  std::vector<tcp::socket> idle;
  // In batches, so the listen queue never overflows and no connect waits for a SYN retry.
  for (int batch = 0; batch < 10; ++batch) {
    for (int i = 0; i < 100; ++i) {
      idle.emplace_back(ioc);
      idle.back().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()));
    }
    for (int i = 0; i < 200 && server.server().OpenConnections() < idle.size(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> slow;
  std::atomic<int> slowClosed{0};
  for (int i = 0; i < 4; ++i) {
    slow.emplace_back([&] {
      net::io_context local;
      tcp::socket socket(local);
      socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()));
      std::string request = RawRequest("GET", "/api/ping", "X-Slow: " + std::string(200, 's') + "\r\n", "");
      for (char c : request) {
        if (stop) return;
        boost::system::error_code ec;
        net::write(socket, net::buffer(&c, 1), ec);
        if (ec) {
          ++slowClosed;
          return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
  }
  for (int i = 0; i < 200 && server.server().OpenConnections() < 1004; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(server.server().OpenConnections(), 1000u);
  auto answer = ovtest::Get(server.port(), "/api/ping");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"pong":0})");

  // The time-outs close the idle and the slow connections.
  for (int i = 0; i < 1000 && server.server().OpenConnections() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.server().OpenConnections(), 0u);
  stop = true;
  for (auto& thread : slow) thread.join();
  EXPECT_EQ(ovtest::Get(server.port(), "/api/ping").status, 200);
}

TEST(Server, BlockingHandlersDoNotStallTheAcceptLoop) {
  HttpServerOptions options;
  options.workerThreads = 8;
  ovtest::LoopbackServer server(PingEngine(), options);
  std::vector<std::thread> clients;
  std::atomic<int> ok{0};
  for (int i = 0; i < 6; ++i) {
    clients.emplace_back([&] {
      if (ovtest::Get(server.port(), "/api/ping/slow").status == 200) ++ok;
    });
  }
  EXPECT_EQ(ovtest::Get(server.port(), "/api/ping").status, 200);
  for (auto& client : clients) client.join();
  EXPECT_EQ(ok.load(), 6);
}

// A request the login check refuses is answered from its headers: a client that announces a large body
// and never sends it gets its 401 at once, and nothing is counted against the body memory. Many at once
// leave the server serving the rest as before: the login, public routes, logged-in uploads.
TEST(Server, RequestsRefusedByTheirHeadersAreAnsweredBeforeTheBody) {
  ovtest::LoopbackServer server(PingEngineWithLogin());
  const std::string announced = "Content-Length: " + std::to_string(60 << 20) + "\r\n";
  struct Case {
    const char* name;
    std::string head;
    int status;
  };
  const Case cases[] = {
      {"no token", "POST /api/ping HTTP/1.1\r\nHost: x\r\n" + announced + "\r\n", 401},
      {"forged token", "POST /api/ping HTTP/1.1\r\nHost: x\r\nAuthentication: bearer a.b.c\r\n" + announced + "\r\n",
       401},
      {"chunked", "POST /api/ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n", 401},
      {"no route", "POST /api/nothing/here HTTP/1.1\r\nHost: x\r\n" + announced + "\r\n", 404},
      {"method the route does not take", "PUT /api/ping HTTP/1.1\r\nHost: x\r\n" + announced + "\r\n", 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> answers(24);
    std::vector<std::thread> clients;
    for (auto& answer : answers)
      clients.emplace_back([&] { answer = ovtest::RawExchange(server.port(), c.head + std::string(4096, 'x')); });
    for (auto& client : clients) client.join();
    for (const auto& answer : answers) {
      EXPECT_EQ(ovtest::RawStatus(answer), c.status) << answer.substr(0, 200);
      EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    }
    EXPECT_EQ(server.server().BodyBytesInFlight(), 0u);
  }

  // The login takes its body as always (it reads only its headers), and its token opens the upload.
  auto login = ovtest::Call(server.port(), "POST", "/api/login", {}, R"({"ignored":true})",
                            {{"jwtusername", "demo"}, {"jwtpassword", "demo"}});
  ASSERT_EQ(login.status, 200) << login.body;
  std::string token = login.json.at("token");
  auto upload = ovtest::Call(server.port(), "POST", "/api/ping", token, std::string(3 << 20, 'b'));
  EXPECT_EQ(upload.status, 200);
  EXPECT_EQ(upload.body, R"({"pong":3145728})");
  // Requests without a body go the whole way as before, also the refused ones.
  EXPECT_EQ(ovtest::Get(server.port(), "/api/ping/slow").status, 200);
  EXPECT_EQ(ovtest::Get(server.port(), "/api/ping").status, 401);
  EXPECT_EQ(ovtest::Get(server.port(), "/api/ping", {{"Authentication", "bearer " + token}}).status, 200);
}

// The bodies in memory together stay within the bound: a body that does not fit while another is being
// received is answered 503 (retry later) without being read, one larger than the whole bound 413; once the
// first is answered the same request succeeds.
TEST(Server, BodyMemoryBoundAnswers503WhileUsedUpAnd413BeyondIt) {
  HttpServerOptions options;
  options.bodyMemoryLimit = 1 << 20;
  options.bodyLimit = 4 << 20;
  ovtest::LoopbackServer server(PingEngine(), options);
  const std::size_t held = 700 << 10;
  HeldUpload first(server.port(), "POST /api/ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                                      std::to_string(held) + "\r\n\r\n");
  first.Send(100 << 10);
  for (int i = 0; i < 200 && server.server().BodyBytesInFlight() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.server().BodyBytesInFlight(), held);

  std::string busy = ovtest::RawExchange(server.port(), RawRequest("POST", "/api/ping", "", std::string(held, 'b')));
  EXPECT_EQ(ovtest::RawStatus(busy), 503) << busy.substr(0, 200);
  EXPECT_NE(busy.find("Retry-After: 1"), std::string::npos);
  // A chunked body is counted as it grows: one that outgrows what is left is refused as it passes it.
  std::string chunked =
      ovtest::RawExchange(server.port(), "POST /api/ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                             Chunk(400 << 10) + "0\r\n\r\n");
  EXPECT_EQ(ovtest::RawStatus(chunked), 503) << chunked.substr(0, 200);
  EXPECT_NE(chunked.find("Retry-After: 1"), std::string::npos);
  std::string tooLarge = ovtest::RawExchange(
      server.port(), "POST /api/ping HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(2 << 20) + "\r\n\r\n");
  EXPECT_EQ(ovtest::RawStatus(tooLarge), 413) << tooLarge.substr(0, 200);
  // A small body still fits beside the held one.
  EXPECT_EQ(ovtest::Call(server.port(), "POST", "/api/ping", {}, std::string(1000, 's')).status, 200);

  first.Send(held - (100 << 10));
  std::string answer = first.Answer();
  EXPECT_EQ(ovtest::RawStatus(answer), 200);
  EXPECT_NE(answer.find(R"({"pong":716800})"), std::string::npos);
  EXPECT_EQ(server.server().BodyBytesInFlight(), 0u);
  EXPECT_EQ(ovtest::Call(server.port(), "POST", "/api/ping", {}, std::string(held, 'b')).status, 200);
  // A chunked body may grow to what is left of the bound, not beyond.
  std::string chunkedOver = ovtest::RawExchange(
      server.port(), "POST /api/ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n");
  EXPECT_EQ(ovtest::RawStatus(chunkedOver), 413) << chunkedOver.substr(0, 200);
  EXPECT_EQ(server.server().BodyBytesInFlight(), 0u);
}

// A chunked body counts what it holds as it grows, not the most it might grow to: small ones are received side
// by side, and what the server counts covers the memory each holds.
TEST(Server, ChunkedBodiesAreCountedAsTheyGrowAndReceivedSideBySide) {
  HttpServerOptions options;
  options.bodyMemoryLimit = 2 << 20;
  options.bodyLimit = 4 << 20;
  ovtest::LoopbackServer server(PingEngine(), options);
  const std::string head =
      "POST /api/ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::vector<std::unique_ptr<HeldUpload>> uploads;
  for (int i = 0; i < 3; ++i) {
    uploads.push_back(std::make_unique<HeldUpload>(server.port(), head));
    uploads.back()->SendText(Chunk(100 << 10));
  }
  for (int i = 0; i < 200 && server.server().BodyBytesInFlight() < 3 * (100 << 10); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::size_t counted = server.server().BodyBytesInFlight();
  EXPECT_GE(counted, 3u * (100 << 10));
  EXPECT_LT(counted, std::size_t(1) << 20);
  // A small body still fits beside the three.
  EXPECT_EQ(ovtest::Call(server.port(), "POST", "/api/ping", {}, std::string(1000, 's')).status, 200);
  // Each grows on to 300 KiB; the three together stay within the bound, and each is served.
  for (auto& upload : uploads) upload->SendText(Chunk(200 << 10) + "0\r\n\r\n");
  for (auto& upload : uploads) {
    std::string answer = upload->Answer();
    EXPECT_EQ(ovtest::RawStatus(answer), 200) << answer.substr(0, 300);
    EXPECT_NE(answer.find(R"({"pong":307200})"), std::string::npos) << answer.substr(0, 300);
  }
  EXPECT_EQ(server.server().BodyBytesInFlight(), 0u);
}

// Many large chunked bodies at once, as a logged-in client may send them: the bodies in memory stay within the
// bound, those that would pass it are refused (503 while others use it, 413 beyond the bound itself), and the
// server answers the next request as before.
TEST(Server, ConcurrentLargeChunkedBodiesStayWithinTheBound) {
  HttpServerOptions options;
  options.bodyMemoryLimit = 4 << 20;
  ovtest::LoopbackServer server(PingEngineWithLogin(), options);
  auto login =
      ovtest::Call(server.port(), "POST", "/api/login", {}, {}, {{"jwtusername", "demo"}, {"jwtpassword", "demo"}});
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string head =
      "POST /api/ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n"
      "Authentication: bearer " +
      login.json.at("token").get<std::string>() + "\r\n\r\n";
  std::atomic<bool> sending{true};
  std::atomic<std::size_t> most{0};
  std::thread watch([&] {
    while (sending) {
      std::size_t now = server.server().BodyBytesInFlight();
      if (now > most) most = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  struct Client {
    std::size_t bytes;
    std::string answer;
  };
  std::vector<Client> clients(12, Client{3 << 20, {}});
  clients[0].bytes = clients[1].bytes = 6 << 20;  // larger than the whole bound
  std::vector<std::thread> threads;
  for (auto& client : clients) {
    threads.emplace_back([&] {
      HeldUpload upload(server.port(), head);
      boost::system::error_code ec;
      for (std::size_t sent = 0; sent < client.bytes && !ec; sent += 64 << 10)
        net::write(upload.socket, net::buffer(Chunk(64 << 10)), ec);
      if (!ec) net::write(upload.socket, net::buffer(std::string("0\r\n\r\n")), ec);
      client.answer = upload.Answer();
    });
  }
  for (auto& thread : threads) thread.join();
  sending = false;
  watch.join();
  EXPECT_LE(most.load(), std::size_t(4) << 20);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(i);
    const int status = ovtest::RawStatus(clients[i].answer);
    if (clients[i].bytes > (4u << 20)) {
      EXPECT_TRUE(status == 413 || status == 503) << clients[i].answer.substr(0, 300);
    } else if (status == 200) {
      EXPECT_NE(clients[i].answer.find(R"({"pong":3145728})"), std::string::npos) << clients[i].answer.substr(0, 300);
    } else {
      EXPECT_EQ(status, 503) << clients[i].answer.substr(0, 300);
      EXPECT_NE(clients[i].answer.find("Retry-After: 1"), std::string::npos);
    }
  }
  EXPECT_EQ(server.server().BodyBytesInFlight(), 0u);
  // Once they are answered, the same body alone is served, and so is the next request.
  HeldUpload alone(server.port(), head);
  for (int i = 0; i < 48; ++i) alone.SendText(Chunk(64 << 10));
  alone.SendText("0\r\n\r\n");
  const std::string answer = alone.Answer();
  EXPECT_EQ(ovtest::RawStatus(answer), 200) << answer.substr(0, 300);
  EXPECT_NE(answer.find(R"({"pong":3145728})"), std::string::npos);
  auto next = ovtest::Call(server.port(), "POST", "/api/ping", login.json.at("token"), std::string(3 << 20, 'n'));
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, R"({"pong":3145728})");
}

// A client that sends "Expect: 100-continue" holds its body back until the interim answer. It gets that
// answer once its headers passed every check that comes before the body; a request refused by its
// headers gets its final status at once, with no interim answer before it.
TEST(Server, ExpectContinueIsAnsweredOnlyOnceTheHeadersPassed) {
  HttpServerOptions options;
  options.bodyLimit = 1 << 20;
  ovtest::LoopbackServer server(PingEngineWithLogin(), options);
  auto login =
      ovtest::Call(server.port(), "POST", "/api/login", {}, {}, {{"jwtusername", "demo"}, {"jwtpassword", "demo"}});
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = login.json.at("token");
  const std::string authenticated = "Authentication: bearer " + token + "\r\n";

  // The body follows the interim answer, and the connection goes on to carry the next request.
  for (const char* expect : {"100-continue", "100-Continue ", " 100-CONTINUE"}) {
    SCOPED_TRACE(expect);
    HeldUpload upload(server.port(), "POST /api/ping HTTP/1.1\r\nHost: x\r\n" + authenticated + "Expect: " + expect +
                                         "\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(upload.UntilBlankLine(), "HTTP/1.1 100 Continue\r\n\r\n");
    net::write(upload.socket, net::buffer(std::string("hello") + RawRequest("GET", "/api/ping/slow", "", "")));
    std::string rest = upload.Answer();
    EXPECT_EQ(ovtest::RawStatus(rest), 200) << rest;
    EXPECT_NE(rest.find(R"({"pong":5})"), std::string::npos) << rest;
    EXPECT_NE(rest.find(R"({"slow":true})"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("100 Continue"), std::string::npos) << rest;
  }
  // A chunked body waits for the interim answer in the same way.
  {
    HeldUpload upload(server.port(),
                      "POST /api/ping HTTP/1.1\r\nHost: x\r\n" + authenticated +
                          "Expect: 100-continue\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(upload.UntilBlankLine(), "HTTP/1.1 100 Continue\r\n\r\n");
    net::write(upload.socket, net::buffer(std::string("3\r\nabc\r\n0\r\n\r\n")));
    std::string rest = upload.Answer();
    EXPECT_EQ(ovtest::RawStatus(rest), 200) << rest;
    EXPECT_NE(rest.find(R"({"pong":3})"), std::string::npos) << rest;
  }

  // Refused from the headers: the final answer comes although the body is never sent.
  struct Refused {
    const char* name;
    std::string head;
    int status;
  };
  const Refused refused[] = {
      {"no token", "POST /api/ping HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", 401},
      {"no route",
       "POST /api/nothing HTTP/1.1\r\nHost: x\r\n" + authenticated +
           "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n",
       404},
      {"body over the limit",
       "POST /api/ping HTTP/1.1\r\nHost: x\r\n" + authenticated +
           "Expect: 100-continue\r\nContent-Length: " + std::to_string(2 << 20) + "\r\n\r\n",
       413},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::string answer = ovtest::RawExchange(server.port(), c.head);
    EXPECT_EQ(ovtest::RawStatus(answer), c.status) << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
  }

  // Nothing to wait for: an HTTP/1.0 client (it cannot ask for it) and a request without a body get no
  // interim answer, only their final one.
  struct Plain {
    const char* name;
    std::string request;
    std::string body;
  };
  const Plain plain[] = {
      {"HTTP/1.0",
       "POST /api/ping HTTP/1.0\r\nHost: x\r\n" + authenticated + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\nhi",
       R"({"pong":2})"},
      {"no body",
       "GET /api/ping HTTP/1.1\r\nHost: x\r\n" + authenticated + "Expect: 100-continue\r\nConnection: close\r\n\r\n",
       R"({"pong":0})"},
  };
  for (const auto& c : plain) {
    SCOPED_TRACE(c.name);
    std::string answer = ovtest::RawExchange(server.port(), c.request);
    EXPECT_EQ(ovtest::RawStatus(answer), 200) << answer;
    EXPECT_NE(answer.find(c.body), std::string::npos) << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
  }
}

// A time-out covers what the connection waits for now: a request, an answer being written, the close. A
// connection that keeps sending requests outlives the read time-out many times over, a handler slower than
// it still answers, and an idle one is closed once it passes. A closing connection whose client never
// closes its side goes after two seconds, although the read time-out is far longer.
TEST(Server, TimeOutsFollowWhatTheConnectionWaitsFor) {
  auto waitForNoConnections = [](HttpServer& server) {
    for (int i = 0; i < 1000 && server.OpenConnections() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.OpenConnections();
  };
  {
    HttpServerOptions options;
    options.readTimeout = std::chrono::milliseconds(250);
    ovtest::LoopbackServer server(PingEngine(), options);
    HeldUpload client(server.port(), "");
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      net::write(client.socket, net::buffer(RawRequest("GET", "/api/ping", "", "", false)));
      std::string head = client.UntilBlankLine();
      ASSERT_EQ(ovtest::RawStatus(head), 200) << "request " << i << ": " << head;
      char body[10];
      net::read(client.socket, net::buffer(body));  // {"pong":0}
    }
    net::write(client.socket, net::buffer(RawRequest("GET", "/api/ping/slow", "", "", false)));
    std::string head = client.UntilBlankLine();
    EXPECT_EQ(ovtest::RawStatus(head), 200) << head;
    // Idle now: the read time-out closes it.
    EXPECT_EQ(waitForNoConnections(server.server()), 0u);
  }
  {
    HttpServerOptions options;
    options.readTimeout = std::chrono::seconds(60);
    ovtest::LoopbackServer server(PingEngine(), options);
    HeldUpload client(server.port(), RawRequest("GET", "/api/ping", "", ""));
    EXPECT_EQ(ovtest::RawStatus(client.UntilBlankLine()), 200);
    EXPECT_EQ(waitForNoConnections(server.server()), 0u);
  }
}

// Every request of a connection knows the peer's address and the port of the binding it came in on.
TEST(Server, RequestsKnowTheirPeerAndPort) {
  HttpServerOptions options;
  options.bindings = {{"127.0.0.1", 0, true, nullptr}, {"127.0.0.1", 0, true, nullptr}};
  options.ioThreads = 3;
  HttpServer server(options, [](WebContext& context) {
    context.response().contentType = "text/plain";
    context.response().body = context.request().clientAddress + " " + std::to_string(context.request().localPort);
  });
  server.Start();
  for (unsigned short port : server.BoundPorts()) {
    for (int i = 0; i < 6; ++i) {
      auto answer =
          ovtest::RawRequest("127.0.0.1", port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n" + RawRequest("GET", "/", "", ""));
      EXPECT_EQ(answer.status, 200);
      EXPECT_EQ(answer.body.substr(0, answer.body.find("HTTP/1.1")), "127.0.0.1 " + std::to_string(port));
    }
  }
}

namespace {

// A server for the stop: "/wait/<ms>" answers after that long; "/file/<ms>/<bytes>" waits that long, then answers
// a temporary file of that many bytes, which its afterSend removes. Counts the handlers that run right now.
struct StopServer {
  explicit StopServer(HttpServerOptions options = {}) {
    options.bindings = {{"127.0.0.1", 0, true, nullptr}};
    options.ioThreads = 2;
    options.workerThreads = 8;
    server = std::make_unique<HttpServer>(options, [this](WebContext& context) { Handle(context); });
    server->Start();
    port = server->BoundPorts().at(0);
  }
  void Handle(WebContext& context) {
    ++running;
    const std::string& path = context.request().path;
    const int wait = std::atoi(path.c_str() + path.find('/', 1) + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    if (path.rfind("/file/", 0) == 0) {
      const std::filesystem::path file = folder / ("report" + std::to_string(++files) + ".pdf");
      ovtest::TempFolder::WriteFile(file, std::string(std::stoul(path.substr(path.rfind('/') + 1)), 'p'));
      context.response().filePath = file.string();
      context.response().afterSend = [file] { std::filesystem::remove(file); };
    } else {
      context.response().body = "waited " + std::to_string(wait);
    }
    --running;
  }
  bool WaitRunning(int count) {
    for (int i = 0; i < 1000 && running.load() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return running.load() >= count;
  }
  ovtest::TempFolder folder;
  std::atomic<int> running{0};
  std::atomic<int> files{0};
  std::unique_ptr<HttpServer> server;
  unsigned short port = 0;
};

// A client connection that reads whatever comes until the server closes or 20 s have passed.
struct RawClient {
  explicit RawClient(unsigned short port, const std::string& bytes = "") : socket(ioc) {
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    timeval tv{20, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Send(bytes);
  }
  void Send(const std::string& bytes) {
    if (!bytes.empty()) net::write(socket, net::buffer(bytes));
  }
  std::string ReadToClose() {
    std::string raw;
    boost::system::error_code ec;
    net::read(socket, net::dynamic_buffer(raw), ec);
    return raw;
  }
  net::io_context ioc;
  tcp::socket socket;
};

}  // namespace

// The stop is graceful: it takes no new connections and closes the idle ones at once, while every request under
// way (its handler running, or only the first bytes of its header in) is answered in full, with "Connection:
// close", before the server ends.
TEST(Server, StopAnswersTheRequestsUnderWayAndClosesIdleConnections) {
  StopServer s;
  RawClient idle(s.port);
  // Parts of a header: with half a line in the buffer, and with whole lines only, which the parser has taken.
  std::vector<std::unique_ptr<RawClient>> partial;
  for (const char* begun :
       {"GET /wait/0 HTTP/1.1\r\nHo", "GET /wait/0 HTTP/1.1\r\n", "GET /wait/0 HTTP/1.1\r\nHost: x\r\n"})
    partial.push_back(std::make_unique<RawClient>(s.port, begun));
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 3; ++i)
    slow.push_back(std::make_unique<RawClient>(s.port, RawRequest("GET", "/wait/1500", "", "", false)));
  ASSERT_TRUE(s.WaitRunning(3));

  const auto began = std::chrono::steady_clock::now();
  auto stopped = std::async(std::launch::async, [&] { return s.server->Stop(std::chrono::seconds(20)); });
  // The idle connection goes while the handlers still run, and nobody new gets in.
  EXPECT_EQ(idle.ReadToClose(), "");
  EXPECT_GT(s.running.load(), 0);
  bool refused = false;
  for (int i = 0; i < 200 && !refused; ++i) {
    refused = !ovtest::Listens(::getpid(), "127.0.0.1", s.port);
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused);

  const char* rests[] = {"st: x\r\n\r\n", "Host: x\r\n\r\n", "\r\n"};
  for (std::size_t i = 0; i < partial.size(); ++i) {
    SCOPED_TRACE(rests[i]);
    partial[i]->Send(rests[i]);
    const std::string late = partial[i]->ReadToClose();
    EXPECT_EQ(ovtest::RawStatus(late), 200) << late;
    EXPECT_NE(late.find("Connection: close"), std::string::npos) << late;
  }
  for (auto& client : slow) {
    const std::string answer = client->ReadToClose();
    EXPECT_EQ(ovtest::RawStatus(answer), 200) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 11), "waited 1500") << answer;
  }
  EXPECT_TRUE(stopped.get());
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
  EXPECT_EQ(s.server->OpenConnections(), 0u);
}

// What outlasts the grace period is cut: a handler still running and an answer still being written lose their
// connection, and the temporary files of both answers are removed all the same.
TEST(Server, StopCutsWhatOutlastsTheGracePeriodAndRemovesItsFiles) {
  StopServer s;
  // Its 32 MB are not read: the writing of the answer waits for the client.
  RawClient unread(s.port, RawRequest("GET", "/file/0/33554432", "", ""));
  for (int i = 0; i < 1000 && (s.files.load() < 1 || s.running.load() > 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(s.files.load(), 1);
  ASSERT_EQ(s.running.load(), 0);
  RawClient busy(s.port, RawRequest("GET", "/file/1500/1000", "", ""));
  ASSERT_TRUE(s.WaitRunning(1));

  EXPECT_FALSE(s.server->Stop(std::chrono::milliseconds(300)));
  // Stop returns once the handler has ended; its answer was never sent.
  EXPECT_EQ(s.running.load(), 0);
  EXPECT_EQ(busy.ReadToClose(), "");
  EXPECT_EQ(s.files.load(), 2);
  EXPECT_TRUE(s.folder.Files().empty());
  EXPECT_EQ(s.server->OpenConnections(), 0u);
}
