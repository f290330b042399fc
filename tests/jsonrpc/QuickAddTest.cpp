// Quick add and look-up by number through the real server: the look-ups on seeded records (visible, out of
// the caller's level, deleted, malformed numbers), and the rows the quick adds and the live start leave behind,
// column by column.
#include <map>
#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "server/core/OVUserrights.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"

using namespace rpctest;

namespace quick_add_test {

// kSecretClient and kSecretProject are seeded at security level 5 and kDeletedProject with a
// storniert date. kNobody holds only TimesEdit.
const std::string kAdder = Key('A', 1);
const std::string kNobody = Key('A', 2);
const std::string kClient = Key('C', 1);
const std::string kSecretClient = Key('C', 2);
const std::string kProject = Key('B', 1);
const std::string kSecretProject = Key('B', 2);
const std::string kDeletedProject = Key('B', 3);
const std::string kTask = Key('F', 1);
const std::string kDenied = "You dont have the neccessary access rights for this operation.";

class QuickAdd : public JsonRpcServerTest {
 protected:
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    if (IsSkipped()) return;
    // The adder may add clients and tasks and see every client, project and task. It lacks
    // NotesAdd, so AddNote refuses it at the end of AddNoteFillsProjectAndClientFromTheTask.
    AddUser(kAdder, "adder", "Ada", "Adder",
            {Userright::ClientsAdd, Userright::TasksAdd, Userright::ClientsView, Userright::ProjectsView,
             Userright::TasksView, Userright::ClientsSeeAll, Userright::ProjectsSeeAll, Userright::TasksSeeAll});
    AddUser(kNobody, "nobody", "Nora", "Nobody", {Userright::TimesEdit});
    Exec("insert into clients (client_nr, clientname, clientid, active) values (:C, 'Kunde', 7, 1)", {{"C", kClient}});
    // Client numbers 7 and 8 are taken here, so the next number a quick add hands out must be
    // above 8; the stored-rows test expects 9.
    Exec("insert into clients (client_nr, clientname, clientid, active, securitylevel) values (:C, 'Geheim', 8, 1, 5)",
         {{"C", kSecretClient}});
    // Project name and number are both bound from :N. Each project is its own parent, which makes
    // it a main project.
    auto project = [&](const std::string& key, const std::string& client, const char* number, int level, bool deleted) {
      Exec(
          "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, state, "
          "securitylevel, storniert) values (:P, :C, :P, :N, :N, 0, :L, :D)",
          {{"P", key},
           {"C", client},
           {"N", std::string(number)},
           {"L", level},
           {"D",
            deleted ? Value(platform::db::DateTime{2025, 1, 1}) : Value::null(platform::db::FieldType::DateTime)}});
    };
    project(kProject, kClient, "100", 0, false);
    project(kSecretProject, kSecretClient, "200", 5, false);
    project(kDeletedProject, kClient, "300", 0, true);
    // Task numbers 1 and 2 are seeded; 2 lies on the level-5 project. Quick-added tasks therefore
    // continue with 3 and 4, even though 2 is hidden from the caller.
    Exec(
        "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, todonumber) "
        "values (:T, :P, :U, :U, 'Erste', 1)",
        {{"T", kTask}, {"P", kProject}, {"U", kAdder}});
    Exec(
        "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, todonumber) "
        "values (:T, :P, :U, :U, 'Geheim', 2)",
        {{"T", Key('F', 2)}, {"P", kSecretProject}, {"U", kAdder}});
    adder_ = Login("adder");
    nobody_ = Login("nobody");
    ASSERT_FALSE(adder_.empty());
    ASSERT_FALSE(nobody_.empty());
  }

  // The result text, or the error message prefixed with "error: ".
  std::string Answer(const std::string& token, const std::string& method, Json params) {
    const Json answer = Call(token, method, std::move(params));
    if (answer.contains("error")) return "error: " + answer["error"].value("message", std::string());
    // A string result is returned as its plain text, so a returned key compares directly with a
    // key constant. Any other result is compared as its JSON dump.
    return answer.value("result", Json()).is_string() ? answer["result"].get<std::string>() : answer.dump();
  }

  // Reads the first column of the first row as text, binding key to :K, so every query passed in
  // must use :K. "<no row>" marks an empty result.
  std::string Column(const std::string& sql, const std::string& key) {
    const auto q = db_->open(sql, {{"K", key}});
    return q.isEmpty() ? std::string("<no row>") : q.value(0).asText();
  }

