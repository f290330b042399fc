// The real service program under load from 16 clients (REST creates, updates, deletes of time records, tasks
// and documents; JSON-RPC starts, pauses, stops, splits), on SQLite and on MariaDB, through the faults a
// deployment meets: a kill -9 in the middle of the load, the database server going away and coming back, two
// service instances on one database. Afterwards the database must be whole and its bookkeeping right: every
// stored total equals the sum of its live records, nobody runs two records, no number is given twice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/vxScrambler.h"
#include "db/DatabaseSetup.h"
#include "server/core/OVFuncs.h"
#include "tests/support/Bookkeeping.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Keys.h"
#include "tests/support/Passwords.h"
#include "tests/support/Ports.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace std::chrono_literals;
using ovtest::Json;
using ovtest::Key;
using Backend = ovdbtest::Backend;

constexpr int kUsers = 8;  // two clients per user, so that they contend for the user's running record
constexpr int kClients = 16;
constexpr int kProjects = 3;
const char* const kTokenSecret = "fault test signing secret, 0123456789";

std::string UserNr(int u) { return Key('A', u + 1); }
std::string ProjectNr(int p) { return Key('B', p + 1); }
std::string TaskNr(int u, int p) { return Key('F', u * kProjects + p + 1); }

// The seed every run starts from: eight administrators (password "pw") assigned to three projects of one
// client, each with a task of his own in every project.
void Seed(platform::db::Connection& db) {
  ovtest::LowerBcryptCost();
  db.execute("insert into clients (client_nr, clientname, clientid) values (:C, 'Kunde', 7)", {{"C", Key('C', 1)}});
  for (int p = 0; p < kProjects; ++p)
    db.execute(
        "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount,"
        " state, accountmode, teamproject, minutesneeded) values (:P, :C, :P, :N, :NUM, 1, 0, 2, 0, 0)",
        {{"P", ProjectNr(p)},
         {"C", Key('C', 1)},
         {"N", "Projekt " + std::to_string(p + 1)},
         {"NUM", std::to_string(p + 1)}});
  for (int u = 0; u < kUsers; ++u) {
    db.execute(
        "insert into users (user_nr, firstname, lastname, shortcut, password, persnr, loginmode, active, admin,"
        " securitylevel) values (:U, 'Last', :LN, :SC, :PW, :PN, 3, 1, 1, 0)",
        {{"U", UserNr(u)},
         {"LN", "User " + std::to_string(u)},
         {"SC", "user" + std::to_string(u)},
         {"PW", OVHashPassword("pw", UserNr(u))},
         {"PN", u + 1}});
    for (int p = 0; p < kProjects; ++p) {
      db.execute("insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
                 {{"K", Key('D', u * kProjects + p + 1)}, {"U", UserNr(u)}, {"P", ProjectNr(p)}});
      db.execute(
          "insert into todo (todo_nr, project_nr, user_nr, text, todonumber, taskstate, minutesneeded) values"
          " (:T, :P, :U, 'Aufgabe', :N, 0, 0)",
          {{"T", TaskNr(u, p)}, {"P", ProjectNr(p)}, {"U", UserNr(u)}, {"N", u * kProjects + p + 1}});
    }
  }
}

// "2025-mm-ddThh:mm:00" of day `day` after 2025-01-01, `minute` minutes after midnight.
std::string Stamp(int day, int minute) {
  using namespace std::chrono;
  const year_month_day date{sys_days{2025y / January / 1} + days{day % 360}};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:00", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), minute / 60 % 24, minute % 60);
  return text;
}

// The operations of the clients.
enum Operation { kCreate, kUpdate, kDelete, kStart, kPause, kStop, kRunning, kSplit, kTask, kDocument, kOperations };
constexpr const char* kOperationNames[kOperations] = {
    "REST create", "REST update", "REST delete", "start", "pause", "stop", "running read", "split", "task", "document"};

// What the clients saw.
struct LoadFigures {
  std::atomic<int> requests{0};
  std::atomic<int> succeeded[kOperations] = {};
  std::atomic<int> unanswered{0};  // no answer at all: the connection failed or the client's time-out passed

