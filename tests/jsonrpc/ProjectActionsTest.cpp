// Client and project operations through the real server on seeded data: the setters, counters, minute
// totals with their recount, the next project number, the assignment of users to team projects, the quick
// add of projects and the caller's password change. Hidden and deleted records answer as missing ones.
#include <chrono>
#include <future>
#include <map>
#include <vector>

#include "server/core/OVLoginLockout.h"
#include "server/core/OVPasswordGate.h"
#include "server/core/OVUserrights.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"

using namespace rpctest;

namespace {

// Each fixture key comes from Key with a letter shared by one table (A users, C clients, B
// projects, F task, E project type), so the cases below can build unknown keys such as Key('B',
// 99) that match no seeded row. The boss holds every right these operations ask for and is the
// only user with a seeded assignment, on kMain.
const std::string kBoss = Key('A', 1);
// The viewer may read times, projects and tasks but change nothing, so each write she tries must
// be refused for rights before any parameter is checked.
const std::string kViewer = Key('A', 2);
const std::string kOutsider = Key('A', 3);
// The nobody user holds only TimesEdit, so every project call is refused for rights. Her cases
// pass empty or malformed keys to show that the rights check answers before parameter validation.
const std::string kNobody = Key('A', 4);
// The worker has no rights at all; the assignment tests assign and unassign him, and the password
// tests treat "pw" as his current password.
const std::string kWorker = Key('A', 5);
const std::string kClient = Key('C', 1);
const std::string kOtherClient = Key('C', 2);
// kMain's parent is its own key, which marks a main project; kSub and kSoloSub hang below it.
const std::string kMain = Key('B', 1);
const std::string kSub = Key('B', 2);
const std::string kSoloSub = Key('B', 3);
const std::string kLone = Key('B', 4);
// kDeleted carries a deletion date in storniert, so every call below must answer for it as for an
// unknown key.
const std::string kDeleted = Key('B', 5);
// kLoopA and kLoopB name each other as parent, giving a parent chain with no main project at its
// end.
const std::string kLoopA = Key('B', 6);
const std::string kLoopB = Key('B', 7);
const std::string kTask = Key('F', 1);
const std::string kType = Key('E', 1);
const std::string kMarker = "{11111111-1111-1111-1111-111111111111}";
// Compared verbatim against the server's message, so it must stay character for character as the
// server sends it.
const std::string kDenied = "You dont have the neccessary access rights for this operation.";

// The storniert column marks deletion: a date means deleted, a typed DateTime null means live.
// Counts and totals below rely on deleted rows being skipped.
Value Deleted(bool deleted) {
  return deleted ? Value(platform::db::DateTime{2025, 1, 1}) : Value::null(platform::db::FieldType::DateTime);
}

// A call that must be refused: who makes it, with which parameters, and the answer expected.
struct RefusedCall {
  const char* what;
  std::string who;
  Json params;
  // The full text Answer returns for the call, including the "error: " prefix when the server
  // refused it.
  std::string answer;
};

// Seeds one client with seven projects, one task, time records, contacts, notes, documents and a
// project item, then logs in all five users. Every test starts from this same data.
class ProjectActions : public JsonRpcServerTest {
 protected:
  // Order matters: the base SetUp opens the database, the rows are inserted next, and the logins
  // come last so that the users they need already exist.
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    // When the backend for this parameter is not available, the test is skipped, and seeding would
    // only fail.
    if (IsSkipped()) return;
    // A low bcrypt cost keeps logins and password changes fast. The parallel test raises the cost
    // of one stored hash on purpose to make a check slow.
    OVAllowLowBcryptCostForTests(4);
    AddUser(
        kBoss, "boss", "Berta", "Boss",
        {Userright::ProjectsEdit, Userright::ProjectsAdd, Userright::ProjectsView, Userright::ProjectsSeeAll,
         Userright::ClientsView, Userright::ClientsSeeAll, Userright::TasksView, Userright::TasksEdit,
         Userright::TasksSeeAll, Userright::TimesView, Userright::ContactsView, Userright::UsersView,
         Userright::DocumentsView, Userright::NotesView, Userright::ProjectitemsView, Userright::ProjectsAssignUsers});
    AddUser(kViewer, "viewer", "Vera", "Viewer",
            {Userright::TimesView, Userright::ProjectsSeeAll, Userright::TasksView, Userright::TasksSeeAll});
    // Every right of the operations, but no project is assigned to her and she may see her own only.
    AddUser(kOutsider, "outsider", "Olga", "Outsider",
            {Userright::ProjectsEdit, Userright::ProjectsView, Userright::TimesView, Userright::ContactsView,
             Userright::NotesView, Userright::TasksView, Userright::TasksEdit, Userright::ProjectsAssignUsers});
    // Her single right, TimesEdit, is not one that any operation here accepts.
    AddUser(kNobody, "nobody", "Nora", "Nobody", {Userright::TimesEdit});
    AddUser(kWorker, "worker", "Willi", "Worker", {});
    // The clientid value 7 is not a key: ClientGetContactCount given "7" answers that client_nr is
    // missing.
    Exec("insert into clients (client_nr, clientname, clientid, active) values (:C, 'Kunde', 7, 1)", {{"C", kClient}});
    Exec("insert into clients (client_nr, clientname, clientid, active) values (:C, 'Andere', 8, 1)",
         {{"C", kOtherClient}});
    Exec("insert into projecttypes (projecttype_nr, typename) values (:T, 'Intern')", {{"T", kType}});
    // Every project belongs to kClient, starts in state 0 with timeaccount 1 and minutesneeded 0.
    // A parent equal to the project's own key marks it as a main project.
    auto project = [&](const std::string& key, const std::string& parent, const char* number, int team, bool deleted) {
      Exec(
          "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, state, "
          "timeaccount, teamproject, minutesneeded, storniert) values (:P, :C, :PP, 'P', :N, 0, 1, :T, 0, :D)",
          {{"P", key},
           {"C", kClient},
           {"PP", parent},
           {"N", std::string(number)},
           {"T", team},
           {"D", Deleted(deleted)}});
    };
    project(kMain, kMain, "7", 1, false);
    project(kSub, kMain, "12", 1, false);
    // The number "A-3" is text, so the next-number calculation skips it. kSoloSub is not a team
    // project, so assigning users to it is refused.
    project(kSoloSub, kMain, "A-3", 0, false);
    // kLone is a main project with no number, no subprojects, no time records and no team flag.
    project(kLone, kLone, "", 0, false);
    // Its number 900 would make the next number 901 if deleted projects counted.
    project(kDeleted, kDeleted, "900", 1, true);
    project(kLoopA, kLoopB, "", 1, false);
    project(kLoopB, kLoopA, "", 1, false);
    // The task lies on kSub with minutesneeded 0, so a recount that writes 45 is visible in the
    // row.
    Exec(
        "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, todonumber, minutesneeded) "
        "values (:T, :P, :U, :U, 'Aufgabe', 1, 0)",
        {{"T", kTask}, {"P", kSub}, {"U", kBoss}});
    // Counter for the time-record keys D1 to D4, advanced inside the lambda.
    int n = 0;
    // All records start on 2025-03-03 at 08:00. A stopped record gets a till time of 09:00 and a
    // running one gets null. Totals use the given minutes, not the clock span: the one-hour record
    // counts 30.
    auto times = [&](const std::string& project, const std::string& task, int minutes, bool stopped, bool deleted) {
      Exec(
          "insert into times (times_nr, user_nr, project_nr, todo_nr, fromtime, tilltime, itemdate, minutesneeded, "
          "storniert) values (:K, :U, :P, :T, :F, :TT, :F, :M, :D)",
          {{"K", Key('D', ++n)},
           {"U", kBoss},
           {"P", project},
           {"T", task},
           {"F", platform::db::DateTime{2025, 3, 3, 8, 0, 0}},
           {"TT", stopped ? Value(platform::db::DateTime{2025, 3, 3, 9, 0, 0})
                          : Value::null(platform::db::FieldType::DateTime)},
           {"M", minutes},
           {"D", Deleted(deleted)}});
    };
    // Totals: kMain counts only this 30, because the running 100 is skipped; kSub counts 45,
    // because the deleted 1000 is skipped; the client counts 30 + 45 = 75.
    times(kMain, kMarker, 30, true, false);
    times(kSub, kTask, 45, true, false);
    times(kMain, kMarker, 100, false, false);  // still running
    times(kSub, kTask, 1000, true, true);      // deleted
    // Three contacts on kClient, the third deleted, so the contact count is 2.
    for (int i = 0; i < 3; ++i)
      Exec("insert into contacts (contact_nr, client_nr, storniert) values (:K, :C, :D)",
           {{"K", Key('6', i)}, {"C", kClient}, {"D", Deleted(i == 2)}});
    // Notes: one on kSub's task, two on kMain without a task, one with the marker as its project.
    // CountersFollowTheKeyPrecedence expects 1 for the task, 2 for kMain and 3 for the client.
    auto note = [&](int i, const std::string& project, const std::string& task) {
      Exec("insert into notes (note_nr, client_nr, project_nr, todo_nr, subject) values (:K, :C, :P, :T, 'N')",
           {{"K", Key('4', i)}, {"C", kClient}, {"P", project}, {"T", task}});
    };
    note(1, kSub, kTask);
    note(2, kMain, kMarker);
    note(3, kMain, kMarker);
    note(4, kMarker, kMarker);
    // Each document gets a link row to client, project and task. Documents 1 and 2 belong to
    // kSub's task, 3 to kMain, and 4 to kMain but deleted, so kMain's own count is 1.
    auto document = [&](int i, const std::string& project, const std::string& task, bool deleted) {
      Exec("insert into documents (document_nr, title, storniert) values (:K, 'D', :D)",
           {{"K", Key('3', i)}, {"D", Deleted(deleted)}});
      Exec(
          "insert into documentprojects (documentproject_nr, document_nr, client_nr, project_nr, todo_nr) "
          "values (:L, :K, :C, :P, :T)",
          {{"L", Key('2', i)}, {"K", Key('3', i)}, {"C", kClient}, {"P", project}, {"T", task}});
    };
    document(1, kSub, kTask, false);
    document(2, kSub, kTask, false);
    document(3, kMain, kMarker, false);
    document(4, kMain, kMarker, true);
    Exec("insert into projectitems (projectitem_nr, client_nr, project_nr) values (:K, :C, :P)",
         {{"K", Key('1', 1)}, {"C", kClient}, {"P", kMain}});
    // The boss's only assignment, on kMain, gives kMain a user count of 1. Its favouritecounter is
    // the column ProjectSetFavorite writes. Unassigning him later leaves him with no live
    // assignment.
    Exec("insert into userprojects (userproject_nr, user_nr, project_nr, favouritecounter) values (:K, :U, :P, 0)",
         {{"K", Key('5', 1)}, {"U", kBoss}, {"P", kMain}});
    for (const char* name : {"boss", "viewer", "outsider", "nobody", "worker"}) {
      // An empty token would make every later call fail for a reason unrelated to the test, so
      // SetUp stops here.
      tokens_[name] = Login(name);
      ASSERT_FALSE(tokens_[name].empty()) << name;
    }
  }

