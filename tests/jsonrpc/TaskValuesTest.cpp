// Task and project-item values and the document transfer through the real server: each setter's answer
// and stored value, done and read dates, the refusal of hidden, missing and malformed keys and of keys
// that name no row, the rights, and stored documents and file links read back as Base64.
#include <fstream>

#include "server/core/OVUserrights.h"
#include "server/domain/OVFuncsDMS.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"
#include "tests/support/TempFolder.h"

using namespace rpctest;

namespace task_values_test {

// Users: the worker holds the task, item and document rights, and the colleague only owns rows.
// The reader holds only ProjectsView, which the tests expect to open no task, item or document
// call.
const std::string kWorker = Key('A', 1);
const std::string kColleague = Key('A', 2);
const std::string kReader = Key('A', 3);
const std::string kClient = Key('C', 1);
const std::string kProject = Key('B', 1);
const std::string kTask = Key('F', 1);
const std::string kOthersTask = Key('F', 2);
const std::string kDeletedTask = Key('F', 3);
// Project items of the worker and the colleague; the D keys name the category, unit, item category
// and folder rows.
const std::string kItem = Key('E', 1);
const std::string kOthersItem = Key('E', 2);
const std::string kCategory = Key('D', 1);
const std::string kUnit = Key('D', 2);
const std::string kItemCategory = Key('D', 3);
const std::string kFolder = Key('D', 4);
// A key that names no row in any seeded table, used for the not-found answers.
const std::string kMissing = Key('9', 99);
// The exact text of the rights refusal; answers carry it after the prefix "error: ".
const std::string kDenied = "You dont have the neccessary access rights for this operation.";

// A date-time null for tasks that are not cancelled.
Value NullDate() { return Value::null(platform::db::FieldType::DateTime); }

class TaskValues : public JsonRpcServerTest {
 protected:
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    // When the base fixture has skipped the test there is nothing to seed.
    if (IsSkipped()) return;
    AddUser(kWorker, "worker", "Walter", "Worker",
            {Userright::TasksEdit, Userright::TasksView, Userright::ProjectitemsEdit, Userright::DocumentsView,
             Userright::DocumentsEdit, Userright::DocumentsAdd});
    AddUser(kColleague, "colleague", "Clara", "Colleague", {});
    AddUser(kReader, "reader", "Rita", "Reader", {Userright::ProjectsView});
    // One active client and one main project whose parent is itself.
    Exec("insert into clients (client_nr, clientname, clientid, active) values (:C, 'Kunde', 7, 1)", {{"C", kClient}});
    Exec(
        "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, state, "
        "timeaccount) values (:P, :C, :P, 'Website', '100', 0, 1)",
        {{"P", kProject}, {"C", kClient}});
    // Assigns the project to the worker; the colleague and the reader get no such row.
    Exec("insert into userprojects (userproject_nr, user_nr, project_nr) values (:K, :U, :P)",
         {{"K", Key('5', 1)}, {"U", kWorker}, {"P", kProject}});
    // Inserts a task in state 2 on the one project. Its comment holds quotes and a CR LF, which
    // TaskGetContent must return unchanged, and a deleted task gets a storniert date.
    auto task = [&](const std::string& key, const std::string& user, int number, bool deleted) {
      Exec(
          "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, comment, todonumber, taskstate, "
          "storniert) values (:T, :P, :U, :U, 'Subject', :CM, :N, 2, :D)",
          {{"T", key},
           {"P", kProject},
           {"U", user},
           {"CM", "Body \"" + std::to_string(number) + "\"\r\nline 2"},
           {"N", number},
           {"D", deleted ? Value(platform::db::DateTime{2025, 1, 1}) : NullDate()}});
    };
    // The worker's own task, the colleague's task and the worker's cancelled task; only the first
    // may be read or changed by the worker.
    task(kTask, kWorker, 1, false);
    task(kOthersTask, kColleague, 2, false);
    task(kDeletedTask, kWorker, 3, true);
    // Target rows for the category, unit, item category and folder setters; the folder name holds
    // a non-ASCII letter.
    Exec("insert into todocategory (todocategory_nr, categoryname) values (:K, 'Bug')", {{"K", kCategory}});
    Exec("insert into itemunits (itemunit_nr, itemunitname) values (:K, 'Stunde')", {{"K", kUnit}});
    Exec("insert into itemcategory (itemcategory_nr, itemcategoryname) values (:K, 'Material')",
         {{"K", kItemCategory}});
    Exec("insert into documentfolders (documentfolder_nr, foldername) values (:K, 'Verträge')", {{"K", kFolder}});
    // One project item each for the worker and the colleague, both with quantity 1.
    for (const auto& [key, user] : {std::pair{kItem, kWorker}, std::pair{kOthersItem, kColleague}})
      Exec(
          "insert into projectitems (projectitem_nr, project_nr, client_nr, user_nr, projectitemname, quantity) "
          "values (:K, :P, :C, :U, 'Kabel', 1)",
          {{"K", key}, {"P", kProject}, {"C", kClient}, {"U", user}});
    worker_ = Login("worker");
    reader_ = Login("reader");
    ASSERT_FALSE(worker_.empty());
    ASSERT_FALSE(reader_.empty());
  }