  bool EveryOperationSucceeded() const {
    for (const auto& count : succeeded)
      if (count.load() == 0) return false;
    return true;
  }
  std::string Text() const {
    std::string text =
        std::to_string(requests.load()) + " requests, " + std::to_string(unanswered.load()) + " unanswered; succeeded:";
    for (int i = 0; i < kOperations; ++i)
      text += std::string(" ") + kOperationNames[i] + " " + std::to_string(succeeded[i].load());
    return text;
  }
};

// 16 clients on the given service ports (client i on port i mod n), each acting for user i mod 8, each a
// stream of random operations until stopped.
class Load {
 public:
  Load(std::vector<unsigned short> ports, std::vector<std::string> tokens)
      : ports_(std::move(ports)), tokens_(std::move(tokens)) {}
  ~Load() { Stop(); }

  void Start() {
    for (int c = 0; c < kClients; ++c) clients_.emplace_back([this, c] { Client(c); });
  }
  // Runs the clients for that long, and on until every kind of operation has succeeded once (a loaded
  // machine serves fewer requests in the time) but no longer than ten times that; then stops them.
  void RunFor(std::chrono::milliseconds duration) {
    Start();
    std::this_thread::sleep_for(duration);
    for (int i = 0; i < 90 && !figures.EveryOperationSucceeded(); ++i) std::this_thread::sleep_for(duration / 10);
    Stop();
  }
  void Stop() {
    stop_ = true;
    for (auto& client : clients_) client.join();
    clients_.clear();
  }
  LoadFigures figures;

 private:
  void Client(int c) {
    std::mt19937 random(1234 + c);
    const int u = c % kUsers;
    const unsigned short port = ports_[c % ports_.size()];
    const std::string& token = tokens_[u];
    std::vector<std::string> records;
    int day = c * 20;
    auto call = [&](Operation operation, const std::string& method, const std::string& target, const Json& body) {
      ++figures.requests;
      auto answer = ovtest::Call(port, method, target, token, body.is_null() ? std::string() : body.dump());
      if (answer.status == 0) ++figures.unanswered;
      if ((answer.status == 200 || answer.status == 201) && !answer.json.contains("error"))
        ++figures.succeeded[operation];
      return answer;
    };
    auto rpc = [&](Operation operation, const char* method, Json params) {
      return call(operation, "POST", "/api/jsonrpc",
                  Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}, {"id", 1}});
    };
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    while (!stop_) {
      ++day;
      const int start = 6 * 60 + pick(240);
      // Half the records lie on the user's task of their project.
      const int p = pick(kProjects);
      const std::string project = ProjectNr(p);
      const std::string task = pick(2) ? TaskNr(u, p) : std::string();
      switch (pick(12)) {
        case 0:
        case 1: {
          Json record{{"project_nr", project},
                      {"fromtime", Stamp(day, start)},
                      {"tilltime", Stamp(day, start + 10 + pick(300))},
                      {"minutespause", pick(10)}};
          if (!task.empty()) record["todo_nr"] = task;
          auto answer = call(kCreate, "POST", "/api/times", record);
          if (answer.status == 201) records.push_back(answer.json.value("message", ""));
          break;
        }
        case 2:
          if (!records.empty())
            call(kUpdate, "PUT", "/api/times/" + records[pick(records.size())],
                 Json{{"project_nr", project},
                      {"fromtime", Stamp(day, start)},
                      {"tilltime", Stamp(day, start + pick(200))}});
          break;
        case 3:
          if (!records.empty()) {
            const std::size_t at = pick(records.size());
            call(kDelete, "DELETE", "/api/times/" + records[at], nullptr);
            records.erase(records.begin() + at);
          }
          break;
        case 4:
        case 5: {
          auto answer =
              rpc(kStart, "TimestampStart", {Stamp(day, start), "", "", project, task, "Last", "", "", "", -1, -1});
          if (answer.json.contains("result") && answer.json["result"].is_object())
            records.push_back(answer.json["result"].value("times_nr", ""));
          break;
        }
        case 6: rpc(kPause, "TimestampPause", {Stamp(day, start + pick(60)), ""}); break;
        case 7:
        case 8: rpc(kStop, "TimestampStop", {Stamp(day, start + pick(400)), "", ""}); break;
        case 9: {
          auto running = rpc(kRunning, "GetActiveTimestamp", {""});
          if (running.json.contains("result") && running.json["result"].is_object())
            rpc(kSplit, "TimestampSplit",
                {running.json["result"].value("times_nr", ""), Stamp(day, start + pick(120))});
          break;
        }
        case 10:
          call(kTask, "POST", "/api/tasks", Json{{"project_nr", project}, {"user_nr", UserNr(u)}, {"text", "Neu"}});
          break;
        default: call(kDocument, "POST", "/api/documents", Json{{"title", "Beleg"}, {"filename", "beleg.txt"}}); break;
      }
    }
  }

  std::vector<unsigned short> ports_;
  std::vector<std::string> tokens_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> clients_;
};

