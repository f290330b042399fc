// The history and activities services on SQLite and MariaDB: defaults and checks of an entry, which entries
// a caller sees in the list and by key, the main-project filter, read-then-write round trips that keep every
// column, and the activities list.
#include <gtest/gtest.h>

#include <vector>

#include "server/core/OVUserrights.h"
#include "server/domain/Service.Activities.h"
#include "server/domain/Service.History.h"
#include "tests/domain/CataloguesTestSupport.h"

using cataloguetest::Outcome;
using entitytest::Keys;
using ovtest::Exec;
using ovtest::Key;

namespace history_service_test {

const std::string kMarker(kOVEmptyGuid);
const std::string kAdmin = Key('A', 1);
const std::string kMe = Key('A', 2);
const std::string kOther = Key('A', 3);
const std::string kClient = Key('C', 1);
// kMain is its own parent, which makes it the main project that kAssignedSub sits below.
const std::string kMain = Key('E', 1);
const std::string kAssignedSub = Key('E', 2);  // below kMain, assigned to kMe
const std::string kForeign = Key('E', 3);      // not assigned to kMe
const std::string kArchived = Key('E', 4);     // assigned to kMe, archived

class HistoryService : public cataloguetest::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped()) return;
    User(kAdmin, "ADMIN");
    User(kMe, "ME");
    User(kOther, "OTHER");
    // Only kMe and kOther get history rights; kAdmin's context is made with the second argument
    // set to true.
    for (const std::string& user : {kMe, kOther})
      Grant(user, {Userright::HistoryView, Userright::HistoryAdd, Userright::HistoryEdit, Userright::HistoryDelete,
                   Userright::Activities});
    Client(kClient, "Meier");
    Project(kMain, kClient, kMain);
    Project(kAssignedSub, kClient, kMain);
    Project(kForeign, kClient, kForeign);
    Project(kArchived, kClient, kArchived, kMarker, true);
    Assign(kMe, kAssignedSub);
    Assign(kMe, kArchived);
    admin_ = ovtest::LoggedIn(kAdmin, true);
    me_ = ovtest::LoggedIn(kMe);
    other_ = ovtest::LoggedIn(kOther);
  }

  // Adds through the admin's service and returns the key Add fills in.
  std::string Entry(const std::string& user, const std::string& project, const std::string& text) {
    TOVHistory entry;
    entry.USER_NR = user;
    entry.PROJECT_NR = project;
    entry.TEXT = text;
    Service<THistoryService>(admin_.get())->Add(entry);
    return entry.HISTORY_NR;
  }
  // The project key goes into the fourth GetAll argument; an empty one lists without a project
  // filter.
  Keys Texts(platform::web::WebContext* caller, const std::string& project = {}) {
    Keys texts;
    for (const auto& entry : Service<THistoryService>(caller)->GetAll({0, 0, "", ""}, "", "", project, ""))
      texts.insert(entry->TEXT);
    return texts;
  }

  std::unique_ptr<platform::web::WebContext> admin_, me_, other_;
};

// "plain%20entry" is stored as "plain entry", so the text is percent-decoded on add; the item date
// stays null and both links take the empty key.
TEST_P(HistoryService, EntriesGetTheirDefaultsAndChecks) {
  const std::string key = Entry(kMe, kAssignedSub, "plain%20entry");
  platform::db::Query row =
      db_->open("select itemdate, todo_nr, times_nr, text from history where history_nr = :K", {{"K", key}});
  EXPECT_TRUE(row.value(0).isNull());
  EXPECT_EQ(row.value(1).asText(), kMarker);
  EXPECT_EQ(row.value(2).asText(), kMarker);
  EXPECT_EQ(row.value(3).asText(), "plain entry");

  struct Case {
    std::string project, user, text, outcome;
  };
  // Each case fills one more field, so the message names the first empty field in the order
  // project, user, text.
  for (const Case& c : std::vector<Case>{{"", "", "", "plain: Project_nr must not be empty"},
                                         {kAssignedSub, "", "", "plain: User_nr must not be empty"},
                                         {kAssignedSub, kMe, "", "plain: Text must not be empty"}}) {
    TOVHistory entry;
    entry.PROJECT_NR = c.project;
    entry.USER_NR = c.user;
    entry.TEXT = c.text;
    EXPECT_EQ(Outcome([&] { Service<THistoryService>(me_.get())->Add(entry); }), c.outcome);
  }
}

