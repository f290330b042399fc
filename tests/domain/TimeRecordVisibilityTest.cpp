// The time records' visibility: each visibility mode, under each workgroup mode, shows exactly the records it
// should to callers with and without the rights, over the seeded world of WorkgroupWorld.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "server/core/OVUserrights.h"
#include "server/domain/OVTimeRecordFilter.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/WorkgroupWorld.h"

namespace {

class TimeRecordVisibility : public ovtest::WorkgroupWorld {
 protected:
  Keys VisibleTimes(const platform::web::WebContext* context, const TTimesVisibility& sees,
                    const std::string& filter = {}) {
    return Rows(AddTimesVisibilityFilter(context, kTimesStatement, sees, "t", "p", filter), context);
  }
  Keys VisibleTimes(const platform::web::WebContext* context, TOVVisibilityMode mode, const std::string& filter = {}) {
    return VisibleTimes(context, TimesVisibility(*db_, context, mode), filter);
  }

  // Leaves "me" holding exactly `rights` of the five time-record visibility rights.
  void HoldOnly(const std::vector<std::string_view>& rights) {
    for (auto right : TimesVisibilityRights)
      ovtest::Exec(*db_, "delete from usergrouprights where usergroup_nr = :G and right_nr = :R",
                   {{"G", ovtest::Key('B', 90)}, {"R", std::string(right)}});
    int row = 500;
    for (auto right : rights)
      ovtest::Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:NR, :G, :R)",
                   {{"NR", ovtest::Key('B', ++row)}, {"G", ovtest::Key('B', 90)}, {"R", std::string(right)}});
  }
};

struct TimesCase {
  int workgroupMode;
  std::string caller;
  TOVVisibilityMode mode;
  std::string workgroupFilter;
  ovtest::WorkgroupWorld::Keys expected;
  const char* what;
};

}  // namespace

TEST_P(TimeRecordVisibility, TimeRecordsOfEachModeAndWorkgroupMode) {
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
  EXPECT_EQ(VisibleTimes(me.get(), TimesVisibility(*db_, me.get(), ovvmOwn, {}, true)), TimeKeys({1}));
}

