// One user floods the service with slow requests from many connections, through the service's own settings (the
// default share of the workers per caller), its web module (the real login, the caller of each request told by his
// token) and the real HTTP server of eight workers: his requests beyond his share of two never run at once, those
// beyond his line are answered 503 with Retry-After, and tokens of his two logins count as one caller. Another
// user's login and list are answered meanwhile, while the flood's requests are still held.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/core/OVFuncs.h"
#include "server/host/OVServerSetup.h"
#include "server/host/WebModuleOV.h"
#include "tests/support/HeldConnection.h"
#include "tests/support/HeldRequests.h"
#include "tests/support/ServiceStack.h"

namespace caller_share_flood_test {

using namespace std::chrono_literals;

ovtest::HeldRequests* gHeld = nullptr;

// A route made slow: each request stays until the test lets it go. It needs a login, as every route but a few.
class SlowController : public platform::web::WebController {
 public:
  void Hold() {
    gHeld->Hold();
    Render(platform::web::Json{{"held", true}});
  }
};

class CallerShareFlood : public ovtest::ServiceStackTest {
 protected:
  static inline const std::string kAdmin = ovtest::Key('A', 1);
  static inline const std::string kFlooder = ovtest::Key('A', 2);

  void SetUp() override {
    gHeld = &held_;
    ServiceStackTest::SetUp();
  }
  void TearDown() override {
    held_.Open();
    ServiceStackTest::TearDown();
    gHeld = nullptr;
  }
  void Seed() override {
    for (const auto& [nr, shortcut, password, admin] :
         {std::tuple{kAdmin, "WEBUSER", "secret1", 1}, std::tuple{kFlooder, "FLOODER", "secret2", 0}}) {
      ovtest::Exec(*db_,
                   "insert into users (user_nr, firstname, lastname, shortcut, password, loginmode, active, admin,"
                   " securitylevel) values (:NR, 'Web', :SC, :SC, :PW, 3, 1, :AD, 7)",
                   {{"NR", nr}, {"SC", shortcut}, {"PW", OVHashPassword(password, nr)}, {"AD", admin}});
    }
  }
  std::shared_ptr<platform::web::WebEngine> BuildEngine() override {
    auto engine = ServiceStackTest::BuildEngine();
    engine->AddController(platform::web::RegisterController<SlowController>(
        "Controller.Slow.TSlowController", "/api/slow",
        {{platform::web::kGet, "", "Hold", platform::web::Action(&SlowController::Hold)}}));
    return engine;
  }
  // The bounds the service reads from its settings (the share per caller at its default) and its callers, on a
  // server of eight workers: two per caller. The line's wait is long enough for the slowest machine.
  void ServerOptions(platform::web::HttpServerOptions& options) override {
    TOVServiceSettings settings(TOVSettingsReader::Service, folder_.Path());
    settings.Load(ini_.string());
    OVSetConnectionLimits(OVReadServerSettings(settings, folder_.Path()), options);
    options.workerThreads = 8;
    options.callerWait = 60s;
    options.callerOf = module_->CallerOf();
  }

  ovtest::HeldRequests held_;
};

std::size_t ContentLength(const std::string& head) {
  const std::size_t at = head.find("Content-Length: ");
  return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
}

TEST_P(CallerShareFlood, OneUserBeyondHisShareWaitsOrIsRefusedWhileAnotherLogsInAndLists) {
  // Two logins of the flooding user, a second apart: two tokens, one caller.
  const std::string first = Login("FLOODER", "secret2");
  std::this_thread::sleep_for(1100ms);
  const std::string second = Login("FLOODER", "secret2");
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, second);

  // Twelve slow requests from two addresses, each token on both: two run (his share), eight wait (his line),
  // two are answered at once.
  std::vector<std::unique_ptr<ovtest::HeldConnection>> flood;
  for (int i = 0; i < 12; ++i) {
    flood.push_back(std::make_unique<ovtest::HeldConnection>(
        port_, i % 2 ? "127.0.0.2" : "127.0.0.3",
        "GET /api/slow HTTP/1.1\r\nHost: x\r\nAuthentication: bearer " + (i % 4 < 2 ? first : second) + "\r\n\r\n"));
  }
  std::vector<std::string> answers(flood.size());
  std::atomic<int> refused{0};
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < flood.size(); ++i) {
    readers.emplace_back([&, i] {
      answers[i] = flood[i]->AnswerHead();
      answers[i] += flood[i]->Read(ContentLength(answers[i]));
      if (ovtest::RawStatus(answers[i]) == 503) ++refused;
    });
  }
  ASSERT_TRUE(held_.UntilRunning(2));
  for (int i = 0; i < 1000 && refused < 2; ++i) std::this_thread::sleep_for(10ms);

  // The other user is served while the flood is held.
  const std::string token = Login("WEBUSER", "secret1");
  const auto list = Get("/api/clients", token);
  EXPECT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(held_.running(), 2);
  EXPECT_EQ(held_.served(), 0) << "the flood's requests still held while the other user was answered";

  held_.Open();
  for (auto& reader : readers) reader.join();
  int served = 0, busy = 0;
  for (const std::string& answer : answers) {
    const int status = ovtest::RawStatus(answer);
    served += status == 200;
    if (status == 503) {
      ++busy;
      EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos) << answer;
      EXPECT_NE(answer.find("Server busy, please retry later"), std::string::npos) << answer;
    }
  }
  EXPECT_EQ(served, 10);
  EXPECT_EQ(busy, 2);
  EXPECT_EQ(held_.most(), 2) << "his requests beyond his share never ran at once";
}

// The share is the server's, whatever the database.
INSTANTIATE_TEST_SUITE_P(Backends, CallerShareFlood, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);

}  // namespace caller_share_flood_test
