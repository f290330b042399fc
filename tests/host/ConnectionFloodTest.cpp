// Connections that hold the service's slots without being served, through the service's own settings and web module
// on the real HTTP server: clients from several addresses keep opening connections, far beyond the server's slots
// and each address's share, that send nothing or dribble a request line that never ends, that send a header line
// at a time, or that send a login's head and then its body a byte at a time, while another client logs in and
// lists, and is answered every time.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/core/OVFuncs.h"
#include "server/host/OVServerSetup.h"
#include "tests/support/HeldConnection.h"
#include "tests/support/ServiceStack.h"

namespace {

using namespace std::chrono_literals;

class ConnectionFlood : public ovtest::ServiceStackTest {
 protected:
  static inline const std::string kUser = ovtest::Key('A', 1);

  std::string Settings() const override {
    return ServiceStackTest::Settings() + "[Connection]\nMaxConnectionsPerAddress=16\nRequestLineTimeoutSeconds=2\n";
  }
  void Seed() override {
    ovtest::Exec(*db_,
                 "insert into users (user_nr, firstname, lastname, shortcut, password, loginmode, active, admin,"
                 " securitylevel) values (:NR, 'Web', 'User', 'WEBUSER', :PW, 3, 1, 1, 7)",
                 {{"NR", kUser}, {"PW", OVHashPassword("secret1", kUser)}});
  }
  // The bounds the service reads from its settings, on a server of 64 slots.
  void ServerOptions(platform::web::HttpServerOptions& options) override {
    TOVServiceSettings settings(TOVSettingsReader::Service, folder_.Path());
    settings.Load(ini_.string());
    TOVServerSettings server = OVReadServerSettings(settings, folder_.Path());
    server.maxConnections = 64;
    OVSetConnectionLimits(server, options);
  }
};

// What each flooding connection sends when it opens, and then each 200 ms (every other one only, when `everyOther`).
struct Flood {
  const char* name;
  std::string opening;
  std::string piece;
  bool everyOther = false;
};
const Flood kFloods[] = {
    {"silent or a request line that never ends", "", "G", true},
    {"a header line at a time", "GET /api/clients HTTP/1.1\r\nHost: x\r\n", "X-Slow: s\r\n"},
    {"a login's body a byte at a time",
     "POST /api/login HTTP/1.1\r\nHost: x\r\njwtusername: WEBUSER\r\njwtpassword: secret1\r\n"
     "Content-Length: 100000\r\n\r\n",
     "b"},
};

// One flooding address keeps `count` connections open that send as `flood` says; each connection the server closes
// is opened again at once.
void FloodFrom(unsigned short port, const std::string& from, int count, const Flood& flood,
               const std::atomic<bool>& stop) {
  std::vector<std::unique_ptr<ovtest::HeldConnection>> held(count);
  while (!stop) {
    for (int i = 0; i < count && !stop; ++i) {
      auto& connection = held[i];
      if (connection && !connection->Gone() && ((flood.everyOther && i % 2 == 0) || connection->Send(flood.piece)))
        continue;
      connection = std::make_unique<ovtest::HeldConnection>(port, from, flood.opening);
    }
    std::this_thread::sleep_for(200ms);
  }
}

TEST_P(ConnectionFlood, AClientLogsInAndListsWhileOthersHoldConnectionsSendingSlowly) {
  for (const Flood& flood : kFloods) {
    SCOPED_TRACE(flood.name);
    std::atomic<bool> stop{false};
    std::vector<std::thread> flooders;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"})
      flooders.emplace_back(FloodFrom, port_, std::string(from), 40, std::cref(flood), std::cref(stop));
    for (int i = 0; i < 1000 && server_->server().OpenConnections() < 64; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(server_->server().OpenConnections(), 64u);

    for (int round = 0; round < 4; ++round) {
      const std::string token = Login("WEBUSER", "secret1");
      const auto list = Get("/api/clients", token);
      EXPECT_EQ(list.status, 200) << "round " << round << ": " << list.body;
      std::this_thread::sleep_for(700ms);
    }
    stop = true;
    for (auto& flooder : flooders) flooder.join();
  }
}

// The connections are the server's, whatever the database.
INSTANTIATE_TEST_SUITE_P(Backends, ConnectionFlood, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);

}  // namespace