// kMe sees his own entries on any project and all entries on projects assigned to him. The
// archived project's entry is absent even though it is kMe's own.
TEST_P(HistoryService, CallersSeeTheirOwnAndTheirProjectsEntries) {
  Entry(kMe, kForeign, "mine elsewhere");
  Entry(kOther, kAssignedSub, "other on my project");
  Entry(kOther, kForeign, "other elsewhere");
  // Nobody books on an archived project any more; the entry stems from before it was archived.
  Exec(*db_, "insert into history (history_nr, project_nr, user_nr, text) values (:K, :P, :U, 'archived')",
       {{"K", Key('9', 2)}, {"P", kArchived}, {"U", kMe}});
  EXPECT_EQ(Texts(me_.get()), (Keys{"mine elsewhere", "other on my project"}));
  EXPECT_EQ(Texts(other_.get()), (Keys{"other on my project", "other elsewhere"}));
  // A main project lists the entries of the projects below it.
  EXPECT_EQ(Texts(me_.get(), kMain), Keys{"other on my project"});
}

TEST_P(HistoryService, KeyAccessFollowsTheListsRule) {
  const std::string hidden = Entry(kOther, kForeign, "other elsewhere");
  const std::string shared = Entry(kOther, kAssignedSub, "shared");
  auto me = Service<THistoryService>(me_.get());
  // By key, an entry outside the caller's list is reported as not found, not refused.
  EXPECT_EQ(Outcome([&] { me->GetByNR(hidden); }), "service: History not found");
  EXPECT_EQ(me->GetByNR(shared)->TEXT, "shared");

  auto entry = Service<THistoryService>(other_.get())->GetByNR(hidden);
  entry->TEXT = "changed";
  EXPECT_EQ(Outcome([&] { me->Update(*entry); }), "plain: History not found");
  EXPECT_EQ(Outcome([&] { me->Delete(*entry); }), "plain: History not found");
  EXPECT_EQ(Text("select text from history where history_nr = :K", {{"K", hidden}}), "other elsewhere");
  EXPECT_EQ(RowState("history", "history_nr", hidden), "live");

  // Deleted, an entry is brought back by a re-save only of a caller who would see it.
  Service<THistoryService>(other_.get())->Delete(*entry);
  EXPECT_EQ(Outcome([&] { me->Update(*entry); }), "plain: History not found");
  EXPECT_EQ(RowState("history", "history_nr", hidden), "deleted");
  auto seen = me->GetByNR(shared);
  me->Delete(*seen);
  seen->TEXT = "shared again";
  EXPECT_EQ(Outcome([&] { me->Update(*seen); }), "ok");
  EXPECT_EQ(me->GetByNR(shared)->TEXT, "shared again");
}

