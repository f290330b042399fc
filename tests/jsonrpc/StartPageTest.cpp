// The start page's numbers and the name look-ups through the real server: counts and minute totals on a
// seeded week with the clock on a Sunday evening, and the look-up objects for visible, hidden, missing
// and malformed keys.
#include "tests/jsonrpc/JsonRpcTestServer.h"

using namespace rpctest;

namespace start_page_test {

// The seeded rows: users are A keys, clients C, projects B and tasks F. The worker's counts and
// minutes are checked; the administrator is the caller the tests expect to see every user and
// client level.
const std::string kWorker = Key('A', 1);
const std::string kColleague = Key('A', 2);
const std::string kAdmin = Key('A', 4);
const std::string kClient = Key('C', 1);
const std::string kSecretClient = Key('C', 2);
const std::string kOwnInactiveClient = Key('C', 3);
const std::string kPlain = Key('B', 1);
const std::string kChild = Key('B', 2);
const std::string kArchived = Key('B', 3);
const std::string kForeign = Key('B', 4);
const std::string kClosed = Key('B', 5);
const std::string kSecret = Key('B', 6);
const std::string kTask = Key('F', 1);

// A null of the date-time type, used for an open till time, a project that is not archived and a
// task that is not done.
Value Null() { return Value::null(platform::db::FieldType::DateTime); }
// A March 2025 time with zero seconds. For example, At(15, 23, 50) is 2025-03-15 23:50:00, the
// evening before the clock set at the end of SetUp.
Value At(int day, int hour, int minute = 0) { return Value(platform::db::DateTime{2025, 3, day, hour, minute, 0}); }

class StartPage : public JsonRpcServerTest {
 protected:
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    // When the base fixture has skipped the test there is nothing to seed, so setup stops here.
    if (IsSkipped()) return;
    AddUser(kWorker, "worker", "Walter", "Worker", {});
    AddUser(kColleague, "colleague", "Clara", "Colleague", {});
    // The trailing true is passed only for this user, whom the tests treat as the administrator
    // who sees every user and level.
    AddUser(kAdmin, "chief", "Anton", "Admin", {}, true);
    auto client = [&](const std::string& key, const char* name, int id, int active, Value level, Value creator) {
      Exec(
          "insert into clients (client_nr, clientname, clientid, active, securitylevel, creator_nr) "
          "values (:C, :N, :I, :A, :L, :CR)",
          {{"C", key}, {"N", std::string(name)}, {"I", id}, {"A", active}, {"L", level}, {"CR", creator}});
    };
    // The quoted name checks that look-ups return double quotes unchanged inside their JSON
    // answers.
    client(kClient, "Kunde \"Eins\"", 7, 1, Value::null(), Value::null());
    // Security level 5: NameLookups expects the worker to get the empty client object for it and
    // the administrator the full one.
    client(kSecretClient, "Geheim", 8, 1, Value(5), Value::null());
    // Inactive although the worker created it, so the seed holds three kinds of client: plain,
    // above a level, and inactive but his own.
    client(kOwnInactiveClient, "Alt", 9, 0, Value::null(), Value(kWorker));
    // Inserts a project with time account 1 and timestamp mode 2, which the main-project look-up
    // expects back. An archived project gets 1 March as its archive date, and an assigned one gets
    // a userprojects row for the worker.
    auto project = [&](const std::string& key, const std::string& client, const std::string& parent, const char* name,
                       const char* number, int state, bool archived, bool assigned) {
      Exec(
          "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount, "
          "state, addtimestampmode, archived) values (:P, :C, :PP, :N, :NUM, 1, :ST, 2, :AR)",
          {{"P", key},
           {"C", client},
           {"PP", parent},
           {"N", std::string(name)},
           {"NUM", std::string(number)},
           {"ST", state},
           {"AR", archived ? At(1, 0) : Null()}});
      if (assigned)
        Exec("insert into userprojects (userproject_nr, user_nr, project_nr) values (:K, :U, :P)",
             {{"K", OVNewGuid()}, {"U", kWorker}, {"P", key}});
    };
    // A main project names itself as parent. It is the only assigned, unarchived project in state
    // 0, and every task and minute the worker is expected to count lies on it.
    project(kPlain, kClient, kPlain, "Plain", "100", 0, false, true);
    // A sub-project of kPlain in state 105, not assigned: hidden from the worker, but named by the
    // administrator together with its main project.
    project(kChild, kClient, kPlain, "Child", "101", 105, false, false);
    // Assigned but archived, so it may add neither to the project count of 1 nor its 15 minutes to
    // today's 60.
    project(kArchived, kClient, kArchived, "Archived", "102", 0, true, true);
    project(kForeign, kClient, kForeign, "Foreign", "103", 0, false, false);
    // Assigned but in state 110; its task F5 must stay out of the worker's task count of 1.
    project(kClosed, kClient, kClosed, "Closed", "104", 110, false, true);
    // Under the level-5 client, so both this project and its task F6 are hidden from the worker.
    project(kSecret, kSecretClient, kSecret, "Secret", "105", 0, false, false);
    // Inserts a task whose owner is also its creator; a done task gets 2 March as its done date.
    auto task = [&](const std::string& key, const std::string& project, const std::string& user, int number,
                    bool done) {
      Exec(
          "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, todonumber, donedate) "
          "values (:T, :P, :U, :U, :S, :N, :D)",
          {{"T", key},
           {"P", project},
           {"U", user},
           {"S", "Task " + std::to_string(number)},
           {"N", number},
           {"D", done ? At(2, 0) : Null()}});
    };
    // Of the six tasks only F1 is the worker's, open, and on an assigned live project of a visible
    // client, which matches the expected task count of 1.
    task(kTask, kPlain, kWorker, 1, false);
    task(Key('F', 2), kPlain, kWorker, 2, true);
    task(Key('F', 3), kForeign, kWorker, 3, false);
    task(Key('F', 4), kPlain, kColleague, 4, false);
    task(Key('F', 5), kClosed, kWorker, 5, false);
    task(Key('F', 6), kSecret, kWorker, 6, false);
    // Counter that gives each time record its own key.
    int n = 0;
    // Inserts a time record whose item date is its start time, so a record belongs to the day it
    // began.
    auto record = [&](const std::string& project, Value from, Value till, int minutes, const std::string& user) {
      Exec(
          "insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, itemdate, minutesneeded) "
          "values (:K, :U, :P, :F, :T, :F, :M)",
          {{"K", Key('6', ++n)}, {"U", user}, {"P", project}, {"F", from}, {"T", till}, {"M", minutes}});
    };
    record(kPlain, At(16, 10), At(16, 11), 60, kWorker);         // today
    record(kPlain, At(16, 15), Null(), 30, kWorker);             // running: never counts
    // Its 30 minutes fall in the week of Monday 10 March but not in today, as its item date is the
    // 15th.
    record(kPlain, At(15, 23, 50), At(16, 0, 20), 30, kWorker);  // began yesterday
    // With this record the week is 60 + 30 + 120 = 210 minutes.
    record(kPlain, At(10, 9), At(10, 11), 120, kWorker);         // Monday of this week
    // These 45 minutes lie outside the week but inside March: 210 + 45 = 255 for the month.
    record(kPlain, At(9, 9), At(9, 9, 45), 45, kWorker);         // Sunday of last week
    // A February record, written without At because At is fixed to March, with its till time equal
    // to its start. Its 200 minutes are the month total only while the clock stands in February.
    Exec(
        "insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, itemdate, minutesneeded) "
        "values (:K, :U, :P, :F, :F, :F, 200)",
        {{"K", Key('6', 90)},
         {"U", kWorker},
         {"P", kPlain},
         {"F", Value(platform::db::DateTime{2025, 2, 28, 9, 0, 0})}});
    // These three rows on the 16th, 15 + 25 + 50 minutes, must not add to today's 60.
    record(kArchived, At(16, 8), At(16, 9), 15, kWorker);  // archived project
    record(kForeign, At(16, 8), At(16, 9), 25, kWorker);   // not assigned
    record(kPlain, At(16, 8), At(16, 9), 50, kColleague);  // someone else's
    // Sunday 16 March 2025 at 20:00. Every day, week and month total in
    // CountsAndMinutesOfTheLoggedUser is measured against this clock.
    SetNow("2025-03-16 20:00:00");
    worker_ = Login("worker");
    admin_ = Login("chief");
    // Without both tokens every call below would fail, so setup aborts here.
    ASSERT_FALSE(worker_.empty());
    ASSERT_FALSE(admin_.empty());
  }

