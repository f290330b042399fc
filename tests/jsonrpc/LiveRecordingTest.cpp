// Live time recording through the real server: each scenario is a table of JSON-RPC calls on the pinned
// clock; after every step the user's rows of `times` and the minute totals of projects, tasks and user
// assignments are compared with what the step must leave behind.
#include <functional>
#include <map>

#include "platform/base/Text.h"
#include "server/core/OVFuncsNumbering.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"

using namespace rpctest;

namespace {

// The users, client, activity and price group are seeded under these fixed keys in SetUp. Tests
// pass them straight as call parameters, and Label maps them back to readable names.
const std::string kWorker = Key('A', 1);
const std::string kColleague = Key('A', 2);
const std::string kBoss = Key('A', 3);
const std::string kAdmin = Key('A', 4);
const std::string kClient = Key('C', 1);
const std::string kActivity = Key('D', 1);
const std::string kPricegroup = Key('E', 1);

// Seeds one project row. It is filled by aggregate initialisation, so the brace lists in SetUp
// match fields by position: {"Quarter", 4, 1, 0, 4, 1} sets timeaccount 1, state 0, mode 4 and
// threshold 1, and leaves the other fields at their defaults.
struct ProjectSeed {
  std::string name;
  int number;
  int timeaccount = 1, state = 0, mode = 0, threshold = 0, unit = 0, getpricefrom = 0;
  // When assigned is false, SetUp writes no userprojects rows for the project, so no seeded user
  // is assigned to it.
  bool archived = false, assigned = true;
  std::string parent = {};  // empty: a main project
};

// Describes one call of a scenario and the state it must leave. Rows and totals are checked after
// failing steps too, so a refused call must leave the database unchanged.
struct Step {
  const char* now;  // local clock before the call; nullptr keeps it
  std::string method;
  Json params;
  std::string error;                               // expected failure; empty: success
  // These strings are compared in order and in full with what Rows builds: from|till or
  // running|minutes|pause minutes|paused since|item date|project label, with an optional "|before"
  // part.
  std::vector<std::string> rows;                   // the worker's live rows afterwards
  // Uses the format that Totals returns, with zero totals left out. An empty string therefore
  // means nothing is booked anywhere.
  std::string totals;                              // non-zero totals afterwards
  // Maps each field name to its expected value, which goes through Resolve first. An empty value
  // accepts null or an empty string.
  std::map<std::string, std::string> result = {};  // fields of the answer
};

// A named list of steps. Run resets the database before each scenario, but the clock set by the
// steps carries over.
struct Scenario {
  const char* what;
  std::vector<Step> steps;
};

class LiveRecording : public JsonRpcServerTest {
 protected:
  // Seeds one client, one activity, one price group, eleven projects and four tasks, then logs the
  // worker in. Every scenario call is made with that worker's token.
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    // When the base setup has skipped the test, nothing is seeded and no login happens.
    if (IsSkipped()) return;
    const std::vector<std::string_view> recording = {Userright::TimesStartFirst, Userright::TimesStartSecond,
                                                     Userright::TimesEdit};
    AddUser(kWorker, "worker", "Walter", "Worker", recording);
    AddUser(kColleague, "colleague", "Clara", "Colleague", recording);
    // The boss has the worker's recording rights plus Userright::TimesSplit. The chief gets no
    // listed rights and is added with true as the last argument.
    std::vector<std::string_view> boss = recording;
    boss.push_back(Userright::TimesSplit);
    AddUser(kBoss, "boss", "Berta", "Boss", boss);
    AddUser(kAdmin, "chief", "Anton", "Admin", {}, true);
    // Client id 7 and the activity name and shortcut are read back later through
    // GetActiveTimestamps and the setters.
    Exec("insert into clients (client_nr, clientname, clientid) values (:C, 'Kunde', 7)", {{"C", kClient}});
    Exec("insert into activities (activity_nr, activityname, shortcut, color) values (:A, 'Beratung', 'BE', 255)",
         {{"A", kActivity}});
    Exec("insert into pricegroups (pricegroup_nr, pricegroupname) values (:G, 'Standard')", {{"G", kPricegroup}});
    projects_ = {
        {"P1", {"Plain", 1}},
        {"P4", {"Quarter", 4, 1, 0, 4, 1}},
        {"P8", {"Six", 8, 1, 0, 8, 1}},
        {"P20", {"Twenty", 20, 1, 0, 1, 5, 20}},
        {"PR", {"Parent", 30, 1, 0, 4, 1}},
        {"PG", {"Child", 31, 1, 0, 0, 0, 0, 1, false, true, "PR"}},
        {"PNoAccount", {"NoAccount", 40, 0}},
        {"PArchived", {"Archived", 41, 1, 0, 0, 0, 0, 0, true}},
        {"PNotAssigned", {"Foreign", 42, 1, 0, 0, 0, 0, 0, false, false}},
        {"P110", {"Closed", 43, 1, 110}},
        {"P105", {"Running", 44, 1, 105}},
    };
    int n = 0;
    // Every label gets its key in a first pass, in the map's sorted order (P1, P105, P110, P20,
    // P4, ...). The child PG sorts before its parent PR, so its parent key must already exist when
    // the second pass inserts it.
    for (auto& [label, seed] : projects_) keys_[label] = Key('B', ++n);
    for (const auto& [label, seed] : projects_) {
      // A main project carries its own key as parent_project_nr. A child carries its parent's key,
      // which lets PG round by PR's settings.
      const std::string parent = seed.parent.empty() ? keys_[label] : keys_[seed.parent];
      Exec(
          "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount, "
          "state, accountmode, teamproject, fulltimestampmode, fulltimestampthreshold, billingunit, getpricefrom, "
          "archived, minutesneeded) values (:P, :C, :PP, :N, :NUM, :TA, :ST, 2, 0, :M, :TH, :U, :GP, :AR, 0)",
          {{"P", keys_[label]},
           {"C", kClient},
           {"PP", parent},
           {"N", seed.name},
           {"NUM", std::to_string(seed.number)},
           {"TA", seed.timeaccount},
           {"ST", seed.state},
           {"M", seed.mode},
           {"TH", seed.threshold},
           {"U", seed.unit},
           {"GP", seed.getpricefrom},
           {"AR", seed.archived ? Value(platform::db::DateTime{2025, 1, 1})
                                : Value::null(platform::db::FieldType::DateTime)}});
      if (!seed.assigned) continue;
      // Every assigned project gets one userprojects row each for the worker, the colleague and
      // the boss. All of them start at zero minutes, which Totals reads back.
      for (const auto& user : {kWorker, kColleague, kBoss})
        Exec("insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
             {{"K", OVNewGuid()}, {"U", user}, {"P", keys_[label]}});
    }
    // Creates a task on P1, owned and created by the given user, and records its key under the
    // label. TDone differs from T1 only in its state, 6. TDoneDate has state 2 and a done date.
    // Both of them are refused as completed.
    auto task = [&](const char* label, int number, const std::string& user, int state, bool done) {
      keys_[label] = Key('F', number);
      Exec(
          "insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, todonumber, taskstate,"
          " donedate, minutesneeded) values (:T, :P, :U, :U, :M, :S, :N, :ST, :D, 0)",
          {{"T", keys_[label]},
           {"P", keys_["P1"]},
           {"U", user},
           {"M", std::string(kOVEmptyGuid)},
           {"S", std::string("Task ") + label},
           {"N", number},
           {"ST", state},
           {"D", done ? Value(platform::db::DateTime{2025, 2, 1}) : Value::null(platform::db::FieldType::DateTime)}});
    };
    task("T1", 1, kWorker, 0, false);
    task("TColleague", 2, kColleague, 0, false);
    task("TDone", 3, kWorker, 6, false);
    task("TDoneDate", 4, kWorker, 2, true);
    // These entries let step parameters and expected values write $A1 and $G1 in the same way as
    // the project and task labels.
    keys_["A1"] = kActivity;
    keys_["G1"] = kPricegroup;
    // Steps always call as the worker. Tests that act as other users log them in themselves.
    worker_ = Login("worker");
    ASSERT_FALSE(worker_.empty());
  }

