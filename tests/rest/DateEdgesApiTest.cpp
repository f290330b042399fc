// Periods at the edges of the calendar through the real server on SQLite and MariaDB: ranges and reports that
// end on 9999-12-31 answer their rows (the whole last day) instead of a database error, and a week report
// without a year is the week of the current year.
#include "server/core/OVDateTime.h"
#include "server/core/datefunc.h"
#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

class DateEdgesApi : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override { return AllRestControllers(); }

  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    // The clock stands still for the test: "this year" is the same for the test and the service at New Year too.
    pin_ = std::make_unique<TOVClockPin>(OVNow());
    // Anna: 60 minutes on the calendar's last day (a Friday), 30 on the Monday of week 49 of this year.
    Record(Key('5', 1), "9999-12-31", 60);
    Record(Key('5', 2), DateOfWeekDay(OVToday().year(), 49, 1).toDateText(), 30);
    anna_ = Login("ANNA", "anna1");
    admin_ = Login("ADMIN", "admin1");
  }

  void Record(const std::string& key, const std::string& day, int minutes) {
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, todo_nr, activity_nr, pricegroup_nr, itemdate, fromtime,"
         " tilltime, minutesneeded, minutespause, state, manualentry) values (:K, :P, :U, :M, :M, :M, :D, :F, :T, :MIN,"
         " 0, 0, 1)",
         {{"K", key},
          {"P", kProjectAlpha},
          {"U", kAnna},
          {"M", std::string(kOVEmptyGuid)},
          {"D", day + " 00:00:00"},
          {"F", day + " 22:00:00"},
          {"T", day + " 23:00:00"},
          {"MIN", minutes}});
  }

  std::unique_ptr<TOVClockPin> pin_;
  std::string anna_, admin_;
};

// The minutes of a report's rows.
std::int64_t TotalMinutes(const Json& rows) {
  std::int64_t total = 0;
  for (const auto& row : rows) total += row.value("totalminutes", std::int64_t{0});
  return total;
}

}  // namespace

TEST_P(DateEdgesApi, RangesEndingOnTheCalendarsLastDayKeepThatDay) {
  const Answer times = Get("/api/times?daterange=9&daterangefrom=9999-12-01&daterangetill=9999-12-31", anna_);
  ASSERT_EQ(times.status, 200) << times.body;
  ASSERT_EQ(times.json.size(), 1u) << times.body;
  EXPECT_EQ(times.json[0].value("times_nr", ""), Key('5', 1));
  // Every list that reads a date range answers instead of failing in the database.
  for (const char* list : {"/api/projects", "/api/tasks", "/api/notes", "/api/documents", "/api/projectitems"}) {
    const Answer answer =
        Get(std::string(list) + "?daterange=9&daterangefrom=2020-01-01&daterangetill=9999-12-31", admin_);
    EXPECT_EQ(answer.status, 200) << list << ": " << answer.body;
  }
  // The time list's own print reads the same range.
  const Answer print =
      Get("/api/times?outputmode=1&daterange=9&daterangefrom=9999-12-01&daterangetill=9999-12-31", anna_);
  EXPECT_EQ(print.status, 200) << print.body;
}

TEST_P(DateEdgesApi, ReportsOfTheLastYearMonthAndWeek) {
  struct Case {
    std::string target;
    std::int64_t minutes;
  };
  const std::vector<Case> cases = {
      {"/api/reportyear?year=9999", 60},
      {"/api/reportmonth?year=9999&month=12", 60},
      {"/api/reportweek?year=9999&week=52", 60},  // Monday 27 December to the calendar's end
      {"/api/reporttotals?daterange=9&daterangefrom=9999-12-31&daterangetill=9999-12-31", 60},
  };
  for (const Case& c : cases) {
    const Answer answer = Get(c.target, anna_);
    ASSERT_EQ(answer.status, 200) << c.target << ": " << answer.body;
    EXPECT_EQ(TotalMinutes(answer.json), c.minutes) << c.target << ": " << answer.body;
  }
  const Answer week = Get("/api/reportweek?year=9999&week=52&sumupmode=0", anna_);
  ASSERT_EQ(week.json.size(), 1u) << week.body;
  EXPECT_EQ(week.json[0]["day5"], 60);
  // 9999 has no week 53: no period to report on.
  const Answer missing = Get("/api/reportweek?year=9999&week=53", anna_);
  EXPECT_EQ(missing.status, 400) << missing.body;
  EXPECT_EQ(missing.json.value("message", ""), "Parameter \"week\" is not valid. \"53\"") << missing.body;
}

TEST_P(DateEdgesApi, AWeekReportWithoutAYearIsThatWeekOfThisYear) {
  for (const std::string query : {"week=49&visibility=2", "week=49&year=0", "week=49&year=-3"}) {
    const Answer answer = Get("/api/reportweek?" + query, anna_);
    ASSERT_EQ(answer.status, 200) << query << ": " << answer.body;
    EXPECT_EQ(TotalMinutes(answer.json), 30) << query << ": " << answer.body;
  }
}

OV_INSTANTIATE_BACKENDS(DateEdgesApi);
