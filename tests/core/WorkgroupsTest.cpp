// Workgroup visibility: the conditions run against seeded data, so each mode returns exactly the rows it
// should for users in and out of workgroups.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "tests/support/DatabaseTest.h"

using ovtest::Exec;
using ovtest::Key;
using Keys = std::set<std::string>;

namespace {

// Users
const std::string kMe = Key('A', 1);        // member of WG1 (main WG1); in charge of P3; second in charge of WG2
const std::string kMate = Key('A', 2);      // member of WG1 (main WG1); no visibility rights
const std::string kOther = Key('A', 3);     // member of WG2 (main WG2)
const std::string kLoner = Key('A', 4);     // no workgroup
const std::string kChief = Key('A', 6);     // in charge of WG1
const std::string kExMember = Key('A', 7);  // member of WG3, whose second-in-charge period (me) ended yesterday
const std::string kFuture = Key('A', 8);    // member of WG4, whose second-in-charge period (me) starts tomorrow
// Workgroups
const std::string kWG1 = Key('D', 1), kWG2 = Key('D', 2), kWG3 = Key('D', 3), kWG4 = Key('D', 4);
// Projects: P1 in WG1, P2 in WG2, P3 in charge of me, P4 subproject of P5 whose second in charge is me,
// P6 in WG3 and WG4.
const std::string kP1 = Key('C', 1), kP2 = Key('C', 2), kP3 = Key('C', 3), kP4 = Key('C', 4), kP5 = Key('C', 5),
                  kP6 = Key('C', 6);
// Clients: K1 of P1, K2 of P2 (created in WG2), K3 created in WG1 without projects.
const std::string kK1 = Key('F', 1), kK2 = Key('F', 2), kK3 = Key('F', 3);
// Time records
std::string T(int n) { return Key('E', n); }

const std::string kTimesStatement =
    "select t.times_nr from times t inner join projects p on p.project_nr = t.project_nr"
    " left join projects pp on pp.project_nr = p.parent_project_nr order by t.times_nr";

class WorkgroupVisibility : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    pin_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 6, 11, 10, 30));
    ovtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    using platform::db::DateTime;
    using platform::db::Value;
    auto user = [&](const std::string& nr, const std::string& main) {
      Exec(*db_,
           "insert into users (user_nr, shortcut, active, loginmode, mainworkgroup_nr) values (:NR, :SC, 1, 3, :WG)",
           {{"NR", nr}, {"SC", nr.substr(30, 7)}, {"WG", main}});
    };
    user(kMe, kWG1);
    user(kMate, kWG1);
    user(kOther, kWG2);
    user(kLoner, std::string(kOVEmptyGuid));
    user(kChief, kWG1);
    user(kExMember, kWG3);
    user(kFuture, kWG4);
    auto workgroup = [&](const std::string& nr, const std::string& incharge, const std::string& second, Value from,
                         Value till) {
      Exec(*db_,
           "insert into workgroups (workgroup_nr, groupname, incharge_nr, secondincharge_nr, secondinchargeactive,"
           " date_secondinchargeactive_from, date_secondinchargeactive_till) values (:NR, :NR, :IC, :SIC, 1, :F, :T)",
           {{"NR", nr}, {"IC", incharge}, {"SIC", second}, {"F", from}, {"T", till}});
    };
    const std::string marker(kOVEmptyGuid);
    workgroup(kWG1, kChief, marker, Value::null(), Value::null());
    workgroup(kWG2, marker, kMe, DateTime{2025, 6, 10}, DateTime{2025, 6, 11});  // yesterday .. today
    workgroup(kWG3, marker, kMe, DateTime{2025, 6, 1}, DateTime{2025, 6, 10});   // ended yesterday
    workgroup(kWG4, marker, kMe, DateTime{2025, 6, 12}, Value::null());          // starts tomorrow
    int row = 0;
    auto member = [&](const std::string& userNr, const std::string& wg) {
      Exec(*db_, "insert into workgroupusers (workgroupuser_nr, workgroup_nr, user_nr) values (:NR, :WG, :U)",
           {{"NR", Key('B', ++row)}, {"WG", wg}, {"U", userNr}});
    };
    member(kMe, kWG1);
    member(kMate, kWG1);
    member(kOther, kWG2);
    member(kExMember, kWG3);
    member(kFuture, kWG4);
    // A cancelled membership never counts.
    Exec(*db_,
         "insert into workgroupusers (workgroupuser_nr, workgroup_nr, user_nr, storniert) values (:NR, :WG, :U, :DEL)",
         {{"NR", Key('B', ++row)}, {"WG", kWG1}, {"U", kLoner}, {"DEL", DateTime{2025, 1, 1}}});
    auto project = [&](const std::string& nr, const std::string& client, const std::string& parent,
                       const std::string& incharge, const std::string& second, const std::string& createdWg) {
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, user_nr, secondincharge_nr,"
           " created_workgroup_nr) values (:NR, :C, :PARENT, :NR, :U, :S, :WG)",
           {{"NR", nr}, {"C", client}, {"PARENT", parent}, {"U", incharge}, {"S", second}, {"WG", createdWg}});
    };
    project(kP1, kK1, kP1, kChief, marker, kWG1);
    project(kP2, kK2, kP2, marker, marker, kWG2);
    project(kP3, marker, kP3, kMe, marker, marker);
    project(kP4, marker, kP5, marker, marker, marker);
    project(kP5, marker, kP5, marker, kMe, marker);
    project(kP6, marker, kP6, marker, marker, kWG3);
    auto client = [&](const std::string& nr, const std::string& createdWg) {
      Exec(*db_, "insert into clients (client_nr, clientname, created_workgroup_nr) values (:NR, :NR, :WG)",
           {{"NR", nr}, {"WG", createdWg}});
    };
    client(kK1, marker);
    client(kK2, kWG2);
    client(kK3, kWG1);
    auto wgProject = [&](const std::string& wg, const std::string& p) {
      Exec(*db_, "insert into workgroupprojects (workgroupproject_nr, workgroup_nr, project_nr) values (:NR, :WG, :P)",
           {{"NR", Key('B', ++row)}, {"WG", wg}, {"P", p}});
    };
    wgProject(kWG1, kP1);
    wgProject(kWG2, kP2);
    wgProject(kWG3, kP6);
    wgProject(kWG4, kP6);
    auto assign = [&](const std::string& u, const std::string& p) {
      Exec(*db_, "insert into userprojects (userproject_nr, user_nr, project_nr) values (:NR, :U, :P)",
           {{"NR", Key('B', ++row)}, {"U", u}, {"P", p}});
    };
    assign(kMe, kP1);
    assign(kMate, kP1);
    assign(kMate, kP2);
    assign(kOther, kP2);
    assign(kOther, kP1);
    assign(kExMember, kP6);
    assign(kFuture, kP6);
    auto times = [&](int n, const std::string& u, const std::string& p) {
      Exec(*db_, "insert into times (times_nr, user_nr, project_nr, client_nr) values (:NR, :U, :P, :C)",
           {{"NR", T(n)}, {"U", u}, {"P", p}, {"C", marker}});
    };
    times(1, kMe, kP1);
    times(2, kMate, kP1);
    times(3, kMate, kP2);
    times(4, kOther, kP2);
    times(5, kOther, kP1);
    times(6, kLoner, kP3);
    times(7, kLoner, kP4);
    times(8, kExMember, kP6);
    times(9, kFuture, kP6);
    // The caller "me" holds every time-record and project visibility right through one group.
    Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:NR, :U, :G)",
         {{"NR", Key('B', ++row)}, {"U", kMe}, {"G", Key('B', 90)}});
    for (auto right : TimesVisibilityRights) grant(right, row);
    grant(Userright::ProjectsSeeWorkgroupsInChargeByUser, row);
    grant(Userright::ProjectsSeeWorkgroupsInChargeByProject, row);
  }

  void grant(std::string_view right, int& row) {
    Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:NR, :G, :R)",
         {{"NR", Key('B', ++row)}, {"G", Key('B', 90)}, {"R", std::string(right)}});
  }

  // The first column of every row of the statement, run as the services run theirs.
  Keys Rows(const std::string& sql, const platform::web::WebContext* context) {
    platform::db::Query query = db_->open(OVExpandSQLMacros(sql, context));
    Keys keys;
    for (; !query.eof(); query.next()) keys.insert(query.value(0).asText());
    return keys;
  }

  Keys VisibleTimes(const platform::web::WebContext* context, TOVVisibilityMode mode, const std::string& filter = {}) {
    return Rows(AddTimesVisibilityFilter(*db_, context, kTimesStatement, mode, "t", "p", filter), context);
  }

  std::unique_ptr<TOVClockPin> pin_;
};