  // "$P1", "$T1", "$key" (the record the scenario started first) replaced in texts.
  std::string Resolve(const std::string& text) const {
    // Only a string that starts with '$' and has more characters is looked up. A lone "$", an
    // empty string or an unknown label such as "$X" comes back unchanged. "$key" gives an empty
    // string until Run has captured a record key.
    if (text.size() > 1 && text[0] == '$') {
      if (text == "$key") return scenarioKey_;
      auto found = keys_.find(text.substr(1));
      if (found != keys_.end()) return found->second;
    }
    return text;
  }
  // Resolves only the top-level string elements. Numbers such as the trailing -1 values, and any
  // nested arrays or objects, are copied as they are.
  Json ResolveAll(const Json& params) const {
    Json resolved = Json::array();
    for (const auto& value : params)
      resolved.push_back(value.is_string() ? Json(Resolve(value.get<std::string>())) : value);
    return resolved;
  }

  // This is a linear reverse lookup over keys_ that ignores letter case, so a key that differs
  // only in case still maps to its label. A key without a label is returned as it is.
  std::string Label(const std::string& key) const {
    for (const auto& [label, value] : keys_)
      if (platform::equalsNoCase(value, key)) return label;
    return key;
  }

  // Returns "-" for null. Otherwise it drops the first five characters of the text form, so
  // "2025-03-10 09:00:20" becomes "03-10 09:00:20". Rows cuts the item date further, to its first
  // five characters ("03-10").
  static std::string Short(const Value& value) {
    if (value.isNull()) return "-";
    return value.asDateTime().toString().substr(5);
  }

  // Reads the user's records that have no storniert mark, ordered by start and then by key, so
  // that two records with the same start keep a stable order. A running record shows "running" in
  // place of its till time.
  std::vector<std::string> Rows(const std::string& user) {
    std::vector<std::string> rows;
    platform::db::Query q = db_->open(
        "select fromtime, tilltime, minutesneeded, minutespause, pausedsince, itemdate, project_nr, "
        "tilltimebeforerounding from times where user_nr = :U and storniert is null order by fromtime, times_nr",
        {{"U", user}});
    for (; !q.eof(); q.next()) {
      std::string row = Short(q.value(0)) + "|" + (q.value(1).isNull() ? "running" : Short(q.value(1))) + "|" +
                        std::to_string(q.value(2).asInt()) + "|" + std::to_string(q.value(3).asInt()) + "|" +
                        Short(q.value(4)) + "|" + Short(q.value(5)).substr(0, 5) + "|" + Label(q.value(6).asText());
      // The "before" part appears only when a pre-rounding till time is stored and differs from
      // the final one. Example: P4 stopped at 13:02 shows "13:15:00|75|...|before 03-10 13:02:00",
      // while an unrounded P1 record shows nothing.
      if (!q.value(7).isNull() && !(q.value(7) == q.value(1))) row += "|before " + Short(q.value(7));
      rows.push_back(row);
    }
    return rows;
  }

  // "P1:135/135 T1:135": project total / the worker's assignment, then tasks; zero totals left out.
  std::string Totals() {
    // Walks the projects in the map's label order, then the tasks in the listed order. The
    // expected strings depend on both orders, for example "P1:62/62 P4:30/30".
    std::string text;
    for (const auto& [label, seed] : projects_) {
      const auto project = db_->open("select minutesneeded from projects where project_nr = :P", {{"P", keys_[label]}});
      const auto assigned = db_->open("select minutesneeded from userprojects where project_nr = :P and user_nr = :U",
                                      {{"P", keys_[label]}, {"U", kWorker}});
      const auto a = project.value(0).asInt();
      // Projects without a worker assignment, such as PNotAssigned, have no userprojects row and
      // count as 0 on the right-hand side.
      const auto b = assigned.eof() ? 0 : assigned.value(0).asInt();
      if (a || b) text += (text.empty() ? "" : " ") + label + ":" + std::to_string(a) + "/" + std::to_string(b);
    }
    for (const char* label : {"T1", "TColleague", "TDone", "TDoneDate"}) {
      const auto task = db_->open("select minutesneeded from todo where todo_nr = :T", {{"T", keys_[label]}});
      if (const auto m = task.value(0).asInt())
        text += std::string(text.empty() ? "" : " ") + label + ":" + std::to_string(m);
    }
    return text;
  }

  // Clears the effects of a scenario for all users: it removes every time row and zeroes every
  // total. T1 goes back to state 0 because a start on it raises it to 2. The captured key is
  // cleared so that the next scenario captures its own.
  void Reset() {
    Exec("delete from times");
    Exec("update projects set minutesneeded = 0");
    Exec("update userprojects set minutesneeded = 0");
    Exec("update todo set minutesneeded = 0");
    Exec("update todo set taskstate = 0 where todo_nr = :T", {{"T", keys_["T1"]}});
    scenarioKey_.clear();
  }

