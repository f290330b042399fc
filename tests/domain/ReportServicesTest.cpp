// The year, week, month and totals reports on seeded time records, on SQLite and MariaDB: each report's
// totals against totals computed here from the same records, for each grouping mode, with records across
// midnight, on both sides of the ISO week 53/1 turn of the year and on the night of a DST change; periods
// written back into the filter, grouping by key (records without a task, main projects of one name), sorting
// and the rights refusal.
#include <map>

#include "platform/base/Text.h"
#include "server/core/OVUserrights.h"
#include "server/core/datefunc.h"
#include "server/domain/BusinessObject.ReportMonth.h"
#include "server/domain/BusinessObject.ReportTotals.h"
#include "server/domain/BusinessObject.ReportWeek.h"
#include "server/domain/Service.ReportMonth.h"
#include "server/domain/Service.ReportTotals.h"
#include "server/domain/Service.ReportWeek.h"
#include "server/domain/Service.ReportYear.h"
#include "tests/domain/EntitiesTestSupport.h"

using namespace entitytest;

namespace {

// Owns eight seeded records, one of them cancelled. With only the report right, any visibility it
// asks for is lowered to these records.
const std::string kMe = Key('A', 1);    // report right only: sees own records
// Owns the two records dated 10 January and 27 March 2021.
const std::string kBoss = Key('A', 2);  // report right and sees all records
const std::string kNone = Key('A', 3);  // no rights
const std::string kMarker(kOVEmptyGuid);
// kNameless has an empty name, which the client grouping shows under a placeholder caption.
const std::string kAcme = Key('C', 1), kNameless = Key('C', 2);
// kMain1 and kMain2 share the name Main, kSub1 is kMain1's subproject, and kOther belongs to the
// nameless client.
const std::string kMain1 = Key('E', 1), kMain2 = Key('E', 2), kSub1 = Key('E', 3), kOther = Key('E', 4);
// The only task, on kMain1; records without a task use kMarker.
const std::string kTask = Key('D', 1);
// Named 'beta' and 'Alpha', so the sort by activity name tests how case is handled.
const std::string kBeta = Key('B', 1), kAlpha = Key('B', 2);

// One seeded time record. minutes is stored as given and is what the expected totals add up, not
// the span from from to till: the DST record spans 100 clock minutes and stores 40. A cancelled
// record is inserted first and then marked, and every expected total leaves it out.
struct Record {
  std::string user, project, task, activity, from, till;
  int minutes;
  bool cancelled = false;
};

// Thu 31 Dec 2020 to Sun 3 Jan 2021 are ISO week 53 of 2020; Mon 4 Jan 2021 starts week 1. The night of
// 27/28 March 2021 is the DST change in Central Europe.
const std::vector<Record> kRecords = {
    {kMe, kMain1, kTask, kBeta, "2020-12-31 10:00:00", "2020-12-31 11:00:00", 60},
    {kMe, kMain1, kMarker, kBeta, "2021-01-01 10:00:00", "2021-01-01 10:30:00", 30},
    {kMe, kSub1, kMarker, kAlpha, "2021-01-03 10:00:00", "2021-01-03 10:45:00", 45},
    {kMe, kMain2, kMarker, kAlpha, "2021-01-04 08:00:00", "2021-01-04 10:00:00", 120},
    {kMe, kMain1, kTask, kBeta, "2021-01-04 10:00:00", "2021-01-04 10:15:00", 15},
    {kMe, kMain1, kMarker, kBeta, "2021-01-04 11:00:00", "2021-01-04 11:05:00", 5},
    {kBoss, kOther, kMarker, kBeta, "2021-01-10 09:00:00", "2021-01-10 10:30:00", 90},
    {kBoss, kMain1, kMarker, kAlpha, "2021-03-27 23:30:00", "2021-03-28 00:30:00", 60},
    {kMe, kSub1, kMarker, kBeta, "2021-03-28 01:30:00", "2021-03-28 03:10:00", 40},
    {kMe, kMain1, kMarker, kBeta, "2021-01-05 10:00:00", "2021-01-05 18:00:00", 480, true},
};

// Date part of an SQL date-time text; the text must parse, since the result is dereferenced.
TDateTime Day(const std::string& text) { return TDateTime::parseSqlText(text)->date(); }

// Seeds three users, two clients, four projects, one task, two activities and the ten records
// before each test.
class ReportServices : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    if (IsSkipped()) return;
    // The trailing 7 is the personnel number the month report is expected to return for this user.
    User(kMe, "ME", "Zoe", "Zeta", 7);
    // The first name is lower case. Sorted without case, bert Alpha comes before Zoe Zeta,
    // although Z sorts before b by byte value.
    User(kBoss, "BOSS", "bert", "Alpha", 3);
    User(kNone, "NONE");
    Grant(kMe, {Userright::Reports});
    Grant(kBoss, {Userright::Reports, Userright::TimesSeeAll});
    Exec(*db_, "insert into clients (client_nr, clientname) values (:C, 'Acme')", {{"C", kAcme}});
    Exec(*db_, "insert into clients (client_nr, clientname) values (:C, '')", {{"C", kNameless}});
    // Every project is live, has state 0 and a time account; a main project names itself as
    // parent.
    auto project = [&](const std::string& nr, const std::string& parent, const std::string& client, const char* name) {
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, state, timeaccount)"
           " values (:P, :C, :PP, :N, 0, 1)",
           {{"P", nr}, {"C", client}, {"PP", parent}, {"N", std::string(name)}});
    };
    project(kMain1, kMain1, kAcme, "Main");
    project(kMain2, kMain2, kAcme, "Main");  // a second main project of the same name
    project(kSub1, kMain1, kAcme, "Sub");
    project(kOther, kOther, kNameless, "Other");
    // The task Design belongs to kMain1 and kMe.
    Exec(*db_,
         "insert into todo (todo_nr, project_nr, user_nr, todonumber, text, istemplate) values (:T, :P, :U, 1,"
         " 'Design', 0)",
         {{"T", kTask}, {"P", kMain1}, {"U", kMe}});
    Exec(*db_, "insert into activities (activity_nr, activityname, shortcut, color) values (:A, 'beta', 'b', 5)",
         {{"A", kBeta}});
    Exec(*db_, "insert into activities (activity_nr, activityname, shortcut, color) values (:A, 'Alpha', 'a', 9)",
         {{"A", kAlpha}});
    // n numbers the records 1 to 10 in seed order, so the update below finds the record just
    // inserted by the same key.
    int n = 0;
    for (const Record& r : kRecords) {
      // itemdate is the start date at midnight, so the record from 23:30 to 00:30 counts for 27
      // March and not for the next day.
      Exec(*db_,
           "insert into times (times_nr, project_nr, user_nr, todo_nr, activity_nr, itemdate, fromtime, tilltime,"
           " minutesneeded, state) values (:K, :P, :U, :T, :A, :D, :F, :TL, :M, 0)",
           {{"K", Key('5', ++n)},
            {"P", r.project},
            {"U", r.user},
            {"T", r.task},
            {"A", r.activity},
            {"D", r.from.substr(0, 10) + " 00:00:00"},
            {"F", r.from},
            {"TL", r.till},
            {"M", r.minutes}});
      if (r.cancelled)
        Exec(*db_, "update times set storniert = '2021-02-01 00:00:00' where times_nr = :K", {{"K", Key('5', n)}});
    }
  }

  // Minutes of the live records per group, computed from the seed: `group` gives a record's group text or
  // "" to leave it out.
  template <class Group>
  static std::map<std::string, std::int64_t> Expected(Group group) {
    // Keyed by group text; std::map orders the groups, so the comparison with the service's rows
    // does not depend on row order.
    std::map<std::string, std::int64_t> sums;
    for (const Record& r : kRecords) {
      if (r.cancelled) continue;
      const std::string g = group(r);
      if (!g.empty()) sums[g] += r.minutes;
    }
    return sums;
  }
  static bool Within(const Record& r, const char* from, const char* till) {
    // Compares the start date as text. YYYY-MM-DD sorts in date order, so an open end can be given
    // as 9999-12-31.
    return r.from.substr(0, 10) >= from && r.from.substr(0, 10) <= till;
  }

  template <class Service>
  std::unique_ptr<Service> As(const std::string& user) {
    contexts_.push_back(ovtest::LoggedIn(user));
    auto service = std::make_unique<Service>(dm_.get());
    service->SetContext(contexts_.back().get());
    return service;
  }

  std::vector<std::unique_ptr<platform::web::WebContext>> contexts_;
};

