// Journey: a crowd of clients without a token sends logins that are refused, against the real service program on
// the demo SQLite database. Wrong passwords for one name, then for every name and staff number of the demo team
// (the administrator's aside), starve no one: meanwhile another client's "/api/system" is answered within 1 s
// and the administrator's login with a list within 2 s. Unknown names from a few clients and from many leave the
// database and its log within bounds: what the journal keeps of them is bounded per address, while a single
// refusal on the quiet service keeps its row. Wrong old passwords of one user's password change from a crowd keep
// no one waiting either. The crowds come from one address, which holds at most its share of the service's workers
// (beyond it and its line they are answered busy); the other client comes from another.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionDefinition.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpClient.h"
#include "tests/support/KeptConnection.h"
#include "tests/support/Ports.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempFolder.h"

namespace login_flood_test {

using Clock = std::chrono::steady_clock;
using ovtest::HttpAnswer;
namespace fs = std::filesystem;

// The demo database in a program folder of its own, with the service running on it.
struct DemoService {
  DemoService() {
    EXPECT_EQ(ovtest::CreateSqliteDatabase(database, true), 0);
    port = ovtest::FreePort();
    service = std::make_unique<ovtest::ServiceProcess>(
        temp.Dir() / "program",
        "[database]\nDriverID=SQLITE\nDatabase=" + database.string() +
            "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) + "\n",
        port);
  }
  std::uintmax_t FileSize(const std::string& suffix) const {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(database.string() + suffix, ec);
    return ec ? 0 : size;
  }
  // Has the service open as many database connections as a crowd makes it use, before the clock runs: each new
  // one first reads the whole schema, which under the sanitizers takes a while of its own.
  // The clients come from sixteen addresses, so that none of them meets its share of the workers.
  void WarmUp() const {
    std::vector<std::thread> clients;
    for (int i = 0; i < 64; ++i) {
      clients.emplace_back([this, i] {
        ovtest::HttpRequest request;
        request.target = "/api/system";
        request.from = "127.0.1." + std::to_string(1 + i % 16);
        ovtest::Send(port, request);
      });
    }
    for (auto& client : clients) client.join();
  }
  // Rows of the login journal, read beside the running service.
  std::int64_t JournalRows(const std::string& where = "1 = 1") const {
    platform::db::ConnectionDefinition definition;
    definition.driver = "SQLITE";
    definition.database = database.string();
    return platform::db::connect(definition)->open("select count(*) from restapilog where " + where).value(0).asInt();
  }

  ovtest::TempFolder temp;
  fs::path database = temp.Dir() / "demo.sqlite";
  unsigned short port = 0;
  std::unique_ptr<ovtest::ServiceProcess> service;
};

// A client on one kept-alive connection, as a browser or a script sends request after request; a new connection
// when the server closed the last.
class KeptClient {
 public:
  explicit KeptClient(unsigned short port) : connection_(port) {}

  // The answer's status and body; status 0 when none came.
  HttpAnswer Login(const std::string& name, const std::string& password) {
    return Send("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\njwtusername: " + name + "\r\njwtpassword: " + password +
                "\r\nContent-Length: 0\r\n\r\n");
  }
  HttpAnswer Post(const std::string& target, const std::string& token, const std::string& body) {
    return Send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthentication: bearer " + token +
                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                body);
  }

 private:
  HttpAnswer Send(const std::string& request) { return ovtest::ParseRawAnswer(connection_.Exchange(request)); }

  ovtest::KeptConnection connection_;
};

