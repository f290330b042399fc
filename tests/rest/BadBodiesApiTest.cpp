// Bodies no client sends, through the real server on SQLite and MariaDB: arrays nested from a hundred to a million
// levels deep in every member of a JSON-RPC request and in REST bodies; malformed JSON, wrong types, huge numbers
// and invalid UTF-8, from several clients at once; objects of sixty thousand members from more clients than the
// server has workers while others log in. Each gets its answer and the service answers the next call.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/JsonParse.h"
#include "server/jsonrpc/JSONRPC.Engine.h"
#include "tests/rest/RestTestSupport.h"

namespace bad_bodies_test {

using resttest::Answer;
using resttest::Json;

// The text with "@" replaced by `value`.
std::string Put(std::string text, const std::string& value) { return text.replace(text.find('@'), 1, value); }

// The code of a JSON-RPC error answer; nullopt for any other answer.
std::optional<int> ErrorCode(const Answer& answer) {
  if (answer.status != 200 || !answer.json.is_object() || !answer.json.contains("error")) return std::nullopt;
  return answer.json["error"].value("code", 1);
}

// `levels` arrays inside each other.
std::string Nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

class BadBodies : public resttest::RestAndRpcServerTest {
 protected:
  void SetUp() override {
    RestAndRpcServerTest::SetUp();
    if (IsSkipped()) return;
    anna_ = Login("ANNA", "anna1");
    admin_ = Login("ADMIN", "admin1");
    ASSERT_FALSE(anna_.empty());
    ASSERT_FALSE(admin_.empty());
  }

  Answer Rpc(const std::string& body) { return Call("POST", "/api/jsonrpc", anna_, body); }
  Answer Rest(const std::string& body) { return Call("POST", "/api/clients", admin_, body); }

  // The service still answers a plain call: the logged user's own name.
  void ExpectServiceAnswers() {
    const Answer answer =
        Rpc(R"({"jsonrpc":"2.0","method":"GetUsername","params":[")" + resttest::kAnna + R"("],"id":1})");
    ASSERT_EQ(answer.status, 200) << "the service is gone";
    EXPECT_EQ(answer.json["result"].value("firstname", ""), "ANNA") << answer.body;
  }