TEST_P(ReportServices, YearTotalsPerMonthFollowVisibilityAndPeriod) {
  auto month = [](const Record& r) { return r.from.substr(0, 7); };
  // Keys each row as YYYY-MM, taking the year from column 1 and the month from column 0, with the
  // minutes from column 2.
  auto rows = [](platform::db::Query q) {
    std::map<std::string, std::int64_t> out;
    for (const auto& row : q.rows()) {
      char key[16];
      std::snprintf(key, sizeof key, "%04d-%02d", static_cast<int>(row[1].asInt()), static_cast<int>(row[0].asInt()));
      out[key] = row[2].asInt();
    }
    return out;
  };
  TReportYearFilterParams all;
  all.visibility = ovvmAll;
  all.year = 2021;
  // For 2021: January 30+45+120+15+5+90 = 305 and March 60+40 = 100, without the cancelled 480.
  // For 2020: only December's 60.
  EXPECT_EQ(rows(As<TReportYearService>(kBoss)->GetAll("", "", all)),
            Expected([&](const Record& r) { return Within(r, "2021-01-01", "2021-12-31") ? month(r) : ""; }));
  all.year = 2020;
  EXPECT_EQ(rows(As<TReportYearService>(kBoss)->GetAll("", "", all)),
            Expected([&](const Record& r) { return Within(r, "2020-01-01", "2020-12-31") ? month(r) : ""; }));

  // Without visibility rights only the own records count, whatever visibility was asked for.
  TReportYearFilterParams mine = all;
  // kMe asks for all records but counts only its own: January 215, March 40.
  mine.year = 2021;
  EXPECT_EQ(rows(As<TReportYearService>(kMe)->GetAll("", "", mine)), Expected([&](const Record& r) {
              return r.user == kMe && Within(r, "2021-01-01", "2021-12-31") ? month(r) : "";
            }));

  // A from date alone is an open period.
  TReportYearFilterParams open;
  open.visibility = ovvmAll;
  // From 4 January on: January 120+15+5+90 = 230 and March 100, which is why the sorted query
  // below has exactly two rows.
  open.daterangefrom = Day("2021-01-04 00:00:00");
  EXPECT_EQ(rows(As<TReportYearService>(kBoss)->GetAll("", "", open)),
            Expected([&](const Record& r) { return Within(r, "2021-01-04", "9999-12-31") ? month(r) : ""; }));

  // By total, largest first.
  auto yearService = As<TReportYearService>(kBoss);
  // Sorted by totalminutes descending, so 230 comes before 100.
  platform::db::Query byTotal = yearService->GetAll("totalminutes", "desc", open);
  ASSERT_EQ(byTotal.recordCount(), 2);
  EXPECT_GE(byTotal.rows()[0][2].asInt(), byTotal.rows()[1][2].asInt());
  EXPECT_EQ(yearService->TakeTotalCount(), 2);

  TReportYearFilterParams none;
  // kNone with a default filter is refused for lack of the report right.
  EXPECT_THROW(
      try { As<TReportYearService>(kNone)->GetAll("", "", none); } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "You dont have the neccessary access rights for this operation.");
        throw;
      },
      std::exception);
}

