// Request bodies and the login, through the service's own web module on the real HTTP server: a request
// whose route needs a login and that carries no valid token is refused from its headers, before a byte of
// its body is read, so that unauthenticated uploads cost the service no memory; the login, the static
// files and the API with a token work as before, also while such requests arrive.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/core/OVFuncs.h"
#include "tests/support/ServiceStack.h"

namespace {

const std::string kUser = ovtest::Key('A', 1);

class BodyBeforeLogin : public ovtest::ServiceStackTest {
 protected:
  void Seed() override {
    ovtest::Exec(*db_,
                 "insert into users (user_nr, firstname, lastname, shortcut, password, loginmode, active, admin,"
                 " securitylevel) values (:NR, 'Web', 'User', 'WEBUSER', :PW, 3, 1, 1, 7)",
                 {{"NR", kUser}, {"PW", OVHashPassword("secret1", kUser)}});
  }
};

TEST_P(BodyBeforeLogin, LargeUnauthenticatedPostsAreRefusedUnreadWhileTheServiceServesOthers) {
  // 24 clients announce 60 MB each to the JSON-RPC endpoint and send only the first kilobytes: every one
  // gets its 401 (with the CORS headers a browser needs to read it) although the rest never comes.
  const std::string head =
      "POST /api/jsonrpc HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(60 << 20) + "\r\n\r\n";
  std::vector<std::string> answers(24);
  std::vector<std::thread> clients;
  for (auto& answer : answers)
    clients.emplace_back([&] { answer = ovtest::RawExchange(port_, head + std::string(16 << 10, '{')); });
  // Meanwhile the login and the static files answer.
  const std::string token = Login("WEBUSER", "secret1");
  EXPECT_EQ(Call("GET", "/index.html").status, 200);
  for (auto& client : clients) client.join();
  for (const auto& answer : answers) {
    EXPECT_EQ(ovtest::RawStatus(answer), 401) << answer.substr(0, 300);
    EXPECT_NE(answer.find("Authentication Required"), std::string::npos);
    EXPECT_NE(answer.find("Access-Control-Allow-Origin: *"), std::string::npos);
  }
  EXPECT_EQ(server_->server().BodyBytesInFlight(), 0u);

  // A forged token is refused the same way; the real one reaches the method with its body.
  std::string forged = token;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  EXPECT_EQ(
      ovtest::RawStatus(ovtest::RawExchange(port_, "POST /api/jsonrpc HTTP/1.1\r\nHost: x\r\nAuthentication: bearer " +
                                                       forged + "\r\n" + head.substr(head.find("Content-Type")) + "{")),
      401);
  const std::string call = R"({"jsonrpc":"2.0","id":7,"method":"GetUserClientCount","params":[]})";
  auto answer = Call("POST", "/api/jsonrpc", token, call);
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.json.value("id", 0), 7) << answer.body;
  EXPECT_TRUE(answer.json.contains("result")) << answer.body;
  // A REST route with a body the same: refused unread without a token, served with one.
  EXPECT_EQ(ovtest::RawStatus(ovtest::RawExchange(
                port_, "PUT /api/clients/x HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n{")),
            401);
  EXPECT_EQ(Call("POST", "/api/jsonrpc", {}, call).status, 401);
  EXPECT_EQ(Call("POST", "/api/jsonrpc", token, call).status, 200);
}

OV_INSTANTIATE_BACKENDS(BodyBeforeLogin);

}  // namespace