// The row is inserted directly, with columns the object may not otherwise set, so the round trip
// proves the update rewrites each of them unchanged.
TEST_P(HistoryService, ReadThenWriteKeepsEveryColumn) {
  const std::string key = Key('9', 1);
  Exec(*db_,
       "insert into history (history_nr, project_nr, user_nr, itemdate, text, todo_nr, times_nr, system, location,"
       " creator_nr) values (:K, :P, :U, '2025-03-04 05:06:07', 'dated', :T, :R, 3, 'Office', :U)",
       {{"K", key}, {"P", kAssignedSub}, {"U", kMe}, {"T", kMarker}, {"R", Key('5', 1)}});
  auto service = Service<THistoryService>(me_.get());
  auto entry = service->GetByNR(key);
  EXPECT_EQ(entry->ITEMDATE, TDateTime::fromParts(2025, 3, 4, 5, 6, 7));
  EXPECT_EQ(entry->TODO_NR, kMarker);
  EXPECT_EQ(entry->TIMES_NR, Key('5', 1));
  EXPECT_EQ(entry->mainprojectname, "P");
  entry->TEXT = "dated, changed";
  service->Update(*entry);
  platform::db::Query row = db_->open(
      "select itemdate, todo_nr, times_nr, system, location, text from history where history_nr = :K", {{"K", key}});
  EXPECT_EQ(row.value(0).asDateTime().toString(), "2025-03-04 05:06:07");
  EXPECT_EQ(row.value(1).asText(), kMarker);
  EXPECT_EQ(row.value(2).asText(), Key('5', 1));
  EXPECT_EQ(row.value(3).asInt(), 3);
  EXPECT_EQ(row.value(4).asText(), "Office");
  EXPECT_EQ(row.value(5).asText(), "dated, changed");

  // Re-saving a deleted entry brings it back, with every column it had.
  service->Delete(*entry);
  EXPECT_EQ(Outcome([&] { service->GetByNR(key); }), "service: History not found");
  entry->TEXT = "dated, again";
  EXPECT_EQ(Outcome([&] { service->Update(*entry); }), "ok");
  EXPECT_EQ(RowState("history", "history_nr", key), "live");
  EXPECT_EQ(service->GetByNR(key)->TEXT, "dated, again");
  EXPECT_EQ(Text("select location from history where history_nr = :K", {{"K", key}}), "Office");
  EXPECT_TRUE(db_->open("select storniertvon_nr from history where history_nr = :K", {{"K", key}}).value(0).isNull());
}

TEST_P(HistoryService, ActivitiesListInactiveOnesButNeverTheSystemActivity) {
  auto service = Service<TActivitiesService>(admin_.get());
  for (const auto& [name, active] : {std::pair{"Design", true}, {"Archive", false}}) {
    TOVActivity activity;
    activity.ACTIVITYNAME = name;
    activity.ACTIVE = active;
    service->Add(activity);
  }
  std::vector<std::string> names;
  auto viewer = Service<TActivitiesService>(me_.get());
  // Sorted by name, the inactive "Archive" comes first; only the two added activities are listed.
  for (const auto& activity : viewer->GetAll({0, 0, "activityname", ""}, "")) names.push_back(activity->ACTIVITYNAME);
  EXPECT_EQ(names, (std::vector<std::string>{"Archive", "Design"}));
  // "sig" finds only "Design", and it is active.
  const auto found = viewer->GetAll({0, 0, "", ""}, "sig");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0]->ACTIVE);
  // The Activities right lets kMe read but not add.
  EXPECT_EQ(Outcome([&] { viewer->Add(*found[0]); }), "plain: " + std::string(UserrightsDeniedMessage));

  service->Delete(*found[0]);
  EXPECT_EQ(Outcome([&] { service->GetByNR(found[0]->ACTIVITY_NR); }), "service: Activity not found");
  // Re-saving the deleted activity brings it back; a key without a row stays an error.
  EXPECT_EQ(Outcome([&] { service->Update(*found[0]); }), "ok");
  EXPECT_EQ(service->GetByNR(found[0]->ACTIVITY_NR)->ACTIVITYNAME, found[0]->ACTIVITYNAME);
  TOVActivity missing;
  missing.ACTIVITY_NR = Key('F', 9);
  missing.ACTIVITYNAME = "Missing";
  // A key with no row at all is not created by Update; only deleted rows come back.
  EXPECT_EQ(Outcome([&] { service->Update(missing); }), "plain: Activity not found");
  TOVActivity unnamed;
  EXPECT_EQ(Outcome([&] { service->Add(unnamed); }), "plain: ACTIVITYNAME must not be empty");
}

OV_INSTANTIATE_BACKENDS(HistoryService);

}  // namespace history_service_test