  // Runs the scenarios in order. After every step it checks the answer, the worker's rows and all
  // totals, so each expectation describes the full state at that point.
  void Run(const std::vector<Scenario>& scenarios) {
    for (const auto& scenario : scenarios) {
      Reset();
      int number = 0;
      for (const auto& step : scenario.steps) {
        ++number;
        // The trace names the scenario, the step's number counted from 1, and its method, so a
        // failed expectation points to the exact step.
        SCOPED_TRACE(std::string(scenario.what) + ", step " + std::to_string(number) + " (" + step.method + ")");
        // A null time keeps the clock from the previous step, or from an earlier scenario. This
        // matters for calls with an empty time and for split bounds on running records.
        if (step.now) SetNow(step.now);
        const Json answer = Call(worker_, step.method, ResolveAll(step.params));
        if (!step.error.empty()) {
          ASSERT_TRUE(answer.contains("error")) << answer.dump();
          // Every expected failure in these scenarios answers with error code 0. The scenarios
          // tell failures apart only by their message.
          EXPECT_EQ(answer["error"]["code"], 0);
          EXPECT_EQ(answer["error"]["message"], Resolve(step.error));
        } else {
          ASSERT_TRUE(answer.contains("result")) << answer.dump();
          // Captures the times_nr of the first answer that is an object. An answer without the
          // field, or with an empty one, such as a stop that drops its record, leaves the key
          // empty so that a later answer can fill it. "$key" in later steps refers to this record.
          if (scenarioKey_.empty() && answer["result"].is_object())
            scenarioKey_ = answer["result"].value("times_nr", "");
          for (const auto& [field, value] : step.result) {
            const Json& actual = answer["result"][field];
            if (value.empty())
              EXPECT_TRUE(actual.is_null() || actual == "") << field << " in " << answer["result"].dump();
            else
              EXPECT_EQ(actual, Resolve(value)) << field << " in " << answer["result"].dump();
          }
        }
        EXPECT_EQ(Rows(kWorker), step.rows);
        EXPECT_EQ(Totals(), step.totals);
      }
    }
  }

  // Holds the seed for each project label. It is kept after SetUp because Totals iterates over it.
  std::map<std::string, ProjectSeed> projects_;
  // Maps labels (projects, tasks, A1, G1, and user names added by one test) to keys for Resolve
  // and Label.
  std::map<std::string, std::string> keys_;
  std::string worker_;
  // The key of the first record returned in the current scenario. Run sets it and Reset clears it.
  std::string scenarioKey_;
};

// The third element carries the user whose record is meant (OverviewOfRunningRecords passes a
// colleague's key there), and an empty user acts on the caller. The second element is the time
// zone. Empty task, activity and price group are sent as empty strings.
Json Start(const std::string& time, const std::string& project, const std::string& task = "",
           const std::string& activity = "", const std::string& pricegroup = "") {
  return Json::array({time, "Europe/Berlin", "", project, task, "", activity, pricegroup, "", -1, -1});
}
// Holds time, user and comment in that order. The comment is URL-encoded, so "by%20boss" is stored
// as "by boss".
Json Stop(const std::string& time) { return Json::array({time, "", ""}); }
// Holds the time and user. The same call pauses a running record and resumes a paused one, as the
// paired pause steps in the scenarios show.
Json Pause(const std::string& time) { return Json::array({time, ""}); }

}  // namespace