Keys TimeKeys(std::initializer_list<int> numbers) {
  Keys keys;
  for (int n : numbers) keys.insert(T(n));
  return keys;
}

struct TimesCase {
  int workgroupMode;
  std::string caller;
  TOVVisibilityMode mode;
  std::string workgroupFilter;
  Keys expected;
  const char* what;
};

}  // namespace

TEST_P(WorkgroupVisibility, TimeRecordsOfEachModeAndWorkgroupMode) {
  const Keys all = TimeKeys({1, 2, 3, 4, 5, 6, 7, 8, 9});
  const std::vector<TimesCase> cases = {
      // Workgroups off: own records, or everything once a visibility right is held and more than own asked.
      {0, kMe, ovvmOwn, "", TimeKeys({1}), "off, own"},
      {0, kMe, ovvmWorkgroup, "", all, "off, workgroup with rights"},
      {0, kMe, ovvmAll, "", all, "off, all"},
      {0, kMe, ovvmInChargeOfProject, "", TimeKeys({6, 7}), "off, projects in charge (own and parent project)"},
      {0, kMate, ovvmAll, "", TimeKeys({2, 3}), "off, no rights"},
      // Several workgroups per user.
      {1, kMe, ovvmOwn, "", TimeKeys({1}), "multi, own"},
      {1, kMe, ovvmWorkgroup, "", TimeKeys({1, 2, 3, 4, 5}),
       "multi, workgroup: mates on my projects, widened by the workgroup I am second in charge of today"},
      {1, kMe, ovvmWorkgroup, kWG1, TimeKeys({1, 2}), "multi, workgroup narrowed to WG1"},
      {1, kMe, ovvmAll, "", all, "multi, all"},
      {1, kMe, ovvmAll, kWG2, TimeKeys({3, 4}), "multi, all narrowed to WG2's projects"},
      {1, kMe, ovvmInChargeOfProject, "", TimeKeys({6, 7}), "multi, projects in charge"},
      {1, kMe, ovvmInChargeOfWorkgroup, "", TimeKeys({3, 4, 5}),
       "multi, workgroups in charge: WG2 only (WG3 ended yesterday, WG4 starts tomorrow)"},
      {1, kMate, ovvmWorkgroup, "", TimeKeys({2, 3}), "multi, workgroup without the right"},
      {1, kMate, ovvmInChargeOfWorkgroup, "", TimeKeys({2, 3}), "multi, in charge without the rights"},
      // One main workgroup per user.
      {2, kMe, ovvmOwn, "", TimeKeys({1}), "single, own"},
      {2, kMe, ovvmWorkgroup, "", TimeKeys({1, 2, 5}), "single, projects created in my main workgroup"},
      {2, kMe, ovvmAll, kWG2, TimeKeys({3, 4}), "single, all narrowed to projects created in WG2"},
      {2, kMe, ovvmInChargeOfWorkgroup, "", TimeKeys({1}), "single, in charge falls back to own"},
      {2, kMate, ovvmWorkgroup, "", TimeKeys({2, 3}), "single, no rights"},
  };
  for (const auto& c : cases) {
    const std::string main = c.caller == kMe || c.caller == kMate ? kWG1 : std::string();
    auto context = ovtest::LoggedIn(c.caller, false, c.workgroupMode, main);
    EXPECT_EQ(VisibleTimes(context.get(), c.mode, c.workgroupFilter), c.expected) << c.what;
  }
  // Ignoring workgroups behaves as workgroups off.
  auto me = ovtest::LoggedIn(kMe, false, 1, kWG1);
  EXPECT_EQ(Rows(AddTimesVisibilityFilter(*db_, me.get(), kTimesStatement, ovvmOwn, "t", "p", "", true), me.get()),
            TimeKeys({1}));
}