  // Reads the first column of the first row of a query bound with :K, to check what a call wrote.
  Value Stored(const std::string& sql, const std::string& key) { return db_->open(sql, {{"K", key}}).value(0); }

  std::string worker_, reader_;
};

std::string NotValid(const std::string& name, const std::string& value) {
  return "error: Parameter \"" + name + "\" is not valid. \"" + value + "\"";
}

// Each setter answers with a JSON text naming the key and the new value and writes that value to
// its column.
TEST_P(TaskValues, SettersAnswerAndStore) {
  struct Case {
    const char* method;
    Json params;
    Json answer;
    const char* column;
    Json stored;
  } cases[] = {
      {"TaskSetTaskState", {kTask, 4}, Json{{"todo_nr", kTask}, {"taskstate", 4}}.dump(), "taskstate", 4},
      {"TaskSetPriority", {kTask, 1}, Json{{"todo_nr", kTask}, {"priority", 1}}.dump(), "priority", 1},
      {"TaskSetTodoCategory",
       {kTask, kCategory},
       Json{{"todo_nr", kTask}, {"todocategory_nr", kCategory}}.dump(),
       "todocategory_nr",
       kCategory},
      {"TaskSetUser",
       {kTask, kColleague},
       Json{{"todo_nr", kTask}, {"user_nr", kColleague}}.dump(),
       "user_nr",
       kColleague},
  };
  for (const auto& c : cases) {
    // The assignment moves the task out of the worker's sight, so every case starts from his own task.
    Exec("update todo set user_nr = :U where todo_nr = :T", {{"U", kWorker}, {"T", kTask}});
    // The answer is a JSON text compared with the dumped object, so its member order must match as
    // well.
    EXPECT_EQ(Answer(worker_, c.method, c.params), c.answer) << c.method;
    const Value stored = Stored(std::string("select ") + c.column + " from todo where todo_nr = :K", kTask);
    // The JSON type of the expected stored value decides whether the column is read as text or as
    // integer.
    if (c.stored.is_string())
      EXPECT_EQ(stored.asText(), c.stored.get<std::string>()) << c.method;
    else
      EXPECT_EQ(stored.asInt(), c.stored.get<int>()) << c.method;
    // Every setter is expected to record the caller as the last changer.
    EXPECT_EQ(Stored("select lastchangeby_nr from todo where todo_nr = :K", kTask).asText(), kWorker) << c.method;
  }
}

