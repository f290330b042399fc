// Every JSON-RPC method that reads or changes one record, through the real server: a record outside the
// caller's lists answers exactly as a missing one (the same text once the key is taken out), and a record
// inside them is served. The caller holds the view and change rights of every entity but none of the rights
// to see other users' records; each entity has one record of his and one of a colleague on a project he is
// not assigned to.
#include <filesystem>
#include <map>

#include "server/core/OVUserrights.h"
#include "server/domain/OVFuncsDMS.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"
#include "tests/support/TempFolder.h"

using namespace rpctest;

namespace {

const std::string kWorker = Key('A', 1);
const std::string kColleague = Key('A', 2);
const std::string kAdmin = Key('A', 3);
const std::string kMissing = Key('9', 99);
const std::string kCategory = Key('D', 1);
const std::string kUnit = Key('D', 2);
const std::string kItemCategory = Key('D', 3);
const std::string kFolder = Key('D', 4);

// The entities of the table and their two records: the caller's own and one outside his lists.
enum class TEntity { Time, Task, Project, Client, Item, Document, User };
struct TRecords {
  std::string inside, outside;
};

// Where a parameter list takes the key under test.
constexpr const char* kKey = "@key";

class GuardRows : public JsonRpcServerTest {
 protected:
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(folder_.Dir() / "store");
    OVSetDocumentStoreSettings({(folder_.Dir() / "store").string(), kDMSMaxUploadSize});
    AddRecords();
  }
  void TearDown() override {
    OVSetDocumentStoreSettings({});
    JsonRpcServerTest::TearDown();
  }

  // The one place that builds the data: the caller, a colleague, an administrator and one record of each
  // entity for the caller and for the colleague.
  void AddRecords() {
    using namespace Userright;
    AddUser(kWorker, "worker", "Walter", "Worker",
            {TimesView, TimesEdit, TimesAdd, TimesSplit, TimesStartFirst, TimesStartSecond, TasksView, TasksEdit,
             TasksAdd, ProjectsView, ProjectsEdit, ClientsView, ProjectitemsView, ProjectitemsEdit, DocumentsView,
             DocumentsEdit, DocumentsAdd, UsersView, ContactsView, NotesView});
    AddUser(kColleague, "colleague", "Clara", "Colleague", {});
    AddUser(kAdmin, "chief", "Anton", "Admin", {}, true);
    Exec("insert into todocategory (todocategory_nr, categoryname) values (:K, 'Bug')", {{"K", kCategory}});
    Exec("insert into itemunits (itemunit_nr, itemunitname) values (:K, 'Stunde')", {{"K", kUnit}});
    Exec("insert into itemcategory (itemcategory_nr, itemcategoryname) values (:K, 'Material')",
         {{"K", kItemCategory}});
    Exec("insert into documentfolders (documentfolder_nr, foldername) values (:K, 'Akten')", {{"K", kFolder}});
    const std::string chief = Login("chief");
    worker_ = Login("worker");
    ASSERT_FALSE(worker_.empty());
    ASSERT_FALSE(chief.empty());
    for (const auto& [user, n] : {std::pair{kWorker, 1}, std::pair{kColleague, 2}}) {
      const bool mine = n == 1;
      const std::string client = Key('C', n), project = Key('B', n), task = Key('F', n), item = Key('E', n);
      Exec("insert into clients (client_nr, clientname, clientid, active, creator_nr) values (:C, :N, :I, 1, :U)",
           {{"C", client}, {"N", "Kunde " + std::to_string(n)}, {"I", n}, {"U", user}});
      Exec("insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, state, "
           "timeaccount, minutesneeded) values (:P, :C, :P, :N, :NUM, 0, 1, 0)",
           {{"P", project}, {"C", client}, {"N", "Projekt " + std::to_string(n)}, {"NUM", std::to_string(100 + n)}});
      Exec("insert into userprojects (userproject_nr, user_nr, project_nr, favouritecounter) values (:K, :U, :P, 1)",
           {{"K", Key('5', n)}, {"U", user}, {"P", project}});
      Exec("insert into contacts (contact_nr, client_nr) values (:K, :C)", {{"K", Key('6', n)}, {"C", client}});
      Exec("insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, comment, todonumber, taskstate, "
           "minutesneeded) values (:T, :P, :U, :U, 'Aufgabe', 'Inhalt', :N, 2, 0)",
           {{"T", task}, {"P", project}, {"U", user}, {"N", n}});
      Exec("insert into times (times_nr, user_nr, project_nr, todo_nr, activity_nr, pricegroup_nr, fromtime, "
           "tilltime, itemdate, minutesneeded, minutespause, manualentry, state) "
           "values (:K, :U, :P, :TD, :E, :E, :F, :T, :F, 60, 0, 0, 0)",
           {{"K", Key('7', n)}, {"U", user}, {"P", project}, {"TD", task}, {"E", std::string(kOVEmptyGuid)},
            {"F", Value(platform::db::DateTime{2025, 3, 10, 6, 0, 0})},
            {"T", Value(platform::db::DateTime{2025, 3, 10, 7, 0, 0})}});
      Exec("insert into projectitems (projectitem_nr, project_nr, client_nr, user_nr, projectitemname, quantity) "
           "values (:K, :P, :C, :U, 'Kabel', 1)",
           {{"K", item}, {"P", project}, {"C", client}, {"U", user}});
      // The worker files his own document; the administrator files the colleague's.
      const Json added = Answer(mine ? worker_ : chief, "DocumentAddFile",
                                {"", project, "", "Notiz", "notiz.txt", "", "data:text/plain;base64,YWJj"});
      ASSERT_TRUE(added.is_string()) << added;
      const std::string document = Json::parse(added.get<std::string>()).value("document_nr", "");
      ASSERT_FALSE(document.empty()) << added;
      records_[TEntity::Time].*(mine ? &TRecords::inside : &TRecords::outside) = Key('7', n);
      records_[TEntity::Task].*(mine ? &TRecords::inside : &TRecords::outside) = task;
      records_[TEntity::Project].*(mine ? &TRecords::inside : &TRecords::outside) = project;
      records_[TEntity::Client].*(mine ? &TRecords::inside : &TRecords::outside) = client;
      records_[TEntity::Item].*(mine ? &TRecords::inside : &TRecords::outside) = item;
      records_[TEntity::Document].*(mine ? &TRecords::inside : &TRecords::outside) = document;
      records_[TEntity::User].*(mine ? &TRecords::inside : &TRecords::outside) = user;
    }
    // A running record of the worker, for the read of his running record.
    Exec("insert into times (times_nr, user_nr, project_nr, todo_nr, activity_nr, pricegroup_nr, fromtime, "
         "itemdate, minutesneeded, minutespause, manualentry, state) values (:K, :U, :P, :E, :E, :E, :F, :F, 0, 0, "
         "0, 0)",
         {{"K", Key('7', 9)}, {"U", kWorker}, {"P", Key('B', 1)}, {"E", std::string(kOVEmptyGuid)},
          {"F", Value(platform::db::DateTime{2025, 3, 10, 7, 30, 0})}});
  }