// What the caller's rights, the workgroup mode and the requested mode decide, and the records that decision shows.
// "Me" is in charge of P3, second in charge of P4's main project P5 and, today, second in charge of WG2.
TEST_P(TimeRecordVisibility, RightsWorkgroupModeAndRequestDecideWhoseRecords) {
  using enum TTimesSeen;
  const std::string_view all = Userright::TimesSeeAll, own = Userright::TimesSeeOwnWorkgroups,
                         projects = Userright::TimesSeeProjectsInCharge,
                         byUser = Userright::TimesSeeWorkgroupsInChargeByUser,
                         byProject = Userright::TimesSeeWorkgroupsInChargeByProject;
  struct Case {
    std::vector<std::string_view> rights;
    int workgroupMode;
    TOVVisibilityMode requested;
    TOVVisibilityMode mode;  // lowered
    TTimesSeen seen;
    TOVInChargeRights inCharge;
    std::vector<int> records;  // 0: every record
  };
  const std::vector<Case> cases = {
      // Several workgroups per user. Nothing held, or no mode chosen: own records.
      {{}, 1, ovvmAll, ovvmOwn, Own, {}, {1}},
      {{all, own, projects, byUser, byProject}, 1, ovvmNotInitialized, ovvmOwn, Own, {}, {1}},
      {{all}, 1, ovvmAll, ovvmAll, All, {}, {0}},
      // All held, own workgroups asked: lowered past it and projects in charge to own.
      {{all}, 1, ovvmWorkgroup, ovvmOwn, Own, {}, {1}},
      // Own workgroups, asked or lowered to from all and from workgroups in charge: mates on my workgroup's
      // projects, widened by the members (T4, T5) or the projects (T3, T4) of WG2 that I am in charge of.
      {{own}, 1, ovvmAll, ovvmWorkgroup, SharedWorkgroups, {}, {1, 2}},
      {{own}, 1, ovvmInChargeOfWorkgroup, ovvmWorkgroup, SharedWorkgroups, {}, {1, 2}},
      {{own, byUser}, 1, ovvmWorkgroup, ovvmWorkgroup, SharedWorkgroups, {true, false}, {1, 2, 4, 5}},
      {{own, byProject}, 1, ovvmWorkgroup, ovvmWorkgroup, SharedWorkgroups, {false, true}, {1, 2, 3, 4}},
      // Workgroups in charge, by their members or by their projects.
      {{byUser}, 1, ovvmInChargeOfWorkgroup, ovvmInChargeOfWorkgroup, WorkgroupsInCharge, {true, false}, {4, 5}},
      {{byProject}, 1, ovvmInChargeOfWorkgroup, ovvmInChargeOfWorkgroup, WorkgroupsInCharge, {false, true}, {3, 4}},
      // Projects in charge: P3 and the sub-project of P5.
      {{projects}, 1, ovvmInChargeOfProject, ovvmInChargeOfProject, ProjectsInCharge, {}, {6, 7}},
      // Workgroups off: all lowered to projects in charge; any other mode held shows every record.
      {{projects}, 0, ovvmAll, ovvmInChargeOfProject, ProjectsInCharge, {}, {6, 7}},
      {{own}, 0, ovvmWorkgroup, ovvmWorkgroup, All, {}, {0}},
      {{byUser, byProject}, 0, ovvmInChargeOfWorkgroup, ovvmInChargeOfWorkgroup, All, {}, {0}},
      // One workgroup per user: projects created in my main workgroup; nobody is in charge of workgroups.
      {{own}, 2, ovvmWorkgroup, ovvmWorkgroup, MainWorkgroup, {}, {1, 2, 5}},
      {{byUser}, 2, ovvmInChargeOfWorkgroup, ovvmInChargeOfWorkgroup, Own, {}, {1}},
      {{all}, 2, ovvmInChargeOfWorkgroup, ovvmOwn, Own, {}, {1}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    HoldOnly(c.rights);
    auto context = ovtest::LoggedIn(kMe, false, c.workgroupMode, kWG1);
    const TTimesVisibility sees = TimesVisibility(*db_, context.get(), c.requested, kMate);
    EXPECT_EQ(sees.mode, c.mode) << "case " << i;
    EXPECT_EQ(sees.seen, c.seen) << "case " << i;
    EXPECT_EQ(sees.inCharge.byUser, c.inCharge.byUser) << "case " << i;
    EXPECT_EQ(sees.inCharge.byProject, c.inCharge.byProject) << "case " << i;
    EXPECT_EQ(sees.user, kMate) << "case " << i << ": more than own asked, the named user narrows the rows";
    Keys expected;
    for (int n : c.records) expected.insert(T(n));
    if (c.records == std::vector<int>{0}) expected = TimeKeys({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(VisibleTimes(context.get(), sees), expected) << "case " << i;
  }
  auto context = ovtest::LoggedIn(kMe, false, 1, kWG1);
  EXPECT_EQ(TimesVisibility(*db_, context.get(), ovvmOwn, kMate).user, "") << "own records: the name is dropped";
}

TEST_P(TimeRecordVisibility, VisibilityRightsAreKnownAndAnyOfThemCounts) {
  for (auto right : TimesVisibilityRights)
    EXPECT_NE(std::find(UserrightGuids.begin(), UserrightGuids.end(), right), UserrightGuids.end()) << right;
  auto me = ovtest::LoggedIn(kMe);
  auto mate = ovtest::LoggedIn(kMate);
  HoldOnly({Userright::TimesSeeWorkgroupsInChargeByProject});
  EXPECT_TRUE(HasTimesVisibilityRight(*db_, me.get()));
  EXPECT_FALSE(HasTimesVisibilityRight(*db_, mate.get()));
  HoldOnly({});
  EXPECT_FALSE(HasTimesVisibilityRight(*db_, me.get()));
}

TEST(TimeRecordVisibilityAdmin, AnAdministratorSeesEveryRecordWithoutAskingTheDatabase) {
  // A database without any table: any statement would fail.
  ovdbtest::TestDatabase database(ovdbtest::Backend::SQLite);
  auto empty = database.connect();
  auto admin = ovtest::LoggedIn(ovtest::Key('A', 9), true, 1, ovtest::Key('D', 1));
  EXPECT_TRUE(HasTimesVisibilityRight(*empty, admin.get()));
  const TTimesVisibility sees = TimesVisibility(*empty, admin.get(), ovvmInChargeOfWorkgroup);
  EXPECT_EQ(sees.seen, TTimesSeen::WorkgroupsInCharge);
  EXPECT_TRUE(sees.inCharge.byUser && sees.inCharge.byProject);
  EXPECT_EQ(TimesVisibility(*empty, admin.get(), ovvmAll).seen, TTimesSeen::All);
}

TEST_P(TimeRecordVisibility, KeysThatAreNoGuidNeverReachTheStatement) {
  auto multi = ovtest::LoggedIn(kMe, false, 1, kWG1);
  EXPECT_THROW(VisibleTimes(multi.get(), ovvmAll, "1'--"), std::invalid_argument);
  auto forged = ovtest::LoggedIn("' or 1=1 --", false, 1, kWG1);
  EXPECT_THROW(VisibleTimes(forged.get(), ovvmOwn), std::invalid_argument);
}

OV_INSTANTIATE_BACKENDS(TimeRecordVisibility);