  // Calls the method and returns its result member, or a null Json when the answer has none. An
  // error member is reported as a failure but still yields that null.
  Json Result(const std::string& token, const std::string& method, Json params) {
    Json answer = Call(token, method, std::move(params));
    EXPECT_FALSE(answer.contains("error")) << method << ": " << answer.dump();
    return answer.value("result", Json());
  }

  std::string worker_, admin_;
};

// The administrator has no assigned project and no time records, so every figure is 0 for him. The
// worker's figures follow the seed: 60 today, 210 this week, 255 this month.
TEST_P(StartPage, CountsAndMinutesOfTheLoggedUser) {
  struct Case {
    const char* method;
    int worker, admin;
  } cases[] = {
      {"GetUserClientCount", 1, 0},
      {"GetUserProjectCount", 1, 0},
      {"GetUserTaskCount", 1, 0},
      {"GetUserTotalminutesToday", 60, 0},
      {"GetUserTotalminutesThisWeek", 210, 0},
      {"GetUserTotalminutesThisMonth", 255, 0},
  };
  // Each method is called with an empty parameter array.
  for (const auto& c : cases) {
    EXPECT_EQ(Result(worker_, c.method, Json::array()), c.worker) << c.method;
    EXPECT_EQ(Result(admin_, c.method, Json::array()), c.admin) << c.method;
  }
}

