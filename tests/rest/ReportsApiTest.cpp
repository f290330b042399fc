// "/api/reportyear", "/api/reportweek", "/api/reportmonth" and "/api/reporttotals" through the real HTTP
// server and login, on SQLite and MariaDB: the rows as JSON with the row classes' keys, the query parameters
// reaching the services (period, sum-up mode, sort) and the rights refusal as an error answer. The printed
// and exported reports are in ReportPrintApiTest.cpp.
#include <cstdio>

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
    return {ReportYearControllerRegistration(), ReportWeekControllerRegistration(), ReportMonthControllerRegistration(),
            ReportTotalsControllerRegistration()};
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

OV_INSTANTIATE_BACKENDS(ReportsApi);

}  // namespace