// Service programs in folders of their own on one database, their users' tokens, and the checks of the
// database afterwards.
class ServiceFaults {
 protected:
  // [database] of the settings file for `definition`; a network time-out in seconds for MariaDB.
  static std::string DatabaseSettings(const platform::db::ConnectionDefinition& definition, int networkTimeout = 10) {
    if (definition.driver == "SQLITE") return "[database]\nDriverID=SQLITE\nDatabase=" + definition.database + "\n";
    return "[database]\nDriverID=MYSQL\nServer=" + definition.server + "\nPort=" + std::to_string(definition.port) +
           "\nDatabase=" + definition.database + "\nUsername=" + definition.user +
           "\nPassword=" + EncryptString(definition.password) + "\nNetworkTimeout=" + std::to_string(networkTimeout) +
           "\n";
  }

  // A program folder of its own for instance `name` on a free port, on the database of `definition`; the stop's
  // grace period in seconds (the service's default when negative).
  std::unique_ptr<ovtest::ServiceProcess> Service(const std::string& name,
                                                  const platform::db::ConnectionDefinition& definition,
                                                  int networkTimeout = 10, int stopGrace = -1) {
    const unsigned short port = ovtest::FreePort();
    const std::string settings =
        "[general]\nServicename=" + name + "\nUseLogger=0\nuseauthorization=1\njwtsecret=" + kTokenSecret +
        "\n[Connection]\nBindToLocalhost=0\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n" +
        (stopGrace >= 0 ? "StopGraceSeconds=" + std::to_string(stopGrace) + "\n" : std::string()) +
        DatabaseSettings(definition, networkTimeout);
    return std::make_unique<ovtest::ServiceProcess>(folder_.Dir() / name, settings, port);
  }

  // Started, or what the program said.
  static ::testing::AssertionResult Started(ovtest::ServiceProcess& service) {
    if (service.Start()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program did not start: "
                                         << ovtest::ReadFile(service.folder() / "output.txt");
  }

  // The tokens of the eight users, from the login of that program (the instances share the signing secret).
  static std::vector<std::string> Tokens(unsigned short port) {
    std::vector<std::string> tokens;
    for (int u = 0; u < kUsers; ++u) {
      auto answer = ovtest::Call(port, "POST", "/api/login", {}, {},
                                 {{"jwtusername", "user" + std::to_string(u)}, {"jwtpassword", "pw"}});
      EXPECT_EQ(answer.status, 200) << answer.body;
      tokens.push_back(answer.json.is_object() ? answer.json.value("token", "") : "");
    }
    return tokens;
  }

  // The database is whole and its bookkeeping right.
  static void ExpectSound(platform::db::Connection& db, const char* when) {
    SCOPED_TRACE(when);
    if (schema::DialectOf(db) == schema::Dialect::SQLite) {
      auto check = db.open("PRAGMA integrity_check");
      EXPECT_EQ(check.value(0).asText(), "ok");
    } else {
      for (auto check = db.open("CHECK TABLE times, projects, userprojects, todo, documents"); !check.eof();
           check.next())
        if (check.value("Msg_type").asText() == "status") {
          EXPECT_EQ(check.value("Msg_text").asText(), "OK");
        }
    }
    for (const auto& fault : ovtest::HalfWrittenRecords(db)) ADD_FAILURE() << fault;
    for (const auto& fault : ovtest::BookkeepingFaults(db)) ADD_FAILURE() << fault;
    for (const auto& fault : ovtest::NumberingFaults(db)) ADD_FAILURE() << fault;
    auto records = db.open("select count(*) from times where storniert is null");
    EXPECT_GT(records.value(0).asInt(), 0) << "the load left no record to check";
  }

  // Every request was answered, and every kind of operation succeeded at least once.
  static void ExpectEveryOperationServed(const LoadFigures& figures) {
    std::cout << figures.Text() << std::endl;
    EXPECT_EQ(figures.unanswered.load(), 0) << figures.Text();
    for (int i = 0; i < kOperations; ++i) EXPECT_GT(figures.succeeded[i].load(), 0) << kOperationNames[i];
  }

  // The program answers a JSON-RPC call of a logged user.
  static void ExpectServing(unsigned short port, const std::string& token) {
    auto answer = ovtest::Call(port, "POST", "/api/jsonrpc", token,
                               R"({"jsonrpc":"2.0","method":"GetUserProjectCount","params":[],"id":1})");
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_TRUE(answer.json.contains("result")) << answer.body;
  }

  ovtest::TempFolder folder_;
};

// One seeded database of the test's own on each backend.
class FaultTest : public ovtest::DatabaseTest, public ServiceFaults {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (!IsSkipped()) Seed(*db_);
  }
};