// Each scenario walks one record through start, pause and stop. The expected minutes follow from
// the times given. For example, 09:00:20 to 11:30 is 150 minutes, minus 15 of pause, which gives
// 135.
TEST_P(LiveRecording, StartPauseResumeStopWithEachRoundingMode) {
  // In the first scenario, the pause time 10:00:40 is stored as 10:00:00 and the stop 11:30:59 as
  // 11:30:00, while the start keeps its seconds. In the rounding scenarios, P4 rounds 62 minutes
  // up to 75, and P8 rounds 61 up to 66. P20 keeps 43, since 3 minutes over 40 is below the
  // threshold of 5, but rounds 47 up to 60, since 7 minutes over 40 reaches it. PG, with 31
  // minutes, rounds by PR's 15-minute mode to 45. In the pause-as-long scenario, the pause of 100
  // minutes inside a 90-minute record is cut to 89, leaving 1 minute booked. A new start at 14:02
  // stops the P1 record unrounded at 62 minutes. The P4 record then rounds its 28 minutes to 30.
  Run({
      {"plain record with a pause",
       {{"2025-03-10 09:00",
         "TimestampStart",
         Start("2025-03-10T09:00:20", "$P1", "$T1"),
         "",
         {"03-10 09:00:20|running|0|0|-|03-10|P1"},
         "",
         {{"projectname", "Plain"}, {"taskname", "Task T1"}}},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-10T10:00:40"),
         "",
         {"03-10 09:00:20|running|0|0|03-10 10:00:00|03-10|P1"},
         "",
         {{"pausedsince", "2025-03-10T10:00:00.000+01:00"}}},
        {nullptr, "TimestampPause", Pause("2025-03-10T10:15:10"), "", {"03-10 09:00:20|running|0|15|-|03-10|P1"}, ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-10T11:30:59"),
         "",
         {"03-10 09:00:20|03-10 11:30:00|135|15|-|03-10|P1"},
         "P1:135/135 T1:135",
         {{"tilltime", "2025-03-10T11:30:00.000+01:00"}, {"pausedsince", ""}}}}},
      {"mode 4 (15 minutes), threshold 1: 62 become 75",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-10T12:00:00", "$P4"),
         "",
         {"03-10 12:00:00|running|0|0|-|03-10|P4"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-10T13:02:00"),
         "",
         {"03-10 12:00:00|03-10 13:15:00|75|0|-|03-10|P4|before 03-10 13:02:00"},
         "P4:75/75"}}},
      {"mode 8 (6 minutes): 61 become 66",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-10T14:00:00", "$P8"),
         "",
         {"03-10 14:00:00|running|0|0|-|03-10|P8"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-10T15:01:00"),
         "",
         {"03-10 14:00:00|03-10 15:06:00|66|0|-|03-10|P8|before 03-10 15:01:00"},
         "P8:66/66"}}},
      {"mode 1 with a unit of 20 and threshold 5: below the threshold stays, above rounds up",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-10T16:00:00", "$P20"),
         "",
         {"03-10 16:00:00|running|0|0|-|03-10|P20"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-10T16:43:00"),
         "",
         {"03-10 16:00:00|03-10 16:43:00|43|0|-|03-10|P20"},
         "P20:43/43"},
        {nullptr,
         "TimestampStart",
         Start("2025-03-10T17:00:00", "$P20"),
         "",
         {"03-10 16:00:00|03-10 16:43:00|43|0|-|03-10|P20", "03-10 17:00:00|running|0|0|-|03-10|P20"},
         "P20:43/43"},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-10T17:47:00"),
         "",
         {"03-10 16:00:00|03-10 16:43:00|43|0|-|03-10|P20",
          "03-10 17:00:00|03-10 18:00:00|60|0|-|03-10|P20|before 03-10 17:47:00"},
         "P20:103/103"}}},
      {"a project taking its prices from the parent rounds by the parent's settings",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-10T18:10:00", "$PG"),
         "",
         {"03-10 18:10:00|running|0|0|-|03-10|PG"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-10T18:41:00"),
         "",
         {"03-10 18:10:00|03-10 18:55:00|45|0|-|03-10|PG|before 03-10 18:41:00"},
         "PG:45/45"}}},
      {"a stop in the start's minute drops the record and books nothing",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-10T19:00:05", "$P1"),
         "",
         {"03-10 19:00:05|running|0|0|-|03-10|P1"},
         ""},
        {nullptr, "TimestampStop", Stop("2025-03-10T19:00:50"), "", {}, "", {{"times_nr", ""}}}}},
      {"a pause as long as the record leaves one minute of work",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-11T09:00:00", "$P1"),
         "",
         {"03-11 09:00:00|running|0|0|-|03-11|P1"},
         ""},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-11T09:00:00"),
         "",
         {"03-11 09:00:00|running|0|0|03-11 09:00:00|03-11|P1"},
         ""},
        {nullptr, "TimestampPause", Pause("2025-03-11T10:40:00"), "", {"03-11 09:00:00|running|0|100|-|03-11|P1"}, ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-11T10:30:00"),
         "",
         {"03-11 09:00:00|03-11 10:30:00|1|89|-|03-11|P1"},
         "P1:1/1"}}},
      {"a stop while paused counts the open pause",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-11T11:00:00", "$P1"),
         "",
         {"03-11 11:00:00|running|0|0|-|03-11|P1"},
         ""},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-11T11:30:00"),
         "",
         {"03-11 11:00:00|running|0|0|03-11 11:30:00|03-11|P1"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-11T12:00:00"),
         "",
         {"03-11 11:00:00|03-11 12:00:00|30|30|-|03-11|P1"},
         "P1:30/30"}}},
      {"a start while a record runs stops it at the new start",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-11T13:00:00", "$P1"),
         "",
         {"03-11 13:00:00|running|0|0|-|03-11|P1"},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-11T14:02:00", "$P4"),
         "",
         {"03-11 13:00:00|03-11 14:02:00|62|0|-|03-11|P1", "03-11 14:02:00|running|0|0|-|03-11|P4"},
         "P1:62/62"},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-11T14:30:00"),
         "",
         {"03-11 13:00:00|03-11 14:02:00|62|0|-|03-11|P1",
          "03-11 14:02:00|03-11 14:32:00|30|0|-|03-11|P4|before 03-11 14:30:00"},
         "P1:62/62 P4:30/30"}}},
      // While a record runs, the start time is also its stop time: an empty one fails as the stop's time and
      // changes nothing.
      {"an empty start time starts now, but stops no running record",
       {{"2025-03-11 15:00:30", "TimestampStart", Start("", "$P1"), "", {"03-11 15:00:30|running|0|0|-|03-11|P1"}, ""},
        {"2025-03-11 15:45:00",
         "TimestampStart",
         Start("", "$P1"),
         "Invalid ISO 8601 date-time: \"\"",
         {"03-11 15:00:30|running|0|0|-|03-11|P1"},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-11T15:45:00", "$P1"),
         "",
         {"03-11 15:00:30|03-11 15:45:00|45|0|-|03-11|P1", "03-11 15:45:00|running|0|0|-|03-11|P1"},
         "P1:45/45"}}},
      {"times with an offset are shifted to UTC",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-11T16:00:00+01:00", "$P1"),
         "",
         {"03-11 15:00:00|running|0|0|-|03-11|P1"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-11T16:10:00Z"),
         "",
         {"03-11 15:00:00|03-11 16:10:00|70|0|-|03-11|P1"},
         "P1:70/70"}}},
      {"a stop before the start is refused instead of counting a whole day",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-11T18:00:00", "$P1"),
         "",
         {"03-11 18:00:00|running|0|0|-|03-11|P1"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-11T17:00:00"),
         "Stop time 2025-03-11 17:00:00 is before the start time 2025-03-11 18:00:00.",
         {"03-11 18:00:00|running|0|0|-|03-11|P1"},
         ""}}},
  });
}

// A record that crosses midnight is cut at each midnight into one row per day. Each row carries
// its own day as item date, and the pause stays with the day it fell in.
TEST_P(LiveRecording, StopAfterMidnightCutsOneRowPerDay) {
  // In the first scenario, 22:00 to 00:00 is 120 minutes, minus 10 of pause, which gives 110, and
  // 120 more follow on the next day, 230 in all. In the three-day scenario, 240 + 1440 + 240 gives
  // 1920. In the last scenario, the 70-minute pause that starts at 23:30 fills the first part's 30
  // minutes and puts the remaining 40 into the next day, which leaves 20 booked.
  Run({
      {"two days with a pause on the first",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-12T22:00:00", "$P1", "$T1"),
         "",
         {"03-12 22:00:00|running|0|0|-|03-12|P1"},
         ""},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-12T23:00:00"),
         "",
         {"03-12 22:00:00|running|0|0|03-12 23:00:00|03-12|P1"},
         ""},
        {nullptr, "TimestampPause", Pause("2025-03-12T23:10:00"), "", {"03-12 22:00:00|running|0|10|-|03-12|P1"}, ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-13T02:00:00"),
         "",
         {"03-12 22:00:00|03-13 00:00:00|110|10|-|03-12|P1", "03-13 00:00:00|03-13 02:00:00|120|0|-|03-13|P1"},
         "P1:230/230 T1:230"}}},
      {"three days: the middle one holds 1440 minutes",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-14T20:00:00", "$P1"),
         "",
         {"03-14 20:00:00|running|0|0|-|03-14|P1"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-16T04:00:00"),
         "",
         {"03-14 20:00:00|03-15 00:00:00|240|0|-|03-14|P1", "03-15 00:00:00|03-16 00:00:00|1440|0|-|03-15|P1",
          "03-16 00:00:00|03-16 04:00:00|240|0|-|03-16|P1"},
         "P1:1920/1920"}}},
      {"an end exactly at midnight stays one row",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-17T23:00:00", "$P1"),
         "",
         {"03-17 23:00:00|running|0|0|-|03-17|P1"},
         ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-18T00:00:00"),
         "",
         {"03-17 23:00:00|03-18 00:00:00|60|0|-|03-17|P1"},
         "P1:60/60"}}},
      {"a pause longer than the first day's part goes on into the next",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-18T23:30:00", "$P1"),
         "",
         {"03-18 23:30:00|running|0|0|-|03-18|P1"},
         ""},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-18T23:30:00"),
         "",
         {"03-18 23:30:00|running|0|0|03-18 23:30:00|03-18|P1"},
         ""},
        {nullptr, "TimestampPause", Pause("2025-03-19T00:40:00"), "", {"03-18 23:30:00|running|0|70|-|03-18|P1"}, ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-19T01:00:00"),
         "",
         {"03-18 23:30:00|03-19 00:00:00|0|30|-|03-18|P1", "03-19 00:00:00|03-19 01:00:00|20|40|-|03-19|P1"},
         "P1:20/20"}}},
  });
}

