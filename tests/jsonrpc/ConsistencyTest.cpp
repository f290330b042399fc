// Minute bookkeeping and record access under concurrent use, through the real server on SQLite and MariaDB:
// REST and JSON-RPC writers of one record book exactly the change of its minutes, starts of one user are
// serialised, bad minute values are refused without storing anything, and records of other users answer
// as missing ones unless the caller may see and handle them.
#include <atomic>
#include <thread>
#include <tuple>

#include "server/core/OVFuncsNumbering.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"
#include "tests/support/Bookkeeping.h"

using namespace rpctest;

namespace consistency_test {

// Fixed record keys, made by Key, are shared by the SQL fixtures in SetUp and by the checks in the
// tests.
const std::string kWorker = Key('A', 1);
const std::string kBoss = Key('A', 2);
const std::string kClient = Key('C', 1);
const std::string kP1 = Key('B', 1);
const std::string kP2 = Key('B', 2);
const std::string kBossOnly = Key('B', 3);
const std::string kWorkerTask = Key('F', 1);
const std::string kBossTask = Key('F', 2);

// Builds, for each backend, one worker with rights on his own records only and one boss who may
// also split records and see all records. It adds one client, three top-level projects and one
// task per user, then logs both users in.
class Consistency : public JsonRpcServerTest {
 protected:
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    // A backend that is not available skips the test, and nothing is set up.
    if (IsSkipped()) return;
    const std::vector<std::string_view> own = {Userright::TimesStartFirst, Userright::TimesStartSecond,
                                               Userright::TimesEdit,       Userright::TimesAdd,
                                               Userright::TimesView,       Userright::TimesDelete};
    AddUser(kWorker, "worker", "Walter", "Worker", own);
    std::vector<std::string_view> boss = own;
    boss.push_back(Userright::TimesSplit);
    boss.push_back(Userright::TimesSeeAll);
    AddUser(kBoss, "boss", "Berta", "Boss", boss);
    Exec("insert into clients (client_nr, clientname, clientid) values (:C, 'Kunde', 7)", {{"C", kClient}});
    int number = 0;
    // Each project is its own parent and starts with zero booked minutes, so any later total comes
    // only from the tests' records.
    for (const auto& project : {kP1, kP2, kBossOnly}) {
      Exec(
          "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount, "
          "state, accountmode, teamproject, minutesneeded) values (:P, :C, :P, :N, :NUM, 1, 0, 2, 0, 0)",
          {{"P", project},
           {"C", kClient},
           {"N", "Project " + std::to_string(++number)},
           {"NUM", std::to_string(number)}});
      for (const auto& user : {kWorker, kBoss}) {
        // The worker is not assigned to the boss-only project. Later, this makes the boss's task
        // there look missing to him.
        if (project == kBossOnly && user == kWorker) continue;
        Exec("insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
             {{"K", OVNewGuid()}, {"U", user}, {"P", project}});
      }
    }
    for (const auto& [task, project, user, name, number] : {std::tuple{kWorkerTask, kP1, kWorker, "Worker task", 1},
                                                            std::tuple{kBossTask, kBossOnly, kBoss, "Boss task", 2}}) {
      Exec(
          "insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, todonumber, taskstate,"
          " minutesneeded) values (:T, :P, :U, :U, :M, :N, :NUM, 0, 0)",
          {{"T", task},
           {"P", project},
           {"U", user},
           {"M", std::string(kOVEmptyGuid)},
           {"N", std::string(name)},
           {"NUM", number}});
    }
    worker_ = Login("worker");
    boss_ = Login("boss");
    ASSERT_FALSE(worker_.empty());
    ASSERT_FALSE(boss_.empty());
  }

  // Changes the argument order to method, path, body, token, the order the tests read best.
  HttpResult Http(const std::string& method, const std::string& path, const std::string& body,
                  const std::string& token) {
    return ovtest::ServiceStackTest::Call(method, path, token, body);
  }

  // Reads the first column of the first row, and 0 when the query returns no row.
  std::int64_t Number(const std::string& sql, const Params& params = {}) {
    const auto query = db_->open(sql, params);
    return query.eof() ? 0 : query.value(0).asInt();
  }

