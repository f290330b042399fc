// The share of the workers per caller in the real HTTP server over loopback: one caller's requests beyond his
// share wait in his own line without a worker and start as his running ones end, those beyond the line and those
// whose wait runs out are answered 503 with Retry-After, and another caller is served meanwhile. Callers are the
// client addresses (127.0.0.x) or the keys the server's callerOf gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/WebEngine.h"
#include "tests/support/HeldConnection.h"
#include "tests/support/HeldRequests.h"
#include "tests/support/HttpClient.h"
#include "tests/support/LoopbackServer.h"

using namespace platform::web;

namespace caller_share_test {

ovtest::HeldRequests* gHolds = nullptr;

class HoldController : public WebController {
 public:
  void Hold() {
    gHolds->Hold();
    Render(Json{{"held", true}});
  }
  void Quick() { Render(Json{{"quick", true}}); }
};

class CallerShare : public ::testing::Test {
 protected:
  void SetUp() override { gHolds = &holds_; }
  void TearDown() override {
    holds_.Open();
    server_.reset();
    gHolds = nullptr;
  }
  // `workers` workers, one per caller; `line` may wait beyond it, each for at most `wait`.
  void Start(std::size_t workers, std::size_t line, std::chrono::milliseconds wait) {
    auto engine = std::make_shared<WebEngine>();
    engine->AddController(
        RegisterController<HoldController>("Controller.Hold.THoldController", "/api",
                                           {{kGet, "/hold", "Hold", Action(&HoldController::Hold)},
                                            {kGet, "/quick", "Quick", Action(&HoldController::Quick)}}));
    HttpServerOptions options;
    options.workerThreads = workers;
    options.callerSharePercent = static_cast<unsigned>(100 / workers);
    options.callerLine = line;
    options.callerWait = wait;
    // A caller may name himself; the others count by their address.
    options.callerOf = [](const WebRequest& request) { return request.header("X-Caller").value_or(""); };
    server_ = std::make_unique<ovtest::LoopbackServer>(engine, options);
  }
  static std::string Request(const std::string& target, const std::string& headers = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
  }
  unsigned short port() const { return server_->port(); }

  ovtest::HeldRequests holds_;
  std::unique_ptr<ovtest::LoopbackServer> server_;
};

int Status(const std::string& head) { return ovtest::RawStatus(head); }
bool RetryAfter(const std::string& head) { return head.find("Retry-After: 1\r\n") != std::string::npos; }
std::size_t ContentLength(const std::string& head) {
  const std::size_t at = head.find("Content-Length: ");
  return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
}

// One caller (127.0.0.2) sends five held requests on five connections: one runs (his share of the two workers),
// two wait in his line and two are refused at once. Another caller (127.0.0.3) is answered meanwhile, on the
// worker the waiting ones leave free. Opened, the waiting ones run one after another, never two at once.
TEST_F(CallerShare, BeyondHisShareACallerWaitsInHisLineAndBeyondItIsRefused) {
  Start(2, 2, std::chrono::seconds(30));
  std::vector<std::unique_ptr<ovtest::HeldConnection>> flood;
  for (int i = 0; i < 5; ++i)
    flood.push_back(std::make_unique<ovtest::HeldConnection>(port(), "127.0.0.2", Request("/api/hold")));
  ASSERT_TRUE(holds_.UntilRunning(1));

  // The two beyond the line are answered at once, while the first still runs.
  std::vector<std::string> heads(flood.size());
  std::atomic<int> refused{0};
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < flood.size(); ++i) {
    readers.emplace_back([&, i] {
      heads[i] = flood[i]->AnswerHead();
      heads[i] += flood[i]->Read(ContentLength(heads[i]));
      if (Status(heads[i]) == 503) ++refused;
    });
  }
  for (int i = 0; i < 500 && refused < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(refused, 2) << "the requests beyond the line are answered at once";

  ovtest::HeldConnection other(port(), "127.0.0.3", Request("/api/quick"));
  EXPECT_EQ(Status(other.AnswerHead()), 200);
  EXPECT_EQ(holds_.running(), 1) << "the other caller was answered while the first caller's request still ran";
  EXPECT_EQ(holds_.served(), 0);

  holds_.Open();
  for (auto& reader : readers) reader.join();
  int served = 0, busy = 0;
  for (const std::string& head : heads) {
    if (Status(head) == 200) ++served;
    if (Status(head) == 503) {
      ++busy;
      EXPECT_TRUE(RetryAfter(head)) << head;
      EXPECT_NE(head.find("Server busy, please retry later"), std::string::npos) << head;  // the body's message
    }
  }
  EXPECT_EQ(served, 3);
  EXPECT_EQ(busy, 2);
  EXPECT_EQ(holds_.most(), 1);
}

// A waiting request whose wait runs out while the caller's one request still runs is answered 503 with
// Retry-After on its connection, which serves the next request once the caller has room again.
TEST_F(CallerShare, AWaitThatRunsOutIsAnsweredBusyAndTheConnectionServesOn) {
  Start(2, 4, std::chrono::milliseconds(300));
  ovtest::HeldConnection first(port(), "127.0.0.2", Request("/api/hold"));
  ASSERT_TRUE(holds_.UntilRunning(1));
  ovtest::HeldConnection second(port(), "127.0.0.2", Request("/api/quick"));
  const std::string head = second.AnswerHead();
  EXPECT_EQ(Status(head), 503) << head;
  EXPECT_TRUE(RetryAfter(head)) << head;
  EXPECT_EQ(head.find("Connection: close"), std::string::npos) << head;
  EXPECT_EQ(holds_.running(), 1);
  holds_.Open();
  EXPECT_EQ(Status(first.AnswerHead()), 200);
  second.Read(ContentLength(head));
  second.Send(Request("/api/quick"));
  EXPECT_EQ(Status(second.AnswerHead()), 200);
}

// Callers are what callerOf names, wherever they come from: requests naming one caller from two addresses share
// his one worker of the four, while a caller by his address alone (127.0.0.4) is another.
TEST_F(CallerShare, RequestsOfOneNamedCallerFromManyAddressesShareHisWorker) {
  Start(4, 8, std::chrono::seconds(30));
  std::vector<std::unique_ptr<ovtest::HeldConnection>> named;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.2", "127.0.0.3"})
    named.push_back(std::make_unique<ovtest::HeldConnection>(port(), from, Request("/api/hold", "X-Caller: demo\r\n")));
  ASSERT_TRUE(holds_.UntilRunning(1));
  ovtest::HeldConnection anonymous(port(), "127.0.0.4", Request("/api/hold"));
  EXPECT_TRUE(holds_.UntilRunning(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(holds_.running(), 2) << "one request of the named caller and the anonymous one";
  holds_.Open();
  for (auto& connection : named) EXPECT_EQ(Status(connection->AnswerHead()), 200);
  EXPECT_EQ(Status(anonymous.AnswerHead()), 200);
  EXPECT_EQ(holds_.most(), 2);
}

}  // namespace caller_share_test