TEST_P(WorkgroupVisibility, ConditionBuildersSelectTheRightRows) {
  auto off = ovtest::LoggedIn(kMe, false, 0, kWG1);
  auto multi = ovtest::LoggedIn(kMe, false, 1, kWG1);
  auto single = ovtest::LoggedIn(kMe, false, 2, kWG1);
  for (auto* context : {off.get()}) {
    EXPECT_EQ(WorkgroupUsersFilter(context, "u"), " 1=1 ");
    EXPECT_EQ(WorkgroupProjectsFilter(context, "p"), " 1=1 ");
    EXPECT_EQ(WorkgroupClientsFilter(context, "c"), " 1=1 ");
    EXPECT_EQ(InChargeWorkgroupFilter(context, "u", "p"), " 1=1 ");
    EXPECT_EQ(InChargeUsersFilter(context, "u"), " 1=1 ");
    EXPECT_EQ(InChargeClientsFilter(context, "c"), " 1=1 ");
    EXPECT_EQ(InChargeProjectsFilter(*db_, context, "p"), " 1=1 ");
  }
  EXPECT_EQ(WorkgroupUsersFilter(multi.get(), ""), " 1=1 ") << "no alias, no restriction";

  const std::string users = "select u.user_nr from users u where u.user_nr <> :emptyguid";
  const std::string projects = "select p.project_nr from projects p where p.project_nr <> :emptyguid";
  const std::string clients = "select k.client_nr from clients k where k.client_nr <> :emptyguid";
  auto where = [&](const std::string& sql, const std::string& condition, platform::web::WebContext* context) {
    return Rows(OVSQLAddWhere(sql, condition), context);
  };
  EXPECT_EQ(where(users, WorkgroupUsersFilter(multi.get(), "u"), multi.get()), (Keys{kMe, kMate}));
  EXPECT_EQ(where(users, WorkgroupUsersFilter(single.get(), "u"), single.get()), (Keys{kMe, kMate, kChief}));
  EXPECT_EQ(where(users, WorkgroupUsersFilter(multi.get(), "u", kOther), multi.get()), (Keys{kOther}));
  EXPECT_EQ(where(projects, WorkgroupProjectsFilter(multi.get(), "p"), multi.get()), (Keys{kP1}));
  EXPECT_EQ(where(projects, WorkgroupProjectsFilter(single.get(), "p", "", kWG2), single.get()), Keys{});
  // The created-workgroup part names the caller's alias, whatever it is.
  EXPECT_EQ(where(clients, WorkgroupClientsFilter(multi.get(), "k"), multi.get()), (Keys{kK1, kK3}));
  EXPECT_EQ(where(clients, WorkgroupClientsFilter(single.get(), "k"), single.get()), (Keys{kK1, kK3}));
  EXPECT_EQ(where(users, InChargeUsersFilter(multi.get(), "u"), multi.get()), (Keys{kMate, kOther}));
  EXPECT_EQ(where(clients, InChargeClientsFilter(multi.get(), "k"), multi.get()), (Keys{kK1, kK2}));
  EXPECT_EQ(where(projects, InChargeProjectsFilter(*db_, multi.get(), "p"), multi.get()), (Keys{kP1, kP2}));
  EXPECT_EQ(where(users, InChargeWorkgroupFilter(multi.get(), "u", ""), multi.get()), (Keys{kOther}));
  EXPECT_EQ(InChargeWorkgroupFilter(multi.get(), "", ""), "");
  auto mate = ovtest::LoggedIn(kMate, false, 1, kWG1);
  EXPECT_EQ(InChargeProjectsFilter(*db_, mate.get(), "p"), "") << "neither in-charge right";

  // Records of users and projects shared with me; the in-charge rights widen that only where workgroups
  // can be in charge (several workgroups per user), never to every row.
  auto records = [&](platform::web::WebContext* context) {
    return where(kTimesStatement,
                 WorkgroupRecordsFilter(*db_, context, "t", "p", kMe, "", Userright::TimesSeeWorkgroupsInChargeByUser,
                                        Userright::TimesSeeWorkgroupsInChargeByProject),
                 context);
  };
  EXPECT_EQ(records(multi.get()), (Keys{T(1), T(2), T(3), T(4), T(5)}));
  EXPECT_EQ(records(single.get()), (Keys{T(1), T(2)}));
}