  std::string adder_, nobody_;
};

// A hidden, unknown or missing record answers with an empty string, not an error. Text, decimals
// and 99999999999, which exceeds 2147483647, are all refused with the same type message.
TEST_P(QuickAdd, LookupsByNumber) {
  struct Case {
    const char* what;
    std::string method, value, expected;
  } cases[] = {
      {"client by number", "GetClientByClientID", "7", kClient},
      {"client above the level", "GetClientByClientID", "8", ""},
      {"unknown client number", "GetClientByClientID", "99", ""},
      {"empty client number", "GetClientByClientID", "", "error: Parameter \"clientid\" is missing or empty."},
      {"text as client number", "GetClientByClientID", "seven",
       "error: Parameter \"clientid\" must be of type INTEGER."},
      {"decimal client number", "GetClientByClientID", "1.5", "error: Parameter \"clientid\" must be of type INTEGER."},
      {"client number beyond range", "GetClientByClientID", "99999999999",
       "error: Parameter \"clientid\" must be of type INTEGER."},
      {"project by number", "GetProjectByProjectnumber", "100", kProject},
      {"project above the level", "GetProjectByProjectnumber", "200", ""},
      {"deleted project: its number stays taken", "GetProjectByProjectnumber", "300", kDeletedProject},
      {"number bound, not spliced", "GetProjectByProjectnumber", "100' or '1'='1", ""},
      {"empty project number", "GetProjectByProjectnumber", "",
       "error: Parameter \"projectnumber\" is missing or empty."},
      {"task by number", "GetTaskByTasknumber", "1", kTask},
      {"task on a project above the level", "GetTaskByTasknumber", "2", ""},
      {"empty task number", "GetTaskByTasknumber", "", "error: Parameter \"tasknumber\" is missing or empty."},
      {"text as task number", "GetTaskByTasknumber", "1 or 1=1",
       "error: Parameter \"tasknumber\" must be of type INTEGER."},
  };
  // Each value is sent as the single parameter. The nobody loop then checks that every look-up
  // method is refused for a caller without view rights.
  for (const auto& c : cases) EXPECT_EQ(Answer(adder_, c.method, Json::array({c.value})), c.expected) << c.what;
  for (const char* method : {"GetClientByClientID", "GetProjectByProjectnumber", "GetTaskByTasknumber"})
    EXPECT_EQ(Answer(nobody_, method, Json::array({"1"})), "error: " + kDenied) << method;
}

// A deleted record is found by its number as well, so that a quick add does not take a number again; a live
// record with the number comes first. Its key is told to whoever may see every record of the kind and to its
// creator, never beyond the caller's security level.
TEST_P(QuickAdd, DeletedRecordsAreFoundByTheirNumbers) {
  // The viewer has the view rights but no SeeAll right, so it should reach deleted records only as
  // their creator.
  const std::string viewer = Key('A', 3);
  AddUser(viewer, "viewer", "Vera", "Viewer", {Userright::ClientsView, Userright::ProjectsView, Userright::TasksView});
  const std::string viewerToken = Login("viewer");
  ASSERT_FALSE(viewerToken.empty());
  // One storniert date marks every record this test deletes.
  const platform::db::Value deleted(platform::db::DateTime{2025, 2, 1});
  // A client, a project and a task of the viewer's, deleted; a deleted project of a number a live one has.
  const std::string ownClient = Key('C', 3), ownProject = Key('B', 4), twin = Key('B', 5), ownTask = Key('F', 3);
  Exec(
      "insert into clients (client_nr, clientname, clientid, active, creator_nr, storniert)"
      " values (:C, 'Alt', 30, 1, :U, :D)",
      {{"C", ownClient}, {"U", viewer}, {"D", deleted}});
  // twin reuses number "100" of the live kProject, so the first case shows the live row wins over
  // a deleted one with the same number.
  for (const auto& [key, number] : {std::pair{ownProject, "400"}, {twin, "100"}})
    Exec(
        "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, state,"
        " creator_nr, storniert) values (:P, :C, :P, 'Alt', :N, 0, :U, :D)",
        {{"P", key}, {"C", kClient}, {"N", std::string(number)}, {"U", viewer}, {"D", deleted}});
  Exec(
      "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, todonumber, storniert)"
      " values (:T, :P, :U, :U, 'Alt', 30, :D)",
      {{"T", ownTask}, {"P", kProject}, {"U", viewer}, {"D", deleted}});
  // Deleted project "500" sits at level 5 with the adder as creator. The adder can see all
  // projects, yet the level still hides it.
  Exec(
      "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, state,"
      " securitylevel, creator_nr, storniert) values (:P, :C, :P, 'Geheim alt', '500', 0, 5, :U, :D)",
      {{"P", Key('B', 6)}, {"C", kClient}, {"U", kAdder}, {"D", deleted}});

  struct Case {
    const char* what;
    std::string token, method, value, expected;
  } cases[] = {
      {"the live project before a deleted one of its number", adder_, "GetProjectByProjectnumber", "100", kProject},
      {"a deleted project, for who sees all projects", adder_, "GetProjectByProjectnumber", "400", ownProject},
      {"a deleted project, for its creator", viewerToken, "GetProjectByProjectnumber", "400", ownProject},
      {"another's deleted project, for a viewer", viewerToken, "GetProjectByProjectnumber", "300", ""},
      {"a deleted project above the level", adder_, "GetProjectByProjectnumber", "500", ""},
      {"a deleted client, for its creator", viewerToken, "GetClientByClientID", "30", ownClient},
      {"a deleted client, for who sees all clients", adder_, "GetClientByClientID", "30", ownClient},
      {"a deleted task, for its creator", viewerToken, "GetTaskByTasknumber", "30", ownTask},
      {"a deleted task, for who sees all tasks", adder_, "GetTaskByTasknumber", "30", ownTask},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(c.token, c.method, Json::array({c.value})), c.expected) << c.what;
}