// Each failing step is built so that the checks before it pass and only the named check fails. The
// steps therefore pin down the order of the checks: parameters, then project existence, time
// account, archive, assignment and state. P105 passes the state check and starts.
TEST_P(LiveRecording, EachStartCheckInItsOrder) {
  // The expected messages embed the project's full name as the server builds it, so the test reads
  // it from the database instead of repeating it.
  const auto full = [&](const char* label) { return OVDBGetProjectFullname(*db_, keys_[label]); };
  // Neither key is seeded: SetUp assigns only B1 to B11 and F1 to F4.
  const std::string unknown = Key('B', 99);
  const std::string unknownTask = Key('F', 99);
  // The "task checks" scenario ends with an empty project and task T1. The record is then booked
  // on T1's project, P1, and the answer names both keys. In the last scenario the running P1
  // record is stopped before the archived project is refused, so its 30 minutes stay booked.
  Run({
      {"parameters and project checks",
       {{nullptr, "TimestampStart", Start("2025-03-20T08:00:00", ""), "Parameter \"project_nr\" missing.", {}, ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "no-guid"),
         "Parameter \"project_nr\" is not valid. \"no-guid\"",
         {},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$P1", "bad"),
         "Parameter \"todo_nr\" is not valid. \"bad\"",
         {},
         ""},
        {nullptr, "TimestampStart", Start("2025-03-20T08:00:00", unknown), "Project not found: " + unknown, {}, ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$PNoAccount"),
         "Project does not have a timeaccount: \"" + full("PNoAccount") + "\" (" + keys_["PNoAccount"] + ")",
         {},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$PArchived"),
         "Project was archived: \"" + full("PArchived") + "\" (" + keys_["PArchived"] + ")",
         {},
         ""},
        // A project the worker's lists do not show (he is not assigned to it) answers as a missing one.
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$PNotAssigned"),
         "Project not found: " + keys_["PNotAssigned"],
         {},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$P110"),
         "Wrong project state (110) for project \"" + full("P110") + "\"",
         {},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$P105"),
         "",
         {"03-20 08:00:00|running|0|0|-|03-20|P105"},
         ""}}},
      {"task checks; the task's project stands in for a missing project",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$P1", unknownTask),
         "task not found: " + unknownTask,
         {},
         ""},
        // So does a colleague's task, which the worker's lists do not show either.
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$P1", "$TColleague"),
         "task not found: " + keys_["TColleague"],
         {},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$P1", "$TDone"),
         "task is marked as completed: \"" + OVDBGetTaskFullname(*db_, keys_["TDone"]) + "\"",
         {},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "$P1", "$TDoneDate"),
         "task is marked as completed: \"" + OVDBGetTaskFullname(*db_, keys_["TDoneDate"]) + "\"",
         {},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T08:00:00", "", "$T1"),
         "",
         {"03-20 08:00:00|running|0|0|-|03-20|P1"},
         "",
         {{"project_nr", "$P1"}, {"todo_nr", "$T1"}}}}},
      {"a start refused after the automatic stop leaves the previous record stopped and booked",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-20T12:00:00", "$P1"),
         "",
         {"03-20 12:00:00|running|0|0|-|03-20|P1"},
         ""},
        {nullptr,
         "TimestampStart",
         Start("2025-03-20T12:30:00", "$PArchived"),
         "Project was archived: \"" + full("PArchived") + "\" (" + keys_["PArchived"] + ")",
         {"03-20 12:00:00|03-20 12:30:00|30|0|-|03-20|P1"},
         "P1:30/30"}}},
  });
  // A task in state 0 goes to 2 when a record starts on it.
  Reset();
  // The call uses the keys directly, since Resolve is applied only to scenario steps.
  ASSERT_TRUE(
      Call(worker_, "TimestampStart", Start("2025-03-20T14:00:00", keys_["P1"], keys_["T1"])).contains("result"));
  EXPECT_EQ(db_->open("select taskstate from todo where todo_nr = :T", {{"T", keys_["T1"]}}).value(0).asInt(), 2);
}