  // The result text (a number or JSON object as text), or the error message prefixed with "error: ".
  std::string Answer(const std::string& who, const std::string& method, Json params) {
    const Json answer = Call(tokens_[who], method, std::move(params));
    if (answer.contains("error")) return "error: " + answer["error"].value("message", std::string());
    const Json result = answer.value("result", Json());
    return result.is_string() ? result.get<std::string>() : result.dump();
  }

  // The array size is a template parameter, so each table of refused calls is passed as-is. A
  // failing row is labelled with its what.
  template <std::size_t N>
  void ExpectRefused(const std::string& method, const RefusedCall (&calls)[N]) {
    for (const auto& c : calls) EXPECT_EQ(Answer(c.who, method, c.params), c.answer) << c.what;
  }

  // Returns the first column of the first row as text. "<no row>" and "<null>" keep a missing row
  // apart from a null value. The key is bound as :K only when it is non-empty, so queries without
  // :K run with no parameters.
  std::string Column(const std::string& sql, const std::string& key = {}) {
    const auto q = db_->open(sql, key.empty() ? Params{} : Params{{"K", key}});
    if (q.isEmpty()) return "<no row>";
    return q.value(0).isNull() ? "<null>" : q.value(0).asText();
  }

  // Counts only live rows (storniert null), over all of the user's projects. The refused-call
  // checks compare it before and after to show that nothing was written.
  std::int64_t Assignments(const std::string& user) {
    return db_->open("select count(*) from userprojects where storniert is null and user_nr = :U", {{"U", user}})
        .value(0)
        .asInt();
  }