// Week rows keyed by their group's key field; Day[0..6] Monday to Sunday.
std::map<std::string, std::array<std::int64_t, 7>> Days(const TOVReportTable& table, std::string TOVReportRow::*key) {
  std::map<std::string, std::array<std::int64_t, 7>> out;
  for (const auto& row : table) {
    EXPECT_EQ(row.TotalMinutes,
              row.Day[0] + row.Day[1] + row.Day[2] + row.Day[3] + row.Day[4] + row.Day[5] + row.Day[6]);
    out[row.*key] = row.Day;
  }
  return out;
}

TEST_P(ReportServices, WeekColumnsHoldEachWeekdayOnBothSidesOfTheTurnOfTheYear) {
  struct Case {
    int year, week;
    const char* monday;
    const char* sunday;
  };
  // Week 53 of 2020 runs from Monday 28 December into 3 January, week 1 of 2021 starts on 4
  // January, and week 12 ends on the DST Sunday.
  for (const Case& c : {Case{2020, 53, "2020-12-28", "2021-01-03"}, Case{2021, 1, "2021-01-04", "2021-01-10"},
                        Case{2021, 12, "2021-03-22", "2021-03-28"}}) {
    SCOPED_TRACE(c.monday);
    TReportWeekFilterParams filter;
    filter.visibility = ovvmAll;
    filter.year = c.year;
    filter.week = c.week;
    // GetAll writes the week's Monday and Sunday back into the filter.
    const TOVReportTable table = As<TReportWeekService>(kBoss)->GetAll("", "", ovsmProject, filter);
    EXPECT_EQ(filter.daterangefrom, Day(std::string(c.monday) + " 00:00:00"));
    EXPECT_EQ(filter.daterangetill, Day(std::string(c.sunday) + " 00:00:00"));
    std::map<std::string, std::array<std::int64_t, 7>> expected;
    for (const Record& r : kRecords) {
      if (r.cancelled || !Within(r, c.monday, c.sunday)) continue;
      // ISO weekday 1 to 7 maps to index 0 to 6. In week 53, kMain1 has 60 on Thursday (3) and 30
      // on Friday (4), and kSub1 has 45 on Sunday (6). In week 12, kMain1 has 60 on Saturday and
      // kSub1 has 40 on Sunday.
      expected[r.project][static_cast<std::size_t>(DayOfWeekISO(Day(r.from)) - 1)] += r.minutes;
    }
    EXPECT_EQ(Days(table, &TOVReportRow::project_nr), expected);
  }
  // A week the year does not have names no period: refused, naming the week.
  for (int week : {53, 54}) {
    TReportWeekFilterParams noWeek;
    noWeek.visibility = ovvmAll;
    noWeek.year = 2021;
    noWeek.week = week;
    // A try block with ADD_FAILURE is used, so the exact message can be compared for each week.
    try {
      As<TReportWeekService>(kBoss)->GetAll("", "", ovsmProject, noWeek);
      ADD_FAILURE() << "week " << week << " of 2021 was not refused";
    } catch (const EServiceInvalidParameter& e) {
      EXPECT_EQ(std::string(e.what()), "Parameter \"week\" is not valid. \"" + std::to_string(week) + "\"");
    }
  }

  // A period longer than a week is cut to seven days; the days after never reach the columns.
  TReportWeekFilterParams longer;
  longer.visibility = ovvmAll;
  longer.daterangefrom = Day("2021-01-04 00:00:00");
  // 4 January to 31 March is cut to 4 to 10 January and written back. The March records drop out,
  // leaving 230.
  longer.daterangetill = Day("2021-03-31 00:00:00");
  const TOVReportTable cut = As<TReportWeekService>(kBoss)->GetAll("", "", ovsmUser, longer);
  EXPECT_EQ(longer.daterangetill, Day("2021-01-10 00:00:00"));
  std::int64_t total = 0;
  for (const auto& row : cut) total += row.TotalMinutes;
  EXPECT_EQ(total, 120 + 15 + 5 + 90);
}