TEST_P(WorkgroupVisibility, KeysThatAreNoGuidNeverReachTheStatement) {
  auto multi = ovtest::LoggedIn(kMe, false, 1, kWG1);
  EXPECT_THROW(WorkgroupUsersFilter(multi.get(), "u", "", "x' or '1'='1"), std::invalid_argument);
  EXPECT_THROW(WorkgroupProjectsFilter(multi.get(), "p", "{1' OR 1=1 --}"), std::invalid_argument);
  EXPECT_THROW(AddTimesVisibilityFilter(*db_, multi.get(), kTimesStatement, ovvmAll, "t", "p", "1'--"),
               std::invalid_argument);
  auto forged = ovtest::LoggedIn("' or 1=1 --", false, 1, kWG1);
  EXPECT_THROW(AddTimesVisibilityFilter(*db_, forged.get(), kTimesStatement, ovvmOwn, "t", "p"), std::invalid_argument);
}

TEST_P(WorkgroupVisibility, ResolveVisibilityModeLowersToTheCallersRights) {
  const std::string all(Userright::TimesSeeAll), own(Userright::TimesSeeOwnWorkgroups),
      inCharge(Userright::TimesSeeProjectsInCharge), wg1(Userright::TimesSeeWorkgroupsInChargeByUser),
      wg2(Userright::TimesSeeWorkgroupsInChargeByProject);
  auto me = ovtest::LoggedIn(kMe);
  auto mate = ovtest::LoggedIn(kMate);
  auto resolve = [&](platform::web::WebContext* context, TOVVisibilityMode requested) {
    return ResolveVisibilityMode(*db_, context, requested, all, own, inCharge, wg1, wg2);
  };
  for (auto mode : {ovvmOwn, ovvmWorkgroup, ovvmAll, ovvmInChargeOfProject, ovvmInChargeOfWorkgroup})
    EXPECT_EQ(resolve(me.get(), mode), mode) << "every right held keeps " << int(mode);
  for (auto mode : {ovvmOwn, ovvmWorkgroup, ovvmAll, ovvmInChargeOfProject, ovvmInChargeOfWorkgroup})
    EXPECT_EQ(resolve(mate.get(), mode), ovvmOwn) << "no right lowers " << int(mode) << " to own";
  // "No mode chosen" names no right: own, whatever the caller holds, so that it never shows more than a mode.
  EXPECT_EQ(resolve(me.get(), ovvmNotInitialized), ovvmOwn);
  EXPECT_EQ(resolve(mate.get(), ovvmNotInitialized), ovvmOwn);

  // Only the right own workgroups: all becomes own workgroups, in charge of workgroups too.
  Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:NR, :U, :G)",
       {{"NR", Key('B', 70)}, {"U", kMate}, {"G", Key('B', 71)}});
  Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:NR, :G, :R)",
       {{"NR", Key('B', 72)}, {"G", Key('B', 71)}, {"R", own}});
  EXPECT_EQ(resolve(mate.get(), ovvmAll), ovvmWorkgroup);
  EXPECT_EQ(resolve(mate.get(), ovvmInChargeOfWorkgroup), ovvmWorkgroup);
  EXPECT_EQ(resolve(mate.get(), ovvmInChargeOfProject), ovvmOwn);
  // An empty right is never held (an empty list would otherwise pass for anyone holding some right).
  EXPECT_EQ(ResolveVisibilityMode(*db_, mate.get(), ovvmAll, "", own, inCharge, wg1, ""), ovvmWorkgroup);
}

