// The bound of the minute totals through the real server on SQLite and MariaDB: a record whose booking would
// take a total past what its column holds (a 32-bit integer on the server databases) is refused and writes
// nothing, on every database alike; records within the bound are booked as always.
#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

class BookingBoundsApi : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override { return AllRestControllers(); }

  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    anna_ = Login("ANNA", "anna1");
  }

  Answer Record(const std::string& from, const std::string& till) {
    return Call("POST", "/api/times", anna_,
                Json{{"project_nr", kProjectAlpha}, {"user_nr", kAnna}, {"fromtime", from}, {"tilltime", till}}.dump());
  }
  std::int64_t Records() { return db_->open("select count(*) from times").value(0).asInt(); }

  std::string anna_;
};

}  // namespace

TEST_P(BookingBoundsApi, ABookingPastWhatATotalHoldsIsRefusedAndWritesNothing) {
  // 2,147,448,960 minutes: the longest record a minute column holds, taking the project's 1000 near the bound.
  const Answer longest = Record("1753-01-01T00:00:00", "5836-01-01T00:00:00");
  ASSERT_EQ(longest.status, 201) << longest.body;
  const std::int64_t project = ProjectMinutes(kProjectAlpha), assignment = AssignmentMinutes(kAnna, kProjectAlpha);
  EXPECT_EQ(project, 1000 + 2147448960LL);

  // A century more would take the totals past 2,147,483,647.
  const Answer refused = Record("1900-01-01T00:00:00", "1999-01-01T00:00:00");
  EXPECT_EQ(refused.status, 500) << refused.body;
  EXPECT_NE(refused.json.value("message", "").find("2147483647"), std::string::npos) << refused.body;
  EXPECT_EQ(Records(), 1);
  EXPECT_EQ(ProjectMinutes(kProjectAlpha), project);
  EXPECT_EQ(AssignmentMinutes(kAnna, kProjectAlpha), assignment);

  // So would lengthening the record by 24 days, which the record itself could still hold; what fits is booked.
  const std::string key = longest.json.value("message", "");
  const Answer lengthened = Call("PUT", "/api/times/" + key, anna_,
                                 Json{{"project_nr", kProjectAlpha},
                                      {"user_nr", kAnna},
                                      {"fromtime", "1753-01-01T00:00:00"},
                                      {"tilltime", "5836-01-25T00:00:00"}}
                                     .dump());
  EXPECT_EQ(lengthened.status, 500) << lengthened.body;
  EXPECT_NE(lengthened.json.value("message", "").find("2147483647, the most its total holds"), std::string::npos)
      << lengthened.body;
  EXPECT_EQ(ProjectMinutes(kProjectAlpha), project);
  const Answer hour = Record("2026-03-02T08:00:00", "2026-03-02T09:00:00");
  EXPECT_EQ(hour.status, 201) << hour.body;
  EXPECT_EQ(ProjectMinutes(kProjectAlpha), project + 60);

  // Deleting the long record books it back.
  ASSERT_EQ(Call("DELETE", "/api/times/" + key, anna_).status, 200);
  EXPECT_EQ(ProjectMinutes(kProjectAlpha), 1000 + 60);
  EXPECT_EQ(AssignmentMinutes(kAnna, kProjectAlpha), 100 + 60);
}

OV_INSTANTIATE_BACKENDS(BookingBoundsApi);
