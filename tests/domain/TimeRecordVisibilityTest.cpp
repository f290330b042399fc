// The time records' visibility: each visibility mode, under each workgroup mode, shows exactly the records it
// should to callers with and without the rights, over the seeded world of WorkgroupWorld.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/domain/OVTimeRecordFilter.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/WorkgroupWorld.h"

namespace {

class TimeRecordVisibility : public ovtest::WorkgroupWorld {
 protected:
  Keys VisibleTimes(const platform::web::WebContext* context, TOVVisibilityMode mode, const std::string& filter = {}) {
    return Rows(AddTimesVisibilityFilter(*db_, context, kTimesStatement, mode, "t", "p", filter), context);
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
  EXPECT_EQ(Rows(AddTimesVisibilityFilter(*db_, me.get(), kTimesStatement, ovvmOwn, "t", "p", "", true), me.get()),
            TimeKeys({1}));
}

TEST_P(TimeRecordVisibility, KeysThatAreNoGuidNeverReachTheStatement) {
  auto multi = ovtest::LoggedIn(kMe, false, 1, kWG1);
  EXPECT_THROW(AddTimesVisibilityFilter(*db_, multi.get(), kTimesStatement, ovvmAll, "t", "p", "1'--"),
               std::invalid_argument);
  auto forged = ovtest::LoggedIn("' or 1=1 --", false, 1, kWG1);
  EXPECT_THROW(AddTimesVisibilityFilter(*db_, forged.get(), kTimesStatement, ovvmOwn, "t", "p"), std::invalid_argument);
}

OV_INSTANTIATE_BACKENDS(TimeRecordVisibility);
