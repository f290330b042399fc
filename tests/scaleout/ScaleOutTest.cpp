// Three real OVCloudService programs, each on a different node of a three-node Galera cluster
// (tests/galera.sh), behind haproxy round-robin on one port. Sixteen clients drive the mixed load of a team
// through the balancer for a few seconds; afterwards the database must hold unique numbers, at most one
// running record per user and totals equal to the sum of their live records, and no client may have seen
// a failure that retrying the transaction should have absorbed. A second run kills one node mid-run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "common/vxScrambler.h"
#include "db/DatabaseSetup.h"
#include "platform/db/Connection.h"
#include "server/core/OVFuncs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Keys.h"
#include "tests/support/Passwords.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ovtest::HttpAnswer;
using ovtest::Json;
using ovtest::Key;
using platform::db::Params;
using platform::db::Value;

namespace {

constexpr int kNodes = 3;
constexpr int kUsers = 8;
constexpr int kClients = 16;  // two per user, so that starts of one user race on different instances
constexpr int kProjects = 3;
// The instances' [database] NetworkTimeout: a request to an instance whose node is gone must be answered
// within it. It must outlast the stall of the surviving nodes' commits while the cluster drops a killed node
// (up to its 3 s inactivity time-out, longer on a loaded machine), as the service's default of 30 s does.
constexpr int kNetworkTimeoutSeconds = 10;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Script() { return std::string(OV_SOURCE_DIR) + "/tests/galera.sh"; }

// What tests/galera.sh exported.
struct Cluster {
  std::string host = Env("OV_TEST_GALERA_HOST");
  std::vector<int> ports;
  std::string user = Env("OV_TEST_GALERA_USER");
  std::string password = Env("OV_TEST_GALERA_PASSWORD");

  Cluster() {
    std::istringstream list(Env("OV_TEST_GALERA_PORTS"));
    for (int port; list >> port;) ports.push_back(port);
  }
  bool available() const { return !Env("OV_TEST_GALERA_DIR").empty() && ports.size() == kNodes && !user.empty(); }

  platform::db::ConnectionDefinition Definition(int node, const std::string& database) const {
    platform::db::ConnectionDefinition d;
    d.name = "GALERA" + std::to_string(node);
    d.driver = "MYSQL";
    d.server = host;
    d.port = ports.at(node);
    d.user = user;
    d.password = password;
    d.database = database;
    return d;
  }

