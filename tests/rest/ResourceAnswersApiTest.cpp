// What the resource controllers answer for records that are missing or hidden, through the real server on SQLite
// and MariaDB: every controller and verb by key of a missing key (and of a record hidden from the caller), a
// duplicate text phrase and a contact without a birthday. Deleted records saved again: ReSaveJourneyTest.cpp.

#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

const std::string kMissing = Key('6', 999);
const std::string kBertsRecord = Key('5', 1);  // a record of Bert, hidden from Anna

// Serves every REST controller and adds one time record of Bert before logging in, so each test
// has the administrator's token and Anna's token, and Anna is a caller from whom Bert's record is
// hidden.
class ResourceAnswersApi : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override { return AllRestControllers(); }

  void SetUp() override {
    RestServerTest::SetUp();
    // Nothing below may run when the base setup skipped this backend.
    if (IsSkipped()) return;
    // Bert's record runs 60 minutes, from 08:00 to 09:00 on project Alpha, with the empty marker
    // as task, activity and price group. Its storniert stays null, so the count checks at the end
    // of the tests see it as the one live time row.
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, todo_nr, activity_nr, pricegroup_nr, itemdate, fromtime,"
         " tilltime, minutesneeded, minutespause, state, manualentry) values (:K, :P, :U, :M, :M, :M,"
         " '2026-03-02 00:00:00', '2026-03-02 08:00:00', '2026-03-02 09:00:00', 60, 0, 0, 1)",
         {{"K", kBertsRecord}, {"P", kProjectAlpha}, {"U", kBert}, {"M", std::string(kOVEmptyGuid)}});
    // The logins come after the insert, so that the server already holds Bert's record when the
    // tokens are issued.
    admin_ = Login("ADMIN", "admin1");
    anna_ = Login("ANNA", "anna1");
  }

  // Reads the first column of the first row as an integer. The tests only pass `count(*)` queries,
  // so the result is a row count.
  std::int64_t Number(const std::string& sql, const platform::db::Params& params = {}) {
    return db_->open(sql, params).value(0).asInt();
  }

  std::string admin_, anna_;
};

// One controller's answers for a key without a record: status of a get, an update and a delete by key, and the
// message all three carry. `body` is a valid update, so that only the missing row can fail it.
struct MissingKeyCase {
  std::string path;
  std::string body;
  std::string message;
  // Most controllers keep these defaults. The users and projects rows set `get` to 500 and leave
  // `put` and `del` at 500.
  int get = 404;
  int put = 500;
  int del = 500;
};

std::vector<MissingKeyCase> MissingKeyCases() {
  return {
      {"/api/users", R"({"firstname":"Neu","lastname":"Person","shortcut":"NEU","loginname":"neu"})", "User not found",
       500},
      {"/api/clients", R"({"clientname":"Gamma AG"})", "Client not found"},
      {"/api/projects", R"({"projectname":"Delta 2","client_nr":"{acme}","user_nr":"{admin}"})", "Project not found",
       500},
      {"/api/projecttypes", R"({"typename":"Intern 2"})", "Projecttype not found"},
      {"/api/contacts", R"({"firstname":"Max","name":"Meyer","client_nr":"{acme}"})", "Contact not found"},
      {"/api/times",
       R"({"project_nr":"{alpha}","user_nr":"{anna}","fromtime":"2026-03-02T08:00:00","tilltime":"2026-03-02T10:00:00"})",
       "Timestamp not found"},
      {"/api/tasks", R"({"project_nr":"{alpha}","user_nr":"{admin}","text":"Neu 2"})", "Task not found"},
      {"/api/todocategories", R"({"categoryname":"Neu 2"})", "Category not found"},
      {"/api/notes",
       R"({"subject":"Notiz 2","client_nr":"{acme}","project_nr":"{alpha}","notecategory_nr":"{marker}"})",
       "Note not found"},
      {"/api/history", R"({"text":"Anruf 2","project_nr":"{alpha}","user_nr":"{admin}"})", "History not found"},
      {"/api/documents", R"({"title":"Angebot 2","filename":"angebot.txt"})", "Document not found"},
      {"/api/activities", R"({"activityname":"Beratung 2"})", "Activity not found"},
      {"/api/pricegroups", R"({"pricegroupname":"Standard 2"})", "Pricegroup not found"},
      {"/api/textphrases", R"({"textphrase":"Guten Abend"})", "Textphrase not found"},
      {"/api/projectitems",
       R"({"projectitemname":"Beratung 2","project_nr":"{alpha}","user_nr":"{admin}","quantity":3,"catalogitem_nr":"{marker}","itemunit_nr":"{marker}","itemcategory_nr":"{marker}"})",
       "Projectitem not found"},
      {"/api/itemunits", R"({"itemunitname":"Stück"})", "Itemunit not found"},
      {"/api/itemcategories", R"({"itemcategoryname":"Dienste"})", "Itemcategory not found"},
      {"/api/catalogitems", R"({"itemname":"Halbe Stunde"})", "Catalogitem not found"},
      {"/api/notecategories", R"({"categoryname":"Infos"})", "Category not found"},
      {"/api/projectstates", R"({"projectstatename":"Offen 2"})", "Projectstate not found"},
      {"/api/taskstates", R"({"taskstatename":"Neu 2"})", "Taskstate not found"},
      {"/api/documentfolders", R"({"foldername":"Ablage 2"})", "Documentfolder not found"},
      {"/api/workgroups", R"({"groupname":"Team 2"})", "Workgroup not found"},
      {"/api/usergroups", R"({"groupname":"Leser 2"})", "Usergroup not found"},
  };
}

}  // namespace