// GetUserTotals must give one and the same object for every caller and key, so it counts rows in
// the database rather than the rows of one user.
TEST_P(StartPage, TotalsAreTheDatabasesAndIgnoreTheUserKey) {
  const Json mine = Result(worker_, "GetUserTotals", Json::array({""}));
  ASSERT_TRUE(mine.is_object());
  // Whatever the value names (the caller, a user hidden from him, nobody, a text that is no key), the answer is the same.
  for (const std::string& key : {kWorker, kColleague, Key('A', 9), std::string("x"), std::string("' or 1=1")}) {
    // The whole object is compared, so any member that changes with the key or the caller fails
    // the case.
    EXPECT_EQ(Answer(worker_, "GetUserTotals", Json::array({key})), mine) << key;
    EXPECT_EQ(Answer(admin_, "GetUserTotals", Json::array({key})), mine) << key;
  }
  // Each count moves with exactly the rows it is defined on, whoever they belong to.
  Exec("update clients set active = 0 where client_nr = :C", {{"C", kSecretClient}});
  // Moving kChild from state 105 to 0 is expected to lower the project count by one.
  Exec("update projects set state = 0 where project_nr = :P", {{"P", kChild}});
  // Cancelling the colleague's task F4 with a storniert date is expected to lower the task count
  // by one.
  Exec("update todo set storniert = :D where todo_nr = :T", {{"T", Key('F', 4)}, {"D", At(16, 12)}});
  const Json after = Result(worker_, "GetUserTotals", Json::array({""}));
  // The default -1 makes a missing member fail, since -1 never equals -1 - 1 = -2.
  EXPECT_EQ(after.value("clientscount", -1), mine.value("clientscount", -1) - 1);
  EXPECT_EQ(after.value("projectscount", -1), mine.value("projectscount", -1) - 1);
  EXPECT_EQ(after.value("taskscount", -1), mine.value("taskscount", -1) - 1);
}

// Naming another user is reading him: the worker, who holds no right to see other users, is answered for
// his colleague's running record exactly as for a key that names nobody, and no answer carries the
// colleague's name.
TEST_P(StartPage, AnotherUserNeedsTheRightToSeeHim) {
  // A user key that names no row, whose answer the hidden colleague's answer must equal.
  const std::string missing = Key('A', 9);
  const Json hidden = Answer(worker_, "GetActiveTimestamp", Json::array({kColleague}));
  // WithoutKey is applied to each answer with the key it was asked about, so the two different
  // keys do not decide the comparison.
  EXPECT_EQ(WithoutKey(hidden, kColleague),
            WithoutKey(Answer(worker_, "GetActiveTimestamp", Json::array({missing})), missing));
  EXPECT_EQ(hidden.dump().find("Clara"), std::string::npos) << hidden.dump();
  // The administrator sees every user: the message names the user.
  EXPECT_EQ(Answer(admin_, "GetActiveTimestamp", Json::array({kColleague}))
                .get<std::string>()
                .rfind("error: no active timestamp found for user: Clara Colleague", 0),
            0u);
}

// The later clocks reuse the seed of SetUp; only the clock moves.
TEST_P(StartPage, WeekStartsOnMondayAndMonthOnTheFirst) {
  SetNow("2025-03-17 07:00:00");  // Monday: a new week, nothing yet today
  EXPECT_EQ(Result(worker_, "GetUserTotalminutesToday", Json::array()), 0);
  // On Monday 17 March the week starts anew, so last week's 210 minutes drop out while the month
  // keeps its 255.
  EXPECT_EQ(Result(worker_, "GetUserTotalminutesThisWeek", Json::array()), 0);
  EXPECT_EQ(Result(worker_, "GetUserTotalminutesThisMonth", Json::array()), 255);
  SetNow("2025-04-01 00:30:00");  // the range of the month moves with the clock
  // In April no seeded record lies in the month, so the total is 0.
  EXPECT_EQ(Result(worker_, "GetUserTotalminutesThisMonth", Json::array()), 0);
  SetNow("2025-02-15 12:00:00");
  // In February only the record of 28 February counts: 200 minutes.
  EXPECT_EQ(Result(worker_, "GetUserTotalminutesThisMonth", Json::array()), 200);
}