TEST_P(TaskValues, SubjectIsDecodedAndAnsweredAsValidJson) {
  // The subject arrives URL-encoded: %20 is a space, %22 a double quote and %0A a line feed.
  const Json answer = Answer(worker_, "TaskSetSubject", {kTask, "Say%20%22hi%22%0Anow"});
  ASSERT_TRUE(answer.is_string()) << answer;
  // Parsing without exceptions yields a discarded value on bad JSON, so an unescaped quote in the
  // answer fails the comparison instead of throwing.
  const Json parsed = Json::parse(answer.get<std::string>(), nullptr, false);
  // The line feed comes back, and is stored, as CR LF.
  EXPECT_EQ(parsed, (Json{{"todo_nr", kTask}, {"subject", "Say \"hi\"\r\nnow"}}));
  EXPECT_EQ(Stored("select text from todo where todo_nr = :K", kTask).asText(), "Say \"hi\"\r\nnow");
  // The seeded body of task 1, with its quotes and CR LF intact.
  EXPECT_EQ(Answer(worker_, "TaskGetContent", {kTask}), "Body \"1\"\r\nline 2");
}

TEST_P(TaskValues, DoneDateFollowsTheState) {
  const char* kDone = "select donedate from todo where todo_nr = :K";
  // State 6 sets the done date to the clock, 2025-03-10 08:00:00, as no SetNow has run yet in this
  // test.
  Answer(worker_, "TaskSetTaskState", {kTask, 6});
  EXPECT_EQ(Stored(kDone, kTask).asDateTime(), (platform::db::DateTime{2025, 3, 10, 8, 0, 0}));
  SetNow("2025-03-11 09:00:00");
  Answer(worker_, "TaskSetTaskState", {kTask, 6});  // a set done date stays
  EXPECT_EQ(Stored(kDone, kTask).asDateTime(), (platform::db::DateTime{2025, 3, 10, 8, 0, 0}));
  // Going back to state 2 clears the done date.
  Answer(worker_, "TaskSetTaskState", {kTask, 2});
  EXPECT_TRUE(Stored(kDone, kTask).isNull());
}

TEST_P(TaskValues, ReadDateIsKeptOnASecondRead) {
  const char* kRead = "select readdate from todo where todo_nr = :K";
  // Parsed with exceptions on, so an answer that is not JSON ends the test.
  Json answer = Json::parse(Answer(worker_, "TaskSetRead", {kTask}).get<std::string>());
  // The read date in the service's local date-time text.
  EXPECT_EQ(answer["readdate"], "10.03.2025 08:00:00");
  SetNow("2025-03-10 12:30:00");
  answer = Json::parse(Answer(worker_, "TaskSetRead", {kTask}).get<std::string>());
  EXPECT_EQ(answer["readdate"], "10.03.2025 12:30:00");  // the answer tells the time of the call
  // The stored date stays at the first read, 08:00, though the second answer says 12:30.
  EXPECT_EQ(Stored(kRead, kTask).asDateTime(), (platform::db::DateTime{2025, 3, 10, 8, 0, 0}));
  // Unread answers with readdate null and clears the column.
  EXPECT_EQ(Answer(worker_, "TaskSetUnread", {kTask}), (Json{{"todo_nr", kTask}, {"readdate", nullptr}}.dump()));
  EXPECT_TRUE(Stored(kRead, kTask).isNull());
}