// Splitting divides worked and pause minutes between the two parts without changing any totals. A
// split exactly at either bound is refused. For a running record, the upper bound is the current
// clock.
TEST_P(LiveRecording, SplitOfAStoppedAndOfARunningRecord) {
  // In the first scenario, the 5 minutes of pause split as 2 and 3 and the 55 worked minutes as 28
  // and 27. In the second, with the clock at 11:00, a split at 11:30 is refused and a split at
  // 10:20 leaves the second part running from 10:20. In the fourth, the record is paused at the
  // split: the first part takes 13:30 to 13:45 as 15 minutes of pause, and the second part is
  // paused from 13:45. Resuming at 13:50 gives it 5 minutes of pause, so stopping at 14:00 books
  // 10.
  Run({
      {"a stopped record with five minutes of pause",
       {{nullptr,
         "TimestampStart",
         Start("2025-03-21T08:00:00", "$P1", "$T1"),
         "",
         {"03-21 08:00:00|running|0|0|-|03-21|P1"},
         ""},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-21T08:10:00"),
         "",
         {"03-21 08:00:00|running|0|0|03-21 08:10:00|03-21|P1"},
         ""},
        {nullptr, "TimestampPause", Pause("2025-03-21T08:15:00"), "", {"03-21 08:00:00|running|0|5|-|03-21|P1"}, ""},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-21T09:00:00"),
         "",
         {"03-21 08:00:00|03-21 09:00:00|55|5|-|03-21|P1"},
         "P1:55/55 T1:55"},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", "2025-03-21T08:00:00"}),
         "Split time has to be between 21.03.2025 08:00:00 and 21.03.2025 09:00:00.",
         {"03-21 08:00:00|03-21 09:00:00|55|5|-|03-21|P1"},
         "P1:55/55 T1:55"},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", "2025-03-21T09:00:00"}),
         "Split time has to be between 21.03.2025 08:00:00 and 21.03.2025 09:00:00.",
         {"03-21 08:00:00|03-21 09:00:00|55|5|-|03-21|P1"},
         "P1:55/55 T1:55"},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", ""}),
         "Parameter \"splittime\" missing.",
         {"03-21 08:00:00|03-21 09:00:00|55|5|-|03-21|P1"},
         "P1:55/55 T1:55"},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", "half past eight"}),
         "Invalid splittime value \"half past eight\".",
         {"03-21 08:00:00|03-21 09:00:00|55|5|-|03-21|P1"},
         "P1:55/55 T1:55"},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", "2025-03-21T08:30:00"}),
         "",
         {"03-21 08:00:00|03-21 08:30:00|28|2|-|03-21|P1", "03-21 08:30:00|03-21 09:00:00|27|3|-|03-21|P1"},
         "P1:55/55 T1:55"}}},
      {"a running record keeps running in its second part, with activity and price group",
       {{"2025-03-21 11:00",
         "TimestampStart",
         Start("2025-03-21T10:00:00", "$P1", "", "$A1", "$G1"),
         "",
         {"03-21 10:00:00|running|0|0|-|03-21|P1"},
         "",
         {{"activityname", "Beratung"}}},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", "2025-03-21T11:30:00"}),
         "Split time has to be between 21.03.2025 10:00:00 and 21.03.2025 11:00:00.",
         {"03-21 10:00:00|running|0|0|-|03-21|P1"},
         ""},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", "2025-03-21T10:20:00"}),
         "",
         {"03-21 10:00:00|03-21 10:20:00|20|0|-|03-21|P1", "03-21 10:20:00|running|0|0|-|03-21|P1"},
         "P1:20/20",
         {{"activity_nr", "$A1"}, {"pricegroup_nr", "$G1"}, {"pricegroupname", "Standard"}}},
        {nullptr,
         "GetActiveTimestamp",
         Json::array({""}),
         "",
         {"03-21 10:00:00|03-21 10:20:00|20|0|-|03-21|P1", "03-21 10:20:00|running|0|0|-|03-21|P1"},
         "P1:20/20",
         {{"fromtime", "2025-03-21T10:20:00.000+01:00"}, {"activityname", "Beratung"}}},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-21T11:00:00"),
         "",
         {"03-21 10:00:00|03-21 10:20:00|20|0|-|03-21|P1", "03-21 10:20:00|03-21 11:00:00|40|0|-|03-21|P1"},
         "P1:60/60"}}},
      // The pause is halved between the parts and the running part keeps its half: 100 minutes with 10 of
      // pause book 90, not 95.
      {"a running record with a pause behind it keeps half the pause in its second part",
       {{"2025-03-21 12:00",
         "TimestampStart",
         Start("2025-03-21T10:00:00", "$P1"),
         "",
         {"03-21 10:00:00|running|0|0|-|03-21|P1"},
         ""},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-21T10:10:00"),
         "",
         {"03-21 10:00:00|running|0|0|03-21 10:10:00|03-21|P1"},
         ""},
        {nullptr, "TimestampPause", Pause("2025-03-21T10:20:00"), "", {"03-21 10:00:00|running|0|10|-|03-21|P1"}, ""},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", "2025-03-21T11:00:00"}),
         "",
         {"03-21 10:00:00|03-21 11:00:00|55|5|-|03-21|P1", "03-21 11:00:00|running|0|5|-|03-21|P1"},
         "P1:55/55"},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-21T11:40:00"),
         "",
         {"03-21 10:00:00|03-21 11:00:00|55|5|-|03-21|P1", "03-21 11:00:00|03-21 11:40:00|35|5|-|03-21|P1"},
         "P1:90/90"}}},
      {"a record paused at the split: the first part takes the pause up to the split, the second stays paused",
       {{"2025-03-21 14:00",
         "TimestampStart",
         Start("2025-03-21T13:00:00", "$P1"),
         "",
         {"03-21 13:00:00|running|0|0|-|03-21|P1"},
         ""},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-21T13:30:00"),
         "",
         {"03-21 13:00:00|running|0|0|03-21 13:30:00|03-21|P1"},
         ""},
        {nullptr,
         "TimestampSplit",
         Json::array({"$key", "2025-03-21T13:45:00"}),
         "",
         {"03-21 13:00:00|03-21 13:45:00|30|15|-|03-21|P1", "03-21 13:45:00|running|0|0|03-21 13:45:00|03-21|P1"},
         "P1:30/30"},
        {nullptr,
         "TimestampPause",
         Pause("2025-03-21T13:50:00"),
         "",
         {"03-21 13:00:00|03-21 13:45:00|30|15|-|03-21|P1", "03-21 13:45:00|running|0|5|-|03-21|P1"},
         "P1:30/30"},
        {nullptr,
         "TimestampStop",
         Stop("2025-03-21T14:00:00"),
         "",
         {"03-21 13:00:00|03-21 13:45:00|30|15|-|03-21|P1", "03-21 13:45:00|03-21 14:00:00|10|5|-|03-21|P1"},
         "P1:40/40"}}},
  });
}