TEST_P(ReportServices, GroupsAreKeptApartByTheirKeysAndNamedByTheirCaptions) {
  TReportWeekFilterParams w53;
  w53.visibility = ovvmAll;
  w53.year = 2021;
  // Despite the variable's name, this is week 1 of 2021, 4 to 10 January.
  w53.week = 1;
  // By task: the task of Main, Main without a task, the other Main and Other without a task: four rows.
  const TOVReportTable tasks = As<TReportWeekService>(kBoss)->GetAll("", "", ovsmTask, w53);
  std::map<std::pair<std::string, std::string>, std::int64_t> byTask;
  // Summed per pair of project and task, so rows with the same pair add up.
  for (const auto& row : tasks) byTask[{row.project_nr, row.todo_nr}] += row.TotalMinutes;
  EXPECT_EQ(byTask,
            (std::map<std::pair<std::string, std::string>, std::int64_t>{
                {{kMain1, kTask}, 15}, {{kMain1, kMarker}, 5}, {{kMain2, kMarker}, 120}, {{kOther, kMarker}, 90}}));
  for (const auto& row : tasks) {
    // Only rows with the task carry its name.
    if (row.todo_nr == kTask) {
      EXPECT_EQ(row.taskname, "Design");
    }
  }

  // Two main projects named "Main": two rows.
  const TOVReportTable mains = As<TReportWeekService>(kBoss)->GetAll("", "", ovsmMainProject, w53);
  std::map<std::string, std::int64_t> byMain;
  // The two projects named Main stay apart: kMain1 has 15+5 = 20 and kMain2 has 120. The week
  // holds no kSub1 record.
  for (const auto& row : mains) byMain[row.parent_project_nr] = row.TotalMinutes;
  EXPECT_EQ(byMain, (std::map<std::string, std::int64_t>{{kMain1, 20}, {kMain2, 120}, {kOther, 90}}));

  // By client: the nameless client has the placeholder caption.
  TReportWeekFilterParams byClient = w53;
  // Only kOther belongs to kNameless, and its 90 minutes fall on Sunday 10 January, column 6.
  byClient.client_nr = kNameless;
  const TOVReportTable clients = As<TReportWeekService>(kBoss)->GetAll("", "", ovsmClient, byClient);
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0].clientname, "< ohne Kunde >");
  EXPECT_EQ(clients[0].Day[6], 90);

  // By user: "first last", sorted by name case-insensitively; by activity with its colour.
  TReportMonthFilterParams march;
  march.visibility = ovvmAll;
  march.year = 2021;
  // Despite the variable's name, this is January 2021.
  march.month = 1;
  // Sorted by user, ascending and without case.
  const TOVReportTable users = As<TReportMonthService>(kBoss)->GetAll("user", "", ovsmUser, march);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].username, "bert Alpha");
  EXPECT_EQ(users[1].username, "Zoe Zeta");
  EXPECT_EQ(users[1].persnr, 7);
  // Sorted by activity descending: beta with 30+15+5+90 = 140 comes before Alpha with 45+120 =
  // 165.
  const TOVReportTable activities = As<TReportMonthService>(kBoss)->GetAll("activity", "desc", ovsmActivity, march);
  ASSERT_EQ(activities.size(), 2u);
  EXPECT_EQ(activities[0].activityname, "beta");
  EXPECT_EQ(activities[0].activitycolor, 5);
  EXPECT_EQ(activities[0].TotalMinutes, 30 + 15 + 5 + 90);
  EXPECT_EQ(activities[1].TotalMinutes, 45 + 120);
}