TEST_P(TaskValues, TaskRefusals) {
  const std::string notFound = "error: task not found: ";
  // Each case gives a caller, method, parameters and exact answer. The second case fixes the order
  // of checks: the reader's empty key gets the rights refusal, not the missing-parameter one.
  const AnswerCase cases[] = {
      {"no rights", reader_, "TaskSetPriority", {kTask, 1}, "error: " + kDenied},
      {"rights before the key", reader_, "TaskGetContent", {""}, "error: " + kDenied},
      {"empty key", worker_, "TaskSetRead", {""}, "error: Parameter \"todo_nr\" missing."},
      {"malformed key", worker_, "TaskSetUnread", {"12"}, NotValid("todo_nr", "12")},
      {"key with a tail", worker_, "TaskSetPriority", {kTask + ";x", 1}, NotValid("todo_nr", kTask + ";x")},
      {"missing task", worker_, "TaskSetTaskState", {kMissing, 1}, notFound + kMissing},
      {"another user's task", worker_, "TaskSetSubject", {kOthersTask, "x"}, notFound + kOthersTask},
      {"another user's body", worker_, "TaskGetContent", {kOthersTask}, notFound + kOthersTask},
      {"deleted task", worker_, "TaskGetContent", {kDeletedTask}, notFound + kDeletedTask},
      {"no default user", worker_, "TaskSetUser", {kTask, ""}, NotValid("user_nr", "")},
      // A value that is no key is not valid; a key of no live record is not found.
      {"malformed user", worker_, "TaskSetUser", {kTask, "u1"}, NotValid("user_nr", "u1")},
      {"unknown user", worker_, "TaskSetUser", {kTask, kMissing}, "error: User not found"},
      {"empty category", worker_, "TaskSetTodoCategory", {kTask, ""}, NotValid("todocategory_nr", "")},
      {"malformed category", worker_, "TaskSetTodoCategory", {kTask, "c1"}, NotValid("todocategory_nr", "c1")},
      {"unknown category", worker_, "TaskSetTodoCategory", {kTask, kMissing}, "error: Category not found"},
      {"chart without project",
       worker_,
       "TaskGetChartTotals",
       {Json::object()},
       "error: Parameter \"project_nr\" missing."},
  };
  ExpectAnswers(cases);
  // Nothing was written by any refusal.
  EXPECT_EQ(Stored("select text from todo where todo_nr = :K", kOthersTask).asText(), "Subject");
  // TaskSetUser with an empty, a malformed and an unknown user left the task with the worker.
  EXPECT_EQ(Stored("select user_nr from todo where todo_nr = :K", kTask).asText(), kWorker);
  // No refused call set lastchange, which the seed leaves null.
  EXPECT_TRUE(Stored("select lastchange from todo where todo_nr = :K", kTask).isNull());
}

TEST_P(TaskValues, ChartIsAnEmptyTableForAValidFilter) {
  // The seed holds no time records, and a valid filter answers with an empty array rather than an
  // error.
  EXPECT_EQ(Answer(worker_, "TaskGetChartTotals", {Json{{"project_nr", kProject}, {"taskstate", "2"}}}), Json::array());
  EXPECT_EQ(Answer(worker_, "TaskGetChartTotals", {Json{{"client_nr", kClient}}}), Json::array());
}