  // Maps a login name to its token. Answer looks the token up with operator[], so an unknown name
  // would insert and send an empty token.
  std::map<std::string, std::string> tokens_;
};

// The cases run in order on the same kMain row, so each stored value builds on the earlier cases.
// "progress 101" expects 0 because "progress 0" ran just before, and the hidden-project cases
// expect the state 3 and the name written by the boss.
TEST_P(ProjectActions, SettersChangeOneColumnOfAVisibleProject) {
  struct Case {
    const char* what;
    std::string who, method;
    Json params;
    std::string answer, column, stored;
  } cases[] = {
      {"state",
       "boss",
       "ProjectSetProjectState",
       {kMain, 3},
       R"({"project_nr":")" + kMain + R"(","projectstate":3})",
       "state",
       "3"},
      {"account mode",
       "boss",
       "ProjectSetAccountMode",
       {kMain, 2},
       R"({"project_nr":")" + kMain + R"(","accountmode":2})",
       "accountmode",
       "2"},
      {"progress 100",
       "boss",
       "ProjectSetProgress",
       {kMain, 100},
       R"({"project_nr":")" + kMain + R"(","progress":100})",
       "progress",
       "100"},
      {"progress 0",
       "boss",
       "ProjectSetProgress",
       {kMain, 0},
       R"({"project_nr":")" + kMain + R"(","progress":0})",
       "progress",
       "0"},
      {"progress 101",
       "boss",
       "ProjectSetProgress",
       {kMain, 101},
       "error: Parameter \"progress\" has to be between 0 and 100. It is 101.",
       "progress",
       "0"},
      {"progress -1",
       "boss",
       "ProjectSetProgress",
       {kMain, -1},
       "error: Parameter \"progress\" has to be between 0 and 100. It is -1.",
       "progress",
       "0"},
      {"type",
       "boss",
       "ProjectSetProjectType",
       {kMain, kType},
       R"({"project_nr":")" + kMain + R"(","projecttype_nr":")" + kType + R"("})",
       "projecttype_nr",
       kType},
      {"unknown type",
       "boss",
       "ProjectSetProjectType",
       {kMain, Key('E', 9)},
       "error: Projecttype not found",
       "projecttype_nr",
       kType},
      {"malformed type",
       "boss",
       "ProjectSetProjectType",
       {kMain, "t1"},
       "error: Parameter \"projecttype_nr\" is not valid. \"t1\"",
       "projecttype_nr",
       kType},
      {"name decoded and escaped",
       "boss",
       "ProjectSetProjectname",
       {kMain, "Neu%20%22X%22"},
       R"({"project_nr":")" + kMain + R"(","projectname":"Neu \"X\""})",
       "projectname",
       "Neu \"X\""},
      {"favourite on",
       "boss",
       "ProjectSetFavorite",
       {kMain, true},
       R"({"project_nr":")" + kMain + R"(","favorite":1})",
       "favorite",
       "1"},
      {"hidden project",
       "outsider",
       "ProjectSetProjectState",
       {kMain, 5},
       "error: project not found: " + kMain,
       "state",
       "3"},
      {"hidden project's name",
       "outsider",
       "ProjectSetProjectname",
       {kMain, "Weg"},
       "error: project not found: " + kMain,
       "projectname",
       "Neu \"X\""},
      {"deleted project",
       "boss",
       "ProjectSetProjectState",
       {kDeleted, 5},
       "error: project not found: " + kDeleted,
       "",
       ""},
      {"unknown project",
       "boss",
       "ProjectSetAccountMode",
       {Key('B', 99), 1},
       "error: project not found: " + Key('B', 99),
       "",
       ""},
      {"missing key", "boss", "ProjectSetProjectState", {"", 1}, "error: Parameter \"project_nr\" missing.", "", ""},
      {"malformed key",
       "boss",
       "ProjectSetFavorite",
       {"x1", true},
       "error: Parameter \"project_nr\" is not valid. \"x1\"",
       "",
       ""},
      {"no right", "nobody", "ProjectSetProjectState", {"x1", 1}, "error: " + kDenied, "", ""},
      {"read right only", "viewer", "ProjectSetProgress", {kMain, 1}, "error: " + kDenied, "progress", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Answer(c.who, c.method, c.params), c.answer) << c.what;
    // The favourite is kept per user in userprojects, where only the boss's row on kMain exists,
    // so true is stored there as 1.
    if (c.column == "favorite") {
      EXPECT_EQ(Column("select favouritecounter from userprojects where project_nr = :K", kMain), c.stored);
    } else if (!c.column.empty()) {
      // The stored value is always read from kMain, whichever project the call named. Cases on
      // deleted or unknown projects leave the column empty and skip this check.
      EXPECT_EQ(Column("select " + c.column + " from projects where project_nr = :K", kMain), c.stored) << c.what;
    }
  }
  // Only the boss's setters succeeded, so the last writer recorded on kMain must be the boss.
  EXPECT_EQ(Column("select lastchangeby_nr from projects where project_nr = :K", kMain), kBoss);
  // The refused state change on the deleted project left its seeded state 0.
  EXPECT_EQ(Column("select state from projects where project_nr = :K", kDeleted), "0");
}

