// "/api/reportyear", "/api/reportweek", "/api/reportmonth" and "/api/reporttotals" through the real HTTP
// server and login, on SQLite and MariaDB: the rows as JSON with the row classes' keys, the query parameters
// reaching the services (period, sum-up mode, sort) and the rights refusal as an error answer. The printed
// and exported reports are in ReportPrintApiTest.cpp.
#include <cstdio>

#include "server/core/OVDateTime.h"
#include "server/core/datefunc.h"
#include "server/rest/Controller.ReportMonth.h"
#include "server/rest/Controller.ReportTotals.h"
#include "server/rest/Controller.ReportWeek.h"
#include "server/rest/Controller.ReportYear.h"
#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

class ReportsApi : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override {
    return {OVRestController("TReportYearController"), OVRestController("TReportWeekController"),
            OVRestController("TReportMonthController"), OVRestController("TReportTotalsController")};
  }

  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    // Anna: Mon 4 Jan 2021 60 min on Alpha, Sun 10 Jan 2021 30 min on Gamma, 1 Mar 2021 45 min on Alpha Sub.
    // Bert: Tue 5 Jan 2021 20 min on Alpha.
    int n = 0;
    auto record = [&](const std::string& user, const std::string& project, const char* day, int minutes) {
      Exec(*db_,
           "insert into times (times_nr, project_nr, user_nr, todo_nr, itemdate, fromtime, tilltime, minutesneeded,"
           " state) values (:K, :P, :U, :T, :D, :F, :F, :M, 0)",
           {{"K", Key('5', ++n)},
            {"P", project},
            {"U", user},
            {"T", std::string(kOVEmptyGuid)},
            {"D", std::string(day) + " 00:00:00"},
            {"F", std::string(day) + " 09:00:00"},
            {"M", minutes}});
    };
    record(kAnna, kProjectAlpha, "2021-01-04", 60);
    record(kAnna, kProjectGamma, "2021-01-10", 30);
    record(kAnna, kProjectAlphaSub, "2021-03-01", 45);
    record(kBert, kProjectAlpha, "2021-01-05", 20);
    anna_ = Login("ANNA", "anna1");
    nori_ = Login("NORI", "nori1");
  }

  std::string anna_, nori_;
};

TEST_P(ReportsApi, EachReportAnswersItsRowsAsJson) {
  const auto year = Get("/api/reportyear?year=2021", anna_);
  ASSERT_EQ(year.status, 200) << year.body;
  EXPECT_EQ(year.json, Json::parse(R"([{"month":1,"year":2021,"totalminutes":90},
                                        {"month":3,"year":2021,"totalminutes":45}])"));
  EXPECT_EQ(year.header("ov-total-count"), "2");

  const auto week = Get("/api/reportweek?year=2021&week=1&sumupmode=0", anna_);
  ASSERT_EQ(week.status, 200) << week.body;
  ASSERT_EQ(week.json.size(), 2u) << week.body;
  std::map<std::string, Json> byProject;
  for (const auto& row : week.json) byProject[row["project_nr"].get<std::string>()] = row;
  EXPECT_EQ(byProject[kProjectAlpha]["day1"], 60);
  EXPECT_EQ(byProject[kProjectAlpha]["projectname"], "Alpha");
  EXPECT_EQ(byProject[kProjectGamma]["day7"], 30);
  EXPECT_EQ(byProject[kProjectGamma]["totalminutes"], 30);

  // By user over March; the month and year come from the query.
  const auto month = Get("/api/reportmonth?year=2021&month=3&sumupmode=6", anna_);
  ASSERT_EQ(month.status, 200) << month.body;
  ASSERT_EQ(month.json.size(), 1u) << month.body;
  EXPECT_EQ(month.json[0]["username"], "ANNA Tester");
  EXPECT_EQ(month.json[0]["totalminutes"], 45);
  EXPECT_FALSE(month.json[0].contains("day1"));

  // Totals by month over a user-defined range, and everything visible without one.
  const auto totals =
      Get("/api/reporttotals?daterange=9&daterangefrom=2021-01-01&daterangetill=2021-01-31"
          "&sumupmode=10",
          anna_);
  ASSERT_EQ(totals.status, 200) << totals.body;
  ASSERT_EQ(totals.json.size(), 1u) << totals.body;
  EXPECT_EQ(totals.json[0]["totalminutes"], 90);
  EXPECT_EQ(totals.json[0]["itemdate"].get<std::string>().substr(0, 10), "2021-01-01");
  const auto all = Get("/api/reporttotals?sumupmode=11", anna_);
  ASSERT_EQ(all.status, 200) << all.body;
  ASSERT_EQ(all.json.size(), 1u);
  EXPECT_EQ(all.json[0]["totalminutes"], 135);  // Anna's own; Bert's minutes are not hers to see

  // Day to year groupings are the project grouping for the week report.
  const auto weekByDay = Get("/api/reportweek?year=2021&week=1&sumupmode=8", anna_);
  ASSERT_EQ(weekByDay.status, 200);
  EXPECT_EQ(weekByDay.json.size(), 2u);
}

TEST_P(ReportsApi, RefusalsAreErrorAnswers) {
  for (const char* path : {"/api/reportyear", "/api/reportweek", "/api/reportmonth", "/api/reporttotals"}) {
    SCOPED_TRACE(path);
    const auto refused = Get(path, nori_);  // no report or time-record right
    EXPECT_GE(refused.status, 400) << refused.body;
    EXPECT_NE(refused.body.find("access rights"), std::string::npos) << refused.body;
    EXPECT_EQ(Get(path, anna_).status, 200);  // and the next request works
  }
}