  // Runs `tests/galera.sh kill|restart N` (node counted from 0 here, from 1 there).
  bool Node(const char* action, int node) const {
    const std::string command = Script() + " " + action + " " + std::to_string(node + 1) + " 2>&1";
    return std::system(command.c_str()) == 0;
  }
};

fs::path Program() { return fs::path(OV_BINARY_DIR) / "server/host/OVCloudService"; }

std::string HaproxyPath() {
  for (const char* path : {"/usr/sbin/haproxy", "/usr/bin/haproxy"})
    if (fs::exists(path)) return path;
  return {};
}

// "2025-01-06T08:00:00" plus minutes: the records of the run lie in the past, each user's one after the other.
std::string ClientTime(int minutes) {
  const std::time_t at = 1736150400 + static_cast<std::time_t>(minutes) * 60;  // 2025-01-06 08:00 UTC
  std::tm parts{};
  ::gmtime_r(&at, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  return text;
}

// How one answer counts for the checks.
enum class Outcome { Ok, BusinessError, Failure };

// A failure the transaction retry exists to absorb, or the database session giving up under the request.
bool IsDatabaseFailure(const std::string& message) {
  for (const char* text : {"eadlock", "try restarting transaction", "WSREP", "ertification", "Lock wait timeout",
                           "Lost connection", "server has gone away", "Can't connect", "connection"}) {
    if (message.find(text) != std::string::npos) return true;
  }
  return false;
}

struct Tally {
  std::mutex mutex;
  std::map<std::string, int> ok, business, failures;  // by operation / message
  std::vector<std::string> failureSamples;
  int total = 0;

  void Add(const std::string& what, Outcome outcome, const std::string& detail) {
    std::lock_guard lock(mutex);
    ++total;
    switch (outcome) {
      case Outcome::Ok: ++ok[what]; break;
      case Outcome::BusinessError: ++business[what + ": " + detail]; break;
      case Outcome::Failure:
        ++failures[what];
        if (failureSamples.size() < 20) failureSamples.push_back(what + ": " + detail);
        break;
    }
  }
  std::string Summary() {
    std::lock_guard lock(mutex);
    std::string text = std::to_string(total) + " requests\n";
    for (const auto& [what, n] : ok) text += "  ok " + what + ": " + std::to_string(n) + "\n";
    for (const auto& [what, n] : business) text += "  refused " + what + " (" + std::to_string(n) + ")\n";
    for (const auto& [what, n] : failures) text += "  FAILED " + what + ": " + std::to_string(n) + "\n";
    for (const auto& sample : failureSamples) text += "    " + sample + "\n";
    return text;
  }
  int Failures() {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& [what, count] : failures) n += count;
    return n;
  }
};

class ScaleOut : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cluster_.available())
      GTEST_SKIP()
          << "no Galera cluster: OV_TEST_GALERA_* not set (start one with `eval \"$(tests/galera.sh start)\"`)";
    haproxy_ = HaproxyPath();
    if (haproxy_.empty()) GTEST_SKIP() << "haproxy is not installed (Debian package haproxy)";
    ovtest::LowerBcryptCost();
    static std::atomic<int> counter{0};
    database_ = "ovscale_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    auto admin = platform::db::connect(cluster_.Definition(0, ""));
    admin->execute("CREATE DATABASE " + database_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    db_ = platform::db::connect(cluster_.Definition(0, database_));
    // Reads of the checks see every write the cluster has committed, whichever node took it.
    db_->execute("SET SESSION wsrep_sync_wait = 1");
    schema::CreateSchema(*db_, false);
    Seed();
    StartInstances();
    StartBalancer();
  }

  void TearDown() override {
    balancer_.reset();
    instances_.clear();
    db_.reset();
    if (database_.empty()) return;
    for (int node = 0; node < kNodes; ++node) {
      try {
        platform::db::connect(cluster_.Definition(node, ""))->execute("DROP DATABASE IF EXISTS " + database_);
        break;
      } catch (const std::exception&) {}
    }
  }

  void Exec(const std::string& sql, const Params& params = {}) { db_->execute(sql, params); }

  void Seed() {
    Exec("insert into clients (client_nr, clientname, clientid) values (:C, 'Kunde', 1)", {{"C", kClient}});
    for (int p = 0; p < kProjects; ++p) {
      projects_.push_back(Key('B', p + 1));
      Exec(
          "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount, "
          "state, accountmode, teamproject, minutesneeded) values (:P, :C, :P, :N, :NUM, 1, 0, 2, 0, 0)",
          {{"P", projects_.back()},
           {"C", kClient},
           {"N", "Projekt " + std::to_string(p + 1)},
           {"NUM", std::to_string(p + 1)}});
    }
    for (int u = 0; u < kUsers; ++u) {
      const std::string user = Key('A', u + 1);
      users_.push_back(user);
      const std::string shortcut = "worker" + std::to_string(u + 1);
      Exec(
          "insert into users (user_nr, firstname, lastname, shortcut, email, password, persnr, loginmode, active, "
          "admin, securitylevel) values (:NR, 'Walter', :LN, :SC, :EM, :PW, :PN, 3, 1, 1, 0)",
          {{"NR", user},
           {"LN", shortcut},
           {"SC", shortcut},
           {"EM", shortcut + "@example.test"},
           {"PW", OVHashPassword("pw", user)},
           {"PN", u + 1}});
      for (const std::string& project : projects_)
        Exec("insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
             {{"K", OVNewGuid()}, {"U", user}, {"P", project}});
      tasks_.push_back(Key('F', u + 1));
      Exec(
          "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, todonumber, taskstate, minutesneeded) "
          "values (:T, :P, :U, :U, 'Aufgabe', :N, 2, 0)",
          {{"T", tasks_.back()}, {"P", projects_[0]}, {"U", user}, {"N", u + 1}});
    }
    // The failed logins the lock-out counts are kept here, whichever instance counted them.
    Exec(
        "insert into users (user_nr, firstname, lastname, shortcut, email, password, persnr, loginmode, active, "
        "admin, securitylevel) values (:NR, 'Gast', 'Gast', 'guest', 'guest@example.test', :PW, 99, 3, 1, 0, 0)",
        {{"NR", kGuest}, {"PW", OVHashPassword("right", kGuest)}});
  }

  void StartInstances() {
    const std::string secret = OVNewGuid() + OVNewGuid();
    for (int i = 0; i < kNodes; ++i) {
      const fs::path dir = folder_.Dir() / ("instance" + std::to_string(i + 1));
      fs::create_directories(dir / "www");
      const fs::path program = dir / "OVCloudService";
      std::error_code ec;
      fs::create_hard_link(Program(), program, ec);
      if (ec) fs::copy_file(Program(), program);
      ovtest::TempFolder::WriteFile(dir / "www" / "index.html", "<p>instance</p>");
      ports_.push_back(ovtest::FreePort());
      // The token secret is the same on every instance, so a token from one is good on all.
      ovtest::TempFolder::WriteFile(
          dir / "ovcloudservice.ini",
          "[general]\nuselogger=0\nuseauthorization=1\njwtsecret=" + secret + "\n\n[connection]\nIP=127.0.0.1\nport=" +
              std::to_string(ports_.back()) + "\n\n[database]\nDriverID=MYSQL\nServer=" + cluster_.host +
              "\nPort=" + std::to_string(cluster_.ports[i]) + "\nDatabase=" + database_ +
              "\nUsername=" + cluster_.user + "\nPassword=" + EncryptString(cluster_.password) +
              "\nNetworkTimeout=" + std::to_string(kNetworkTimeoutSeconds) + "\n");
      instances_.push_back(std::make_unique<ovtest::ChildProcess>(
          std::vector<std::string>{program.string(), "-name", "OVScale" + std::to_string(i + 1)},
          std::vector<std::string>{"TZ=UTC", "OV_EVENT_LOG_FILE=" + (dir / "events.txt").string()},
          dir / "output.txt"));
    }
    for (int i = 0; i < kNodes; ++i)
      ASSERT_TRUE(WaitUntilServing(*instances_[i], ports_[i])) << "instance " << i + 1 << " did not start";
  }

  // Until the program itself listens on the port (not someone else who took it) and the port answers.
  bool WaitUntilServing(ovtest::ChildProcess& program, unsigned short port) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && program.running()) {
      if (ovtest::Listens(program.pid(), "127.0.0.1", port) && ovtest::Get(port, "/api/system").status == 200)
        return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  void StartBalancer() {
    balancerPort_ = ovtest::FreePort();
    std::string config =
        "global\n  maxconn 1000\n\ndefaults\n  mode http\n  timeout connect 2s\n  timeout client 30s\n"
        "  timeout server 30s\n\nfrontend ov\n  bind 127.0.0.1:" +
        std::to_string(balancerPort_) +
        "\n  default_backend instances\n\nbackend instances\n  balance roundrobin\n"
        // Which instance answered, so that the node-kill run can tell the failures it expects.
        "  http-response set-header X-OV-Instance %s\n";
    for (int i = 0; i < kNodes; ++i)
      config += "  server i" + std::to_string(i + 1) + " 127.0.0.1:" + std::to_string(ports_[i]) + "\n";
    const fs::path file = folder_.Dir() / "haproxy.cfg";
    ovtest::TempFolder::WriteFile(file, config);
    balancer_ = std::make_unique<ovtest::ChildProcess>(std::vector<std::string>{haproxy_, "-db", "-f", file.string()},
                                                       std::vector<std::string>{}, folder_.Dir() / "haproxy.txt");
    ASSERT_TRUE(WaitUntilServing(*balancer_, balancerPort_))
        << "haproxy did not start: " << ovtest::TempFolder::ReadFile(folder_.Dir() / "haproxy.txt");
  }

  std::string Login(unsigned short port, const std::string& name, const std::string& password, int* code = nullptr) {
    const HttpAnswer answer =
        ovtest::Call(port, "POST", "/api/login", {}, {}, {{"jwtusername", name}, {"jwtpassword", password}});
    if (code) *code = answer.json.is_object() ? answer.json.value("apperrorcode", 0) : -1;
    return answer.json.is_object() && answer.json.contains("token") ? answer.json["token"].get<std::string>() : "";
  }

  // 0 for "i1", 1 for "i2", ...; -1 when no instance is named.
  static int InstanceOf(const HttpAnswer& answer) {
    const std::string name = answer.header("X-OV-Instance");
    return name.size() == 2 && name[0] == 'i' ? name[1] - '1' : -1;
  }

  // What every client does until the deadline: each round one of five kinds of work, as its user.
  // `expectFailure(instance)` says whether a failure from that instance is expected right now.
  void Drive(std::chrono::milliseconds duration, Tally& tally, const std::function<void()>& midway = {}) {
    std::vector<std::string> tokens;
    // Logged in through the balancer: the two clients of a user hold tokens issued by different instances.
    for (int c = 0; c < kClients; ++c) {
      tokens.push_back(Login(balancerPort_, "worker" + std::to_string(c / 2 + 1), "pw"));
      ASSERT_FALSE(tokens.back().empty()) << "login of client " << c;
    }
    std::vector<std::atomic<int>> clocks(kUsers);
    for (auto& clock : clocks) clock = 0;
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        std::mt19937 random(static_cast<unsigned>(c * 7919 + 1));
        const int u = c / 2;
        Worker worker{this, tokens[c], users_[u], tasks_[u], clocks[u], tally, random};
        while (std::chrono::steady_clock::now() < deadline) worker.Round();
      });
    }
    if (midway) midway();
    for (auto& client : clients) client.join();
  }

  struct Worker {
    ScaleOut* test;
    std::string token, user, task;
    std::atomic<int>& clock;  // minutes from the base time, shared by the user's two clients
    Tally& tally;
    std::mt19937& random;

    std::string Project() { return test->projects_[random() % test->projects_.size()]; }

    // One request through the balancer, counted. A JSON-RPC error is the system refusing the call (two
    // clients of one user stop each other's records), unless the database gave up under it.
    HttpAnswer Send(const std::string& what, const std::string& method, const std::string& target, const Json& body) {
      const auto started = std::chrono::steady_clock::now();
      HttpAnswer answer = ovtest::Call(test->balancerPort_, method, target, token, body.is_null() ? "" : body.dump());
      const auto took = std::chrono::steady_clock::now() - started;
      const int instance = InstanceOf(answer);
      std::string detail = "HTTP " + std::to_string(answer.status);
      Outcome outcome = Outcome::Ok;
      if (answer.status == 0 || answer.status >= 300) {
        outcome = Outcome::Failure;
        if (answer.json.is_object()) detail += " " + answer.json.value("message", std::string());
      } else if (answer.json.is_object() && answer.json.contains("error")) {
        detail = answer.json["error"].value("message", std::string());
        outcome = IsDatabaseFailure(detail) ? Outcome::Failure : Outcome::BusinessError;
      }
      if (outcome == Outcome::Failure && test->Expected(instance, took)) {
        tally.Add(what + " on the instance of the stopped node", Outcome::BusinessError, "");
        answer.status = 0;
        return answer;
      }
      tally.Add(what, outcome, detail + " (instance " + std::to_string(instance + 1) + ")");
      if (outcome != Outcome::Ok) answer.status = 0;
      return answer;
    }

    Json Rpc(const std::string& method, Json params) {
      static std::atomic<int> id{0};
      const Json request = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}, {"id", ++id}};
      const HttpAnswer answer = Send(method, "POST", "/api/jsonrpc", request);
      return answer.status == 200 ? answer.json.value("result", Json()) : Json();
    }

    // The new key of a REST create ("{new}" answers carry it as the message).
    std::string Create(const std::string& what, const std::string& path, const Json& body) {
      const HttpAnswer answer = Send(what, "POST", path, body);
      return answer.status == 201 && answer.json.is_object() ? answer.json.value("message", std::string()) : "";
    }

    void Round() {
      const int t = clock.fetch_add(90);
      switch (random() % 5) {
        case 0:
        case 1: {  // live recording: start, split, stop
          const bool withTask = random() % 2;
          const Json started =
              Rpc("TimestampStart", Json::array({ClientTime(t), "UTC", "", withTask ? test->projects_[0] : Project(),
                                                 withTask ? task : "", "", "", "", "", -1, -1}));
          const std::string key = started.is_object() ? started.value("times_nr", std::string()) : "";
          if (!key.empty() && random() % 2) Rpc("TimestampSplit", Json::array({key, ClientTime(t + 20)}));
          Rpc("TimestampStop", Json::array({ClientTime(t + 45), "", ""}));
          break;
        }
        case 2: {  // a finished record written, changed, and sometimes deleted over REST
          Json record = {{"project_nr", Project()},
                         {"user_nr", user},
                         {"fromtime", ClientTime(t)},
                         {"tilltime", ClientTime(t + 30)}};
          if (random() % 2)
            record = {{"project_nr", test->projects_[0]},
                      {"todo_nr", task},
                      {"user_nr", user},
                      {"fromtime", ClientTime(t)},
                      {"tilltime", ClientTime(t + 30)}};
          const std::string key = Create("POST /api/times", "/api/times", record);
          if (key.empty()) break;
          record["tilltime"] = ClientTime(t + 60);
          Send("PUT /api/times", "PUT", "/api/times/" + key, record);
          if (random() % 2) Send("DELETE /api/times", "DELETE", "/api/times/" + key, Json());
          break;
        }
        case 3: {  // a task and a document, each taking a number
          const Json body = {
              {"project_nr", test->projects_[random() % test->projects_.size()]}, {"user_nr", user}, {"text", "Neu"}};
          const std::string key = Create("POST /api/tasks", "/api/tasks", body);
          if (!key.empty()) {
            Json changed = body;
            changed["text"] = "Neu 2";
            Send("PUT /api/tasks", "PUT", "/api/tasks/" + key, changed);
          }
          Send("POST /api/documents", "POST", "/api/documents", Json{{"title", "Neu"}, {"filename", "neu.txt"}});
          break;
        }
        default: {  // a client created, renamed and deleted
          const std::string key = Create("POST /api/clients", "/api/clients", Json{{"clientname", "Gamma GmbH"}});
          if (key.empty()) break;
          Send("PUT /api/clients", "PUT", "/api/clients/" + key, Json{{"clientname", "Gamma AG"}});
          if (random() % 2) Send("DELETE /api/clients", "DELETE", "/api/clients/" + key, Json());
          break;
        }
      }
    }
  };

  // Whether a failure answered by `instance` after `took` is the one the node-kill run expects: the instance
  // of the stopped node, answering within its network time-out (and a margin for a loaded machine).
  bool Expected(int instance, std::chrono::steady_clock::duration took) {
    const int stopped = stoppedNode_.load();
    if (stopped < 0 || instance != stopped) return false;
    if (took > std::chrono::seconds(kNetworkTimeoutSeconds + 3)) {
      slowFailures_++;
      return false;
    }
    return true;
  }

  // The rows the checks compare: "key: stored / summed" for each mismatch; duplicates of numbers.
  std::vector<std::string> Inconsistencies() {
    std::vector<std::string> found;
    auto collect = [&](const std::string& what, const std::string& sql) {
      platform::db::Query q = db_->open(sql);
      for (; !q.eof(); q.next()) {
        std::string row = what + ":";
        for (int i = 0; i < q.fieldCount(); ++i) row += " " + (q.value(i).isNull() ? "null" : q.value(i).asText());
        found.push_back(row);
      }
    };
    collect("duplicate task number",
            "select todonumber, count(*), min(text), max(text), min(date_created), max(lastchange) from todo where "
            "todonumber > 0 group by todonumber "
            "having count(*) > 1");
    collect("duplicate document number",
            "select documentnumber, count(*) from documents where documentnumber > 0 "
            "group by documentnumber having count(*) > 1");
    collect("duplicate client id",
            "select clientid, count(*) from clients where clientid > 0 and storniert is null "
            "group by clientid "
            "having count(*) > 1");
    collect("more than one running record",
            "select user_nr, count(*) from times where tilltime is null and "
            "storniert is null group by user_nr having count(*) > 1");
    collect("project total",
            "select p.project_nr, p.minutesneeded, (select coalesce(sum(t.minutesneeded), 0) from "
            "times t where t.project_nr = p.project_nr and t.storniert is null) s from projects p "
            "having p.minutesneeded <> s");
    collect("assignment total",
            "select a.user_nr, a.project_nr, a.minutesneeded, (select coalesce(sum(t.minutesneeded), 0) "
            "from times t where t.project_nr = a.project_nr and t.user_nr = a.user_nr and "
            "t.storniert is null) s from userprojects a where a.storniert is null "
            "having a.minutesneeded <> s");
    collect("task total",
            "select k.todo_nr, k.minutesneeded, (select coalesce(sum(t.minutesneeded), 0) from times t "
            "where t.todo_nr = k.todo_nr and t.storniert is null) s from todo k "
            // The placeholder task stands for "no task" and books nothing.
            "where k.todo_nr <> '" +
                std::string(kOVEmptyGuid) + "' having k.minutesneeded <> s");
    // Shown only beside a mismatch: every record, deleted ones too, of a task whose total disagrees.
    collect("record of a task that disagrees",
            "select t.times_nr, t.user_nr, t.minutesneeded, t.minutespause, t.fromtime, t.tilltime, t.storniert, "
            "t.lastchange from times t where t.todo_nr in (select k.todo_nr from todo k where k.todo_nr <> '" +
                std::string(kOVEmptyGuid) +
                "' and k.minutesneeded <> (select coalesce(sum(t2.minutesneeded), 0) from "
                "times t2 where t2.todo_nr = k.todo_nr and t2.storniert is null)) order by t.fromtime");
    return found;
  }

  int Count(const std::string& sql) { return static_cast<int>(db_->open(sql).value(0).asInt()); }

  void ExpectConsistent(Tally& tally) {
    const std::vector<std::string> found = Inconsistencies();
    std::string text;
    for (const auto& line : found) text += line + "\n";
    EXPECT_TRUE(found.empty()) << text;
    EXPECT_EQ(tally.Failures(), 0) << "failures a retry should have absorbed (see the summary below)";
    // The load reached what the checks look at.
    EXPECT_GT(Count("select count(*) from times where storniert is null and tilltime is not null"), 0);
    EXPECT_GT(Count("select count(*) from todo where todonumber > " + std::to_string(kUsers)), 0);
    EXPECT_GT(Count("select count(*) from documents"), 0);
    std::printf("%s", tally.Summary().c_str());
  }

  static inline const std::string kClient = Key('C', 1);
  static inline const std::string kGuest = Key('A', 99);

  Cluster cluster_;
  std::string haproxy_;
  std::string database_;
  std::unique_ptr<platform::db::Connection> db_;
  std::vector<std::string> projects_, users_, tasks_;
  ovtest::TempFolder folder_;
  std::vector<unsigned short> ports_;
  std::vector<std::unique_ptr<ovtest::ChildProcess>> instances_;
  std::unique_ptr<ovtest::ChildProcess> balancer_;
  unsigned short balancerPort_ = 0;
  std::atomic<int> stoppedNode_{-1};
  std::atomic<int> slowFailures_{0};
};