// A clean run, then a run killed with SIGKILL in the middle of the load and started again.
TEST_P(FaultTest, KillNineUnderLoadKeepsTheDatabaseSound) {
  auto service = Service("OVFaultKill", database_->definition());
  ASSERT_TRUE(Started(*service));
  const auto tokens = Tokens(service->port());
  {
    Load load({service->port()}, tokens);
    load.RunFor(2s);
    ExpectEveryOperationServed(load.figures);
  }
  ExpectSound(*db_, "after a clean run");

  {
    Load load({service->port()}, tokens);
    load.Start();
    std::this_thread::sleep_for(2s);
    service->Kill();
    load.Stop();
  }
  ASSERT_TRUE(Started(*service));
  ExpectSound(*db_, "after kill -9 and a restart");
  ExpectServing(service->port(), tokens[0]);
}

// A request waiting for the database (here for the user's row, which another connection holds locked, up to
// the database's ten-second lock wait) does not hold the stop beyond its grace period: SIGTERM ends the program
// within seconds, its exit code says that it cut the request, and the request's transaction leaves nothing behind.
TEST_P(FaultTest, SigtermStopsWithinSecondsWhileARequestWaits) {
  auto service = Service("OVFaultStop", database_->definition(), 10, 1);
  ASSERT_TRUE(Started(*service));
  const auto tokens = Tokens(service->port());
  auto blocker = database_->connect();
  blocker->startTransaction();
  blocker->execute("update users set lastname = lastname where user_nr = :U", {{"U", UserNr(0)}});
  std::atomic<bool> answered{false};
  std::thread request([&] {
    const Json start{{"jsonrpc", "2.0"},
                     {"method", "TimestampStart"},
                     {"params", {Stamp(1, 480), "", "", ProjectNr(0), "", "", "", "", "", -1, -1}},
                     {"id", 1}};
    ovtest::Call(service->port(), "POST", "/api/jsonrpc", tokens[0], start.dump());
    answered = true;
  });
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(answered.load()) << "the start did not wait for the locked row";
  const auto signalled = std::chrono::steady_clock::now();
  const int code = service->Stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
  blocker->rollback();
  request.join();
  EXPECT_EQ(code, 1) << "a stop that cuts a request says so";
  EXPECT_LT(took, 8s) << "the program took " << took.count() << " ms to stop";
  EXPECT_EQ(db_->open("select count(*) from times").value(0).asInt(), 0);
  ASSERT_TRUE(Started(*service));
  ExpectServing(service->port(), tokens[0]);
}

// Two programs on one database, the clients spread over both: numbers stay unique, every user keeps one
// running record at most, the totals stay right.
TEST_P(FaultTest, TwoInstancesOnOneDatabaseKeepItSound) {
  auto first = Service("OVFaultFirst", database_->definition());
  auto second = Service("OVFaultSecond", database_->definition());
  ASSERT_TRUE(Started(*first));
  ASSERT_TRUE(Started(*second));
  {
    Load load({first->port(), second->port()}, Tokens(first->port()));
    load.RunFor(3s);
    ExpectEveryOperationServed(load.figures);
  }
  ExpectSound(*db_, "after two instances");
}