// The setters work on the worker's own running record, and other users' records behave as missing
// or denied. The boss then pauses, stops and restarts the colleague's record.
TEST_P(LiveRecording, SettersAndOtherUsersRecords) {
  SetNow("2025-03-24 12:00");
  const std::string colleague = Login("colleague");
  const std::string boss = Login("boss");
  const std::string chief = Login("chief");
  // Both records start before the clock's noon. The colleague's record is used as the one the
  // worker must not reach.
  Json started = Call(worker_, "TimestampStart", Start("2025-03-24T08:00:00", keys_["P1"]));
  const std::string mine = started["result"]["times_nr"];
  Json theirs = Call(colleague, "TimestampStart", Start("2025-03-24T09:00:00", keys_["P1"]));
  const std::string other = theirs["result"]["times_nr"];
  ASSERT_FALSE(other.empty()) << theirs.dump();

  // The setters, each answering the changed record.
  struct Set {
    std::string method;
    Json params;
    std::string field;
    Json expected;
  } sets[] = {
      {"TimestampSetComment", {mine, "Line%201%0ALine \"2\" \\"}, "comment", "Line 1\r\nLine \"2\" \\"},
      {"TimestampSetLocation", {mine, "B%C3%BCro", 0.0, 13.4}, "location", "Büro"},
      {"TimestampSetLocation", {mine, "Hafen", 53.5, 9.9}, "location_lat", 53.5},
      {"TimestampSetActivity", {mine, kActivity}, "activityshortcut", "BE"},
      {"TimestampSetPricegroup", {mine, kPricegroup}, "pricegroupname", "Standard"},
      {"TimestampSetTimestampState", {mine, 2}, "times_nr", mine},
  };
  for (const auto& set : sets) {
    const Json answer = Call(worker_, set.method, set.params);
    ASSERT_TRUE(answer.contains("result")) << set.method << " " << answer.dump();
    EXPECT_EQ(answer["result"][set.field], set.expected) << set.method;
  }
  platform::db::Query row =
      db_->open("select state, gps_latitude_start, comment from times where times_nr = :K", {{"K", mine}});
  EXPECT_EQ(row.value(0).asInt(), 2);
  EXPECT_DOUBLE_EQ(row.value(1).asFloat(), 53.5);

  // Returns the error message. When the call succeeds, it returns "no error: " plus the answer, so
  // a failed EXPECT_EQ shows what came back.
  const auto error = [&](const std::string& token, const std::string& method, Json params) {
    const Json answer = Call(token, method, std::move(params));
    return answer.contains("error") ? answer["error"]["message"].get<std::string>() : "no error: " + answer.dump();
  };
  const std::string denied(UserrightsDeniedMessage);
  // A value that is no key is not valid; a key of no live activity or price group is not found.
  EXPECT_EQ(error(worker_, "TimestampSetActivity", {mine, "a1"}), "Parameter \"activity_nr\" is not valid. \"a1\"");
  // The same Key('D', 9) serves both lookups. Either way it is a well-formed key with no row
  // behind it.
  EXPECT_EQ(error(worker_, "TimestampSetActivity", {mine, Key('D', 9)}), "Activity not found");
  EXPECT_EQ(error(worker_, "TimestampSetPricegroup", {mine, "p1"}), "Parameter \"pricegroup_nr\" is not valid. \"p1\"");
  EXPECT_EQ(error(worker_, "TimestampSetPricegroup", {mine, Key('D', 9)}), "Pricegroup not found");
  // A record the worker may not see answers as a missing one.
  EXPECT_EQ(error(worker_, "TimestampSetComment", {other, "mine now"}), "timestamp not found: " + other);
  for (int state : {-7, 3, 255, 256}) {
    EXPECT_EQ(error(worker_, "TimestampSetTimestampState", {mine, state}),
              "Parameter \"timestampstate\" is not valid. \"" + std::to_string(state) + "\"");
  }
  EXPECT_EQ(db_->open("select state from times where times_nr = :K", {{"K", mine}}).value(0).asInt(), 2);
  // This stops the worker's own record at 10:00, so the booking-archive checks below act on a
  // stopped record.
  EXPECT_TRUE(Call(worker_, "TimestampStop", Stop("2025-03-24T10:00:00")).contains("result"));  // own record
  EXPECT_EQ(error(worker_, "TimestampStop", Json::array({"2025-03-24T10:00:00", kColleague, ""})), denied);
  EXPECT_EQ(error(worker_, "TimestampPause", Json::array({"2025-03-24T10:00:00", kColleague})), denied);
  EXPECT_EQ(error(worker_, "TimestampSplit", {other, "2025-03-24T09:30:00"}), "timestamp not found: " + other);
  EXPECT_EQ(error(worker_, "GetActiveTimestamp", {kColleague}).rfind("no active timestamp found for user: ", 0), 0u);
  EXPECT_EQ(error(worker_, "TimestampSetComment", {Key('9', 999), "x"}), "timestamp not found: " + Key('9', 999));
  // Marking the row with a booking archive key is enough to make later comment changes and splits
  // on it fail.
  Exec("update times set bookingarchive_nr = :B where times_nr = :K", {{"B", Key('5', 1)}, {"K", mine}});
  EXPECT_EQ(error(worker_, "TimestampSetComment", {mine, "x"}), "Timestamp is part of a booking archive");
  EXPECT_EQ(error(worker_, "TimestampSplit", {mine, "2025-03-24T09:00:00"}), "Timestamp is part of a booking archive");

  // Reading another user's record needs the visibility of time records.
  EXPECT_EQ(Call(worker_, "GetTimestamp", {other})["result"]["times_nr"], "");
  EXPECT_EQ(Call(chief, "GetTimestamp", {other})["result"]["times_nr"], other);
  EXPECT_EQ(Call(worker_, "GetTimestamp", {mine})["result"]["times_nr"], mine);

  // With the right for other users' records: pause, stop and start for a colleague, each answering the record.
  Json paused = Call(boss, "TimestampPause", Json::array({"2025-03-24T09:30:00", kColleague}));
  EXPECT_EQ(paused["result"]["pausedsince"], "2025-03-24T09:30:00.000+01:00") << paused.dump();
  Json stopped = Call(boss, "TimestampStop", Json::array({"2025-03-24T10:00:00", kColleague, "by%20boss"}));
  EXPECT_EQ(stopped["result"]["minutesneeded"], 30) << stopped.dump();
  EXPECT_EQ(stopped["result"]["comment"], "by boss");
  Json forColleague =
      Call(boss, "TimestampStart",
           Json::array({"2025-03-24T11:00:00", "", kColleague, keys_["P4"], "", "", "", "", "", -1, -1}));
  ASSERT_TRUE(forColleague.contains("result")) << forColleague.dump();
  EXPECT_EQ(forColleague["result"]["user_nr"], kColleague);
  EXPECT_FALSE(forColleague["result"]["times_nr"].get<std::string>().empty());
  EXPECT_EQ(db_->open("select minutesneeded from userprojects where user_nr = :U and project_nr = :P",
                      {{"U", kColleague}, {"P", keys_["P1"]}})
                .value(0)
                .asInt(),
            30);
}