  // Every stored total equals the sum of the live records it covers, and nobody runs two records.
  void ExpectTotalsConsistent() {
    for (const auto& fault : ovtest::BookkeepingFaults(*db_)) ADD_FAILURE() << fault;
  }

  // Login tokens for the two users, set in SetUp and used for both REST and JSON-RPC calls.
  std::string worker_, boss_;
};

// Eight threads start records for the same user at once, with start times 07:10 to 07:17.
TEST_P(Consistency, ParallelStartsLeaveOneRunningRecord) {
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      char start[32];
      std::snprintf(start, sizeof start, "2025-03-10T07:%02d:00", 10 + i);
      const Json answer = Call(worker_, "TimestampStart", {start, "", "", kP1, "", "", "", "", "", -1, -1});
      // is_object counts every reply, result or error, so the check below means only that all
      // eight calls were answered.
      if (answer.is_object()) ++answered;
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), 8);
  // However the starts were ordered, the user ends with exactly one record that is running and not
  // cancelled.
  EXPECT_EQ(Number("select count(*) from times where user_nr = :U and tilltime is null and storniert is null",
                   {{"U", kWorker}}),
            1);
  ExpectTotalsConsistent();
}

TEST_P(Consistency, StopTakesBackWhatTheRecordBookedBefore) {
  // A running record from REST with a pause books its negative minutes; the stop books only the change.
  const HttpResult created = Http(
      "POST", "/api/times",
      Json{{"project_nr", kP1}, {"todo_nr", kWorkerTask}, {"fromtime", "2025-03-10T06:00:00"}, {"minutespause", 10}}
          .dump(),
      worker_);
  // The running record, minus its 10 minutes of pause, books -10 minutes on the project.
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(Number("select minutesneeded from projects where project_nr = :P", {{"P", kP1}}), -10);
  const Json stopped = Call(worker_, "TimestampStop", {"2025-03-10T07:00:00", "", ""});
  ASSERT_TRUE(stopped.contains("result")) << stopped.dump();
  // The stop at 07:00 makes the record 60 minutes long. Less the 10-minute pause that gives 50, so
  // the project's total goes from -10 to 50 and the -10 is not booked twice.
  EXPECT_EQ(Number("select minutesneeded from projects where project_nr = :P", {{"P", kP1}}), 50);
  ExpectTotalsConsistent();
}

TEST_P(Consistency, MovesAndStopsInParallelKeepTheTotals) {
  std::atomic<bool> stop{false};
  // Keeps moving the worker's running record, if there is one, between the two projects while the
  // main thread starts and stops records.
  std::thread mover([&] {
    int n = 0;
    while (!stop) {
      const auto running = db_->open(
          "select times_nr from times where user_nr = :U and tilltime is null and storniert is null", {{"U", kWorker}});
      if (running.eof()) continue;
      const std::string key = running.value(0).asText();
      Http("PUT", "/api/times/" + key,
           Json{{"project_nr", ++n % 2 ? kP2 : kP1}, {"fromtime", "2025-03-10T06:00:00"}}.dump(), worker_);
    }
  });
  for (int i = 0; i < 12; ++i) {
    char start[32], end[32];
    std::snprintf(start, sizeof start, "2025-03-%02dT06:00:00", 11 + i);
    // Record i ends at 07:i, so it lasts 60 + i minutes; for example, i = 3 runs from 06:00 to
    // 07:03, which is 63 minutes.
    std::snprintf(end, sizeof end, "2025-03-%02dT07:%02d:00", 11 + i, i);
    Call(worker_, "TimestampStart", {start, "", "", kP1, "", "", "", "", "", -1, -1});
    Call(worker_, "TimestampStop", {end, "", ""});
  }
  // The flag must be set before the join, or the mover would never leave its loop.
  stop = true;
  mover.join();
  ExpectTotalsConsistent();
}