// The name is URL-encoded: %20 and %22 decode to a space and a double quote. The second parameter
// is either empty or a well-formed key, the field the refusal test calls created_workgroup_nr.
TEST_P(QuickAdd, AddClientTakesTheNextNumber) {
  const std::string first = Answer(adder_, "AddClient", Json::array({"Neu%20%22Kunde%22", ""}));
  const std::string second = Answer(adder_, "AddClient", Json::array({"Zweiter", Key('9', 77)}));
  // A 38-character result is how these tests recognise a returned key; anything else is an error
  // text, printed on failure.
  ASSERT_EQ(first.size(), 38u) << first;
  ASSERT_EQ(second.size(), 38u) << second;
  EXPECT_EQ(Column("select clientname from clients where client_nr = :K", first), "Neu \"Kunde\"");
  EXPECT_EQ(Column("select active from clients where client_nr = :K", first), "1");
  EXPECT_EQ(Column("select creator_nr from clients where client_nr = :K", first), kAdder);
  const auto id1 = std::stoi(Column("select clientid from clients where client_nr = :K", first));
  const auto id2 = std::stoi(Column("select clientid from clients where client_nr = :K", second));
  // Seeded numbers 7 and 8 are taken, so the first new number is above 8. The second add takes the
  // following number.
  EXPECT_GT(id1, 8);
  EXPECT_EQ(id2, id1 + 1);
  // The just-added client is found by its number at once.
  EXPECT_EQ(Answer(adder_, "GetClientByClientID", Json::array({std::to_string(id2)})), second);
  EXPECT_EQ(Answer(adder_, "AddClient", Json::array({"", ""})), "error: Parameter \"clientname\" is missing or empty.");
  EXPECT_EQ(Answer(nobody_, "AddClient", Json::array({"X", ""})), "error: " + kDenied);
}