// A count takes the most specific key it gets: the task before the project, and the project before
// the client. A malformed task such as "x" is passed over, so that case counts kMain's notes.
// kMain has two subprojects, kSub and kSoloSub, and only kSub is a team project. The client has
// six projects: seven seeded minus the deleted one.
TEST_P(ProjectActions, CountersFollowTheKeyPrecedence) {
  struct Case {
    const char* what;
    std::string who, method;
    Json params;
    std::string answer;
  } cases[] = {
      {"contacts", "boss", "ClientGetContactCount", {kClient}, "2"},
      {"contacts without client", "boss", "ClientGetContactCount", {"7"}, "error: Parameter \"client_nr\" missing."},
      {"subprojects", "boss", "ProjectGetSubProjectCount", {"", kMain, false}, "2"},
      {"team subprojects", "boss", "ProjectGetSubProjectCount", {"", kMain, true}, "1"},
      {"projects of the client", "boss", "ProjectGetSubProjectCount", {kClient, "", false}, "6"},
      {"no key", "boss", "ProjectGetSubProjectCount", {"", "", false}, "error: Parameter \"project_nr\" missing."},
      {"users", "boss", "ProjectGetUserCount", {kMain}, "1"},
      {"documents of the task first", "boss", "ProjectGetDocumentCount", {kClient, kMain, kTask}, "2"},
      {"documents of the project", "boss", "ProjectGetDocumentCount", {kClient, kMain, ""}, "1"},
      {"documents of the client", "boss", "ProjectGetDocumentCount", {kClient, "", ""}, "1"},
      {"documents without key",
       "boss",
       "ProjectGetDocumentCount",
       {"", "", ""},
       "error: Parameter \"project_nr\" missing."},
      {"notes of the task first", "boss", "ProjectGetNoteCount", {kClient, kMain, kTask}, "1"},
      {"notes of the project", "boss", "ProjectGetNoteCount", {kClient, kMain, "x"}, "2"},
      {"notes of the client", "boss", "ProjectGetNoteCount", {kClient, "", ""}, "3"},
      {"project items of the project", "boss", "ProjectGetProjectitemCount", {kClient, kMain}, "1"},
      {"project items of the client", "boss", "ProjectGetProjectitemCount", {kClient, ""}, "1"},
      {"hidden project counts nothing", "outsider", "ProjectGetNoteCount", {kClient, kMain, ""}, "0"},
      {"hidden client counts nothing", "outsider", "ClientGetContactCount", {kClient}, "0"},
      {"rights first", "nobody", "ProjectGetUserCount", {""}, "error: " + kDenied},
  };
  // Hidden projects and clients count 0 here instead of raising an error. The nobody case shows
  // that a rights refusal comes before the missing-key error.
  for (const auto& c : cases) EXPECT_EQ(Answer(c.who, c.method, c.params), c.answer) << c.what;
}

// Each method sums the minutesneeded of stopped, live time records. A hidden record answers with
// the same "not found" error as an unknown key, unlike the counters, which answer 0.
TEST_P(ProjectActions, MinuteTotalsCountStoppedLiveRecords) {
  struct Case {
    const char* what;
    std::string who, method, key, answer;
  } cases[] = {
      {"project", "boss", "ProjectGetMinutesNeeded", kMain, "30"},
      {"subproject", "boss", "ProjectGetMinutesNeeded", kSub, "45"},
      {"client through its projects", "boss", "ClientGetMinutesNeeded", kClient, "75"},
      {"task", "boss", "TaskGetMinutesNeeded", kTask, "45"},
      {"project without records", "boss", "ProjectGetMinutesNeeded", kLone, "0"},
      {"hidden project: as a missing one", "outsider", "ProjectGetMinutesNeeded", kMain,
       "error: project not found: " + kMain},
      {"hidden client: as a missing one", "outsider", "ClientGetMinutesNeeded", kClient,
       "error: client not found: " + kClient},
      {"hidden task: as a missing one", "outsider", "TaskGetMinutesNeeded", kTask, "error: task not found: " + kTask},
      {"unknown project", "boss", "ProjectGetMinutesNeeded", Key('5', 99), "error: project not found: " + Key('5', 99)},
      {"unknown task", "boss", "TaskGetMinutesNeeded", Key('5', 98), "error: task not found: " + Key('5', 98)},
      {"missing project", "boss", "ProjectGetMinutesNeeded", "", "error: Parameter \"project_nr\" missing."},
      {"malformed project", "boss", "ProjectGetMinutesNeeded", "x",
       "error: Parameter \"project_nr\" is not valid. \"x\""},
      {"malformed client", "boss", "ClientGetMinutesNeeded", "x", "error: Parameter \"client_nr\" is not valid. \"x\""},
      {"malformed task", "boss", "TaskGetMinutesNeeded", "x", "error: Parameter \"todo_nr\" is not valid. \"x\""},
      {"no right", "worker", "TaskGetMinutesNeeded", kTask, "error: " + kDenied},
  };
  // Every method here takes the key as its only parameter.
  for (const auto& c : cases) EXPECT_EQ(Answer(c.who, c.method, {c.key}), c.answer) << c.what;
}

