// The real service stack for the JSON-RPC tests (ovtest::ServiceStackTest with the host's web module) with
// the time zone Europe/Berlin and the service clock pinned.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "tests/support/ServiceStack.h"
#include "tests/support/ZonePin.h"

namespace rpctest {

using Json = nlohmann::ordered_json;
using ovtest::Key;
using platform::db::Params;
using platform::db::Value;
using HttpResult = ovtest::HttpAnswer;

class JsonRpcServerTest : public ovtest::ServiceStackTest {
 protected:
  void SetUp() override {
    zone_ = std::make_unique<ovtest::ZonePin>("Europe/Berlin");
    clock_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 3, 10, 8, 0));
    ovtest::ServiceStackTest::SetUp();
  }

  void TearDown() override {
    ovtest::ServiceStackTest::TearDown();
    clock_.reset();
    zone_.reset();
  }

  void Exec(const std::string& sql, const Params& params = {}) { db_->execute(sql, params); }

  // A user who may log in with the password "pw", holding the rights through a group of his own.
  void AddUser(const std::string& userNr, const std::string& shortcut, const std::string& firstname,
               const std::string& lastname, const std::vector<std::string_view>& rights, bool admin = false) {
    Exec(
        "insert into users (user_nr, firstname, lastname, shortcut, email, password, persnr, loginmode, active, "
        "admin, securitylevel) values (:NR, :FN, :LN, :SC, :EM, :PW, :PN, 3, 1, :AD, 0)",
        {{"NR", userNr},
         {"FN", firstname},
         {"LN", lastname},
         {"SC", shortcut},
         {"EM", shortcut + "@example.test"},
         {"PW", OVHashPassword("pw", userNr)},
         {"PN", ++persnr_},
         {"AD", admin ? 1 : 0}});
    const std::string group = Key('9', persnr_);
    Exec("insert into usergroups (usergroup_nr, groupname) values (:G, :N)", {{"G", group}, {"N", shortcut}});
    Exec("insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
         {{"K", Key('8', persnr_)}, {"U", userNr}, {"G", group}});
    int n = 0;
    for (auto right : rights)
      Exec("insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", Key('7', persnr_ * 100 + ++n)}, {"G", group}, {"R", std::string(right)}});
  }

  HttpResult Post(const std::string& path, const std::string& body, const std::string& token,
                  ovtest::HeaderList headers = {}) {
    return ovtest::ServiceStackTest::Call("POST", path, token, body, std::move(headers));
  }

  std::string Login(const std::string& shortcut) { return ovtest::ServiceStackTest::Login(shortcut, "pw"); }

  // One JSON-RPC call; the whole response object.
  Json Call(const std::string& token, const std::string& method, Json params) {
    Json request = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}, {"id", ++id_}};
    const HttpResult answer = Post("/api/jsonrpc", request.dump(), token);
    EXPECT_EQ(answer.status, 200) << method << ": " << answer.body;
    return answer.json;
  }

  // The result, or "error: <message>" for an error answer: one value to compare in a table of calls.
  Json Answer(const std::string& token, const std::string& method, Json params) {
    const Json answer = Call(token, method, std::move(params));
    if (answer.contains("error")) return "error: " + answer["error"].value("message", std::string());
    return answer.value("result", Json());
  }

  // One call of a table and the answer it must give (as Answer writes it).
  struct AnswerCase {
    const char* what;
    std::string token, method;
    Json params, answer;
  };
  template <std::size_t N>
  void ExpectAnswers(const AnswerCase (&cases)[N]) {
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.token, c.method, c.params), c.answer) << c.what;
  }

  // The answer as JSON text with every occurrence of `key` replaced by "@key": the answers for two keys
  // compare equal when they differ only in the key they name.
  static std::string WithoutKey(const Json& answer, const std::string& key) {
    std::string text = answer.dump();
    for (std::size_t at = text.find(key); !key.empty() && at != std::string::npos; at = text.find(key, at))
      text.replace(at, key.size(), "@key");
    return text;
  }

  void SetNow(const char* local) { clock_->clock().setLocal(*TDateTime::parseSqlText(local)); }

  std::unique_ptr<ovtest::ZonePin> zone_;
  std::unique_ptr<TOVClockPin> clock_;
  int persnr_ = 0;
  int id_ = 0;
};

}  // namespace rpctest
