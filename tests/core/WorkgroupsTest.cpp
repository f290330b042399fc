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
#include "tests/support/WorkgroupWorld.h"

using ovtest::Exec;
using ovtest::Key;

namespace {

// The world of WorkgroupWorld; the time records' visibility over it is tested with the domain.
class WorkgroupVisibility : public ovtest::WorkgroupWorld {};

}  // namespace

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