// A filter key with characters no key has names nothing: every report answers no rows, not an error.
TEST_P(ReportsApi, KeysNamingNothingGiveNoRows) {
  for (const char* report : {"/api/reportyear?year=2021&", "/api/reportweek?year=2021&week=1&",
                             "/api/reportmonth?year=2021&month=1&", "/api/reporttotals?"}) {
    for (const char* filter : {"client_nr=%7B%C3%A4%7D", "project_nr=%F0%9F%98%80", "projecttype_nr=%C3%A4"}) {
      const std::string target = std::string(report) + filter;
      SCOPED_TRACE(target);
      const auto answer = Get(target, anna_);
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(answer.json, Json::array()) << answer.body;
    }
  }
  EXPECT_EQ(Get("/api/reporttotals?sumupmode=11", anna_).json.size(), 1u);  // and the next request works
}

// A year of 0 or below is the current year for the year and week reports; the month report's year and month
// name a month of the calendar or find nothing. Beyond the calendar's last year the year report, which has no
// period then, refuses the parameter; the week and month reports find nothing there. No answer is a failure of
// the service, and each leaves the next request working.
TEST_P(ReportsApi, YearsAtAndBeyondTheEndsOfTheCalendar) {
  // The clock stands still for the test: "this year" is the same for the test and the service at New Year too.
  const TOVClockPin pin = TOVClockPin::atUTC(OVUTCNow());
  const int year = OVToday().year();
  const TDateTime monday = DateOfWeekDay(year, 3, 1);  // week 3 lies in January of its own year
  Exec(*db_,
       "insert into times (times_nr, project_nr, user_nr, todo_nr, itemdate, fromtime, tilltime, minutesneeded, state)"
       " values (:K, :P, :U, :T, :D, :D, :D, 25, 0)",
       {{"K", Key('5', 50)},
        {"P", kProjectAlpha},
        {"U", kAnna},
        {"T", std::string(kOVEmptyGuid)},
        {"D", monday.addHours(9).toSqlText()}});
  struct Case {
    std::string target;
    int status;
    int minutes;  // summed over the rows
    std::string message = {};
  };
  const std::vector<Case> cases = {
      {"/api/reportyear?year=0", 200, 25},
      {"/api/reportyear?year=-1", 200, 25},
      {"/api/reportyear?year=2021", 200, 135},
      {"/api/reportyear?year=9999", 200, 0},
      {"/api/reportyear?year=10000", 400, 0, "Parameter \"year\" is not valid. \"10000\""},
      {"/api/reportweek?year=0&week=3", 200, 25},
      {"/api/reportweek?year=-1&week=3", 200, 25},
      {"/api/reportweek?year=9999&week=52", 200, 0},
      {"/api/reportweek?year=10000&week=1", 400, 0, "Parameter \"year\" is not valid. \"10000\""},
      {"/api/reportweek?year=2021&week=53", 400, 0, "Parameter \"week\" is not valid. \"53\""},
      {"/api/reportweek?year=2021&week=54", 400, 0, "Parameter \"week\" is not valid. \"54\""},
      {"/api/reportweek?year=2020&week=53", 200, 0},
      {"/api/reportmonth?year=" + std::to_string(year) + "&month=1", 200, 25},
      {"/api/reportmonth?year=0&month=1", 200, 0},
      {"/api/reportmonth?year=-1&month=1", 200, 0},
      {"/api/reportmonth?year=9999&month=12", 200, 0},
      {"/api/reportmonth?year=10000&month=1", 200, 0},
      {"/api/reportmonth?year=2021&month=13", 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto answer = Get(c.target, anna_);
    ASSERT_EQ(answer.status, c.status) << answer.body;
    if (c.status != 200) {
      EXPECT_EQ(answer.json.value("message", ""), c.message) << answer.body;
      continue;
    }
    int minutes = 0;
    for (const auto& row : answer.json) minutes += row["totalminutes"].get<int>();
    EXPECT_EQ(minutes, c.minutes) << answer.body;
  }
}

// A caller who may see only his own records and names another user gets that user's records as far as he may
// see them: none. Naming nobody, or himself, gives his own; so does visibility 0, under which the list reads
// any named user as the caller.
TEST_P(ReportsApi, ANamedUserStaysAndTheOwnRecordsRuleNarrowsHim) {
  const std::string bert = "&user_nr=" + Lower(kBert);
  for (const std::string report : {"/api/reportyear?year=2021", "/api/reportweek?year=2021&week=1",
                                   "/api/reportmonth?year=2021&month=1", "/api/reporttotals?sumupmode=11"}) {
    SCOPED_TRACE(report);
    const auto own = Get(report + "&visibility=2", anna_);
    ASSERT_EQ(own.status, 200) << own.body;
    ASSERT_FALSE(own.json.empty()) << own.body;
    EXPECT_EQ(Get(report + "&visibility=2&user_nr=" + Lower(kAnna), anna_).json, own.json);
    EXPECT_EQ(Get(report + "&visibility=0" + bert, anna_).json, own.json);
    const auto named = Get(report + "&visibility=2" + bert, anna_);
    ASSERT_EQ(named.status, 200) << named.body;
    EXPECT_EQ(named.json, Json::array()) << named.body;
  }
}

OV_INSTANTIATE_BACKENDS(ReportsApi);

}  // namespace