TEST_F(ScaleOut, TokensAndLockOutHoldOnEveryInstance) {
  // A token issued by one instance is good on the others.
  const std::string token = Login(ports_[0], "worker1", "pw");
  ASSERT_FALSE(token.empty());
  for (int i = 0; i < kNodes; ++i) EXPECT_EQ(ovtest::Call(ports_[i], "GET", "/api/clients", token).status, 200) << i;
  // Three wrong passwords, each on another instance, lock the user out on all of them.
  int code = 0;
  for (int i = 0; i < kNodes; ++i) {
    EXPECT_TRUE(Login(ports_[i], "guest", "wrong", &code).empty());
    EXPECT_EQ(code, 5) << "instance " << i + 1;
  }
  for (int i = 0; i < kNodes; ++i) {
    EXPECT_TRUE(Login(ports_[i], "guest", "right", &code).empty());
    EXPECT_EQ(code, 7) << "instance " << i + 1;
  }
}

// Wrong passwords sent at once to every instance: the checks under way that the database holds, whichever
// instance journalled them, let no more passwords of the user be checked than tries are left. No more wrong
// passwords count than the lock-out allows, and every other guess is refused as locked out.
TEST_F(ScaleOut, ParallelGuessesOnEveryInstanceStopAtTheLockOut) {
  constexpr int kGuesses = 9;
  std::vector<int> codes(kGuesses, 0);
  std::vector<std::thread> guesses;
  for (int g = 0; g < kGuesses; ++g)
    guesses.emplace_back([&, g] { Login(ports_[g % kNodes], "guest", "wrong", &codes[g]); });
  for (auto& guess : guesses) guess.join();
  int wrong = 0, locked = 0;
  for (int code : codes) {
    wrong += code == 5;
    locked += code == 7;
  }
  EXPECT_EQ(wrong, 3) << "answers: wrong password (code 5)";
  EXPECT_EQ(locked, kGuesses - 3) << "answers: locked out (code 7)";
  EXPECT_EQ(Count("select count(*) from restapilog where errorcode = 5 and user_nr = '" + kGuest + "'"), 3);
}