// Every case is tried with GET, PUT and DELETE as the administrator, so 24 controllers give 72
// calls. Both the status and the "message" field must match the case's row.
TEST_P(ResourceAnswersApi, AMissingKeyAnswersAsEachControllersTableSays) {
  for (const MissingKeyCase& c : MissingKeyCases()) {
    const std::string target = c.path + "/" + kMissing;
    const std::vector<std::pair<std::string, int>> verbs = {{"GET", c.get}, {"PUT", c.put}, {"DELETE", c.del}};
    for (const auto& [verb, status] : verbs) {
      SCOPED_TRACE(verb + " " + target);
      // Only PUT carries a body. GET and DELETE send an empty one.
      const Answer answer = Call(verb, target, admin_, verb == "PUT" ? Filled(c.body) : std::string());
      EXPECT_EQ(answer.status, status) << answer.body;
      EXPECT_EQ(answer.json.value("message", ""), c.message) << answer.body;
    }
  }
  // After all the failed updates and deletes, Bert's record is still the only live time row. So no
  // call by the missing key added a time row or cancelled one.
  EXPECT_EQ(Number("select count(*) from times where storniert is null"), 1);
}

// Anna has the time rights but does not see Bert's record. Each verb is sent twice: once for that
// hidden key and once for a key with no row. The whole JSON answers must be equal, not just their
// statuses, so the answer gives no hint that the hidden row exists.
TEST_P(ResourceAnswersApi, AHiddenRecordAnswersExactlyAsAMissingOne) {
  const std::string body = Filled(
      R"({"project_nr":"{alpha}","user_nr":"{anna}","fromtime":"2026-03-02T08:00:00","tilltime":"2026-03-02T10:00:00"})");
  for (const auto& [verb, status] :
       std::vector<std::pair<std::string, int>>{{"GET", 404}, {"PUT", 500}, {"DELETE", 500}}) {
    SCOPED_TRACE(verb);
    const Answer hidden = Call(verb, "/api/times/" + kBertsRecord, anna_, verb == "PUT" ? body : std::string());
    const Answer missing = Call(verb, "/api/times/" + kMissing, anna_, verb == "PUT" ? body : std::string());
    EXPECT_EQ(hidden.status, status) << hidden.body;
    EXPECT_EQ(missing.status, status) << missing.body;
    EXPECT_EQ(hidden.json.value("message", ""), "Timestamp not found");
    EXPECT_EQ(hidden.json, missing.json);
  }
  // The tilltime is still 09:00, so the PUT with a 10:00 end did not touch Bert's row, and the
  // DELETE left it live.
  EXPECT_EQ(Number("select count(*) from times where storniert is null and tilltime = '2026-03-02 09:00:00'"), 1);
}