  std::string anna_;
  std::string admin_;
};

TEST_P(BadBodies, NestingBeyondTheBoundIsRefusedInEveryMember) {
  const struct {
    const char* member;
    const char* body;  // "@" stands for the nested arrays
    int shallowCode;   // the answer when they nest a hundred levels
  } rpcRows[] = {
      {"params array", R"({"jsonrpc":"2.0","method":"GetUsername","params":[@],"id":1})", rpcInvalidParams},
      {"object in params", R"({"jsonrpc":"2.0","method":"GetUsername","params":[{"user_nr":@,"more":1}],"id":1})",
       rpcInvalidParams},
      {"params by name", R"({"jsonrpc":"2.0","method":"GetUsername","params":{"user_nr":@},"id":1})",
       rpcInvalidRequest},
      {"method", R"({"jsonrpc":"2.0","method":@,"params":[""],"id":1})", rpcInvalidRequest},
      {"jsonrpc", R"({"jsonrpc":@,"method":"GetUsername","params":[""],"id":1})", rpcInvalidRequest},
      {"id", R"({"jsonrpc":"2.0","method":"GetUsername","params":[""],"id":@})", rpcInvalidRequest},
      {"batch element", R"([{"jsonrpc":"2.0","method":"GetUsername","params":[@],"id":1}])", rpcInvalidRequest},
  };
  const struct {
    const char* member;
    const char* body;
    const char* shallowMessage;
  } restRows[] = {
      {"the body", "@", "Invalid body: a JSON object expected"},
      {"a member before others", R"({"clientname":@,"clientid":7})", "Invalid value for \"clientname\": text expected"},
  };
  for (const std::size_t levels : {100, 10000, 100000, 1000000}) {
    const bool deep = levels > static_cast<std::size_t>(platform::kJsonNestingLimit);
    const std::string nested = Nested(levels);
    for (const auto& row : rpcRows) {
      SCOPED_TRACE(std::string(row.member) + ", " + std::to_string(levels) + " levels");
      const Answer answer = Rpc(Put(row.body, nested));
      EXPECT_EQ(ErrorCode(answer), deep ? rpcInvalidRequest : row.shallowCode) << answer.body.substr(0, 300);
      if (deep && ErrorCode(answer)) {
        EXPECT_EQ(answer.json["error"].value("message", ""), "Invalid Request: JSON nested deeper than 256 levels");
        EXPECT_TRUE(answer.json["id"].is_null()) << answer.body;
      }
      ExpectServiceAnswers();
    }
    for (const auto& row : restRows) {
      SCOPED_TRACE(std::string("REST, ") + row.member + ", " + std::to_string(levels) + " levels");
      const Answer answer = Rest(Put(row.body, nested));
      EXPECT_EQ(answer.status, 400) << answer.body.substr(0, 200);
      EXPECT_EQ(answer.json.value("message", ""),
                deep ? "Invalid body: JSON nested deeper than 256 levels" : row.shallowMessage);
      ExpectServiceAnswers();
    }
  }
}

// Every kind of bad body, each sent by several clients at once, again and again: each gets its own error answer.
// Run it repeatedly under the sanitizers (--gtest_repeat) to catch what happens only now and then.
TEST_P(BadBodies, BadInputFromSeveralClientsAtOnce) {
  const std::string deep = Nested(1000);
  const struct {
    const char* what;
    std::string body;
    int code;  // of the JSON-RPC error
  } rpcRows[] = {
      {"empty", "", rpcParseError},
      {"cut short", R"({"jsonrpc":"2.0","method":)", rpcParseError},
      {"text after the request", R"({"jsonrpc":"2.0","method":"GetUsername","params":[""],"id":1} x)", rpcParseError},
      {"single quotes", "{'jsonrpc':'2.0'}", rpcParseError},
      {"a trailing comma", R"({"jsonrpc":"2.0","method":"GetUsername","params":["",],"id":1})", rpcParseError},
      {"a comment", R"(/**/{"jsonrpc":"2.0","method":"GetUsername","params":[""],"id":1})", rpcParseError},
      {"params a text", R"({"jsonrpc":"2.0","method":"GetUsername","params":"","id":1})", rpcInvalidRequest},
      {"version a number", R"({"jsonrpc":2.0,"method":"GetUsername","params":[""],"id":1})", rpcInvalidRequest},
      {"id true", R"({"jsonrpc":"2.0","method":"GetUsername","params":[""],"id":true})", rpcInvalidRequest},
      {"null for a text", R"({"jsonrpc":"2.0","method":"GetUsername","params":[null],"id":1})", rpcInvalidParams},
      {"an array for a text", R"({"jsonrpc":"2.0","method":"GetUsername","params":[[""]],"id":1})", rpcInvalidParams},
      {"a text for a Boolean", R"({"jsonrpc":"2.0","method":"SearchTasks","params":["","","true",5],"id":1})",
       rpcInvalidParams},
      {"an Integer beyond 32 bits", R"({"jsonrpc":"2.0","method":"SearchClients","params":["",2147483648],"id":1})",
       rpcInvalidParams},
      {"an Integer beyond 64 bits",
       R"({"jsonrpc":"2.0","method":"SearchClients","params":["",123456789012345678901234567890],"id":1})",
       rpcInvalidParams},
      {"an Integer of 1e400", R"({"jsonrpc":"2.0","method":"SearchClients","params":["",1e400],"id":1})",
       rpcParseError},
      {"an Integer of -1e400", R"({"jsonrpc":"2.0","method":"SearchClients","params":["",-1e400],"id":1})",
       rpcParseError},
      {"an id of 1e400", R"({"jsonrpc":"2.0","method":"GetUsername","params":[1],"id":1e400})", rpcParseError},
      {"a number of 100000 digits",
       R"({"jsonrpc":"2.0","method":"GetUsername","params":[)" + std::string(100000, '9') + "],\"id\":1}",
       rpcParseError},
      {"nested 1000 levels", R"({"jsonrpc":"2.0","method":"GetUsername","params":[)" + deep + "],\"id\":1}",
       rpcInvalidRequest},
      {"nested at the bound", R"({"jsonrpc":"2.0","method":"GetUsername","params":[)" + Nested(254) + "],\"id\":1}",
       rpcInvalidParams},
      {"nested one beyond", R"({"jsonrpc":"2.0","method":"GetUsername","params":[)" + Nested(255) + "],\"id\":1}",
       rpcInvalidRequest},
      {"unclosed nesting", R"({"jsonrpc":"2.0","method":"GetUsername","params":)" + std::string(1000, '['),
       rpcInvalidRequest},
      {"invalid UTF-8 in a text", "{\"jsonrpc\":\"2.0\",\"method\":\"GetUsername\",\"params\":[\"\xFF\"],\"id\":1}",
       rpcParseError},
      {"an overlong form in the method",
       "{\"jsonrpc\":\"2.0\",\"method\":\"Get\xC0\xAFUsername\",\"params\":[\"\"],\"id\":1}", rpcParseError},
      {"a byte outside any text", "{\"jsonrpc\":\"2.0\",\xFE\"method\":\"GetUsername\",\"params\":[\"\"],\"id\":1}",
       rpcParseError},
      {"a lone surrogate", R"({"jsonrpc":"2.0","method":"GetUsername","params":["\udc00"],"id":1})", rpcParseError},
      {"a NUL in a key", R"({"jsonrpc":"2.0","method":"GetTimestamp","params":["\u0000"],"id":1})", 0},
  };
  const struct {
    const char* what;
    std::string body;
  } restRows[] = {
      {"cut short", R"({"clientname":)"},
      {"invalid UTF-8", "{\"clientname\":\"\xFF\"}"},
      {"an array", "[]"},
      {"a text", "\"Acme\""},
      {"an object for a text", R"({"clientname":{}})"},
      {"a text for an integer", R"({"clientname":"X","clientid":"7"})"},
      {"an integer of 1e400", R"({"clientname":"X","clientid":1e400})"},
      {"an integer beyond 64 bits", R"({"clientname":"X","clientid":123456789012345678901234567890})"},
      {"nested 1000 levels", R"({"clientname":)" + deep + "}"},
  };

  std::mutex mutex;
  std::vector<std::string> wrong;  // what answered otherwise, with the answer
  auto client = [&] {
    for (int round = 0; round < 3; ++round) {
      for (const auto& row : rpcRows) {
        const Answer answer = Rpc(row.body);
        if (ErrorCode(answer) != row.code) {
          const std::lock_guard lock(mutex);
          wrong.push_back(std::string(row.what) + ": " + std::to_string(answer.status) + " " + answer.body);
        }
      }
      for (const auto& row : restRows) {
        const Answer answer = Rest(row.body);
        if (answer.status != 400 || !answer.json.is_object()) {
          const std::lock_guard lock(mutex);
          wrong.push_back(std::string("REST, ") + row.what + ": " + std::to_string(answer.status) + " " + answer.body);
        }
      }
    }
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < 6; ++i) clients.emplace_back(client);
  for (auto& thread : clients) thread.join();
  for (const std::string& line : wrong) ADD_FAILURE() << line.substr(0, 300);
  ExpectServiceAnswers();
}

// Objects of sixty thousand members as a time record, as JSON-RPC parameters by name and as an object
// parameter, from more clients at once than the server has workers: while they are read, another client is
// answered again and again (the system's state, a login), and each large body gets its own answer.
TEST_P(BadBodies, LargeObjectsFromManyClientsLeaveTheServiceToOthers) {
  std::string object = "{";
  for (int i = 0; i < 60000; ++i) object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  object += '}';
  const std::string rpc = R"({"jsonrpc":"2.0","method":"ProjectGetTaskCount","params":@,"id":1})";
  const struct {
    const char* what;
    std::string target;
    std::string body;
    std::string answer;  // a part of the answer's text
  } rows[] = {
      {"a time record", "/api/times", object, R"("message":"PROJECT_NR must not be empty")"},
      {"parameters by name", "/api/jsonrpc", Put(rpc, object), R"("message":"Invalid Request: \"params\" must be)"},
      {"an object parameter", "/api/jsonrpc",
       Put(rpc, "[{\"project_nr\":\"" + resttest::kProjectAlpha + "\"," + object.substr(1) + "]"), R"("result":)"},
  };

  std::atomic<int> running = 0;
  std::mutex mutex;
  std::vector<std::string> wrong;  // what answered otherwise, with the answer
  std::vector<std::thread> clients;
  for (int i = 0; i < 12; ++i) {
    ++running;
    clients.emplace_back([&, i] {
      const auto& row = rows[static_cast<std::size_t>(i) % std::size(rows)];
      const Answer answer = Call("POST", row.target, admin_, row.body);
      if (answer.body.find(row.answer) == std::string::npos) {
        const std::lock_guard lock(mutex);
        wrong.push_back(std::string(row.what) + ": " + std::to_string(answer.status) + " " + answer.body);
      }
      --running;
    });
  }
  int rounds = 0;
  do {
    ++rounds;
    const Answer system = Call("GET", "/api/system");
    EXPECT_EQ(system.status, 200) << "round " << rounds << ": " << system.body.substr(0, 200);
    EXPECT_FALSE(Login("BERT", "bert1").empty()) << "round " << rounds;
  } while (running > 0 && !HasFailure());
  for (auto& thread : clients) thread.join();
  for (const std::string& line : wrong) ADD_FAILURE() << line.substr(0, 300);
  ExpectServiceAnswers();
}

OV_INSTANTIATE_BACKENDS(BadBodies);

}  // namespace bad_bodies_test