// The worker runs P1 from 08:00. The colleague runs P4 from 09:00 with the activity and is paused
// at 10:00. The boss and the chief record nothing, so they only ever appear as idle.
TEST_P(LiveRecording, OverviewOfRunningRecords) {
  SetNow("2025-03-25 12:00");
  const std::string colleague = Login("colleague");
  const std::string chief = Login("chief");
  Call(worker_, "TimestampStart", Start("2025-03-25T08:00:00", keys_["P1"]));
  Call(colleague, "TimestampStart", Start("2025-03-25T09:00:00", keys_["P4"], "", kActivity));
  Call(colleague, "TimestampPause", Pause("2025-03-25T10:00:00"));
  // Calls GetActiveTimestamps with visibility, a name filter, whether to add idle users, and 0. It
  // turns each row into the user's label, with " idle" added when the row has no record key.
  const auto users = [&](const std::string& token, int visibility, const std::string& name, bool addIdle) {
    const Json answer = Call(token, "GetActiveTimestamps", Json::array({visibility, name, addIdle, 0}));
    std::vector<std::string> list;
    for (const auto& row : answer["result"])
      list.push_back(Label(row["user_nr"].get<std::string>()) + (row["times_nr"].is_null() ? " idle" : ""));
    return list;
  };
  // Without these entries Label would return raw user keys, and the expected lists could not name
  // users.
  keys_["worker"] = kWorker;
  keys_["colleague"] = kColleague;
  keys_["boss"] = kBoss;
  keys_["chief"] = kAdmin;
  using L = std::vector<std::string>;
  // The worker sees only his own record in every mode: mode 2 needs a right he lacks, and mode 7
  // counts as 0. The chief sees both running records. A name fragment filters them, and adding
  // idle users appends the chief and the boss after the running ones.
  EXPECT_EQ(users(worker_, 0, "", false), L{"worker"});
  EXPECT_EQ(users(worker_, 2, "", false), L{"worker"}) << "visibility 2 needs its right";
  EXPECT_EQ(users(worker_, 7, "", false), L{"worker"}) << "unknown modes count as 0";
  EXPECT_EQ(users(chief, 2, "", false), (L{"colleague", "worker"}));
  EXPECT_EQ(users(chief, 2, "Coll", false), L{"colleague"});
  EXPECT_EQ(users(chief, 2, "", true), (L{"colleague", "worker", "chief idle", "boss idle"}));

  const Json answer = Call(chief, "GetActiveTimestamps", Json::array({2, "Clara", false, 0}));
  ASSERT_EQ(answer["result"].size(), 1u) << answer.dump();
  const Json& row = answer["result"][0];
  // The row of a running record has 32 fields. The checks sample the paused time, the activity,
  // the user's email, the team flag and the client id 7 seeded in SetUp.
  EXPECT_EQ(row.size(), 32u);
  EXPECT_EQ(row["pausedsince"], "2025-03-25T10:00:00.000+01:00");
  EXPECT_EQ(row["activityname"], "Beratung");
  EXPECT_EQ(row["email"], "colleague@example.test");
  EXPECT_EQ(row["isteamproject"], false);
  EXPECT_EQ(row["clientid"], 7);
}

// Two running records of one user are a fault the recording never makes; when a fault has left them, a stop
// and a pause act on the one that started last, whatever the order of the keys.
TEST_P(LiveRecording, OfTwoRunningRecordsTheOneStartedLastIsStopped) {
  SetNow("2025-03-26 12:00");
  Reset();
  // The records are written directly, since the recording itself would stop the first on the
  // second start. The 08:00 record has the larger key, so choosing by key order would pick the
  // wrong one.
  const struct {
    const char* key;
    int hour;
    const char* project;
  } running[] = {{"E0000000-0000-4000-8000-000000000002", 8, "P1"}, {"E0000000-0000-4000-8000-000000000001", 9, "P4"}};
  for (const auto& record : running)
    Exec(
        "insert into times (times_nr, user_nr, project_nr, todo_nr, activity_nr, pricegroup_nr, fromtime, itemdate, "
        "minutesneeded, minutespause, manualentry, state) values (:K, :U, :P, :E, :E, :E, :F, :D, 0, 0, 0, 0)",
        {{"K", std::string("{") + record.key + "}"},
         {"U", kWorker},
         {"P", keys_[record.project]},
         {"E", std::string(kOVEmptyGuid)},
         {"F", Value(platform::db::DateTime{2025, 3, 26, record.hour, 0, 0})},
         {"D", Value(platform::db::DateTime{2025, 3, 26})}});
  // The pause at 09:30 lands on the P4 record from 09:00. The stop at 10:00 then counts that open
  // pause: 60 minus 30 gives 30 minutes. The P1 record keeps running and books nothing.
  EXPECT_TRUE(Call(worker_, "TimestampPause", Pause("2025-03-26T09:30:00")).contains("result"));
  EXPECT_EQ(Rows(kWorker), (std::vector<std::string>{"03-26 08:00:00|running|0|0|-|03-26|P1",
                                                     "03-26 09:00:00|running|0|0|03-26 09:30:00|03-26|P4"}));
  EXPECT_TRUE(Call(worker_, "TimestampStop", Stop("2025-03-26T10:00:00")).contains("result"));
  EXPECT_EQ(Rows(kWorker), (std::vector<std::string>{"03-26 08:00:00|running|0|0|-|03-26|P1",
                                                     "03-26 09:00:00|03-26 10:00:00|30|30|-|03-26|P4"}));
  EXPECT_EQ(Totals(), "P4:30/30");
}

OV_INSTANTIATE_BACKENDS(LiveRecording);

// A stop that would cut the record into more than 366 daily rows is refused before anything is
// written. The record keeps running and nothing is booked.
TEST_P(LiveRecording, AStopThatWouldCutMoreThanAYearOfDaysIsRefused) {
  const std::string running = "01-01 00:00:00|running|0|0|-|01-01|P1";
  // This is the shared tail of both refusal messages. Only the stop time at the front differs, and
  // the row count in the middle is the one the server reports for this span.
  const std::string tooLong =
      " would cut the record from 1753-01-01 00:00:00 into 3012154 daily records; a record"
      " may span at most 366 days.";
  Run({
      {"from the calendar's first day to its last",
       {{nullptr, "TimestampStart", Start("1753-01-01T00:00:00", "$P1"), "", {running}, ""},
        {nullptr,
         "TimestampStop",
         Stop("9999-12-31T23:59:00"),
         "Stop time 9999-12-31 23:59:00" + tooLong,
         {running},
         ""},
        // A start ends the running record where it begins: refused alike, and the record still runs.
        {nullptr,
         "TimestampStart",
         Start("9999-12-31T10:00:00", "$P1"),
         "Stop time 9999-12-31 10:00:00" + tooLong,
         {running},
         ""}}},
  });
  // A year and a day is refused; a year is cut into its 366 days.
  Reset();
  // From 2025-01-01 08:00, a stop a year and a day later would give 367 rows. A stop exactly a
  // year later gives 366: a partial first day, 364 full days and a partial last day. The 365 ×
  // 1440 = 525600 minutes are booked in full.
  ASSERT_TRUE(Call(worker_, "TimestampStart", ResolveAll(Start("2025-01-01T08:00:00", "$P1"))).contains("result"));
  const Json refused = Call(worker_, "TimestampStop", Stop("2026-01-02T08:00:00"));
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_NE(refused["error"].value("message", "").find("into 367 daily records"), std::string::npos) << refused.dump();
  EXPECT_EQ(Rows(kWorker).size(), 1u);
  EXPECT_EQ(Totals(), "");
  ASSERT_TRUE(Call(worker_, "TimestampStop", Stop("2026-01-01T08:00:00")).contains("result"));
  EXPECT_EQ(Rows(kWorker).size(), 366u);
  EXPECT_EQ(Totals(), "P1:525600/525600");
}