TEST_P(ReportServices, MonthCoversItsCalendarMonth) {
  TReportMonthFilterParams march;
  march.visibility = ovvmAll;
  march.year = 2021;
  march.month = 3;
  // March 2021 holds kMain1's 60 from 27 March and kSub1's 40 from the DST night.
  const TOVReportTable rows = As<TReportMonthService>(kBoss)->GetAll("", "", ovsmProject, march);
  EXPECT_EQ(march.daterangefrom, Day("2021-03-01 00:00:00"));
  EXPECT_EQ(march.daterangetill, Day("2021-03-31 00:00:00"));
  std::map<std::string, std::int64_t> got;
  for (const auto& row : rows) got[row.project_nr] = row.TotalMinutes;
  EXPECT_EQ(got, Expected([](const Record& r) { return Within(r, "2021-03-01", "2021-03-31") ? r.project : ""; }));

  TReportMonthFilterParams february;
  february.year = 2024;
  february.month = 2;
  // kMe, with the default filter, still gets the period written back: February 2024 ends on the
  // 29th.
  As<TReportMonthService>(kMe)->GetAll("", "", ovsmProject, february);
  EXPECT_EQ(february.daterangetill, Day("2024-02-29 00:00:00"));

  TReportMonthFilterParams thirteen;
  thirteen.visibility = ovvmAll;
  thirteen.year = 2021;
  thirteen.month = 13;
  // Month 13 gives an empty table instead of an exception.
  EXPECT_TRUE(As<TReportMonthService>(kBoss)->GetAll("", "", ovsmProject, thirteen).empty());
}