TEST_P(Consistency, BadMinuteValuesAreRefusedAndNothingStored) {
  struct Case {
    Json body;
    std::string field;
  };
  // Pauses below zero, longer than the hour itself, at the 32-bit minimum, or negative on a
  // running record are refused as MINUTESPAUSE. A start in year 1 is refused as FROMTIME, and a
  // span from 1900 to 9999 is refused as MINUTESNEEDED.
  const std::vector<Case> cases = {
      {{{"fromtime", "2025-03-10T08:00:00"}, {"tilltime", "2025-03-10T09:00:00"}, {"minutespause", -600}},
       "MINUTESPAUSE"},
      {{{"fromtime", "2025-03-10T08:00:00"}, {"tilltime", "2025-03-10T09:00:00"}, {"minutespause", 120}},
       "MINUTESPAUSE"},
      {{{"fromtime", "2025-03-10T08:00:00"}, {"tilltime", "2025-03-10T09:00:00"}, {"minutespause", -2147483648LL}},
       "MINUTESPAUSE"},
      {{{"fromtime", "2025-03-10T08:00:00"}, {"minutespause", -5}}, "MINUTESPAUSE"},
      {{{"fromtime", "0001-01-01T00:00:00"}, {"tilltime", "9999-12-31T00:00:00"}}, "FROMTIME"},
      {{{"fromtime", "1900-01-01T00:00:00"}, {"tilltime", "9999-12-31T00:00:00"}}, "MINUTESNEEDED"},
  };
  for (const auto& c : cases) {
    Json body = c.body;
    body["project_nr"] = kP1;
    const HttpResult answer = Http("POST", "/api/times", body.dump(), worker_);
    // Each refusal must be an error status and must name the field at fault.
    EXPECT_GE(answer.status, 400) << body.dump();
    EXPECT_NE(answer.body.find(c.field), std::string::npos) << body.dump() << " -> " << answer.body;
  }
  // No record and no project minutes remain after all the refusals.
  EXPECT_EQ(Number("select count(*) from times"), 0);
  EXPECT_EQ(Number("select sum(minutesneeded) from projects"), 0);
  // The JSON-RPC start refuses a date the database cannot store as well.
  const Json refused =
      Call(worker_, "TimestampStart", {"0001-01-01T08:00:00", "", "", kP1, "", "", "", "", "", -1, -1});
  EXPECT_NE(refused.dump().find("sStarttime"), std::string::npos) << refused.dump();
  EXPECT_EQ(Number("select count(*) from times"), 0);
}