TEST_P(QuickAdd, AddTaskTakesTheNextNumber) {
  // Parameters are subject, project and assigned user; an empty user stores the caller as user_nr.
  const std::string task = Answer(adder_, "AddTask", Json::array({"Neue%20Aufgabe", kProject, ""}));
  ASSERT_EQ(task.size(), 38u) << task;
  EXPECT_EQ(Column("select text from todo where todo_nr = :K", task), "Neue Aufgabe");
  EXPECT_EQ(Column("select user_nr from todo where todo_nr = :K", task), kAdder);
  EXPECT_EQ(Column("select todonumber from todo where todo_nr = :K", task), "3");
  EXPECT_EQ(Column("select priority from todo where todo_nr = :K", task), "3");
  EXPECT_FALSE(Column("select readdate from todo where todo_nr = :K", task).empty());
  // Assigning the task to another user still draws from the same numbering, so it gets 4 after 3.
  const std::string forOther = Answer(adder_, "AddTask", Json::array({"Delegiert", kProject, kNobody}));
  ASSERT_EQ(forOther.size(), 38u) << forOther;
  EXPECT_EQ(Column("select todonumber from todo where todo_nr = :K", forOther), "4");
  // The row count taken here proves that none of the refused calls below stores a row.
  const auto before = db_->open("select count(*) from todo").value(0).asInt();
  struct Case {
    const char* what;
    Json params;
    std::string error;
  } refused[] = {
      {"empty subject", {"", kProject, ""}, "Parameter \"subject\" is missing or empty."},
      {"empty project", {"S", "", ""}, "Parameter \"project_nr\" is missing or empty."},
      {"unknown project", {"S", Key('B', 99), ""}, "Project not found"},
      {"deleted project", {"S", kDeletedProject, ""}, "Project not found"},
      {"project above the level", {"S", kSecretProject, ""}, "Project not found"},
      {"unknown user", {"S", kProject, Key('A', 99)}, "User not found"},
  };
  // An unknown, a deleted and an out-of-level project all give the same "Project not found", so
  // the answer does not reveal which case applies.
  for (const auto& c : refused) EXPECT_EQ(Answer(adder_, "AddTask", c.params), "error: " + c.error) << c.what;
  EXPECT_EQ(db_->open("select count(*) from todo").value(0).asInt(), before);  // nothing stored
  EXPECT_EQ(Answer(nobody_, "AddTask", Json::array({"S", kProject, ""})), "error: " + kDenied);
}

TEST_P(QuickAdd, AddNoteFillsProjectAndClientFromTheTask) {
  // The writer has NotesAdd and the SeeAll rights but none of the view rights.
  AddUser(Key('A', 3), "writer", "Wanda", "Writer",
          {Userright::NotesAdd, Userright::ClientsSeeAll, Userright::ProjectsSeeAll, Userright::TasksSeeAll});
  const std::string writer = Login("writer");
  // Parameters are subject, client, project and task. Given only kTask, the project and client are
  // taken from it: the task leads to kProject, and kProject to kClient.
  const std::string note = Answer(writer, "AddNote", Json::array({"Anruf%20heute", "", "", kTask}));
  ASSERT_EQ(note.size(), 38u) << note;
  EXPECT_EQ(Column("select subject from notes where note_nr = :K", note), "Anruf heute");
  EXPECT_EQ(Column("select project_nr from notes where note_nr = :K", note), kProject);
  EXPECT_EQ(Column("select client_nr from notes where note_nr = :K", note), kClient);
  EXPECT_EQ(Column("select todo_nr from notes where note_nr = :K", note), kTask);
  const std::string onClient = Answer(writer, "AddNote", Json::array({"Kunde", kClient, "", ""}));
  ASSERT_EQ(onClient.size(), 38u) << onClient;
  // A note on a client alone stores kOVEmptyGuid as its project, not NULL.
  EXPECT_EQ(Column("select project_nr from notes where note_nr = :K", onClient), std::string(kOVEmptyGuid));
  const auto before = db_->open("select count(*) from notes").value(0).asInt();
  struct Case {
    const char* what;
    Json params;
    std::string error;
  } refused[] = {
      {"empty subject", {"", kClient, "", ""}, "Parameter \"subject\" is missing or empty."},
      {"no key at all", {"S", "", "", ""}, "Parameter \"client_nr, project_nr and todo_nr\" is missing or empty."},
      {"unknown task", {"S", "", "", Key('F', 99)}, "Task not found"},
      {"task above the level", {"S", "", "", Key('F', 2)}, "Task not found"},
      {"deleted project", {"S", "", kDeletedProject, ""}, "Project not found"},
      {"unknown client", {"S", Key('C', 99), "", ""}, "Client not found"},
      {"client above the level", {"S", kSecretClient, "", ""}, "Client not found"},
  };
  for (const auto& c : refused) EXPECT_EQ(Answer(writer, "AddNote", c.params), "error: " + c.error) << c.what;
  EXPECT_EQ(db_->open("select count(*) from notes").value(0).asInt(), before);  // nothing stored
  // The adder lacks NotesAdd and is refused before any parameter is checked.
  EXPECT_EQ(Answer(adder_, "AddNote", Json::array({"S", kClient, "", ""})), "error: " + kDenied);
}