TEST_P(ReportServices, TotalsByDayWeekMonthAndYearMatchTheRecords) {
  struct Case {
    TOVSumUpMode mode;
    std::string (*group)(const Record&);
  };
  // Each case maps a record to the date that names its group: the day itself, the Monday of its
  // ISO week, the first of its month or the first of its year.
  const Case cases[] = {
      {ovsmDay, [](const Record& r) { return r.from.substr(0, 10); }},
      {ovsmWeek,
       [](const Record& r) {
         const TDateTime d = Day(r.from);
         // Moves back to Monday: Sunday 3 January 2021 has ISO day 7, so 1 - 7 = -6 days gives 28
         // December 2020.
         return d.addDays(1 - DayOfWeekISO(d)).toDateText();
       }},
      {ovsmMonth, [](const Record& r) { return r.from.substr(0, 7) + "-01"; }},
      {ovsmYear, [](const Record& r) { return r.from.substr(0, 4) + "-01-01"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TReportTotalsFilterParams filter;
    filter.visibility = ovvmAll;
    // anything is not a sort field the report knows; date groups still come back in date order, as
    // checked below.
    const TOVReportTable rows = As<TReportTotalsService>(kBoss)->GetAll("anything", "", c.mode, filter);
    std::map<std::string, std::int64_t> got;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      got[rows[i].itemdate.toDateText()] = rows[i].TotalMinutes;
      if (i > 0) {
        EXPECT_LT(rows[i - 1].itemdate, rows[i].itemdate);  // date groups sort by date
      }
    }
    EXPECT_EQ(got, Expected(c.group));
  }
  // Within a period; by user, most minutes first.
  TReportTotalsFilterParams january;
  january.visibility = ovvmAll;
  january.daterangefrom = Day("2021-01-01 00:00:00");
  january.daterangetill = Day("2021-01-31 00:00:00");
  // January by user: kMe has 30+45+120+15+5 = 215 and kBoss 90, so most minutes first puts kMe on
  // top.
  const TOVReportTable users = As<TReportTotalsService>(kBoss)->GetAll("totalminutes", "desc", ovsmUser, january);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].user_nr, kMe);
  EXPECT_EQ(users[0].TotalMinutes, 30 + 45 + 120 + 15 + 5);
  EXPECT_EQ(users[1].TotalMinutes, 90);

  TReportTotalsFilterParams none;
  // Both services refuse a caller without the report right.
  EXPECT_THROW(As<TReportTotalsService>(kNone)->GetAll("", "", ovsmProject, none), std::exception);
  TReportWeekFilterParams noWeekRights;
  EXPECT_THROW(As<TReportWeekService>(kNone)->GetAll("", "", ovsmProject, noWeekRights), std::exception);
}