TEST_P(Consistency, OtherUsersRecordsAnswerAsMissing) {
  const HttpResult bossRecord = Http(
      "POST", "/api/times",
      Json{{"project_nr", kBossOnly}, {"fromtime", "2025-03-10T08:00:00"}, {"tilltime", "2025-03-10T09:00:00"}}.dump(),
      boss_);
  ASSERT_EQ(bossRecord.status, 201) << bossRecord.body;
  // The new record's key, taken from the JSON answer when it is a string and from the raw body
  // otherwise.
  const std::string key = bossRecord.json.is_string() ? bossRecord.json.get<std::string>() : bossRecord.body;
  const std::string stored = db_->open("select times_nr from times").value(0).asText();
  const std::string missing = Key('9', 999);
  const std::string change =
      Json{{"project_nr", kP1}, {"user_nr", kWorker}, {"fromtime", "2025-03-10T08:00:00"}, {"comment", "mine"}}.dump();

  // As the worker, the boss's record, a key that does not exist and one with characters no key has ("{ä}",
  // URL-encoded) answer alike. The JSON-RPC methods refuse the last as no key before they look.
  for (const std::string& probe : {stored, missing, std::string("%7B%C3%A4%7D")}) {
    for (const auto& [method, body] :
         std::vector<std::pair<std::string, std::string>>{{"GET", ""}, {"PUT", change}, {"DELETE", ""}}) {
      const HttpResult answer = Http(method, "/api/times/" + probe, body, worker_);
      // GET answers 404 and PUT or DELETE answer 500, but all give the same "Timestamp not found"
      // text for every probe.
      EXPECT_EQ(answer.status, method == "GET" ? 404 : 500) << method << " " << probe << ": " << answer.body;
      EXPECT_NE(answer.body.find("Timestamp not found"), std::string::npos) << answer.body;
    }
    // Only probes that begin with '{' are sent to the JSON-RPC methods; the URL-encoded one begins
    // with '%' and is skipped.
    if (probe.front() != '{') continue;
    const Json set = Call(worker_, "TimestampSetComment", {probe, "mine"});
    EXPECT_NE(set.dump().find("timestamp not found"), std::string::npos) << set.dump();
    const Json split = Call(worker_, "TimestampSplit", {probe, "2025-03-10T08:30:00"});
    EXPECT_NE(split.dump().find("timestamp not found"), std::string::npos) << split.dump();
  }
  EXPECT_EQ(Number("select count(*) from times where storniert is null and comment = 'mine'"), 0);
  // The boss's record is still the only live one, and none of the worker's changes reached it.
  EXPECT_EQ(Number("select count(*) from times where storniert is null"), 1);

  // Records in another user's name or on another user's task are refused.
  const HttpResult foreign = Http("POST", "/api/times",
                                  Json{{"project_nr", kP1},
                                       {"user_nr", kBoss},
                                       {"fromtime", "2025-03-10T08:00:00"},
                                       {"tilltime", "2025-03-10T09:00:00"}}
                                      .dump(),
                                  worker_);
  EXPECT_GE(foreign.status, 400) << foreign.body;
  const HttpResult onBossTask = Http("POST", "/api/times",
                                     Json{{"project_nr", kP1},
                                          {"todo_nr", kBossTask},
                                          {"fromtime", "2025-03-10T08:00:00"},
                                          {"tilltime", "2025-03-10T09:00:00"}}
                                         .dump(),
                                     worker_);
  EXPECT_GE(onBossTask.status, 400) << onBossTask.body;
  // The boss's task lies on a project the worker does not see: it is a missing one to him.
  EXPECT_NE(onBossTask.body.find("task not found: " + kBossTask), std::string::npos) << onBossTask.body;
  // The refused record booked nothing on the boss's task, and no new record was stored.
  EXPECT_EQ(Number("select minutesneeded from todo where todo_nr = :T", {{"T", kBossTask}}), 0);
  EXPECT_EQ(Number("select count(*) from times"), 1);

  // With the rights to see and handle other users' records the same calls succeed.
  const HttpResult workerRecord =
      Http("POST", "/api/times",
           Json{{"project_nr", kP1}, {"fromtime", "2025-03-11T08:00:00"}, {"tilltime", "2025-03-11T09:00:00"}}.dump(),
           worker_);
  ASSERT_EQ(workerRecord.status, 201) << workerRecord.body;
  // Reads the key from the database rather than from the answer.
  const std::string workerKey =
      db_->open("select times_nr from times where user_nr = :U", {{"U", kWorker}}).value(0).asText();
  // The boss may see, comment on, move and delete the worker's record, which the worker could not
  // do with the boss's record.
  EXPECT_EQ(Http("GET", "/api/times/" + workerKey, "", boss_).status, 200);
  const Json set = Call(boss_, "TimestampSetComment", {workerKey, "checked"});
  EXPECT_TRUE(set.contains("result")) << set.dump();
  const HttpResult put = Http("PUT", "/api/times/" + workerKey,
                              Json{{"project_nr", kP2},
                                   {"user_nr", kWorker},
                                   {"fromtime", "2025-03-11T08:00:00"},
                                   {"tilltime", "2025-03-11T10:00:00"}}
                                  .dump(),
                              boss_);
  EXPECT_EQ(put.status, 200) << put.body;
  const HttpResult removed = Http("DELETE", "/api/times/" + workerKey, "", boss_);
  EXPECT_EQ(removed.status, 200) << removed.body;
  // A delete records who deleted.
  EXPECT_EQ(db_->open("select storniertvon_nr from times where times_nr = :K", {{"K", workerKey}}).value(0).asText(),
            kBoss);
  (void)key;
  ExpectTotalsConsistent();
}

// Runs every test above once for each backend the macro provides.
OV_INSTANTIATE_BACKENDS(Consistency);

}  // namespace consistency_test