// Reading the userfields of an unknown table answers 200 with an empty record. Changing or
// deleting them answers 404.
TEST_P(ResourceAnswersApi, UserFieldsOfAnUnknownTableAnswerNotFoundOnChange) {
  const Answer read = Get("/api/userfields/nosuchtable", admin_);
  EXPECT_EQ(read.status, 200) << read.body;
  // The default "?" makes a missing `userfield_nr` fail the check instead of passing as an empty
  // string.
  EXPECT_EQ(read.json.value("userfield_nr", "?"), "");
  for (const std::string verb : {"PUT", "DELETE"}) {
    const Answer answer = Call(verb, "/api/userfields/nosuchtable", admin_,
                               verb == "PUT" ? R"({"tablename":"nosuchtable","fields":"a"})" : "");
    EXPECT_EQ(answer.status, 404) << verb << " " << answer.body;
    EXPECT_EQ(answer.json.value("message", ""), "Userfield not found") << verb;
  }
  // The refused PUT did not create a row for the table either.
  EXPECT_EQ(Number("select count(*) from userfields where tablename = 'nosuchtable'"), 0);
}

// The number 0, the number 0.0, JSON null and the empty string are each accepted as "no birthday".
// Each one creates a contact whose column is NULL and whose read answers JSON null.
TEST_P(ResourceAnswersApi, AContactWithTheZeroBirthdayIsStoredWithoutOne) {
  for (const std::string birthday : {"0", "0.0", "null", R"("")"}) {
    SCOPED_TRACE(birthday);
    const Answer created = Call("POST", "/api/contacts", admin_,
                                Filled(R"({"name":"Meier","client_nr":"{acme}","birthday":)" + birthday + "}"));
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string location = created.header("Location");
    // The new key is the part of the Location header after its last '/'.
    const std::string key = location.substr(location.rfind('/') + 1);
    EXPECT_TRUE(db_->open("select birthday from contacts where contact_nr = :K", {{"K", key}}).value(0).isNull());
    const Answer read = Get("/api/contacts/" + key, admin_);
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_TRUE(read.json["birthday"].is_null()) << read.body;
  }
  // Any other number is still no date.
  const Answer refused =
      Call("POST", "/api/contacts", admin_, Filled(R"({"name":"Meier","client_nr":"{acme}","birthday":5})"));
  // The refusal is a 400, and its message names the field, so a client can tell which value was
  // wrong.
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_NE(refused.json.value("message", "").find("birthday"), std::string::npos) << refused.body;
}

// A second POST of an identical phrase still answers 201 with the created message, but the table
// keeps one row.
TEST_P(ResourceAnswersApi, AddingAPhraseThatExistsChangesNothingAndRaisesNothing) {
  const std::string phrase = R"({"textphrase":"Guten Tag","groupid":1})";
  ASSERT_EQ(Call("POST", "/api/textphrases", admin_, phrase).status, 201);
  const Answer again = Call("POST", "/api/textphrases", admin_, phrase);
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json.value("message", ""), "Textphrase Created");
  EXPECT_EQ(Number("select count(*) from textphrases where textphrase = 'Guten Tag'"), 1);
  // A new phrase that matches a stored one only as a LIKE pattern is stored.
  ASSERT_EQ(Call("POST", "/api/textphrases", admin_, R"({"textphrase":"ABC","groupid":1})").status, 201);
  // As a LIKE pattern, "A_C" matches "ABC", because '_' stands for any one character. The count of
  // 2 shows that the duplicate check compares the text exactly.
  ASSERT_EQ(Call("POST", "/api/textphrases", admin_, R"({"textphrase":"A_C","groupid":1})").status, 201);
  EXPECT_EQ(Number("select count(*) from textphrases where textphrase in ('ABC', 'A_C')"), 2);
}

// Runs each test of the suite once for each backend the macro instantiates.
OV_INSTANTIATE_BACKENDS(ResourceAnswersApi);