// Every grouping counts the same records: a record whose activity row is gone drops out of all of them, and
// the filter's conditions on names and owners hold whichever way the minutes are summed.
TEST_P(ReportServices, EveryGroupingCountsTheSameRecords) {
  // Removing Alpha drops its records from every grouping. The beta records stay: 60+30+15+5+90+40
  // = 240.
  Exec(*db_, "delete from activities where activity_nr = :A", {{"A", kAlpha}});
  const auto live = Expected([](const Record& r) { return r.activity == kBeta ? r.project : ""; });
  std::int64_t all = 0;
  for (const auto& [project, minutes] : live) all += minutes;
  // Steps through the modes by their numeric values from ovsmProject to ovsmYear, and each
  // grouping must sum to the same 240.
  for (int m = ovsmProject; m <= ovsmYear; ++m) {
    SCOPED_TRACE(m);
    TReportTotalsFilterParams filter;
    filter.visibility = ovvmAll;
    std::int64_t sum = 0;
    for (const auto& row : As<TReportTotalsService>(kBoss)->GetAll("", "", static_cast<TOVSumUpMode>(m), filter))
      sum += row.TotalMinutes;
    EXPECT_EQ(sum, all);
  }
  TReportTotalsFilterParams projects;
  projects.visibility = ovvmAll;
  std::map<std::string, std::int64_t> byProject;
  for (const auto& row : As<TReportTotalsService>(kBoss)->GetAll("", "", ovsmProject, projects))
    byProject[row.project_nr] += row.TotalMinutes;
  EXPECT_EQ(byProject, live);

  struct Case {
    const char* what;
    std::string user, search;
    TOVSumUpMode mode;
    std::int64_t minutes;
  };
  // Sub matches only kSub1, whose beta record gives 40 now that its Alpha record is gone. kMe's
  // own beta records give 60+30+15+5+40 = 150 under either grouping.
  const Case cases[] = {
      {"by name", kBoss, "Sub", ovsmProject, 40},
      {"by name, per client", kBoss, "Sub", ovsmClient, 40},
      {"own records", kMe, "", ovsmActivity, 60 + 30 + 15 + 5 + 40},
      {"own records, per project type", kMe, "", ovsmProjecttype, 60 + 30 + 15 + 5 + 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReportTotalsFilterParams filter;
    filter.visibility = ovvmAll;  // lowered to the own records for a caller without the right
    filter.searchProjectname = c.search;
    std::int64_t sum = 0;
    for (const auto& row : As<TReportTotalsService>(c.user)->GetAll("", "", c.mode, filter)) sum += row.TotalMinutes;
    EXPECT_EQ(sum, c.minutes);
  }
}

// Keys are compared without case on every database: a record that names its project, user and activity in
// lower case is counted with them, and a filter key in either case finds it. A key that is no key at all
// (not even ASCII) finds nothing.
TEST_P(ReportServices, KeysMatchWhateverTheirCase) {
  // Lower-cases the ASCII letters of a key; the cast to unsigned char keeps tolower defined for
  // any byte.
  auto lower = [](std::string key) {
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
  };
  // A 25-minute record on 1 February whose own key, project, user and activity are lower case; the
  // task kMarker is left as it is.
  Exec(*db_,
       "insert into times (times_nr, project_nr, user_nr, todo_nr, activity_nr, itemdate, fromtime, tilltime,"
       " minutesneeded, state) values (:K, :P, :U, :T, :A, '2021-02-01 00:00:00', '2021-02-01 09:00:00',"
       " '2021-02-01 09:25:00', 25, 0)",
       {{"K", lower(Key('5', 99))}, {"P", lower(kMain2)}, {"U", lower(kMe)}, {"T", kMarker}, {"A", lower(kAlpha)}});
  auto february = [](const std::string& project) {
    TReportTotalsFilterParams f;
    f.visibility = ovvmAll;
    f.daterangefrom = Day("2021-02-01 00:00:00");
    f.daterangetill = Day("2021-02-28 00:00:00");
    f.project_nr = project;
    return f;
  };
  // No project filter, the key as seeded and the key in lower case must each find the same single
  // row.
  for (const std::string& project : {std::string(), kMain2, lower(kMain2)}) {
    SCOPED_TRACE("project filter " + project);
    auto f = february(project);
    const TOVReportTable byProject = As<TReportTotalsService>(kBoss)->GetAll("", "", ovsmProject, f);
    ASSERT_EQ(byProject.size(), 1u);
    // The key may come back in either case, so it is compared without case.
    EXPECT_TRUE(platform::equalsNoCase(byProject[0].project_nr, kMain2)) << byProject[0].project_nr;
    EXPECT_EQ(byProject[0].projectname, "Main");
    EXPECT_EQ(byProject[0].clientname, "Acme");
    EXPECT_EQ(byProject[0].TotalMinutes, 25);
    auto g = february(project);
    const TOVReportTable byActivity = As<TReportTotalsService>(kBoss)->GetAll("", "", ovsmActivity, g);
    ASSERT_EQ(byActivity.size(), 1u);
    EXPECT_EQ(byActivity[0].activityname, "Alpha");
    EXPECT_EQ(byActivity[0].TotalMinutes, 25);
  }
  // The user's own records, found by the user's key as the session holds it.
  TReportTotalsFilterParams own = february("");
  own.visibility = ovvmOwn;
  const TOVReportTable mine = As<TReportTotalsService>(kMe)->GetAll("", "", ovsmUser, own);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].username, "Zoe Zeta");
  EXPECT_EQ(mine[0].TotalMinutes, 25);

  // Two strings of non-ASCII bytes, neither of them a key, tried on each of five key filters of
  // both reports.
  for (const char* notAKey : {"{\xC3\xA4}", "\xF0\x9F\x98\x80"}) {
    for (std::string TReportFilterCommon::*field :
         {&TReportFilterCommon::project_nr, &TReportFilterCommon::client_nr, &TReportFilterCommon::todo_nr,
          &TReportFilterCommon::user_nr, &TReportFilterCommon::projecttype_nr}) {
      SCOPED_TRACE(notAKey);
      auto totals = february("");
      totals.*field = notAKey;
      EXPECT_TRUE(As<TReportTotalsService>(kBoss)->GetAll("", "", ovsmProject, totals).empty());
      TReportWeekFilterParams week;
      week.visibility = ovvmAll;
      week.year = 2021;
      week.week = 5;
      week.*field = notAKey;
      EXPECT_TRUE(As<TReportWeekService>(kBoss)->GetAll("", "", ovsmProject, week).empty());
      // Nothing is found, so the week report leaves the filter's projectname empty.
      EXPECT_EQ(week.projectname, "");
    }
  }
}