TEST_P(WorkgroupVisibility, AssignUserAndWorkgroupToProject) {
  auto me = ovtest::LoggedIn(kMe, false, 1, kWG1);
  // Existing live assignment: nothing changes, its key comes back.
  platform::db::Query before = db_->open(
      "select userproject_nr from userprojects where user_nr = :U and project_nr = :P", {{"U", kMate}, {"P", kP1}});
  const std::string existing = before.value(0).asText();
  EXPECT_EQ(AssignUserToProject(*db_, me.get(), kP1, kMate), existing);
  EXPECT_EQ(AssignUserToProject(*db_, me.get(), "", kMate), "");

  // New assignment with its defaults, then cancelled and revived under the same key.
  const std::string added = AssignUserToProject(*db_, me.get(), kP3, kLoner);
  ASSERT_EQ(added.size(), 38u);
  platform::db::Query row = db_->open(
      "select creator_nr, menuitem, minutesneeded, progress, submenu, pricegroup_nr, storniert, date_created"
      " from userprojects where userproject_nr = :K",
      {{"K", added}});
  ASSERT_FALSE(row.eof());
  EXPECT_EQ(row["creator_nr"].asText(), kMe);
  EXPECT_EQ(row["menuitem"].asInt(), 1);
  EXPECT_EQ(row["minutesneeded"].asInt(), 0);
  EXPECT_EQ(row["progress"].asInt(), 0);
  EXPECT_EQ(row["submenu"].asInt(), 0);
  EXPECT_EQ(row["pricegroup_nr"].asText(), std::string(kOVEmptyGuid));
  EXPECT_TRUE(row["storniert"].isNull());
  EXPECT_EQ(row["date_created"].asDateTime().toString(), "2025-06-11 10:30:00");
  Exec(*db_, "update userprojects set storniert = :D where userproject_nr = :K",
       {{"D", platform::db::DateTime{2025, 6, 1}}, {"K", added}});
  EXPECT_EQ(AssignUserToProject(*db_, me.get(), kP3, kLoner), added);
  EXPECT_TRUE(
      db_->open("select storniert from userprojects where userproject_nr = :K", {{"K", added}}).value(0).isNull());

  // Workgroup to project: link row, created workgroup of the project, and its members assigned.
  const std::string link = AssignWorkgroupToProject(*db_, me.get(), kP3, kWG2, true);
  ASSERT_EQ(link.size(), 38u);
  EXPECT_EQ(
      db_->open("select created_workgroup_nr from projects where project_nr = :P", {{"P", kP3}}).value(0).asText(),
      kWG2);
  EXPECT_EQ(
      db_->count("select userproject_nr from userprojects where project_nr = :P and user_nr = :U and storniert is null",
                 {{"P", kP3}, {"U", kOther}}),
      1);
  EXPECT_EQ(AssignWorkgroupToProject(*db_, me.get(), kP3, kWG2, true), link) << "idempotent";
  EXPECT_EQ(db_->count("select userproject_nr from userprojects where project_nr = :P", {{"P", kP3}}), 2);
  // A project that already has a created workgroup keeps it.
  AssignWorkgroupToProject(*db_, me.get(), kP1, kWG2, false);
  EXPECT_EQ(
      db_->open("select created_workgroup_nr from projects where project_nr = :P", {{"P", kP1}}).value(0).asText(),
      kWG1);
  auto off = ovtest::LoggedIn(kMe, false, 0, kWG1);
  EXPECT_EQ(AssignWorkgroupToProject(*db_, off.get(), kP3, kWG1, true), "") << "workgroups off";
}

OV_INSTANTIATE_BACKENDS(WorkgroupVisibility);