  // The worker's answer with the key under test in place of the marker, and then the key taken out again.
  std::string Keyless(const std::string& method, const Json& params, const std::string& key) {
    Json bound = params;
    for (Json& value : bound)
      if (value == kKey) value = key;
    return WithoutKey(Answer(worker_, method, bound), key);
  }

  ovtest::TempFolder folder_;
  std::string worker_;
  std::map<TEntity, TRecords> records_;
};

// One JSON-RPC method on one entity; `kKey` marks the key parameter. `distinct`: the served answer differs
// from the missing one (not so for counts and setters whose answers echo only the key).
struct TGuardRow {
  const char* method;
  TEntity entity;
  Json params;
  bool distinct;
};

TEST_P(GuardRows, OutsideAnswersAsMissingInsideIsServed) {
  const std::string today = "2025-03-10T06:30:00";
  const TGuardRow rows[] = {
      {"GetTimestamp", TEntity::Time, {kKey}, true},
      {"TimestampSetComment", TEntity::Time, {kKey, "Notiz"}, true},
      {"TimestampSetLocation", TEntity::Time, {kKey, "Ort", 0, 0}, true},
      {"TimestampSetActivity", TEntity::Time, {kKey, ""}, true},
      {"TimestampSetPricegroup", TEntity::Time, {kKey, ""}, true},
      {"TimestampSetTimestampState", TEntity::Time, {kKey, 1}, true},
      {"TaskGetContent", TEntity::Task, {kKey}, true},
      {"TaskSetSubject", TEntity::Task, {kKey, "Neu"}, false},
      {"TaskSetRead", TEntity::Task, {kKey}, false},
      {"TaskSetUnread", TEntity::Task, {kKey}, false},
      {"TaskSetPriority", TEntity::Task, {kKey, 1}, false},
      {"TaskSetTaskState", TEntity::Task, {kKey, 2}, false},
      {"TaskSetTodoCategory", TEntity::Task, {kKey, kCategory}, false},
      {"TaskSetUser", TEntity::Task, {kKey, kWorker}, false},
      {"TaskGetMinutesNeeded", TEntity::Task, {kKey}, false},
      {"TaskRecalcMinutesNeeded", TEntity::Task, {kKey}, false},
      {"GetTaskname", TEntity::Task, {kKey}, true},
      {"ProjectGetProjectnumber", TEntity::Project, {kKey}, true},
      {"ProjectGetTimeaccount", TEntity::Project, {kKey}, false},
      {"ProjectGetForceCommentMode", TEntity::Project, {kKey}, false},
      {"ProjectGetFavorite", TEntity::Project, {kKey}, false},
      {"ProjectSetProjectState", TEntity::Project, {kKey, 0}, false},
      {"ProjectSetAccountMode", TEntity::Project, {kKey, 1}, false},
      {"ProjectSetProjectname", TEntity::Project, {kKey, "Neu"}, false},
      {"ProjectSetProgress", TEntity::Project, {kKey, 50}, false},
      {"ProjectSetFavorite", TEntity::Project, {kKey, true}, false},
      {"ProjectGetUserCount", TEntity::Project, {kKey}, true},
      {"ProjectGetDocumentCount", TEntity::Project, {"", kKey, ""}, true},
      {"ProjectGetProjectitemCount", TEntity::Project, {"", kKey}, true},
      {"ProjectGetMinutesNeeded", TEntity::Project, {kKey}, false},
      {"ProjectRecalcMinutesNeeded", TEntity::Project, {kKey}, false},
      {"GetProjectname", TEntity::Project, {kKey}, true},
      {"ClientGetContactCount", TEntity::Client, {kKey}, true},
      {"ClientGetMinutesNeeded", TEntity::Client, {kKey}, false},
      {"GetClientname", TEntity::Client, {kKey}, true},
      {"ProjectitemSetQuantity", TEntity::Item, {kKey, 2}, false},
      {"ProjectitemSetItemunit", TEntity::Item, {kKey, kUnit}, false},
      {"ProjectitemSetItemcategory", TEntity::Item, {kKey, kItemCategory}, false},
      {"DocumentGetContent", TEntity::Document, {kKey}, true},
      {"DocumentSetDocumentfolder", TEntity::Document, {kKey, kFolder}, false},
      {"GetUserTotals", TEntity::User, {kKey}, true},
      {"GetUsername", TEntity::User, {kKey}, true},
      {"GetActiveTimestamp", TEntity::User, {kKey}, true},
      {"GetRecentClients", TEntity::User, {kKey, 5}, true},
      {"GetRecentProjects", TEntity::User, {kKey, 5}, true},
      {"GetRecentTasks", TEntity::User, {kKey, 5}, true},
      {"GetFavoriteProjects", TEntity::User, {kKey, 5}, true},
      {"GetFavoriteProjectsCount", TEntity::User, {kKey}, true},
      // Last: a split leaves the record cut in two.
      {"TimestampSplit", TEntity::Time, {kKey, today}, true},
  };
  for (const TGuardRow& row : rows) {
    const TRecords& records = records_[row.entity];
    const std::string missing = Keyless(row.method, row.params, kMissing);
    EXPECT_EQ(Keyless(row.method, row.params, records.outside), missing) << row.method << ": outside the list";
    const std::string served = Keyless(row.method, row.params, records.inside);
    EXPECT_NE(served.rfind("\"error: ", 0), 0u) << row.method << ": inside the list: " << served;
    if (row.distinct) {
      EXPECT_NE(served, missing) << row.method << ": inside the list";
    }
  }
  // No refused call wrote to the colleague's records.
  const struct {
    const char* table;
    const char* key;
    TEntity entity;
  } written[] = {{"times", "times_nr", TEntity::Time},          {"todo", "todo_nr", TEntity::Task},
                 {"projects", "project_nr", TEntity::Project},  {"projectitems", "projectitem_nr", TEntity::Item},
                 {"documents", "document_nr", TEntity::Document}};
  for (const auto& w : written) {
    const std::string sql = std::string("select count(*) from ") + w.table + " where lastchangeby_nr = :U and " +
                            w.key + " = :K";
    EXPECT_EQ(db_->open(sql, {{"U", kWorker}, {"K", records_[w.entity].outside}}).value(0).asInt(), 0) << w.table;
  }
  EXPECT_EQ(db_->open("select count(*) from times where user_nr = :U", {{"U", kColleague}}).value(0).asInt(), 1);
}

}  // namespace

OV_INSTANTIATE_BACKENDS(GuardRows);