TEST_P(TaskValues, ProjectItemSetters) {
  // The quantity with two decimals and a decimal point, as a JSON number.
  EXPECT_EQ(Answer(worker_, "ProjectitemSetQuantity", {kItem, 1.5}),
            "{\"projectitem_nr\":\"" + kItem + "\",\"quantity\":1.50}");
  EXPECT_EQ(Stored("select quantity from projectitems where projectitem_nr = :K", kItem).asFloat(), 1.5);
  // 0.333 is answered rounded to two decimals, 0.33.
  const Json third = Json::parse(Answer(worker_, "ProjectitemSetQuantity", {kItem, 0.333}).get<std::string>());
  EXPECT_EQ(third["quantity"], 0.33);
  // An integer quantity is also answered with two decimals: 2.00.
  EXPECT_EQ(Answer(worker_, "ProjectitemSetQuantity", {kItem, 2}),
            "{\"projectitem_nr\":\"" + kItem + "\",\"quantity\":2.00}");
  EXPECT_EQ(Answer(worker_, "ProjectitemSetItemunit", {kItem, kUnit}),
            (Json{{"projectitem_nr", kItem}, {"itemunit_nr", kUnit}}.dump()));
  EXPECT_EQ(Answer(worker_, "ProjectitemSetItemcategory", {kItem, kItemCategory}),
            (Json{{"projectitem_nr", kItem}, {"itemcategory_nr", kItemCategory}}.dump()));
  EXPECT_EQ(Stored("select itemunit_nr from projectitems where projectitem_nr = :K", kItem).asText(), kUnit);
  EXPECT_EQ(Stored("select itemcategory_nr from projectitems where projectitem_nr = :K", kItem).asText(),
            kItemCategory);
  // The item setters also record the worker as last changer.
  EXPECT_EQ(Stored("select lastchangeby_nr from projectitems where projectitem_nr = :K", kItem).asText(), kWorker);

  // The checks come in the same order as for tasks: rights, then empty or malformed keys, then
  // keys that name no reachable row. Another user's item reads as not found.
  const AnswerCase refusals[] = {
      {"no rights", reader_, "ProjectitemSetQuantity", {kItem, 2}, "error: " + kDenied},
      {"empty key", worker_, "ProjectitemSetItemunit", {"", kUnit}, "error: Parameter \"projectitem_nr\" missing."},
      {"malformed key", worker_, "ProjectitemSetQuantity", {"x", 2}, NotValid("projectitem_nr", "x")},
      {"empty unit", worker_, "ProjectitemSetItemunit", {kItem, ""}, "error: Parameter \"itemunit_nr\" missing."},
      {"malformed category", worker_, "ProjectitemSetItemcategory", {kItem, "c"}, NotValid("itemcategory_nr", "c")},
      {"unknown unit", worker_, "ProjectitemSetItemunit", {kItem, kMissing}, "error: Itemunit not found"},
      {"unknown category", worker_, "ProjectitemSetItemcategory", {kItem, kMissing}, "error: Itemcategory not found"},
      {"another user's item", worker_, "ProjectitemSetQuantity", {kOthersItem, 2}, "error: Projectitem not found"},
      {"missing item",
       worker_,
       "ProjectitemSetItemcategory",
       {kMissing, kItemCategory},
       "error: Projectitem not found"},
  };
  ExpectAnswers(refusals);
  // The colleague's item keeps its seeded quantity of 1 after the refused call.
  EXPECT_EQ(Stored("select quantity from projectitems where projectitem_nr = :K", kOthersItem).asFloat(), 1.0);
}

// Adds a document store to the TaskValues seed, in a folder under a temporary folder.
class DocumentTransfer : public TaskValues {
 protected:
  void SetUp() override {
    TaskValues::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(folder_.Dir() / "store");
    // Points the document store at that folder, with kDMSMaxUploadSize as the upload limit.
    OVSetDocumentStoreSettings({(folder_.Dir() / "store").string(), kDMSMaxUploadSize});
  }
  void TearDown() override {
    // Empties the store settings before the base tear-down, so no later test uses this folder.
    OVSetDocumentStoreSettings({});
    TaskValues::TearDown();
  }
  // Holds the store folder and the files placed beside it.
  ovtest::TempFolder folder_;
};

