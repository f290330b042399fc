// The JSON-RPC 2.0 envelope through the real server: every framing error with its standard code, method
// failures with code 0, notifications without a body, and calls refused without a login.
#include "server/jsonrpc/Controller.JSONRPC.h"
#include "server/jsonrpc/JSONRPC.Engine.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"

using namespace rpctest;

namespace {

class Envelope : public JsonRpcServerTest {
 protected:
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    if (IsSkipped()) return;
    AddUser(Key('A', 1), "worker", "Walter", "Worker", {Userright::TimesEdit});
    token_ = Login("worker");
    ASSERT_FALSE(token_.empty());
  }
  std::string token_;
};

}  // namespace

TEST_P(Envelope, FramingErrorsAndNotifications) {
  const std::string unknownKey = Key('9', 1);
  struct Row {
    const char* what;
    std::string body;
    int status;
    std::optional<int> code;  // none: a success
    Json id;
    std::string message;  // when not empty: the exact error text
  } rows[] = {
      {"no JSON", "{\"jsonrpc\":", 200, rpcParseError, nullptr, "Parse error"},
      {"a batch", R"([{"jsonrpc":"2.0","method":"GetTimestamp","params":[""],"id":1}])", 200, rpcInvalidRequest,
       nullptr, "Invalid Request: batch requests are not supported"},
      {"not an object", R"("GetTimestamp")", 200, rpcInvalidRequest, nullptr, ""},
      {"no version", R"({"method":"GetTimestamp","params":[""],"id":2})", 200, rpcInvalidRequest, 2, ""},
      {"another version", R"({"jsonrpc":"1.0","method":"GetTimestamp","params":[""],"id":3})", 200, rpcInvalidRequest,
       3, ""},
      {"method no text", R"({"jsonrpc":"2.0","method":5,"params":[],"id":4})", 200, rpcInvalidRequest, 4, ""},
      {"params by name", R"({"jsonrpc":"2.0","method":"GetTimestamp","params":{"times_nr":""},"id":5})", 200,
       rpcInvalidRequest, 5, ""},
      {"id an object", R"({"jsonrpc":"2.0","method":"GetTimestamp","params":[""],"id":{}})", 200, rpcInvalidRequest,
       nullptr, ""},
      {"unknown method", R"({"jsonrpc":"2.0","method":"NoSuchMethod","params":[],"id":"a"})", 200, rpcMethodNotFound,
       "a", "Method not found: NoSuchMethod"},
      {"a helper method", R"({"jsonrpc":"2.0","method":"CreateDatamod","params":[],"id":6})", 200, rpcMethodNotFound, 6,
       ""},
      {"an empty method name", R"({"jsonrpc":"2.0","method":"","params":[],"id":7})", 200, rpcMethodNotFound, 7, ""},
      {"one parameter too many", R"({"jsonrpc":"2.0","method":"GetTimestamp","params":["",""],"id":8})", 200,
       rpcInvalidParams, 8, "Invalid params: GetTimestamp takes 1 parameters, got 2"},
      {"none at all", R"({"jsonrpc":"2.0","method":"GetTimestamp","id":9})", 200, rpcInvalidParams, 9, ""},
      {"a number for a text", R"({"jsonrpc":"2.0","method":"GetTimestamp","params":[42],"id":10})", 200,
       rpcInvalidParams, 10, "Invalid params: parameter 1 of GetTimestamp must be string, got number"},
      {"a text for an Integer", R"({"jsonrpc":"2.0","method":"GetActiveTimestamps","params":["2","",false,0],"id":11})",
       200, rpcInvalidParams, 11, ""},
      {"a method failure", R"({"jsonrpc":"2.0","method":"GetTimestamp","params":[""],"id":12})", 200, 0, 12,
       "Parameter \"times_nr\" missing."},
      {"a key that is no GUID", R"({"jsonrpc":"2.0","method":"gettimestamp","params":["x1"],"id":13})", 200, 0, 13,
       "Parameter \"times_nr\" is not valid. \"x1\""},
      {"a key with text after ';' is no key either",
       R"({"jsonrpc":"2.0","method":"GetTimestamp","params":[")" + unknownKey + R"(;junk"],"id":14})", 200, 0, 14,
       "Parameter \"times_nr\" is not valid. \"" + unknownKey + ";junk\""},
      {"id null is a request",
       R"({"jsonrpc":"2.0","method":"GetTimestamp","params":[")" + unknownKey + R"("],"id":null})", 200, std::nullopt,
       nullptr, ""},
      {"a notification", R"({"jsonrpc":"2.0","method":"GetTimestamp","params":[""]})", 204, std::nullopt, nullptr, ""},
      {"a notification of an unknown method", R"({"jsonrpc":"2.0","method":"Nope"})", 204, std::nullopt, nullptr, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const HttpResult answer = Post("/api/jsonrpc", row.body, token_);
    EXPECT_EQ(answer.status, row.status) << answer.body;
    if (row.status == 204) {
      EXPECT_EQ(answer.body, "");
      continue;
    }
    ASSERT_TRUE(answer.json.is_object()) << answer.body;
    EXPECT_EQ(answer.json["jsonrpc"], "2.0");
    EXPECT_EQ(answer.json["id"], row.id);
    if (!row.code) {
      ASSERT_TRUE(answer.json.contains("result")) << answer.body;
      EXPECT_FALSE(answer.json.contains("error"));
      EXPECT_EQ(answer.json["result"]["times_nr"], "") << "an object with empty fields";
      continue;
    }
    ASSERT_TRUE(answer.json.contains("error")) << answer.body;
    EXPECT_FALSE(answer.json.contains("result"));
    EXPECT_EQ(answer.json["error"]["code"], *row.code) << answer.body;
    if (!row.message.empty()) {
      EXPECT_EQ(answer.json["error"]["message"], row.message);
    }
  }

  // A notification runs: the comment is set although no answer came back.
  Exec("insert into projects (project_nr, parent_project_nr, projectname) values (:P, :P, 'Projekt')",
       {{"P", Key('B', 1)}});
  Exec("insert into times (times_nr, user_nr, project_nr, fromtime, itemdate) values (:K, :U, :P, :F, :F)",
       {{"K", Key('6', 1)},
        {"U", Key('A', 1)},
        {"P", Key('B', 1)},
        {"F", Value(platform::db::DateTime{2025, 3, 10, 9, 0, 0})}});
  const HttpResult note =
      Post("/api/jsonrpc",
           R"({"jsonrpc":"2.0","method":"TimestampSetComment","params":[")" + Key('6', 1) + R"(","quiet"]})", token_);
  EXPECT_EQ(note.status, 204);
  EXPECT_EQ(db_->open("select comment from times where times_nr = :K", {{"K", Key('6', 1)}}).value(0).asText(),
            "quiet");
}

TEST_P(Envelope, CallsNeedALogin) {
  const std::string body = R"({"jsonrpc":"2.0","method":"GetTimestamp","params":[""],"id":1})";
  EXPECT_EQ(Post("/api/jsonrpc", body, "").status, 401);
  EXPECT_EQ(Post("/api/jsonrpc", body, "not.a.token").status, 401);
  const ovtest::HttpAnswer get =
      ovtest::RawRequest("127.0.0.1", port_,
                         "GET /api/jsonrpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthentication: bearer " + token_ +
                             "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(get.status, 405) << "only POST reaches the dispatcher";
  // The next request works.
  EXPECT_EQ(Post("/api/jsonrpc", body, token_).json["error"]["message"], "Parameter \"times_nr\" missing.");
}

OV_INSTANTIATE_BACKENDS(Envelope);