// Clients sending refused requests, each on a thread of its own, until stopped, each attempt once the answer to
// the one before is in and `pause` has passed; the answers counted by a key of each. (The clients run on the
// service's machine: without a pause, a crowd of them would take the cores that the service's answers need,
// whatever the service does.)
class Crowd {
 public:
  // One attempt of client number `c` on its connection; the key its answer is counted under.
  using Attempt = std::function<std::string(KeptClient& client, int c, int attempt)>;
  using Names = std::function<std::string(int client, int attempt)>;
  // Logins with wrong passwords for the names, counted by status × 100 + application error code.
  Crowd(unsigned short port, int clients, std::chrono::milliseconds pause, Names names)
      : Crowd(port, clients, pause, Attempt([names](KeptClient& client, int c, int attempt) {
                const HttpAnswer answer = client.Login(names(c, attempt), "wrong" + std::to_string(attempt));
                return std::to_string(answer.status * 100 +
                                      (answer.json.is_object() ? answer.json.value("apperrorcode", 0) : 0));
              })) {}
  Crowd(unsigned short port, int clients, std::chrono::milliseconds pause, Attempt send) {
    for (int c = 0; c < clients; ++c) {
      threads_.emplace_back([this, port, c, pause, send] {
        KeptClient client(port);
        for (int attempt = 0; !stop_; ++attempt) {
          const std::string key = send(client, c, attempt);
          {
            std::lock_guard guard(lock_);
            ++answers_[key];
          }
          if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
      });
    }
  }
  ~Crowd() { Stop(); }
  void Stop() {
    stop_ = true;
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  // Answers of that status (and application code: status × 100 + code), or of that key.
  int Count(int key) const { return Count(std::to_string(key)); }
  int Count(const std::string& key) const {
    std::lock_guard guard(lock_);
    const auto it = answers_.find(key);
    return it == answers_.end() ? 0 : it->second;
  }
  int Total() const {
    std::lock_guard guard(lock_);
    int total = 0;
    for (const auto& [key, count] : answers_) total += count;
    return total;
  }
  std::string Summary() const {
    std::lock_guard guard(lock_);
    std::string text;
    for (const auto& [key, count] : answers_) text += key + ": " + std::to_string(count) + "; ";
    return text;
  }

 private:
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::map<std::string, int> answers_;
  std::vector<std::thread> threads_;
};

// What another client sees meanwhile, round after round: the system information, and the administrator's login
// and a list (a busy answer to the login is retried after the time it names, within the same round). It comes from
// an address of its own (127.0.0.2): a caller of its own beside the crowd's address, which holds at most its share
// of the workers.
struct Probe {
  explicit Probe(unsigned short port) : port(port) {}
  HttpAnswer Call(const std::string& method, const std::string& target, const std::string& token = {},
                  ovtest::HeaderList headers = {}) const {
    ovtest::HttpRequest request;
    request.method = method;
    request.target = target;
    request.from = "127.0.0.2";
    request.headers = std::move(headers);
    if (!token.empty()) request.headers.emplace_back("Authentication", "bearer " + token);
    return ovtest::Send(port, request);
  }
  void Round() {
    auto started = Clock::now();
    const HttpAnswer system = Call("GET", "/api/system");
    systemWorst = std::max(systemWorst, Clock::now() - started);
    if (system.status != 200) failures.push_back("/api/system answered " + std::to_string(system.status));

    started = Clock::now();
    HttpAnswer login;
    for (int tries = 0; tries < 3; ++tries) {
      login = Call("POST", "/api/login", "", {{"jwtusername", "admin"}, {"jwtpassword", "admin"}});
      if (login.status != 503) break;
      std::this_thread::sleep_for(std::chrono::seconds(std::stoi("0" + login.header("Retry-After"))));
    }
    const std::string token = login.json.is_object() ? login.json.value("token", "") : "";
    const HttpAnswer list = Call("GET", "/api/clients", token);
    loginWorst = std::max(loginWorst, Clock::now() - started);
    if (login.status != 200 || list.status != 200)
      failures.push_back("login " + std::to_string(login.status) + ", list " + std::to_string(list.status));
    ++rounds;
  }
  // Rounds until `until`, a short pause between them.
  void Until(Clock::time_point until) {
    while (Clock::now() < until) {
      Round();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  unsigned short port;
  Clock::duration systemWorst{}, loginWorst{};
  std::vector<std::string> failures;
  int rounds = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(LoginFlood, WrongPasswordsForOneNameAndForManyKeepNoOneWaiting) {
  DemoService demo;
  ASSERT_TRUE(demo.service->Start());
  demo.WarmUp();
  // More clients than the service has workers on any machine it runs on here: each one waiting on another's
  // password check would hold one.
  constexpr int kClients = 64;
  constexpr std::chrono::milliseconds kPause(250);

  // The probes start once a crowd is under way: the first tries for a name are checked as any login is, until
  // three wrong passwords lock the user out.
  constexpr std::chrono::seconds kUnderWay(1);

  // One name.
  Probe one(demo.port);
  {
    Crowd crowd(demo.port, kClients, kPause, [](int, int) { return std::string("demo"); });
    std::this_thread::sleep_for(kUnderWay);
    one.Until(Clock::now() + std::chrono::seconds(6));
    crowd.Stop();
    EXPECT_GT(crowd.Total(), kClients) << crowd.Summary();
    // The lock-out stays exact: three wrong passwords within the window, every other attempt refused before
    // its password (or busy).
    EXPECT_EQ(crowd.Count(50005), 3) << crowd.Summary();
    EXPECT_EQ(crowd.Count(50005) + crowd.Count(50007) + crowd.Count(50300), crowd.Total()) << crowd.Summary();
  }
  EXPECT_LT(Seconds(one.systemWorst), 1.0) << one.rounds << " rounds";
  EXPECT_LT(Seconds(one.loginWorst), 2.0) << one.rounds << " rounds";
  EXPECT_TRUE(one.failures.empty()) << one.failures.front();

  // Every name and staff number of the demo team but the administrator's.
  const std::vector<std::string> names = {"demo", "2", "mmueller", "3", "jschmidt", "4"};
  Probe many(demo.port);
  {
    Crowd crowd(demo.port, kClients, kPause, [&](int client, int attempt) {
      return names[static_cast<std::size_t>(client + attempt) % names.size()];
    });
    std::this_thread::sleep_for(kUnderWay);
    many.Until(Clock::now() + std::chrono::seconds(6));
    crowd.Stop();
    EXPECT_GT(crowd.Total(), kClients) << crowd.Summary();
    EXPECT_EQ(crowd.Count(50005), 0) << "demo is still locked out; " << crowd.Summary();
  }
  EXPECT_LT(Seconds(many.systemWorst), 1.0) << many.rounds << " rounds";
  EXPECT_LT(Seconds(many.loginWorst), 2.0) << many.rounds << " rounds";
  EXPECT_TRUE(many.failures.empty()) << many.failures.front();
  EXPECT_EQ(demo.JournalRows("errorcode = 5 and user_nr is not null"), 3);
}

TEST(LoginFlood, WrongOldPasswordsOfOneUsersPasswordChangeKeepNoOneWaiting) {
  DemoService demo;
  ASSERT_TRUE(demo.service->Start());
  demo.WarmUp();
  const HttpAnswer login =
      ovtest::Call(demo.port, "POST", "/api/login", "", "", {{"jwtusername", "demo"}, {"jwtpassword", "demo"}});
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = login.json.value("token", "");
  const std::string change =
      R"({"jsonrpc":"2.0","id":1,"method":"UserSetPasswordCurrentUser","params":["Neu#2345x","wrong"]})";
  const std::string wrong = "Wrong old password.", lockedOut = "Too many login failures (3). Please wait 30 seconds.",
                    busy = "Server busy, please retry later";
  Probe probe(demo.port);
  {
    Crowd crowd(demo.port, 64, std::chrono::milliseconds(250), Crowd::Attempt([&](KeptClient& client, int, int) {
                  const HttpAnswer answer = client.Post("/api/jsonrpc", token, change);
                  // Beyond the user's share of the workers and its line: busy before the method is reached.
                  if (answer.status == 503) return busy;
                  if (!answer.json.is_object() || !answer.json.contains("error")) return std::to_string(answer.status);
                  return answer.json["error"].value("message", std::string());
                }));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    probe.Until(Clock::now() + std::chrono::seconds(6));
    crowd.Stop();
    EXPECT_GT(crowd.Total(), 64) << crowd.Summary();
    // Three wrong old passwords lock the user out; every other change is refused before its hash (or busy).
    EXPECT_EQ(crowd.Count(wrong), 3) << crowd.Summary();
    EXPECT_EQ(crowd.Count(wrong) + crowd.Count(lockedOut) + crowd.Count(busy), crowd.Total()) << crowd.Summary();
  }
  EXPECT_LT(Seconds(probe.systemWorst), 1.0) << probe.rounds << " rounds";
  EXPECT_LT(Seconds(probe.loginWorst), 2.0) << probe.rounds << " rounds";
  EXPECT_TRUE(probe.failures.empty()) << probe.failures.front();
  EXPECT_EQ(demo.JournalRows("errorcode = 5 and user_nr is not null"), 3);
}

TEST(LoginFlood, UnknownNamesFromAFewClientsAndFromManyLeaveTheDatabaseAndItsLogWithinBounds) {
  DemoService demo;
  ASSERT_TRUE(demo.service->Start());
  demo.WarmUp();
  const auto started = Clock::now();
  // A single refusal on the quiet service keeps its row.
  const std::int64_t before = demo.JournalRows();
  const HttpAnswer single =
      ovtest::Call(demo.port, "POST", "/api/login", "", "", {{"jwtusername", "nobody"}, {"jwtpassword", "x"}});
  EXPECT_EQ(single.json.value("apperrorcode", 0), 1) << single.body;
  EXPECT_EQ(demo.JournalRows("errormessage = 'User \"nobody\" not found'"), 1);
  const std::uintmax_t databaseBefore = demo.FileSize("");

  std::uintmax_t largestLog = 0;
  int attempts = 0;
  // A few clients as fast as they are answered, then many with a pause.
  for (const auto& [clients, pause] :
       {std::pair{4, std::chrono::milliseconds(0)}, std::pair{64, std::chrono::milliseconds(20)}}) {
    Crowd crowd(demo.port, clients, pause, [](int client, int attempt) {
      return "stranger" + std::to_string(client) + "x" + std::to_string(attempt);
    });
    for (const auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
      largestLog = std::max(largestLog, demo.FileSize("-wal"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    crowd.Stop();
    // Every one is refused as unknown, but those of the crowd's one address beyond its share of the workers and
    // its line, which are answered busy.
    attempts += crowd.Count(50001);
    EXPECT_EQ(crowd.Count(50001) + crowd.Count(50300), crowd.Total()) << crowd.Summary();
  }
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(Clock::now() - started).count();
  // The stream is far beyond what the journal keeps of one address (60 a minute).
  ASSERT_GT(attempts, 1000);
  EXPECT_LE(demo.JournalRows() - before, 60 * (minutes + 1)) << attempts << " refused logins";
  EXPECT_LE(demo.FileSize(""), databaseBefore + 4 * 1024 * 1024);
  EXPECT_LE(largestLog, 64u * 1024 * 1024);
  // And the service still answers as before.
  EXPECT_EQ(ovtest::Call(demo.port, "GET", "/api/system").status, 200);
}

}  // namespace login_flood_test
