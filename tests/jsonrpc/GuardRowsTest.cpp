// Every JSON-RPC method that reads or changes one record, through the real server on the access world
// (tests/support/AccessFixture.h): a record outside PLAIN's lists (a colleague's on a project he is not
// assigned to, his own on a project above his security level) answers exactly as a missing one (the same
// text once the key is taken out), and a record inside them is served; so is a colleague's document on
// another project of his client, which he reaches by key. PLAIN holds the view and change
// rights of every entity but none of the rights to see other users' records.
#include <filesystem>
#include <map>

#include "server/core/OVUserrights.h"
#include "server/domain/OVFuncsDMS.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"
#include "tests/support/AccessFixture.h"
#include "tests/support/TempFolder.h"

using namespace rpctest;
using accesstest::AccessEntity;
using accesstest::Placement;

namespace {

const std::string kMissing = Key('9', 99);
const std::string kCategory = Key('F', 301);
const std::string kUnit = Key('F', 302);
const std::string kItemCategory = Key('F', 303);
const std::string kFolder = Key('F', 304);

// The entities of the table and their records: those the caller reaches (his own first) and those outside
// his lists.
enum class TEntity { Time, Task, Project, Client, Item, Document, User };
struct TRecords {
  std::vector<std::string> inside;
  std::vector<std::string> outside;
};

// Where a parameter list takes the key under test.
constexpr const char* kKey = "@key";

class GuardRows : public JsonRpcServerTest {
 protected:
  void Seed() override { accesstest::SeedAccessWorld(*db_); }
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

  // What the methods need beyond the access world: the rights PLAIN's calls ask for, look-up rows to set,
  // contacts, favourites, the time records on the pinned day and on their tasks, and a running record.
  void AddRecords() {
    using namespace Userright;
    const std::string group = Key('9', 98);
    Exec("insert into usergroups (usergroup_nr, groupname) values (:G, 'Zeiten')", {{"G", group}});
    Exec("insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
         {{"K", Key('9', 97)}, {"U", accesstest::kPlain}, {"G", group}});
    int n = 0;
    for (std::string_view right :
         {TimesSplit, TimesStartFirst, TimesStartSecond, ProjectsEdit, UsersView, ContactsView, NotesView})
      Exec("insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", Key('9', 80 + ++n)}, {"G", group}, {"R", std::string(right)}});
    Exec("insert into todocategory (todocategory_nr, categoryname) values (:K, 'Bug')", {{"K", kCategory}});
    Exec("insert into itemunits (itemunit_nr, itemunitname) values (:K, 'Stunde')", {{"K", kUnit}});
    Exec("insert into itemcategory (itemcategory_nr, itemcategoryname) values (:K, 'Material')",
         {{"K", kItemCategory}});
    Exec("insert into documentfolders (documentfolder_nr, foldername) values (:K, 'Akten')", {{"K", kFolder}});
    n = 0;
    for (const std::string& client : {accesstest::kClientOpen, accesstest::kClientSecret})
      Exec("insert into contacts (contact_nr, client_nr) values (:K, :C)", {{"K", Key('6', ++n)}, {"C", client}});
    Exec("update userprojects set favouritecounter = 1");
    n = 0;
    for (const std::string& project :
         {accesstest::kProjectShared, accesstest::kProjectOther, accesstest::kProjectSecret})
      Exec("update projects set projectnumber = :N where project_nr = :P",
           {{"N", std::to_string(100 + ++n)}, {"P", project}});
    const auto& tasks = AccessEntity("tasks");
    for (const auto& record : AccessEntity("times").records)
      Exec(
          "update times set todo_nr = :TD, itemdate = :F, fromtime = :F, tilltime = :T, minutespause = 0,"
          " manualentry = 0, state = 0 where times_nr = :K",
          {{"K", record.key},
           {"TD", tasks.Record(record.placement).key},
           {"F", Value(platform::db::DateTime{2025, 3, 10, 6, 0, 0})},
           {"T", Value(platform::db::DateTime{2025, 3, 10, 7, 0, 0})}});
    // A running record of PLAIN, for the read of his running record.
    Exec(
        "insert into times (times_nr, user_nr, project_nr, todo_nr, activity_nr, pricegroup_nr, fromtime, "
        "itemdate, minutesneeded, minutespause, manualentry, state) values (:K, :U, :P, :E, :E, :E, :F, :F, 0, 0, "
        "0, 0)",
        {{"K", Key('7', 9)},
         {"U", accesstest::kPlain},
         {"P", accesstest::kProjectShared},
         {"E", std::string(kOVEmptyGuid)},
         {"F", Value(platform::db::DateTime{2025, 3, 10, 7, 30, 0})}});
    worker_ = ovtest::ServiceStackTest::Login("PLAIN", "plain1");
    ASSERT_FALSE(worker_.empty());

