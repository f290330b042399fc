// Connections that hold the service's slots without requests, through the service's own settings and web module on
// the real HTTP server: clients from several addresses keep opening connections that send nothing or dribble a
// request line that never ends, far beyond the server's slots and each address's share, while another client logs
// in and lists, and is answered every time.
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

// One flooding address keeps `count` connections open, every other one sending a byte of a request line that never
// ends each 200 ms; each connection the server closes is opened again at once.
void Flood(unsigned short port, const std::string& from, int count, const std::atomic<bool>& stop) {
  std::vector<std::unique_ptr<ovtest::HeldConnection>> held(count);
  while (!stop) {
    for (int i = 0; i < count && !stop; ++i) {
      auto& connection = held[i];
      if (connection && !connection->Gone() && (i % 2 == 0 || connection->Send("G"))) continue;
      connection = std::make_unique<ovtest::HeldConnection>(port, from);
    }
    std::this_thread::sleep_for(200ms);
  }
}

TEST_P(ConnectionFlood, AClientLogsInAndListsWhileOthersHoldConnectionsWithoutRequests) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> flooders;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"})
    flooders.emplace_back(Flood, port_, std::string(from), 40, std::cref(stop));
  for (int i = 0; i < 1000 && server_->server().OpenConnections() < 64; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(server_->server().OpenConnections(), 64u);

  for (int round = 0; round < 6; ++round) {
    const std::string token = Login("WEBUSER", "secret1");
    const auto list = Get("/api/clients", token);
    EXPECT_EQ(list.status, 200) << "round " << round << ": " << list.body;
    std::this_thread::sleep_for(700ms);
  }
  stop = true;
  for (auto& flooder : flooders) flooder.join();
}

// The connections are the server's, whatever the database.
INSTANTIATE_TEST_SUITE_P(Backends, ConnectionFlood, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);

}  // namespace