TEST_P(DocumentTransfer, UploadReadBackAndMove) {
  // The content comes as a data URL with a Base64 payload. The answer is a JSON text holding the
  // new key and a size of 3.
  const Json added =
      Answer(worker_, "DocumentAddFile", {"", kProject, "", "Notizen", "notes.txt", "", "data:text/plain;base64,YWJj"});
  ASSERT_TRUE(added.is_string()) << added;
  const Json addedObject = Json::parse(added.get<std::string>(), nullptr, false);
  ASSERT_TRUE(addedObject.is_object()) << added;
  const std::string document = addedObject.value("document_nr", "");
  EXPECT_EQ(addedObject.value("size", 0), 3);

  // The filed row: the columns the store writes, and the table's defaults for those it leaves.
  const platform::db::Query row = db_->open(
      "select title, filename, type, securitylevel, documentnumber, documentfolder_nr, creator_nr, lastchangeby_nr,"
      " filesize, keywords, comment, parameter, projectglobal, showintimepanel, storniert,"
      " date_created is not null and lastchange is not null and filedate is not null as stamped,"
      " filecontent is not null as hascontent from documents where document_nr = :K",
      {{"K", document}});
  ASSERT_FALSE(row.eof());
  EXPECT_EQ(row.value("title").asText(), "Notizen");
  EXPECT_EQ(row.value("filename").asText(), "notes.txt");
  // Type 1 is what an upload stores; the file-link test turns rows into type 2.
  EXPECT_EQ(row.value("type").asInt(), 1);
  EXPECT_EQ(row.value("securitylevel").asInt(), 0);
  // The first document filed in this seed gets number 1.
  EXPECT_EQ(row.value("documentnumber").asInt(), 1);
  // Keys are compared without regard to case; with no folder given, the row holds the empty key.
  EXPECT_TRUE(platform::equalsNoCase(row.value("documentfolder_nr").asText(), kOVEmptyGuid));
  EXPECT_TRUE(platform::equalsNoCase(row.value("creator_nr").asText(), kWorker));
  EXPECT_TRUE(platform::equalsNoCase(row.value("lastchangeby_nr").asText(), kWorker));
  EXPECT_EQ(row.value("filesize").asInt(), 3);
  for (const char* unset : {"keywords", "comment", "parameter", "storniert"})
    EXPECT_TRUE(row.value(unset).isNull()) << unset;
  EXPECT_EQ(row.value("projectglobal").asInt(), 0);
  EXPECT_EQ(row.value("showintimepanel").asInt(), 0);
  EXPECT_EQ(row.value("stamped").asInt(), 1);
  EXPECT_EQ(row.value("hascontent").asInt(), 1);

  // The content comes back in Base64 with the uploaded payload and no data URL prefix, together
  // with the extension of the file name as its type.
  const Json content = Answer(worker_, "DocumentGetContent", {document});
  ASSERT_TRUE(content.is_string()) << content;
  EXPECT_EQ(Json::parse(content.get<std::string>(), nullptr, false),
            (Json{{"filename", "notes.txt"}, {"filesize", 3}, {"filetype", ".txt"}, {"content", "YWJj"}}));

  EXPECT_EQ(Answer(worker_, "DocumentSetDocumentfolder", {document, kFolder}),
            (Json{{"document_nr", document}, {"documentfolder_nr", kFolder}}.dump()));
  EXPECT_EQ(Stored("select documentfolder_nr from documents where document_nr = :K", document).asText(), kFolder);

  // Another user who may read documents sees nothing of a document he cannot reach: the empty text.
  AddUser(Key('A', 7), "stranger", "Stan", "Stranger", {Userright::DocumentsView, Userright::DocumentsEdit});
  const std::string stranger = Login("stranger");
  // The stranger's read gives the empty text, the same as a missing document in Refusals, and his
  // move is refused as not found.
  EXPECT_EQ(Answer(stranger, "DocumentGetContent", {document}), "");
  EXPECT_EQ(Answer(stranger, "DocumentSetDocumentfolder", {document, kFolder}), "error: Document not found");
}