    auto placed = [](const char* entity) {
      const auto& records = AccessEntity(entity);
      return TRecords{{records.Record(Placement::Own).key},
                      {records.Record(Placement::Other).key, records.Record(Placement::Secret).key}};
    };
    records_[TEntity::Time] = placed("times");
    records_[TEntity::Task] = placed("tasks");
    records_[TEntity::Item] = placed("projectitems");
    // A colleague's document on another project of his client opens to him by key as his own does.
    const auto& documents = AccessEntity("documents");
    records_[TEntity::Document] = {{documents.Record(Placement::Own).key, documents.Record(Placement::Other).key},
                                   {documents.Record(Placement::Secret).key}};
    records_[TEntity::Project] = {{accesstest::kProjectShared},
                                  {accesstest::kProjectOther, accesstest::kProjectSecret}};
    records_[TEntity::Client] = {{accesstest::kClientOpen}, {accesstest::kClientSecret}};
    records_[TEntity::User] = {{accesstest::kPlain}, {accesstest::kOther}};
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
      {"TaskSetUser", TEntity::Task, {kKey, accesstest::kPlain}, false},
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
      {"GetUserTotals", TEntity::User, {kKey}, false},  // the key is ignored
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
    for (const std::string& outside : records.outside)
      EXPECT_EQ(Keyless(row.method, row.params, outside), missing)
          << row.method << ": " << outside << " outside the list";
    for (const std::string& inside : records.inside) {
      const std::string served = Keyless(row.method, row.params, inside);
      EXPECT_NE(served.rfind("\"error: ", 0), 0u) << row.method << ": " << inside << " reached: " << served;
      if (row.distinct) {
        EXPECT_NE(served, missing) << row.method << ": " << inside << " reached";
      }
    }
  }
  // No refused call wrote to the colleague's records.
  const struct {
    const char* table;
    const char* key;
    TEntity entity;
  } written[] = {{"times", "times_nr", TEntity::Time},
                 {"todo", "todo_nr", TEntity::Task},
                 {"projects", "project_nr", TEntity::Project},
                 {"projectitems", "projectitem_nr", TEntity::Item},
                 {"documents", "document_nr", TEntity::Document}};
  for (const auto& w : written) {
    const std::string sql =
        std::string("select count(*) from ") + w.table + " where lastchangeby_nr = :U and " + w.key + " = :K";
    for (const std::string& outside : records_[w.entity].outside)
      EXPECT_EQ(db_->open(sql, {{"U", accesstest::kPlain}, {"K", outside}}).value(0).asInt(), 0) << w.table;
  }
  // No refused split cut a record outside the list in two.
  EXPECT_EQ(db_->open("select count(*) from times where user_nr = :U", {{"U", accesstest::kOther}}).value(0).asInt(),
            1);
  EXPECT_EQ(db_->open("select count(*) from times where project_nr = :P", {{"P", accesstest::kProjectSecret}})
                .value(0)
                .asInt(),
            1);
}

}  // namespace

OV_INSTANTIATE_BACKENDS(GuardRows);