// A key a quick add or a filing names is unset or well-formed before anything it names is looked up: a value
// that is no key is refused as not valid, where the key of no row answers as not found, and nothing is stored.
TEST_P(QuickAdd, AValueThatIsNoKeyIsRefusedBeforeItIsLookedUp) {
  // The filer holds every add right these methods need, so a refusal can only come from the
  // malformed key.
  AddUser(Key('A', 5), "filer", "Fiona", "Filer",
          {Userright::ClientsAdd, Userright::ProjectsAdd, Userright::TasksAdd, Userright::NotesAdd,
           Userright::DocumentsAdd, Userright::ClientsSeeAll, Userright::ProjectsSeeAll, Userright::TasksSeeAll});
  const std::string token = Login("filer");
  ASSERT_FALSE(token.empty());
  const std::string content = "data:text/plain;base64,SGFsbG8=";  // "Hallo"
  // Joins the row counts of the five tables into one string, so a single comparison shows that no
  // refused call stored anything anywhere.
  auto stored = [&] {
    std::string counts;
    for (const char* table : {"clients", "projects", "todo", "notes", "documents"})
      counts += std::to_string(db_->open(std::string("select count(*) from ") + table).value(0).asInt()) + " ";
    return counts;
  };
  struct Case {
    const char* method;
    std::vector<std::string> params;  // "@" for the value under test
    const char* field;
  };
  // Each case places "@" at one key parameter and names the field the error message must mention.
  const std::vector<Case> cases = {
      {"AddClient", {"Neu", "@"}, "created_workgroup_nr"},
      {"AddProject", {"Neu", "@", "", "null", ""}, "client_nr"},
      {"AddProject", {"Neu", "", "@", "null", ""}, "parent_project_nr"},
      {"AddProject", {"Neu", kClient, "", "null", "@"}, "created_workgroup_nr"},
      {"AddTask", {"Neu", "@", ""}, "project_nr"},
      {"AddTask", {"Neu", kProject, "@"}, "user_nr"},
      {"AddNote", {"Neu", "@", "", ""}, "client_nr"},
      {"AddNote", {"Neu", "", "@", ""}, "project_nr"},
      {"AddNote", {"Neu", "", "", "@"}, "todo_nr"},
      {"DocumentAddFile", {"@", "", "", "Neu", "neu.txt", "", content}, "client_nr"},
      {"DocumentAddFile", {"", "@", "", "Neu", "neu.txt", "", content}, "project_nr"},
      {"DocumentAddFile", {"", "", "@", "Neu", "neu.txt", "", content}, "todo_nr"},
      {"DocumentAddFile", {"", kProject, "", "Neu", "neu.txt", "@", content}, "documentfolder_nr"},
  };
  const std::string before = stored();
  for (const Case& c : cases) {
    // Both plain text and text with a quote and a comment marker must be refused as not valid,
    // with the value echoed in quotes.
    for (const std::string value : {"abc", "x'; --"}) {
      Json params = Json::array();
      for (const std::string& param : c.params) params.push_back(param == "@" ? value : param);
      EXPECT_EQ(Answer(token, c.method, params),
                "error: Parameter \"" + std::string(c.field) + "\" is not valid. \"" + value + "\"")
          << c.method << " " << c.field;
    }
  }
  // The counts are compared once after all cases; a row left by any case changes the string.
  EXPECT_EQ(stored(), before);
  // The next request works.
  EXPECT_EQ(Answer(token, "AddTask", Json::array({"Neu", kProject, ""})).size(), 38u);
}