// Runs each ReportServices test once per backend.
OV_INSTANTIATE_BACKENDS(ReportServices);

// The answers' keys in the order each report lists them (clients read the rows by position too), and the
// values of a result row under them.
TEST(ReportItems, ListTheirKeysInTheReportsOrderWithTheRowsValues) {
  // Key groups shared by the three item types, in the order the assertions below join them.
  const std::vector<std::string> names = {"clientname", "mainprojectname",   "projectname", "taskname",
                                          "client_nr",  "parent_project_nr", "project_nr",  "todo_nr"};
  const std::vector<std::string> catalogues = {"projecttype_nr",   "projecttypename", "activity_nr",   "activityname",
                                               "activityshortcut", "activitycolor",   "pricegroup_nr", "pricegroupname",
                                               "user_nr",          "username",        "persnr"};
  const std::vector<std::string> flags = {"timeaccount", "state"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // Collects the JSON keys in the order Properties lists them.
  auto keys = [](const TOVDescribedObject& item) {
    std::vector<std::string> all;
    for (const TOVProperty& p : item.Properties()) all.push_back(p.jsonKey);
    return all;
  };
  TOVReportRow row;
  row.clientname = "Acme";
  row.todo_nr = kTask;
  row.timeaccount = true;
  row.state = 2;
  row.activitycolor = 9;
  row.username = "Zoe Zeta";
  row.persnr = 7;
  row.itemdate = Day("2021-03-01 00:00:00");
  row.TotalMinutes = 95;
  // Monday's 10, Tuesday's 20 and Sunday's 65 make up the total of 95.
  row.Day = {10, 20, 0, 0, 0, 0, 65};

  // The week item puts the seven day keys after the names, catalogues and flags. The month item
  // drops the day keys, and the total item puts flags before catalogues and adds itemdate.
  const TOVReportItemWeek week = TOVReportItemWeek::From(row);
  EXPECT_EQ(keys(week), join({names,
                              catalogues,
                              flags,
                              {"day1", "day2", "day3", "day4", "day5", "day6", "day7", "totalminutes", "percentage"}}));
  const TOVReportItemMonth month = TOVReportItemMonth::From(row);
  EXPECT_EQ(keys(month), join({names, catalogues, flags, {"totalminutes", "percentage"}}));
  const TOVReportItemTotal total = TOVReportItemTotal::From(row);
  EXPECT_EQ(keys(total), join({names, flags, catalogues, {"itemdate", "totalminutes", "percentage"}}));

  // Every key reads the item's own value, the group's as well as the report's.
  auto value = [](const TOVDescribedObject& item, const char* key) {
    // The result of findJsonKey is dereferenced, so each key asked for must exist.
    return item.Properties().findJsonKey(key)->get(item);
  };
  for (const TOVDescribedObject* item : std::initializer_list<const TOVDescribedObject*>{&week, &month, &total}) {
    EXPECT_EQ(value(*item, "clientname").asText(), "Acme");
    EXPECT_EQ(value(*item, "todo_nr").asText(), kTask);
    EXPECT_EQ(value(*item, "timeaccount").asBool(), true);
    EXPECT_EQ(value(*item, "state").asInt(), 2);
    EXPECT_EQ(value(*item, "activitycolor").asInt(), 9);
    EXPECT_EQ(value(*item, "username").asText(), "Zoe Zeta");
    // persnr is set as the number 7 and read back as text.
    EXPECT_EQ(value(*item, "persnr").asText(), "7");
    EXPECT_EQ(value(*item, "totalminutes").asInt(), 95);
  }
  EXPECT_EQ(value(week, "day1").asInt(), 10);
  EXPECT_EQ(value(week, "day7").asInt(), 65);
  // itemdate goes out in the database's date-time form and converts back to 1 March 2021.
  EXPECT_EQ(TDateTime::fromDate(2021, 3, 1), OVFromDBDateTime(value(total, "itemdate")));
}

}  // namespace