TEST_P(StartPage, NameLookups) {
  // The client object expected whenever the caller may not see the client or the key names none:
  // empty key and name, id 0.
  const Json emptyClient = {{"client_nr", ""}, {"clientname", ""}, {"clientid", 0}};
  const Json client = {{"client_nr", kClient}, {"clientname", "Kunde \"Eins\""}, {"clientid", 7}};
  const Json secretClient = {{"client_nr", kSecretClient}, {"clientname", "Geheim"}, {"clientid", 8}};
  struct Case {
    const char* what;
    std::string token, method, key;
    Json expected;  // the whole answer object, or selected members when `partial`
    // When true, only the members listed in expected are checked, and a member missing from the
    // answer reads as null.
    bool partial = false;
  } cases[] = {
      {"visible client", worker_, "GetClientname", kClient, client},
      {"client above the caller's level", worker_, "GetClientname", kSecretClient, emptyClient},
      {"an administrator sees every level", admin_, "GetClientname", kSecretClient, secretClient},
      {"malformed key", worker_, "GetClientname", "junk", emptyClient},
      {"empty key", worker_, "GetClientname", "", emptyClient},
      {"unknown key", worker_, "GetClientname", Key('C', 99), emptyClient},
      {"key with a tail", worker_, "GetClientname", kClient + ";tail", emptyClient},
      {"key with characters no key has", worker_, "GetClientname", "{\xC3\xA4}", emptyClient},
      {"key with characters no key has", admin_, "GetProjectname", "\xF0\x9F\x98\x80", {{"project_nr", ""}}, true},
      {"main project",
       worker_,
       "GetProjectname",
       kPlain,
       {{"project_nr", kPlain},
        {"client_nr", kClient},
        {"parent_project_nr", kPlain},
        {"projectname", "Plain"},
        {"projectnumber", "100"},
        {"clientname", "Kunde \"Eins\""},
        {"mainprojectname", "Plain"},
        {"mainprojectnumber", "100"},
        {"clientid", 7},
        {"timeaccount", true},
        {"state", 0},
        {"addtimestampmode", 2},
        {"projectstate", 0}}},
      {"sub-project names its main project",
       admin_,
       "GetProjectname",
       kChild,
       {{"projectname", "Child"}, {"mainprojectname", "Plain"}, {"mainprojectnumber", "100"}, {"projectstate", 105}},
       true},
      {"project the caller may not see (not assigned)", worker_, "GetProjectname", kChild, {{"project_nr", ""}}, true},
      {"another user's task the caller may not see", worker_, "GetTaskname", Key('F', 4), {{"todo_nr", ""}}, true},
      {"archived project", worker_, "GetProjectname", kArchived, {{"project_nr", ""}, {"clientid", 0}}, true},
      {"project of a hidden client", worker_, "GetProjectname", kSecret, {{"project_nr", ""}}, true},
      {"malformed project key",
       worker_,
       "GetProjectname",
       "{nope}",
       {{"project_nr", ""}, {"timeaccount", false}},
       true},
      {"task",
       worker_,
       "GetTaskname",
       kTask,
       {{"todo_nr", kTask},
        {"project_nr", kPlain},
        {"subject", "Task 1"},
        {"tasknumber", 1},
        {"client_nr", kClient},
        {"parent_project_nr", kPlain},
        {"clientname", "Kunde \"Eins\""},
        {"clientid", 7},
        {"mainprojectname", "Plain"},
        {"mainprojectnumber", "100"},
        {"projectname", "Plain"},
        {"projectnumber", "100"}}},
      {"task of a hidden client", worker_, "GetTaskname", Key('F', 6), {{"todo_nr", ""}, {"tasknumber", 0}}, true},
      {"user",
       admin_,
       "GetUsername",
       kColleague,
       {{"user_nr", kColleague},
        {"firstname", "Clara"},
        {"lastname", "Colleague"},
        {"loginname", "colleague"},
        {"persnr", 2},
        {"title", ""},
        {"nickname", ""}}},
      {"hidden user", worker_, "GetUsername", kColleague, {{"user_nr", ""}, {"firstname", ""}, {"persnr", 0}}, true},
      {"malformed user key", worker_, "GetUsername", "A689", {{"user_nr", ""}, {"persnr", 0}}, true},
  };
  // Every case passes its key as the one parameter of the method.
  for (const auto& c : cases) {
    const Json got = Result(c.token, c.method, Json::array({c.key}));
    // A full case must match the whole object, so an extra or missing member fails it.
    if (!c.partial) {
      EXPECT_EQ(got, c.expected) << c.what << ": " << got.dump();
      continue;
    }
    // Json() as the default turns a missing member into null, which none of the expected values
    // here equals.
    for (const auto& [member, value] : c.expected.items()) EXPECT_EQ(got.value(member, Json()), value) << c.what;
  }
}

// Instantiates the parameterized StartPage tests through the macro from the test server header.
OV_INSTANTIATE_BACKENDS(StartPage);

}  // namespace start_page_test