// Each quick add and the live start store what they always stored: the values they write themselves, and in
// every other column what the database fills in. A row of the key alone, inserted beside each stored one,
// shows the database's own values.
TEST_P(QuickAdd, StoredRowsHoldTheirValuesAndTheDatabaseDefaults) {
  // Each case compares every column of the row it creates with either the value the operation
  // writes or the value the database gives a row holding only the key.
  const std::string keeper = Key('A', 4);
  AddUser(keeper, "keeper", "Kurt", "Keeper",
          {Userright::ClientsAdd, Userright::ProjectsAdd, Userright::TasksAdd, Userright::NotesAdd,
           Userright::TimesStartFirst, Userright::TimesStartSecond, Userright::ClientsView, Userright::ProjectsView,
           Userright::TasksView, Userright::ClientsSeeAll, Userright::ProjectsSeeAll, Userright::TasksSeeAll});
  // Assigns the keeper to kProject with minutesneeded 0 before the live starts book time on it.
  Exec("insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
       {{"K", Key('E', 1)}, {"U", keeper}, {"P", kProject}});
  const std::string token = Login("keeper");
  ASSERT_FALSE(token.empty());
  // kOVEmptyGuid is expected in key columns the operation fills without a chosen record.
  const std::string marker(kOVEmptyGuid);
  // The pinned clock: 08:00 in Berlin, 07:00 UTC.
  const std::string local = "2025-03-10 08:00:00", utc = "2025-03-10 07:00:00";
  // Placeholders in the expected maps: kSelf stands for the row's own key, kSet for any non-NULL
  // value, kNull for NULL.
  const std::string kSelf = "<key>", kSet = "<set>", kNull = "<null>";
  using Columns = std::map<std::string, std::string>;
  // The columns the operation writes and what they hold.
  const Columns mainProject = {
      {"user_nr", keeper},          {"projectname", "Neu Haupt"}, {"projectnumber", "N-1"},
      {"client_nr", kClient},       {"parent_project_nr", kSelf}, {"date_created", local},
      {"lastchange", utc},          {"creator_nr", keeper},       {"timeaccount", "1"},
      {"teamproject", "1"},         {"minutesneeded", "0"},       {"minutesestimated", "0"},
      {"projecttype_nr", marker},   {"maincontact_nr", marker},   {"secondincharge_nr", marker},
      {"pricetable_id_nr", marker}, {"subprojectorder", "0"},     {"created_workgroup_nr", marker}};
  // The live start stores fromtime as sent and itemdate as that day at midnight. State is 1 and
  // the duration and pause are 0.
  const Columns started = {{"fromtime", "2025-03-10 07:30:20"},
                           {"minutesneeded", "0"},
                           {"minutespause", "0"},
                           {"project_nr", kProject},
                           {"user_nr", keeper},
                           {"itemdate", "2025-03-10 00:00:00"},
                           {"lastchange", utc},
                           {"manualentry", "0"},
                           {"state", "1"},
                           {"todo_nr", marker},
                           {"creator_nr", keeper},
                           {"lastchangeby_nr", keeper},
                           {"activity_nr", marker},
                           {"pricegroup_nr", marker},
                           {"timezonename", "Europe/Berlin"},
                           {"location", ""},
                           {"comment", kNull},
                           {"gps_latitude_start", kNull},
                           {"gps_longitude_start", kNull},
                           {"date_created", kSet}};  // the database's clock, not the pinned one
  // Copies the base map and overrides the listed columns, so a variant case states only its
  // differences.
  auto with = [](Columns columns, const Columns& changes) {
    for (const auto& [column, value] : changes) columns[column] = value;
    return columns;
  };
  struct Case {
    const char* what;
    std::string method;
    Json params;
    const char *table, *keyColumn;
    Columns written;
  } cases[] = {
      {"client",
       "AddClient",
       {"Neu%20Kunde", ""},
       "clients",
       "client_nr",
       {{"clientname", "Neu Kunde"},
        {"clientid", "9"},
        {"date_created", local},
        {"lastchange", utc},
        {"creator_nr", keeper},
        {"active", "1"},
        {"created_workgroup_nr", marker}}},
      {"main project", "AddProject", {"Neu%20Haupt", kClient, "", "N-1", ""}, "projects", "project_nr", mainProject},
      {"task",
       "AddTask",
       {"Neue%20Aufgabe", kProject, ""},
       "todo",
       "todo_nr",
       {{"user_nr", keeper},
        {"project_nr", kProject},
        {"text", "Neue Aufgabe"},
        {"todonumber", "3"},
        {"date_created", local},
        {"lastchange", utc},
        {"creator_nr", keeper},
        {"todocategory_nr", marker},
        {"readdate", local},
        {"priority", "3"},
        {"textformat", "2"}}},
      {"note",
       "AddNote",
       {"Anruf", "", "", kTask},
       "notes",
       "note_nr",
       {{"client_nr", kClient},
        {"project_nr", kProject},
        {"todo_nr", kTask},
        {"subject", "Anruf"},
        {"date_created", local},
        {"lastchange", utc},
        {"creator_nr", keeper},
        {"notecategory_nr", marker},
        {"contactname", ""}}},
      {"live start without comment or position",
       "TimestampStart",
       {"2025-03-10T07:30:20", "Europe/Berlin", "", kProject, "", "", "", "", "", -1, -1},
       "times",
       "times_nr",
       started},
      {"live start with comment and position",
       "TimestampStart",
       {"2025-03-10T07:45:00", "", "", kProject, "", "Kurz%20notiert", "", "", "B%C3%BCro", 52.5, 13.25},
       "times",
       "times_nr",
       with(started, {{"fromtime", "2025-03-10 07:45:00"},
                      {"timezonename", ""},
                      {"location", "Büro"},
                      {"comment", "Kurz notiert"},
                      {"gps_latitude_start", "52.5"},
                      {"gps_longitude_start", "13.25"}})},
      // Last: the main project stops recording time itself.
      {"subproject",
       "AddProject",
       {"Neu%20Unter", "", kProject, "null", ""},
       "projects",
       "project_nr",
       with(mainProject, {{"projectname", "Neu Unter"},
                          {"projectnumber", ""},
                          {"parent_project_nr", kProject},
                          {"subprojectorder", "1"}})},
  };
  // Every column of the row of `key`, NULL told apart from the empty text.
  auto row = [&](const std::string& table, const std::string& keyColumn, const std::string& key) {
    // Column names are lowered so backends that report upper-case names still match the lower-case
    // maps. NULL becomes kNull, keeping it apart from the empty text.
    const auto q = db_->open("select * from " + table + " where " + keyColumn + " = :K", {{"K", key}});
    Columns columns;
    if (q.isEmpty()) return columns;
    for (int i = 0; i < q.fieldCount(); ++i)
      columns[platform::lowerAscii(q.fields()[i].name)] = q.value(i).isNull() ? kNull : q.value(i).asText();
    return columns;
  };
  // The counter gives each case its own reference key, Key('E', 101) and up.
  int n = 0;
  for (const Case& c : cases) {
    // TimestampStart answers with an object carrying times_nr; the adds answer with the key as a
    // string.
    const Json answer = Call(token, c.method, c.params).value("result", Json());
    const std::string key = answer.is_object()   ? answer.value("times_nr", std::string())
                            : answer.is_string() ? answer.get<std::string>()
                                                 : std::string();
    ASSERT_EQ(key.size(), 38u) << c.what << ": " << answer.dump();
    const auto stored = row(c.table, c.keyColumn, key);
    // The reference row is inserted, read and deleted straight away, so it cannot shift the
    // numbering or later cases.
    const std::string reference = Key('E', 100 + ++n);
    Exec("insert into " + std::string(c.table) + " (" + c.keyColumn + ") values (:K)", {{"K", reference}});
    const auto defaults = row(c.table, c.keyColumn, reference);
    Exec("delete from " + std::string(c.table) + " where " + c.keyColumn + " = :K", {{"K", reference}});
    // Equal sizes mean the stored row and the reference row have the same set of columns.
    ASSERT_EQ(stored.size(), defaults.size()) << c.what;
    // Each expected column must exist, so a misspelt name in a map fails instead of being skipped.
    for (const auto& [column, value] : c.written)
      EXPECT_TRUE(stored.count(column)) << c.what << ": no column " << column;
    // Columns the case does not list must equal the database's own value. kSet needs only a
    // non-NULL value, kSelf the row's key, and anything else the exact text.
    for (const auto& [column, value] : stored) {
      if (column == c.keyColumn) continue;
      const auto written = c.written.find(column);
      if (written == c.written.end())
        EXPECT_EQ(value, defaults.at(column)) << c.what << ": " << column << " is not the database's default";
      else if (written->second == kSet)
        EXPECT_NE(value, kNull) << c.what << ": " << column;
      else
        EXPECT_EQ(value, written->second == kSelf ? key : written->second) << c.what << ": " << column;
    }
  }
  // The parent of the subproject no longer records time; the caller is assigned to his new projects.
  EXPECT_EQ(Column("select timeaccount from projects where project_nr = :K", kProject), "0");
  // Two assignment rows are expected, one for the main project and one for the subproject, each
  // created by the keeper himself.
  EXPECT_EQ(db_->open("select count(*) from userprojects where user_nr = :U and creator_nr = :U and menuitem = 0"
                      " and storniert is null",
                      {{"U", keeper}})
                .value(0)
                .asInt(),
            2);
}

// Runs every QuickAdd TEST_P through the backend instantiation; without it these tests do not run.
OV_INSTANTIATE_BACKENDS(QuickAdd);

}  // namespace quick_add_test