// The list's total ("ov-total-count") through every instance holds every record committed before the request,
// whichever node took it and whoever wrote it: another program writing to a node directly, or the service
// through the instance of another node.
TEST_F(ScaleOut, ListTotalsOnEveryInstanceHoldWritesOnEveryNode) {
  const std::string token = Login(ports_[0], "worker1", "pw");
  ASSERT_FALSE(token.empty());
  auto total = [&](int instance) {
    const HttpAnswer answer =
        ovtest::Call(ports_[instance], "GET", "/api/times?pagesize=50&pagenumber=1&visibility=2", token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.header("ov-total-count");
  };
  const std::string before = total(0);
  ASSERT_FALSE(before.empty()) << "no ov-total-count";
  std::int64_t expected = std::stoll(before);
  // Each instance lists twice, so that its node keeps the count (the servers' query cache is on) and the
  // next write must drop it there.
  auto expectEverywhere = [&](const std::string& after) {
    for (int i = 0; i < kNodes; ++i)
      for (int twice = 0; twice < 2; ++twice)
        EXPECT_EQ(total(i), std::to_string(expected)) << after << ", listed through instance " << i + 1;
  };
  auto keptAnswers = [&](int node) {
    return platform::db::connect(cluster_.Definition(node, database_))
        ->open("show global status like 'Qcache_hits'")
        .value(1)
        .asInt();
  };
  std::int64_t keptBefore[kNodes];
  for (int node = 0; node < kNodes; ++node) keptBefore[node] = keptAnswers(node);
  expectEverywhere("at the start");
  for (int node = 0; node < kNodes; ++node) {
    auto direct = platform::db::connect(cluster_.Definition(node, database_));
    direct->execute("insert into times (times_nr, user_nr, project_nr) values (:K, :U, :P)",
                    {{"K", OVNewGuid()}, {"U", users_[0]}, {"P", projects_[node % kProjects]}});
    ++expected;
    expectEverywhere("a record written directly to node " + std::to_string(node + 1));
  }
  for (int node = 0; node < kNodes; ++node) {
    const Json record = {{"project_nr", projects_[0]},
                         {"user_nr", users_[0]},
                         {"fromtime", ClientTime(60 * node)},
                         {"tilltime", ClientTime(60 * node + 30)}};
    const HttpAnswer created = ovtest::Call(ports_[node], "POST", "/api/times", token, record.dump());
    ASSERT_EQ(created.status, 201) << created.body;
    ++expected;
    expectEverywhere("a record added through instance " + std::to_string(node + 1));
  }
  // A project cancelled directly on the last node takes its one record out of the list on every instance.
  platform::db::connect(cluster_.Definition(kNodes - 1, database_))
      ->execute("update projects set storniert = :D where project_nr = :P",
                {{"P", projects_[1]}, {"D", Value("2025-07-01 00:00:00")}});
  --expected;
  expectEverywhere("a joined project cancelled on node " + std::to_string(kNodes));
  for (int node = 0; node < kNodes; ++node)
    EXPECT_GT(keptAnswers(node), keptBefore[node]) << "node " << node + 1 << " answered no count from its cache";
}

TEST_F(ScaleOut, SixteenClientsThroughTheBalancerKeepTheDataConsistent) {
  Tally tally;
  Drive(4s, tally);
  ExpectConsistent(tally);
}

TEST_F(ScaleOut, ANodeKilledMidRunFailsOnlyItsInstanceAndRejoins) {
  constexpr int kVictim = 1;
  Tally tally;
  bool rejoined = false;
  HttpAnswer direct;
  std::chrono::steady_clock::duration directTook{};
  // Taken before the kill: a login itself may land on the instance whose node is gone.
  const std::string token = Login(ports_[0], "worker1", "pw");
  ASSERT_FALSE(token.empty());
  Drive(9s, tally, [&] {
    std::this_thread::sleep_for(1500ms);
    stoppedNode_ = kVictim;
    ASSERT_TRUE(cluster_.Node("kill", kVictim));
    std::this_thread::sleep_for(500ms);
    // Asked directly, the instance on the killed node answers with an error within its time-out.
    const auto started = std::chrono::steady_clock::now();
    direct = ovtest::Call(ports_[kVictim], "GET", "/api/clients", token);
    directTook = std::chrono::steady_clock::now() - started;
    std::this_thread::sleep_for(2s);
    rejoined = cluster_.Node("restart", kVictim);
    // The instance replaces its broken sessions: once it serves again, its failures count as failures.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline &&
           ovtest::Call(ports_[kVictim], "GET", "/api/clients", token).status != 200)
      std::this_thread::sleep_for(100ms);
    stoppedNode_ = -1;
  });
  ASSERT_TRUE(rejoined) << "the killed node did not rejoin";
  EXPECT_GE(direct.status, 500) << direct.body;
  EXPECT_LT(directTook, std::chrono::seconds(kNetworkTimeoutSeconds + 3));
  EXPECT_EQ(slowFailures_.load(), 0) << "failures of the stopped node's instance that took longer than its time-out";
  EXPECT_EQ(ovtest::Call(ports_[kVictim], "GET", "/api/clients", token).status, 200)
      << "the instance of the rejoined node serves again";
  ExpectConsistent(tally);
}

}  // namespace