// A recount without a change right is refused, and the stored totals stay 0.
TEST_P(ProjectActions, RecountsWriteTheSumOnlyWithTheChangeRight) {
  EXPECT_EQ(Answer("viewer", "ProjectRecalcMinutesNeeded", {kMain}), "error: " + kDenied);
  EXPECT_EQ(Answer("viewer", "TaskRecalcMinutesNeeded", {kTask}), "error: " + kDenied);
  EXPECT_EQ(Column("select minutesneeded from projects where project_nr = :K", kMain), "0");
  EXPECT_EQ(Column("select minutesneeded from todo where todo_nr = :K", kTask), "0");
  // The outsider has the change right but cannot see kMain: the recount answers 0 and writes
  // nothing, where ProjectGetMinutesNeeded answers "project not found".
  EXPECT_EQ(Answer("outsider", "ProjectRecalcMinutesNeeded", {kMain}), "0");
  EXPECT_EQ(Column("select minutesneeded from projects where project_nr = :K", kMain), "0");
  // With both rights the recount returns 30 and 45, the same sums as the getters, and stores them
  // in the rows.
  EXPECT_EQ(Answer("boss", "ProjectRecalcMinutesNeeded", {kMain}), "30");
  EXPECT_EQ(Answer("boss", "TaskRecalcMinutesNeeded", {kTask}), "45");
  EXPECT_EQ(Column("select minutesneeded from projects where project_nr = :K", kMain), "30");
  EXPECT_EQ(Column("select minutesneeded from todo where todo_nr = :K", kTask), "45");
  EXPECT_EQ(Answer("boss", "TaskRecalcMinutesNeeded", {""}), "error: Parameter \"todo_nr\" missing.");
  EXPECT_EQ(Answer("boss", "ProjectRecalcMinutesNeeded", {"y"}), "error: Parameter \"project_nr\" is not valid. \"y\"");
}