// A MariaDB server of this test's own (tests/mariadb.sh), which the test can take away and bring back
// without disturbing the server the other tests share.
class OwnMariaDb {
 public:
  OwnMariaDb() {
    const std::string exports = Run(Script() + " start 2>/dev/null");
    auto value = [&](const std::string& name) {
      const std::size_t at = exports.find(name + "=");
      if (at == std::string::npos) return std::string();
      std::size_t begin = at + name.size() + 1, end;
      if (exports[begin] == '\'') {
        end = exports.find('\'', ++begin);
      } else {
        end = exports.find_first_of(" \n", begin);
      }
      return exports.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    };
    folder_ = value("OV_TEST_MARIADB_DIR");
    definition_.driver = "MYSQL";
    definition_.server = value("OV_TEST_MARIADB_HOST");
    definition_.port = std::atoi(value("OV_TEST_MARIADB_PORT").c_str());
    definition_.user = value("OV_TEST_MARIADB_USER");
    definition_.password = value("OV_TEST_MARIADB_PASSWORD");
    definition_.database = value("OV_TEST_MARIADB_DATABASE");
  }
  ~OwnMariaDb() {
    if (!folder_.empty()) Run(Script() + " stop '" + folder_ + "' 2>/dev/null");
  }
  bool Running() const { return !folder_.empty() && definition_.port > 0; }
  // The server ends at once (kill -9); its data stays.
  void Halt() { Run(Script() + " halt '" + folder_ + "' 2>/dev/null"); }
  // The server runs again on its data and port.
  bool Resume() { return Run(Script() + " resume '" + folder_ + "' 2>/dev/null; echo $?") == "0\n"; }
  const platform::db::ConnectionDefinition& definition() const { return definition_; }

 private:
  // The shared server's folder must not leak in: "stop" would take that one instead of ours.
  static std::string Script() {
    return "env -u OV_TEST_MARIADB_DIR " + std::string(OV_SOURCE_DIR) + "/tests/mariadb.sh";
  }
  static std::string Run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char chunk[512];
      while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
      ::pclose(pipe);
    }
    return output;
  }
  std::string folder_;
  platform::db::ConnectionDefinition definition_;
};

class DatabaseOutage : public ::testing::Test, public ServiceFaults {};

// The database server goes away for a few seconds under load and comes back: requests meanwhile get an
// error answer (none hangs), the program keeps running, and once the server is back the same program serves
// every user again, its pool having dropped the broken sessions.
TEST_F(DatabaseOutage, RequestsAnswerWhileTheServerIsAwayAndSucceedOnceItIsBack) {
  if (ovdbtest::SkipWithoutMariaDb()) return;
  OwnMariaDb server;
  ASSERT_TRUE(server.Running()) << "tests/mariadb.sh start failed";
  {
    auto db = platform::db::connect(server.definition());
    schema::CreateSchema(*db, false);
    Seed(*db);
  }
  // Three seconds of network time-out: a session waits no longer on a server that does not answer.
  auto service = Service("OVFaultOutage", server.definition(), 3);
  ASSERT_TRUE(Started(*service));
  const auto tokens = Tokens(service->port());
  {
    Load load({service->port()}, tokens);
    load.Start();
    std::this_thread::sleep_for(1500ms);
    server.Halt();
    const int before = load.figures.requests.load();
    std::this_thread::sleep_for(3s);
    const int during = load.figures.requests.load() - before;
    ASSERT_TRUE(server.Resume());
    std::this_thread::sleep_for(2s);
    load.Stop();
    EXPECT_GT(during, 0) << "no request was answered while the server was away";
    EXPECT_EQ(load.figures.unanswered.load(), 0) << load.figures.Text();
    std::cout << "database away: " << load.figures.Text() << std::endl;
  }
  EXPECT_TRUE(service->Running());
  for (const auto& token : tokens) ExpectServing(service->port(), token);
  auto db = platform::db::connect(server.definition());
  ExpectSound(*db, "after the database server was away");
}

INSTANTIATE_TEST_SUITE_P(Backends, FaultTest, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         ovdbtest::backendParamName);

}  // namespace