TEST_P(DocumentTransfer, Refusals) {
  // This upload passes plain Base64 with no data URL prefix and no title.
  const Json added = Answer(worker_, "DocumentAddFile", {"", kProject, "", "", "a.txt", "", "YQ=="});
  const std::string document = Json::parse(added.get<std::string>()).value("document_nr", "");
  // Reading a missing document answers with the empty text, while moving one answers not found.
  const AnswerCase cases[] = {
      {"read without rights", reader_, "DocumentGetContent", {document}, "error: " + kDenied},
      {"move without rights", reader_, "DocumentSetDocumentfolder", {document, kFolder}, "error: " + kDenied},
      {"missing document", worker_, "DocumentGetContent", {kMissing}, ""},
      {"malformed key", worker_, "DocumentGetContent", {"abc"}, R"(error: Parameter "document_nr" is not valid. "abc")"},
      {"empty document key",
       worker_,
       "DocumentSetDocumentfolder",
       {"", kFolder},
       "error: Parameter \"document_nr\" missing."},
      {"malformed document key", worker_, "DocumentSetDocumentfolder", {"d", kFolder}, NotValid("document_nr", "d")},
      {"empty folder",
       worker_,
       "DocumentSetDocumentfolder",
       {document, ""},
       "error: Parameter \"documentfolder_nr\" missing."},
      {"malformed folder", worker_, "DocumentSetDocumentfolder", {document, "f"}, NotValid("documentfolder_nr", "f")},
      {"unknown folder", worker_, "DocumentSetDocumentfolder", {document, kMissing}, "error: Documentfolder not found"},
      {"missing document moved",
       worker_,
       "DocumentSetDocumentfolder",
       {kMissing, kFolder},
       "error: Document not found"},
      {"upload without name",
       worker_,
       "DocumentAddFile",
       {"", kProject, "", "", "", "", "YQ=="},
       "error: ERROR - No filename"},
      {"upload without content",
       worker_,
       "DocumentAddFile",
       {"", kProject, "", "", "b.txt", "", ""},
       "error: ERROR - No content for file: \"b.txt\""},
      {"upload without link",
       worker_,
       "DocumentAddFile",
       {"", "", "", "", "b.txt", "", "YQ=="},
       "error: ERROR - No content project_nr for file: \"b.txt\""},
  };
  ExpectAnswers(cases);
}

TEST_P(DocumentTransfer, FileLinksOnlyFromBelowTheDocumentsFolder) {
  const Json added = Answer(worker_, "DocumentAddFile", {"", kProject, "", "", "link.txt", "", "YQ=="});
  const std::string document = Json::parse(added.get<std::string>()).value("document_nr", "");
  // One file inside the store folder and one beside it, outside the store.
  std::ofstream(folder_.Dir() / "store" / "inside.pdf") << "%PDF";
  std::ofstream(folder_.Dir() / "outside.txt") << "secret";
  struct Case {
    std::string filename;
    std::string answer;  // the whole answer text, or the start of the error
  } cases[] = {
      {"inside.pdf",
       Json{{"filename", "inside.pdf"}, {"filesize", 4}, {"filetype", ".pdf"}, {"content", "JVBERg=="}}.dump()},
      {"gone.pdf", "error: ERROR - No access to file: \"gone.pdf\""},
      {"../outside.txt", "error: ERROR - File link outside the documents folder: "},
      {(folder_.Dir() / "outside.txt").string(), "error: ERROR - "},
  };
  // Each case turns the same row into a type 2 link to its file name, so the answer comes from the
  // file system instead of stored content.
  for (const auto& c : cases) {
    Exec("update documents set type = 2, filename = :F where document_nr = :K", {{"F", c.filename}, {"K", document}});
    const Json answer = Answer(worker_, "DocumentGetContent", {document});
    ASSERT_TRUE(answer.is_string()) << c.filename;
    // rfind at 0 checks that the answer starts with the expected text; for the absolute path only
    // the error prefix is fixed.
    EXPECT_EQ(answer.get<std::string>().rfind(c.answer, 0), 0u) << c.filename << ": " << answer;
    EXPECT_EQ(answer.get<std::string>().find("c2VjcmV0"), std::string::npos) << c.filename;
  }
}

// Both fixtures are instantiated alike; DocumentTransfer reruns the TaskValues seed in its own
// SetUp.
OV_INSTANTIATE_BACKENDS(TaskValues);
OV_INSTANTIATE_BACKENDS(DocumentTransfer);

}  // namespace task_values_test