TEST_P(ProjectActions, FilteredCountsTakeTheDateRangeFromTheQueryString) {
  // The date range is read from the URL; the same keys in the JSON object change nothing.
  auto count = [&](const std::string& who, const std::string& method, const Json& filter,
                   const std::string& query = {}) {
    // The request is built by hand and posted so that a query string can be appended to the
    // endpoint URL, which Call cannot do.
    const Json request = {{"jsonrpc", "2.0"}, {"method", method}, {"params", Json::array({filter})}, {"id", 1}};
    const HttpResult answer = Post("/api/jsonrpc" + query, request.dump(), tokens_[who]);
    if (answer.json.contains("error")) return "error: " + answer.json["error"].value("message", std::string());
    return answer.json.value("result", std::string("<none>"));
  };
  // The date range inside the JSON filter would exclude every record (4 to 5 March), but the count
  // must ignore it.
  const Json byJson = {
      {"project_nr", kMain}, {"daterange", 9}, {"daterangefrom", "2025-03-04"}, {"daterangetill", "2025-03-05"}};
  struct Case {
    const char* what;
    std::string who, method;
    Json filter;
    std::string query, answer;
  } cases[] = {
      {"tasks of the project", "boss", "ProjectGetTaskCount", {{"project_nr", kSub}}, "", "1"},
      {"tasks under the main project", "boss", "ProjectGetTaskCount", {{"project_nr", kMain}}, "", "1"},
      {"tasks of the client", "boss", "ProjectGetTaskCount", {{"client_nr", kClient}}, "", "1"},
      {"tasks of a state", "boss", "ProjectGetTaskCount", {{"project_nr", kSub}, {"taskstate", "6"}}, "", "0"},
      {"tasks the caller may not see", "outsider", "ProjectGetTaskCount", {{"project_nr", kSub}}, "", "0"},
      {"tasks without key", "boss", "ProjectGetTaskCount", Json::object(), "",
       "error: Parameter \"project_nr\" missing."},
      {"records of the main project and its subprojects",
       "boss",
       "ProjectGetTimestampCount",
       {{"project_nr", kMain}},
       "",
       "3"},
      {"records of the task", "boss", "ProjectGetTimestampCount", {{"todo_nr", kTask}}, "", "1"},
      {"date range in the JSON is ignored", "boss", "ProjectGetTimestampCount", byJson, "", "3"},
      {"date range in the URL",
       "boss",
       "ProjectGetTimestampCount",
       {{"project_nr", kMain}},
       "?daterange=9&daterangefrom=2025-03-04&daterangetill=2025-03-05",
       "0"},
      {"days in the URL that hold the records",
       "boss",
       "ProjectGetTimestampCount",
       {{"project_nr", kMain}},
       "?daterange=9&daterangefrom=2025-03-03&daterangetill=2025-03-03",
       "3"},
      {"preset this week", "boss", "ProjectGetTimestampCount", {{"project_nr", kMain}}, "?daterange=3", "0"},
      {"preset last week", "boss", "ProjectGetTimestampCount", {{"project_nr", kMain}}, "?daterange=4", "3"},
      {"records without key",
       "boss",
       "ProjectGetTimestampCount",
       {{"user_nr", kBoss}},
       "",
       "error: Parameter \"project_nr\" missing."},
      {"no right", "worker", "ProjectGetTimestampCount", {{"project_nr", kMain}}, "", "error: " + kDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(count(c.who, c.method, c.filter, c.query), c.answer) << c.what;
}

// Only purely numeric, live numbers count: of 7 and 12, the highest is 12, so the next is 13.
TEST_P(ProjectActions, NextProjectNumberIgnoresTextNumbers) {
  // Live numbers 7, 12 and A-3; the deleted project's 900 does not count.
  EXPECT_EQ(Answer("boss", "ProjectGetNextProjectNumber", Json::array()), "13");
  // With kSub renamed to "7a", 7 is the only numeric number left, so the next is 8.
  Exec("update projects set projectnumber = '7a' where project_nr = :K", {{"K", kSub}});
  EXPECT_EQ(Answer("boss", "ProjectGetNextProjectNumber", Json::array()), "8");
  Exec("update projects set projectnumber = '' where project_nr = :K", {{"K", kMain}});
  // With no numeric number left at all, the result is an empty string rather than 1.
  EXPECT_EQ(Answer("boss", "ProjectGetNextProjectNumber", Json::array()), "");
  EXPECT_EQ(Answer("nobody", "ProjectGetNextProjectNumber", Json::array()), "error: " + kDenied);
}

TEST_P(ProjectActions, AssignmentFollowsTheParentChain) {
  auto assigned = [&](const std::string& project) {
    // Column binds only :K, so the worker's key is written into the SQL text directly.
    return Column(
        "select count(*) from userprojects where storniert is null and user_nr = '" + kWorker + "' and project_nr = :K",
        project);
  };
  // A subproject assigns its main project too.
  EXPECT_EQ(Answer("boss", "ProjectAssignUser", {kSub, kWorker, false}), R"({"result":1})");
  EXPECT_EQ(assigned(kSub), "1");
  EXPECT_EQ(assigned(kMain), "1");
  // Unassigning touches the one project; the second time there is nothing left.
  EXPECT_EQ(Answer("boss", "ProjectUnassignUser", {kSub, kWorker}), R"({"result":1})");
  EXPECT_EQ(Answer("boss", "ProjectUnassignUser", {kSub, kWorker}), R"({"result":0})");
  EXPECT_EQ(assigned(kSub), "0");
  EXPECT_EQ(assigned(kMain), "1");
  // The main project with its subprojects revives the old row and assigns only team subprojects.
  EXPECT_EQ(Answer("boss", "ProjectAssignUser", {kMain, kWorker, true}), R"({"result":1})");
  EXPECT_EQ(assigned(kSub), "1");
  EXPECT_EQ(assigned(kSoloSub), "0");
  EXPECT_EQ(Column("select count(*) from userprojects where user_nr = :K", kWorker), "2");
  // A loop in the stored chain ends the walk.
  EXPECT_EQ(Answer("boss", "ProjectAssignUser", {kLoopA, kWorker, true}), R"({"result":1})");
  EXPECT_EQ(assigned(kLoopA), "1");
  EXPECT_EQ(assigned(kLoopB), "1");

  // Baseline of the worker's live rows. None of the refused calls below may change it.
  const std::int64_t before = Assignments(kWorker);
  const RefusedCall refused[] = {
      {"no team project", "boss", {kLone, kWorker, false}, "error: Project is not a team project"},
      {"subproject that is no team project",
       "boss",
       {kSoloSub, kWorker, false},
       "error: Project is not a team project"},
      {"deleted project", "boss", {kDeleted, kWorker, false}, "error: Project not found"},
      {"hidden project", "outsider", {kMain, kWorker, false}, "error: Project not found"},
      {"unknown user",
       "boss",
       {kMain, Key('A', 99), false},
       "error: Parameter \"user_nr\" is not valid. \"" + Key('A', 99) + "\""},
      {"empty user is not the caller", "boss", {kMain, "", false}, "error: Parameter \"user_nr\" is not valid. \"\""},
      {"malformed project", "boss", {"x", kWorker, false}, "error: Parameter \"project_nr\" is not valid. \"x\""},
      {"no right", "viewer", {kMain, kWorker, false}, "error: " + kDenied},
  };
  ExpectRefused("ProjectAssignUser", refused);
  EXPECT_EQ(Assignments(kWorker), before);  // nothing written
  // Unassigning on a hidden project answers 0 removed rows rather than an error, and the worker's
  // row on kMain stays.
  EXPECT_EQ(Answer("outsider", "ProjectUnassignUser", {kMain, kWorker}), R"({"result":0})");
  EXPECT_EQ(assigned(kMain), "1");
  // An empty user unassigns the caller.
  EXPECT_EQ(Answer("boss", "ProjectUnassignUser", {kMain, ""}), R"({"result":1})");
  EXPECT_EQ(Assignments(kBoss), 0);
  EXPECT_EQ(Answer("boss", "ProjectUnassignUser", {kMain, "x"}), "error: Parameter \"user_nr\" is not valid. \"x\"");
}

// A user comes to a project in three ways: as the creator of a project added through REST or the quick add,
// and assigned to a team project. Each stores the same assignment row; only the quick add's creator row has
// no menu entry.
TEST_P(ProjectActions, EveryWayOfAssigningStoresTheSameRow) {
  // The first seven columns are compared as text. The three dates vary from run to run, so they
  // are reduced to "set" or "null".
  const auto row = [&](const std::string& user, const std::string& project) {
    const auto q = db_->open(
        "select creator_nr, menuitem, minutesneeded, progress, submenu, pricegroup_nr, favouritecounter,"
        " date_created, lastchange, storniert from userprojects where user_nr = :U and project_nr = :P",
        {{"U", user}, {"P", project}});
    if (q.isEmpty()) return std::string("<no row>");
    std::string text;
    for (int i = 0; i < 7; ++i) text += (q.value(i).isNull() ? "<null>" : q.value(i).asText()) + "|";
    for (int i = 7; i < 10; ++i) text += q.value(i).isNull() ? "null|" : "set|";
    return text;
  };
  // Expected row for a REST creator and an assigned user: creator boss, menu item 1, zero minutes,
  // progress and submenu, the marker as price group, favourite 0, both dates set, not deleted.
  const std::string full = kBoss + "|1|0|0|0|" + kMarker + "|0|set|set|null|";

  const auto rest =
      Post("/api/projects", R"({"projectname":"Neu REST","client_nr":")" + kClient + R"("})", tokens_["boss"]);
  ASSERT_EQ(rest.status, 201) << rest.body;
  // Column is called without a key, so the new project is found by its unique name.
  const std::string restProject = Column("select project_nr from projects where projectname = 'Neu REST'");
  EXPECT_EQ(row(kBoss, restProject), full);

  const std::string quick = Answer("boss", "AddProject", {"Neu%20schnell", kClient, "", "null", ""});
  // A key has the same 38-character length as kMarker, so this tells a new key apart from an error
  // text.
  ASSERT_EQ(quick.size(), 38u) << quick;
  // The quick add's creator row differs from the full row only in its menu item, 0 instead of 1.
  EXPECT_EQ(row(kBoss, quick), kBoss + "|0|0|0|0|" + kMarker + "|0|set|set|null|");

  EXPECT_EQ(Answer("boss", "ProjectAssignUser", {kSub, kWorker, false}), R"({"result":1})");
  EXPECT_EQ(row(kWorker, kSub), full);

  // Assigned again after an unassignment, the row comes back with the price group it had.
  const std::string group = Key('E', 1);
  Exec("update userprojects set pricegroup_nr = :G where user_nr = :U and project_nr = :P",
       {{"G", group}, {"U", kWorker}, {"P", kSub}});
  EXPECT_EQ(Answer("boss", "ProjectUnassignUser", {kSub, kWorker}), R"({"result":1})");
  EXPECT_EQ(Answer("boss", "ProjectAssignUser", {kSub, kWorker, false}), R"({"result":1})");
  // The reassignment keeps the price group that was set while the row was live, instead of
  // resetting it to the marker.
  EXPECT_EQ(row(kWorker, kSub), kBoss + "|1|0|0|0|" + group + "|0|set|set|null|");
  EXPECT_EQ(Column("select count(*) from userprojects where user_nr = :K", kWorker), "2");  // sub and main
}

TEST_P(ProjectActions, AddProjectPlacesTheNewProject) {
  auto column = [&](const char* name, const std::string& project) {
    return Column(std::string("select ") + name + " from projects where project_nr = :K", project);
  };
  // The parameters are the encoded name, client, parent, number and one more. A number of "null"
  // stores an empty or null number, checked below.
  const std::string main = Answer("boss", "AddProject", {"Haupt%20neu", kClient, "", "null", ""});
  ASSERT_EQ(main.size(), 38u) << main;
  // With no parent the project becomes a main project, its own parent. It is a team project that
  // records time, and its creator gets one live assignment.
  EXPECT_EQ(column("parent_project_nr", main), main);
  EXPECT_EQ(column("projectname", main), "Haupt neu");
  EXPECT_EQ(column("client_nr", main), kClient);
  EXPECT_EQ(column("teamproject", main), "1");
  EXPECT_EQ(column("timeaccount", main), "1");
  EXPECT_TRUE(column("projectnumber", main) == "" || column("projectnumber", main) == "<null>");
  EXPECT_EQ(Column("select count(*) from userprojects where storniert is null and project_nr = :K", main), "1");
  EXPECT_EQ(Column("select user_nr from userprojects where project_nr = :K", main), kBoss);

  // Under a main project that records time: the main project stops recording, the order is the next one,
  // and the client comes from the parent.
  const std::string sub = Answer("boss", "AddProject", {"Unter", "", main, "U-1", ""});
  ASSERT_EQ(sub.size(), 38u) << sub;
  EXPECT_EQ(column("parent_project_nr", sub), main);
  EXPECT_EQ(column("client_nr", sub), kClient);
  EXPECT_EQ(column("timeaccount", main), "0");
  EXPECT_EQ(column("projectnumber", sub), "U-1");
  const std::string second = Answer("boss", "AddProject", {"Zweite", "", main, "", ""});
  // Each further subproject of the same parent gets the next subprojectorder: if "Unter" got n,
  // "Zweite" gets n + 1.
  EXPECT_EQ(std::stoi(column("subprojectorder", second)), std::stoi(column("subprojectorder", sub)) + 1);
  // Under a subproject it lands under the main project.
  const std::string deep = Answer("boss", "AddProject", {"Tief", "", sub, "", ""});
  EXPECT_EQ(column("parent_project_nr", deep), main);
  // Neither client nor parent: the empty marker client; the marker parent means none.
  const std::string bare = Answer("boss", "AddProject", {"Ohne", kMarker, kMarker, "", ""});
  EXPECT_EQ(column("client_nr", bare), kMarker);
  EXPECT_EQ(column("parent_project_nr", bare), bare);

  // Project count before the refused calls. None of them may insert a row.
  const auto before = db_->open("select count(*) from projects").value(0).asInt();
  const RefusedCall refused[] = {
      {"empty name", "boss", {"", kClient, "", "", ""}, "error: Parameter \"projectname\" is missing or empty."},
      {"unknown parent", "boss", {"X", "", Key('B', 99), "", ""}, "error: Parent project not found"},
      {"deleted parent", "boss", {"X", "", kDeleted, "", ""}, "error: Parent project not found"},
      {"unknown client", "boss", {"X", Key('C', 99), "", "", ""}, "error: Client not found"},
      {"malformed client", "boss", {"X", "abc", "", "", ""}, "error: Parameter \"client_nr\" is not valid. \"abc\""},
      {"no right", "viewer", {"X", kClient, "", "", ""}, "error: " + kDenied},
  };
  ExpectRefused("AddProject", refused);
  EXPECT_EQ(db_->open("select count(*) from projects").value(0).asInt(), before);  // nothing stored
}

TEST_P(ProjectActions, PasswordChangeChecksTheOldPassword) {
  auto hash = [&] { return Column("select password from users where user_nr = :K", kWorker); };
  // The flag is set first so the test can show that a successful change clears it and a refused
  // one leaves it.
  Exec("update users set changepwonlogin = 1 where user_nr = :K", {{"K", kWorker}});
  const std::string stored = hash();
  // The parameters are the new password, then the old one. A wrong old password and an empty new
  // one are both refused, and neither touches the hash or the flag.
  EXPECT_EQ(Answer("worker", "UserSetPasswordCurrentUser", {"neu", "falsch"}), "error: Wrong old password.");
  EXPECT_EQ(Answer("worker", "UserSetPasswordCurrentUser", {"", "pw"}),
            "error: Parameter \"password_new\" is missing or empty.");
  EXPECT_EQ(hash(), stored);
  EXPECT_EQ(Column("select changepwonlogin from users where user_nr = :K", kWorker), "1");
  // Encoded passwords are decoded before they are checked and hashed.
  EXPECT_EQ(Answer("worker", "UserSetPasswordCurrentUser", {"neu%21x", "p%77"}), R"({"user_nr":")" + kWorker + R"("})");
  EXPECT_NE(hash(), stored);
  // The new hash is in bcrypt's "$2a$" form.
  EXPECT_EQ(hash().rfind("$2a$", 0), 0u);
  EXPECT_EQ(Column("select changepwonlogin from users where user_nr = :K", kWorker), "0");
  // The caller is recorded as the last one to change his own user row.
  EXPECT_EQ(Column("select lastchangeby_nr from users where user_nr = :K", kWorker), kWorker);
  EXPECT_FALSE(ovtest::ServiceStackTest::Login("worker", "neu!x").empty());
}

TEST_P(ProjectActions, WrongOldPasswordsCountTowardTheLoginLockOut) {
  // Three failures reach the lockout threshold named in the message.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Answer("worker", "UserSetPasswordCurrentUser", {"neu", "falsch"}), "error: Wrong old password.");
  // Locked out: even the right old password is refused now, and so is a login.
  EXPECT_EQ(Answer("worker", "UserSetPasswordCurrentUser", {"neu", "pw"}),
            "error: Too many login failures (3). Please wait " + std::to_string(kOVLoginLockoutSeconds) + " seconds.");
  const HttpResult login =
      ovtest::ServiceStackTest::Call("POST", "/api/login", {}, {}, {{"jwtusername", "worker"}, {"jwtpassword", "pw"}});
  EXPECT_EQ(login.json.value("apperrorcode", 0), 7) << login.body;
  // The journal holds no password.
  EXPECT_EQ(Column("select count(*) from restapilog where errormessage like '%falsch%'"), "0");
  // After the window the right old password works again.
  clock_->clock().setLocal(TDateTime::fromParts(2025, 3, 10, 8, 1));
  EXPECT_EQ(Answer("worker", "UserSetPasswordCurrentUser", {"neu1", "pw"}), R"({"user_nr":")" + kWorker + R"("})");
}

TEST_P(ProjectActions, ParallelWrongOldPasswordsAreCheckedOnlyWhileTriesAreLeft) {
  // The gate counts how many old-password checks it has let in. The difference from this starting
  // value is the number of checks that ran.
  const TOVPasswordGate& gate = TOVPasswordGate::Service();
  const std::size_t checked = gate.Entered();
  const std::string change =
      R"({"jsonrpc":"2.0","method":"UserSetPasswordCurrentUser","params":["neu","falsch"],"id":1})";
  const std::string lockedOut =
      "Too many login failures (3). Please wait " + std::to_string(kOVLoginLockoutSeconds) + " seconds.";
  std::vector<std::future<std::string>> calls;
  // Eight identical wrong changes are started at once on separate threads, all with the same
  // token.
  for (int i = 0; i < 8; ++i) {
    calls.push_back(std::async(std::launch::async, [&] {
      const HttpResult answer = Post("/api/jsonrpc", change, tokens_["worker"]);
      // A reply that is not JSON is returned as its raw body, so it shows up as its own entry in
      // the tally.
      return answer.json.is_object() ? answer.json["error"].value("message", answer.body) : answer.body;
    }));
  }
  std::map<std::string, int> answers;
  for (auto& call : calls) ++answers[call.get()];
  // Only three of the eight may reach a check and answer "wrong old password". The other five are
  // refused as locked out or busy, and the gate's counter must have grown by exactly three.
  EXPECT_EQ(answers["Wrong old password."], 3);
  EXPECT_EQ(answers[lockedOut] + answers["Server busy, please retry later"], 5);
  EXPECT_EQ(gate.Entered() - checked, 3u) << "an old password checked beyond the tries left";

  // Locked out, a change costs no hash, even of a stored password whose check takes seconds (2^17 rounds).
  std::string slow = OVHashPasswordBcrypt("pw", kWorker);
  slow.replace(4, 2, "17");
  Exec("update users set password = :H where user_nr = :K", {{"H", slow}, {"K", kWorker}});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Answer("worker", "UserSetPasswordCurrentUser", {"neu", "pw"}), "error: " + lockedOut);
  // Locked out, the call must answer without checking that slow hash, well under the two seconds a
  // check would need.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "the refusal waited for a hash";
  EXPECT_EQ(gate.Entered() - checked, 3u);
  EXPECT_EQ(Column("select count(*) from restapilog where type <> 0"), "0") << "a check left under way";
}

}  // namespace

// Runs every TEST_P of this fixture once for each configured database backend. SetUp skips the
// backends that are not available.
OV_INSTANTIATE_BACKENDS(ProjectActions);
