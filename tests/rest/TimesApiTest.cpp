// "/api/times" through the real HTTP server and the real login, on SQLite and MariaDB: the list with every
// filter, paging and sorting; reading, creating, updating and deleting with their answers; the minute totals
// of assignments, projects and tasks after each change, also under concurrent deletes; validation, rights
// and booking-archive refusals.
#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "server/core/BusinessObject.Json.h"
#include "server/domain/Service.Times.h"
#include "server/rest/Controller.Times.h"
#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

const std::string kDenied = "You dont have the neccessary access rights for this operation.";

// Gives the key of seeded record n. Anna's records use 0 to 24, Bert's 100 to 104, and the extra
// rows in the paging test 200 to 205 and 220, so the ranges never meet.
std::string TimeKey(int n) { return Key('5', n); }

// Each test starts from the same seeded database: the rows from SeedTimes plus tokens for Anna and
// the administrator. The requests run through the real HTTP server with only the times controller
// registered.
class TimesApi : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override {
    return {OVRestController("TTimesController")};
  }

  // When the base set-up has marked the test as skipped, seeding and login are left out, because
  // nothing may run against that backend.
  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    SeedTimes();
    // Logging in after seeding means both tokens are valid for every request in the test body.
    anna_ = Login("ANNA", "anna1");
    admin_ = Login("ADMIN", "admin1");
  }

  // 25 records of Anna on the days 1 to 25 May 2025 (09:00 to 10:00): Alpha for 0..14, Gamma for 15..19,
  // Alpha Sub for 20..24; task 1 on 0, 5 and 10; billing state i % 3; a position on 3 and 4; "special" in the
  // comment of 7; record 4 starts at 23:59. Five records of Bert on Alpha.
  void SeedTimes() {
    // Writes one row directly with SQL, so no minutes are booked and the stored totals stay as
    // seeded. The item date is the first ten characters of the start, and the longitude repeats
    // the latitude.
    auto record = [&](const std::string& key, const std::string& user, const std::string& project,
                      const std::string& task, const std::string& from, const std::string& till, int minutes, int state,
                      const std::string& comment, double lat) {
      Exec(*db_,
           "insert into times (times_nr, project_nr, user_nr, todo_nr, itemdate, fromtime, tilltime, minutesneeded,"
           " state, comment, gps_latitude_start, gps_longitude_start) values (:K, :P, :U, :T, :D, :F, :TL, :M, :S,"
           " :C, :LAT, :LNG)",
           {{"K", key},
            {"P", project},
            {"U", user},
            {"T", task},
            {"D", from.substr(0, 10)},
            {"F", from},
            {"TL", till},
            {"M", minutes},
            {"S", state},
            {"C", comment},
            {"LAT", lat},
            {"LNG", lat}});
    };
    const std::string marker(kOVEmptyGuid);
    for (int i = 0; i < 25; ++i) {
      char day[16], comment[32];
      std::snprintf(day, sizeof day, "2025-05-%02d", i + 1);
      std::snprintf(comment, sizeof comment, "rec %02d%s", i, i == 7 ? " special" : "");
      // For example, i = 17 gives Gamma and i = 22 gives Alpha Sub.
      const std::string& project = i < 15 ? kProjectAlpha : i < 20 ? kProjectGamma : kProjectAlphaSub;
      // Record 4 starts at 23:59 of the fifth day and ends 30 minutes into the next day. It tests
      // whether a day bound counts a record by its start.
      const bool late = i == 4;
      record(TimeKey(i), kAnna, project, (i == 0 || i == 5 || i == 10) ? kTask1 : marker,
             std::string(day) + (late ? " 23:59:00" : " 09:00:00"),
             late ? "2025-05-06 00:29:00" : std::string(day) + " 10:00:00", late ? 30 : 60, i % 3, comment,
             (i == 3 || i == 4) ? 52.5 : 0.0);
    }
    // Bert's five records are hidden from Anna's default list. They only show up for the
    // administrator with visibility=2, giving 25 + 5 = 30.
    for (int i = 0; i < 5; ++i) {
      char day[16];
      std::snprintf(day, sizeof day, "2025-05-%02d", i + 1);
      record(TimeKey(100 + i), kBert, kProjectAlpha, marker, std::string(day) + " 11:00:00",
             std::string(day) + " 12:00:00", 60, 0, "bert", 0.0);
    }
  }

  // Collects the times_nr of each item in the answer. An answer that is not an array, such as an
  // error object, gives an empty set, so the caller's size checks fail rather than throw.
  std::set<std::string> Keys(const Answer& answer) {
    std::set<std::string> keys;
    if (!answer.json.is_array()) return keys;
    for (const auto& item : answer.json) keys.insert(item["times_nr"].get<std::string>());
    return keys;
  }

  // The three stored minute totals that one booking touches. The defaulted equality lets a whole
  // snapshot be compared in a single EXPECT_EQ.
  struct Totals {
    std::int64_t assignment, project, task;
    friend bool operator==(const Totals&, const Totals&) = default;
  };
  // Reads the user's assignment total and the project and task totals fresh from the database. A
  // snapshot taken before a change can then be compared with one taken after it.
  Totals Of(const std::string& user, const std::string& project, const std::string& task) {
    return {AssignmentMinutes(user, project), ProjectMinutes(project), TaskMinutes(task)};
  }

  // Sends the JSON body as serialized text. The malformed-body case uses Call directly instead.
  Answer Post(const Json& body, const std::string& token) { return Call("POST", "/api/times", token, body.dump()); }
  Answer Put(const std::string& key, const Json& body, const std::string& token) {
    return Call("PUT", "/api/times/" + key, token, body.dump());
  }
  Answer Delete(const std::string& key, const std::string& token) { return Call("DELETE", "/api/times/" + key, token); }

  std::string anna_, admin_;
};

// With no paging parameters the list returns 10 rows. The header still reports all 25 of Anna's
// records, and the default order begins with record 0.
TEST_P(TimesApi, ListPagesWithTotalCount) {
  const Answer first = Get("/api/times", anna_);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json.size(), 10u);
  EXPECT_EQ(first.header("ov-total-count"), "25");
  EXPECT_FALSE(first.hasHeader("ov-next-page"));
  EXPECT_EQ(first.json[0]["times_nr"], TimeKey(0));
  EXPECT_EQ(first.json[0]["projectname"], "Alpha");
  EXPECT_EQ(first.json[0]["clientname"], "Acme");
  EXPECT_EQ(first.json[0]["minutesneeded"], 60);

  std::set<std::string> all;
  // 25 rows at 10 per page split as 10, 10 and 5. Page 3 lies past the end and must be empty but
  // still report the total.
  const std::vector<std::size_t> sizes = {10, 10, 5, 0};
  for (std::size_t page = 0; page < sizes.size(); ++page) {
    const Answer answer = Get("/api/times?pagesize=10&pagenumber=" + std::to_string(page), anna_);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json.size(), sizes[page]) << "page " << page;
    EXPECT_EQ(answer.header("ov-total-count"), "25");
    // insert().second is false for a key already seen, so a row repeated on two pages is reported.
    for (const auto& key : Keys(answer)) EXPECT_TRUE(all.insert(key).second) << key << " on two pages";
  }
  // Together with the duplicate check, 25 distinct keys means no row was skipped.
  EXPECT_EQ(all.size(), 25u);

  // Malformed or out-of-range paging values fall back to the defaults rather than failing. "2x"
  // reads as page 2, which holds records 20 to 24 at 10 per page.
  struct Row {
    const char* query;
    std::size_t rows;
    std::string firstKey;
  } rows[] = {
      {"?pagenumber=-1", 10, TimeKey(0)},              // a negative page is page 0
      {"?pagenumber=2x&pagesize=10", 5, TimeKey(20)},  // leading digits
      {"?pagesize=0", 10, TimeKey(0)},
      {"?pagesize=abc", 10, TimeKey(0)},
      {"?pagesize=-5", 10, TimeKey(0)},
      {"?pagesize=25", 25, TimeKey(0)},
  };
  for (const auto& row : rows) {
    const Answer answer = Get(std::string("/api/times") + row.query, anna_);
    ASSERT_EQ(answer.status, 200) << row.query << ": " << answer.body;
    EXPECT_EQ(answer.json.size(), row.rows) << row.query;
    EXPECT_EQ(answer.json[0]["times_nr"], row.firstKey) << row.query;
  }
}

// The count is taken once and reused while nothing it reads changes; whoever writes the database, the next
// answer counts the change: this service, a second service on the same database (its own pool and counts),
// another program's session, and a change of a joined table only.
TEST_P(TimesApi, TotalCountFollowsEveryWriter) {
  // Uses a small page, so the total can only come from the count and not from the number of rows
  // returned.
  auto total = [&] {
    const Answer answer = Get("/api/times?pagesize=5", anna_);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.header("ov-total-count");
  };
  // The second identical request is served from the count taken by the first, so both must agree.
  ASSERT_EQ(total(), "25");
  ASSERT_EQ(total(), "25");

  const Answer created = Post({{"project_nr", kProjectAlpha},
                               {"fromtime", "2025-06-02T09:00:00"},
                               {"tilltime", "2025-06-02T10:00:00"},
                               {"comment", "counted"}},
                              anna_);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(total(), "26") << "a record added through this service";

  // Registers a separate connection name, so the update below goes through another pool. The count
  // held by the service never sees it happen.
  const std::string other = RegisterConnection("OVSECONDSERVICE");
  {
    platform::db::PooledConnection second = platform::db::ConnectionPool::instance().acquire(other);
    const std::string mine = "select count(*) from times where user_nr = :U and storniert is null";
    // 25 seeded records plus the one just created.
    EXPECT_EQ(second->count(mine, {{"U", kAnna}}), 26);
    second->execute("update times set storniert = :D where times_nr = :K",
                    {{"K", TimeKey(1)}, {"D", "2025-07-01 00:00:00"}});
    EXPECT_EQ(second->count(mine, {{"U", kAnna}}), 25);
  }
  EXPECT_EQ(total(), "25") << "a record deleted by a second service";

  // Writes through db_ bypass the service entirely. Undoing the cancellation brings the count back
  // to 26, and the hard delete of record 2 brings it to 25.
  Exec(*db_, "update times set storniert = null where times_nr = :K", {{"K", TimeKey(1)}});
  EXPECT_EQ(total(), "26") << "a record restored by another program";
  Exec(*db_, "delete from times where times_nr = :K", {{"K", TimeKey(2)}});
  EXPECT_EQ(total(), "25") << "a record removed by another program";

  Exec(*db_, "update projects set storniert = :D where project_nr = :P",
       {{"P", kProjectGamma}, {"D", "2025-07-01 00:00:00"}});
  // Gamma holds records 15 to 19, so 25 − 5 = 20, although no row of times changed.
  EXPECT_EQ(total(), "20") << "the project of five records cancelled: only a joined table changed";
  Exec(*db_, "update projects set storniert = null where project_nr = :P", {{"P", kProjectGamma}});
  EXPECT_EQ(total(), "25");
}

// The writes a team makes all day (a comment, a billing state, an end, a minute total) keep the count of a
// list that does not read what they change, and a list that reads it counts them: every answer is exact.
TEST_P(TimesApi, TotalCountFollowsWritesOfColumnsCountedApart) {
  // The query suffix selects which of the three lists is counted. Each list keeps its own count.
  auto total = [&](const std::string& query) {
    const Answer answer = Get("/api/times?pagesize=5" + query, anna_);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.header("ov-total-count");
  };
  struct Step {
    const char* what;
    std::string change;
    const char* all;      // the list of all records
    const char* special;  // search=special (reads the comment)
    const char* billed;   // timestampstate=1 (reads the billing state)
  };
  // The expected counts follow from the seed. Billing state 1 is i % 3 == 1, giving 8 records.
  // Record 0 moving to state 1 makes 9. Deleting record 7, which has state 1 and the word
  // "special", makes 24, 1 and 8, because record 1 was given "special" in the second step.
  const Step steps[] = {
      {"at the start", "", "25", "1", "8"},
      {"a comment", "update times set comment = 'rec 01 special' where times_nr = '" + TimeKey(1) + "'", "25", "2",
       "8"},
      {"a billing state", "update times set state = 1 where times_nr = '" + TimeKey(0) + "'", "25", "2", "9"},
      {"an end, minutes and a total",
       "update times set tilltime = '2025-05-02 11:00:00', minutesneeded = 120 where times_nr = '" + TimeKey(1) +
           "'; update projects set minutesneeded = 999 where project_nr = '" + kProjectAlpha + "'",
       "25", "2", "9"},
      {"a comment and the deletion mark",
       "update times set comment = 'gone', storniert = '2025-07-01 00:00:00'"
       " where times_nr = '" +
           TimeKey(7) + "'",
       "24", "1", "8"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A change may hold several statements joined by "; ". They are executed one at a time,
    // because Exec receives one statement per call.
    if (!step.change.empty())
      for (std::size_t from = 0; from < step.change.size();) {
        // When no separator remains, find gives npos, so end becomes the length. Setting from to
        // end + 2 then passes the length and ends the loop.
        const std::size_t end = std::min(step.change.find("; ", from), step.change.size());
        Exec(*db_, step.change.substr(from, end - from));
        from = end + 2;
      }
    // The first round counts after the change, and the second must get the same figures from the
    // count it kept.
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(total(""), step.all);
      EXPECT_EQ(total("&search=special"), step.special);
      EXPECT_EQ(total("&timestampstate=1"), step.billed);
    }
  }
}

// Every row runs on its own request with a page of 100. Both the header and the number of returned
// items must equal the expected count, so no filter can be right in one and wrong in the other.
TEST_P(TimesApi, ListFilters) {
  struct Row {
    const char* who;
    std::string query;
    int count;
  } rows[] = {
      {"anna", "", 25},
      {"anna", "visibility=0&user_nr=" + Lower(kBert), 25},  // own records whatever user_nr says
      {"anna", "search=SPECIAL", 1},
      {"anna", "projectname=gamma", 5},
      {"anna", "projectname=acme", 20},  // client name matches too
      {"anna", "client_nr=" + Lower(kClientBeta), 5},
      {"anna", "project_nr=" + Lower(kProjectAlpha), 20},  // the project and its subprojects
      {"anna", "parent_project_nr=" + Lower(kProjectAlpha), 20},
      {"anna", "project_nr=" + kProjectAlphaSub, 5},
      {"anna", "todo_nr=" + Lower(kTask1), 3},
      {"anna", "projecttype_nr=" + Lower(kProjectType), 5},
      {"anna", "projectstate=5", 5},
      {"anna", "projectstate=-4", 25},
      {"anna", "timestampstate=1", 8},
      {"anna", "timestampstate=-1", 25},
      {"anna", "accountmode=3", 20},
      {"anna", "accountmode=2", 5},
      {"anna", "accountmode=-7", 25},
      {"anna", "hasLocation=true", 2},
      {"anna", "hasLocation=yes", 25},
      {"anna", "daterange=9&daterangefrom=2025-05-10", 16},
      {"anna", "daterange=9&daterangetill=2025-05-05", 5},  // the record at 23:59 of the last day counts
      // Bounds are moments, compared in UTC: midnight at +02:00 is 22:00 UTC of the day before, whose records
      // end the range; a from bound cuts within its day.
      {"anna", "daterange=9&daterangetill=2025-05-05T00:00:00%2B02:00", 4},
      {"anna", "daterange=9&daterangefrom=2025-05-10T09:30:00", 15},
      {"anna", "daterange=9&daterangefrom=2025-05-10T10:30:00%2B02:00", 16},
      {"anna", "daterange=9&daterangefrom=2025-05-09T23:30:00-02:00", 16},
      {"anna", "daterange=9&daterangefrom=2025-05-09T23:30:00Z", 16},
      {"anna", "daterange=9&daterangefrom=2025-05-03&daterangetill=2025-05-04", 2},
      {"anna", "daterange=9&daterangefrom=nonsense", 25},
      {"anna", "daterange=3&daterangefrom=2025-05-10", 0},  // a preset ignores the given days
      {"anna", "outputmode=-3", 25},
      {"admin", "visibility=2", 30},
      {"admin", "visibility=2&user_nr=" + Lower(kBert), 5},
      {"admin", "", 0},  // own records of the administrator
  };
  // Rows whose who is "admin" use the administrator's token, and all others use Anna's.
  for (const auto& row : rows) {
    const std::string& token = std::string(row.who) == "admin" ? admin_ : anna_;
    const Answer answer = Get("/api/times?pagesize=100&" + row.query, token);
    ASSERT_EQ(answer.status, 200) << row.query << ": " << answer.body;
    EXPECT_EQ(answer.header("ov-total-count"), std::to_string(row.count)) << row.who << " " << row.query;
    EXPECT_EQ(answer.json.size(), static_cast<std::size_t>(row.count)) << row.who << " " << row.query;
  }
}

// Every page of every form of the list is the matching slice of the whole list as the plain statement gives
// it (the planner's own plan, no paging), and "ov-total-count" is that list's length: whatever form a
// database server gets for reading a page, the rows and their order stay. Records that start at the same
// moment are ordered by key, so no record is on two pages or on none.
TEST_P(TimesApi, EveryPageIsTheSliceOfThePlainStatement) {
  // Six records starting with record 9 at 2025-05-10 09:00, written in descending key order.
  for (int i = 5; i >= 0; --i) {
    // The six records share record 9's start and are inserted in descending key order. The key
    // tie-break must therefore reorder them, not the insert order. Users alternate so that i = 0
    // and 3 belong to Bert and the rest to Anna, and projects alternate between Alpha and Gamma.
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, state,"
         " comment) values (:K, :P, :U, '2025-05-10', '2025-05-10 09:00:00', '2025-05-10 09:30:00', 30, 0, :C)",
         {{"K", TimeKey(200 + i)},
          {"P", i % 2 ? kProjectGamma : kProjectAlpha},
          {"U", i % 3 ? kAnna : kBert},
          {"C", "same start " + std::to_string(i)}});
  }
  // A running record whose texts need escapes in JSON, with NULLs in its dates and numbers.
  Exec(*db_,
       "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, comment, location, gps_latitude_start)"
       " values (:K, :P, :U, '2025-05-11', '2025-05-11 07:15:00', :C, :L, 52.520008)",
       {{"K", TimeKey(220)},
        {"P", kProjectAlpha},
        {"U", kAnna},
        {"C", "say \"hi\" \\ / \t\n\r\x01\x1f Grüße € \xF0\x9D\x84\x9E"},
        {"L", "</script> & 'quoted'"}});
  // Each form pairs the query string sent to the API with a filter-setting function that builds
  // the same filter directly for PrepareTimesQuery. The sort fields are passed alongside.
  struct Form {
    const char* who;
    std::string query;
    std::function<void(TTimesServiceFilterParams&)> filter;
    std::string sortField, sortDirection;
  };
  // visibility=2 in the query corresponds to ovvmAll in the filter.
  auto all = [](TTimesServiceFilterParams& f) { f.visibility = ovvmAll; };
  const Form forms[] = {
      {"anna", "", [](TTimesServiceFilterParams&) {}, "", ""},
      {"admin", "visibility=2", all, "", ""},
      {"admin", "visibility=2&sortdirection=desc", all, "", "desc"},
      {"admin", "visibility=2&sortfield=itemdate&sortdirection=asc", all, "itemdate", "asc"},
      {"admin", "visibility=2&user_nr=" + Lower(kBert), [&](auto& f) { all(f), f.user_nr = Lower(kBert); }, "", ""},
      {"admin", "visibility=2&daterange=9&daterangefrom=2025-05-04&daterangetill=2025-05-12",
       [&](auto& f) {
         all(f);
         f.daterangefrom = TDateTime::fromDate(2025, 5, 4);
         f.daterangetill = TDateTime::fromDate(2025, 5, 12);
       },
       "", ""},
      {"admin", "visibility=2&project_nr=" + Lower(kProjectAlpha),
       [&](auto& f) { all(f), f.project_nr = Lower(kProjectAlpha); }, "", ""},
      {"admin", "visibility=2&client_nr=" + Lower(kClientBeta),
       [&](auto& f) { all(f), f.client_nr = Lower(kClientBeta); }, "", ""},
      {"admin", "visibility=2&search=e", [&](auto& f) { all(f), f.search = "e"; }, "", ""},
      {"admin", "visibility=2&search=nothing%20like%20this", [&](auto& f) { all(f), f.search = "nothing like this"; },
       "", ""},
      {"anna", "projectname=acme&timestampstate=0", [](auto& f) { f.searchProjectname = "acme", f.timestampstate = 0; },
       "", ""},
      {"admin", "visibility=2&sortfield=minutes&sortdirection=desc", all, "minutes", "desc"},
      {"admin", "visibility=2&sortfield=clientname", all, "clientname", ""},
  };
  for (const Form& form : forms) {
    const bool admin = std::string(form.who) == "admin";
    const std::string& token = admin ? admin_ : anna_;
    // A fresh filter for each form, so one form's settings never carry over into the next.
    TTimesServiceFilterParams filter;
    form.filter(filter);
    // The context must match the token's user and admin flag, or the plain statement would select
    // a different set of rows than the API sees.
    const auto context = ovtest::LoggedIn(admin ? kAdmin : kAnna, admin);
    TOVDataset plain;
    // Builds the unpaged statement with the same filter and sort. Its full key list is the
    // reference that every page is sliced from.
    PrepareTimesQuery(*db_, context.get(), plain, filter, false, form.sortField, form.sortDirection);
    const platform::db::Query list = db_->open(plain.SQL, plain.Params);
    const int keyColumn = list.fieldIndex("times_nr");
    ASSERT_GE(keyColumn, 0);
    std::vector<std::string> whole;
    for (const auto& row : list.rows()) whole.push_back(row[static_cast<std::size_t>(keyColumn)].asText());
    // Size 1 makes every row its own page, 7 gives a short last page, and 50 puts everything on
    // one page.
    for (std::size_t size : {1u, 7u, 50u}) {
      // The condition is ≤, so one page starting at or past the end is also requested. For
      // example, 37 rows at size 1 request page 37, which must be empty.
      for (std::size_t page = 0; page * size <= whole.size(); ++page) {
        const std::string target = "/api/times?pagesize=" + std::to_string(size) +
                                   "&pagenumber=" + std::to_string(page) + (form.query.empty() ? "" : "&" + form.query);
        const Answer answer = Get(target, token);
        ASSERT_EQ(answer.status, 200) << target << ": " << answer.body;
        EXPECT_EQ(answer.header("ov-total-count"), std::to_string(whole.size())) << target;
        std::vector<std::string> keys;
        for (const auto& item : answer.json) keys.push_back(item["times_nr"].get<std::string>());
        // from is clamped to the list length, so the slice for the empty page past the end is
        // empty rather than out of range.
        const std::size_t from = std::min(whole.size(), page * size);
        const std::vector<std::string> slice(whole.begin() + from, whole.begin() + std::min(whole.size(), from + size));
        EXPECT_EQ(keys, slice) << target;
        // The body, written as the rows are read, is the text of the page's rows written from the fetched rows.
        const auto first = list.rows().begin() + static_cast<std::ptrdiff_t>(from);
        // Takes the same rows from the already fetched result. The expected body is written by the
        // same row writer the service uses, so the answer must match it byte for byte, escapes and
        // NULLs included.
        const platform::db::Query pageRows(
            list.fields(), std::vector<std::vector<platform::db::Value>>(
                               first, first + static_cast<std::ptrdiff_t>(std::min(size, whole.size() - from))));
        std::string expected;
        platform::web::JsonText out(expected);
        TOVTimestamp scratch;
        OVWriteRowsAsObjectsJson(pageRows, scratch, out);
        EXPECT_EQ(answer.body, expected) << target;
      }
    }
  }
}

// Only columns of the answer are accepted as sort fields. Anything else falls back to the default
// order in the requested direction. rec 00 ascending and rec 24 descending show which order was
// used.
TEST_P(TimesApi, SortsByTheListsOwnColumnsOnly) {
  struct Row {
    std::string query;
    std::string firstComment;
  } rows[] = {
      {"sortfield=comment&sortdirection=desc", "rec 24"},
      {"sortfield=COMMENT&sortdirection=DESC", "rec 24"},
      {"sortfield=minutes&sortdirection=asc", "rec 04"},  // the only 30-minute record
      {"sortfield=minutesneeded&sortdirection=asc", "rec 04"},
      {"sortfield=comment", "rec 00"},
      // A column of the answer may also be named with its table's alias and a point.
      {"sortfield=t.minutesneeded&sortdirection=asc", "rec 04"},
      {"sortfield=T.MinutesNeeded&sortdirection=asc", "rec 04"},
      // Anything but a column of the answer sorts by the default order: columns of the joined tables that the
      // list does not return (their order would leak them), unknown aliases, unknown names.
      {"sortfield=u.password&sortdirection=desc", "rec 24"},
      {"sortfield=password&sortdirection=desc", "rec 24"},
      {"sortfield=x.minutesneeded&sortdirection=asc", "rec 00"},
      {"sortfield=p.minutesneeded&sortdirection=desc", "rec 24"},
      {"sortfield=t.comment&sortdirection=asc", "rec 00"},
      {"sortfield=nan", "rec 00"},
      {"sortfield=nan&sortdirection=desc", "rec 24"},
      {"sortfield=comment;drop%20table%20times&sortdirection=desc", "rec 24"},
      {"sortfield=(select%201)&sortdirection=desc", "rec 24"},
      {"sortfield=comment,fromtime&sortdirection=desc", "rec 24"},
      {"sortfield=comment'&sortdirection=desc", "rec 24"},
      {"sortfield=a.b.c", "rec 00"},
      {"sortdirection=sideways", "rec 00"},
  };
  // A page of 30 holds all 25 records, so the first comment reveals the sort that was applied.
  for (const auto& row : rows) {
    const Answer answer = Get("/api/times?pagesize=30&" + row.query, anna_);
    ASSERT_EQ(answer.status, 200) << row.query << ": " << answer.body;
    ASSERT_EQ(answer.json.size(), 25u) << row.query;
    EXPECT_EQ(answer.json[0]["comment"], row.firstComment) << row.query;
  }
  // The seeded Alpha total is still 1000, showing that no sort text was executed as a statement.
  EXPECT_EQ(ProjectMinutes(kProjectAlpha), 1000);  // nothing was dropped or changed
}

// Snapshots are taken for three user/project pairs, so each later step can be checked as an exact
// difference in minutes.
TEST_P(TimesApi, CreateReadUpdateDeleteBookMinutes) {
  const std::string marker(kOVEmptyGuid);
  const Totals annaAlpha = Of(kAnna, kProjectAlpha, kTask1);
  const Totals annaGamma = Of(kAnna, kProjectGamma, kTask1);
  const Totals bertGamma = Of(kBert, kProjectGamma, kTask1);

  // 09:00:40 to 10:15:10 less a 5-minute pause is booked as 70 minutes. The comment is sent
  // percent-encoded and with a bare line feed, and the project key in lower case.
  Json body = {{"project_nr", Lower(kProjectAlpha)}, {"todo_nr", kTask1}, {"fromtime", "2025-06-02T09:00:40"},
               {"tilltime", "2025-06-02T10:15:10"},  {"minutespause", 5}, {"comment", "new%20entry%0Asecond"}};
  const Answer created = Post(body, anna_);
  ASSERT_EQ(created.status, 201) << created.body;
  // The new key comes back in the message and the Location header. It is a 38-character braced key
  // with no lower-case letters, even though the project key was sent lower case.
  const std::string key = created.json["message"];
  EXPECT_EQ(key.size(), 38u);
  EXPECT_EQ(key.front(), '{');
  EXPECT_EQ(key.back(), '}');
  for (char c : key) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << key;
  EXPECT_EQ(created.header("Location"), "/api/times/" + key);
  EXPECT_EQ(Of(kAnna, kProjectAlpha, kTask1),
            (Totals{annaAlpha.assignment + 70, annaAlpha.project + 70, annaAlpha.task + 70}));

  const Answer read = Get("/api/times/" + key, anna_);
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.json["minutesneeded"], 70);
  // The stored comment is percent-decoded, and its line feed becomes a carriage return plus line
  // feed.
  EXPECT_EQ(read.json["comment"], "new entry\r\nsecond");
  // The item date is the start's day at midnight.
  EXPECT_EQ(read.json["itemdate"].get<std::string>().substr(0, 19), "2025-06-02T00:00:00");
  EXPECT_EQ(read.json["user_nr"], kAnna);
  EXPECT_EQ(read.json["projectname"], "Alpha");

  // Longer by 15 minutes; the body's key is overridden by the path.
  body["tilltime"] = "2025-06-02T10:30:10";
  body["times_nr"] = TimeKey(0);
  Answer updated = Put(key, body, anna_);
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.json["message"], "Timestamp Updated");
  EXPECT_EQ(Of(kAnna, kProjectAlpha, kTask1),
            (Totals{annaAlpha.assignment + 85, annaAlpha.project + 85, annaAlpha.task + 85}));
  EXPECT_EQ(Get("/api/times/" + TimeKey(0), anna_).json["minutesneeded"], 60);

  // Moved to another project without task.
  body["project_nr"] = kProjectGamma;
  body["todo_nr"] = "";
  updated = Put(key, body, anna_);
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(Of(kAnna, kProjectAlpha, kTask1), annaAlpha);
  EXPECT_EQ(Of(kAnna, kProjectGamma, kTask1),
            (Totals{annaGamma.assignment + 85, annaGamma.project + 85, annaGamma.task}));

  // Given to Bert (by Anna, once she may see and handle other users' records): the minutes move between the
  // two assignments, the project keeps them.
  Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Andere')", {{"G", Key('B', 9)}});
  Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
       {{"K", Key('8', 90)}, {"U", kAnna}, {"G", Key('B', 9)}});
  int right = 90;
  for (std::string_view granted : {Userright::TimesSplit, Userright::TimesSeeAll})
    Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
         {{"K", Key('9', ++right)}, {"G", Key('B', 9)}, {"R", std::string(granted)}});
  body["user_nr"] = kBert;
  updated = Put(key, body, anna_);
  ASSERT_EQ(updated.status, 200) << updated.body;
  // Anna's Gamma assignment drops back to its starting value while Bert's gains 85. The project
  // total still holds the 85 minutes.
  EXPECT_EQ(AssignmentMinutes(kAnna, kProjectGamma), annaGamma.assignment);
  EXPECT_EQ(AssignmentMinutes(kBert, kProjectGamma), bertGamma.assignment + 85);
  EXPECT_EQ(ProjectMinutes(kProjectGamma), annaGamma.project + 85);

  const Answer deleted = Delete(key, anna_);
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.json["message"], "Timestamp Deleted");
  // Deleting the record removes its 85 minutes from Bert's assignment and from the project.
  EXPECT_EQ(AssignmentMinutes(kBert, kProjectGamma), bertGamma.assignment);
  EXPECT_EQ(ProjectMinutes(kProjectGamma), annaGamma.project);

  const Answer missing = Get("/api/times/" + key, anna_);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json["message"], "Timestamp not found");
  // A deleted record is neither updated nor deleted again, and books nothing (both answer 500, as a missing
  // record does for these verbs).
  const Answer revived = Put(key, body, anna_);
  EXPECT_EQ(revived.status, 500);
  EXPECT_EQ(revived.json["message"], "Timestamp not found");
  EXPECT_EQ(Delete(key, anna_).status, 500);
  EXPECT_EQ(AssignmentMinutes(kBert, kProjectGamma), bertGamma.assignment);
  EXPECT_EQ(ProjectMinutes(kProjectGamma), annaGamma.project);
  // The failed attempts leave the deletion mark in place, so the record stays deleted.
  EXPECT_FALSE(db_->open("select storniert from times where times_nr = :K", {{"K", key}}).value(0).isNull());

  const Answer unknown = Get("/api/times/" + Key('5', 999), anna_);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.json["message"], "Timestamp not found");
}

// A record with no end books only its pause as minus 5 minutes. Deleting it must take exactly that
// amount back off, so the totals return to where they started.
TEST_P(TimesApi, RunningRecordIsBookedBackOnDelete) {
  const Totals before = Of(kAnna, kProjectAlpha, kTask2);
  const Answer created = Post(
      {{"project_nr", kProjectAlpha}, {"todo_nr", kTask2}, {"fromtime", "2025-06-03T08:00:00"}, {"minutespause", 5}},
      anna_);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(Of(kAnna, kProjectAlpha, kTask2), (Totals{before.assignment - 5, before.project - 5, before.task - 5}));
  const Answer deleted = Delete(created.json["message"], anna_);
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(Of(kAnna, kProjectAlpha, kTask2), before);
}

// Eight threads delete the same record at once. The 30 booked minutes must be taken back exactly
// once, whichever thread wins.
TEST_P(TimesApi, ConcurrentDeletesBookBackOnce) {
  const Totals before = Of(kAnna, kProjectAlpha, kTask1);
  const Answer created = Post({{"project_nr", kProjectAlpha},
                               {"todo_nr", kTask1},
                               {"fromtime", "2025-06-04T08:00:00"},
                               {"tilltime", "2025-06-04T08:30:00"}},
                              anna_);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string key = created.json["message"];
  // The counters are atomic because every thread increments one of them concurrently.
  std::atomic<int> ok{0}, failed{0};
  std::vector<std::thread> threads;
  // All threads share the same token and key, and capture both by reference.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      const Answer answer = Delete(key, anna_);
      (answer.status == 200 ? ok : failed)++;
    });
  }
  for (auto& thread : threads) thread.join();
  // Seven failures together with unchanged totals show that no losing delete booked anything back.
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(failed.load(), 7);
  EXPECT_EQ(Of(kAnna, kProjectAlpha, kTask1), before);
}

// Each row changes one field of a valid body. Application-level refusals answer 500, and values
// that cannot be read into their type answer 400. In both cases the message contains the field
// name or the rule that failed.
TEST_P(TimesApi, ValidationNamesTheField) {
  const Json good = {
      {"project_nr", kProjectAlpha}, {"fromtime", "2025-06-02T09:00:00"}, {"tilltime", "2025-06-02T10:00:00"}};
  struct Row {
    const char* what;
    Json change;
    int status;
    std::string message;
  } rows[] = {
      {"no project", {{"project_nr", ""}}, 500, "PROJECT_NR must not be empty"},
      {"marker project", {{"project_nr", kOVEmptyGuid}}, 500, "PROJECT_NR must not be empty"},
      {"no start", {{"fromtime", nullptr}}, 500, "FROMTIME must not be empty"},
      {"end before start", {{"tilltime", "2025-06-02T08:59:00"}}, 500, "TILLTIME has to be greater than FROMTIME"},
      {"not assigned", {{"project_nr", kProjectAlphaSub}}, 500, "Project is not assigned to user"},
      {"another user's name", {{"user_nr", kBert}}, 500, std::string(UserrightsDeniedMessage)},
      {"no time account", {{"project_nr", kProjectNoAccount}}, 500, "Project has no time account"},
      {"archived record", {{"bookingarchive_nr", Key('6', 1)}}, 500, "Timestamp is part of a booking archive"},
      {"billing state 7", {{"state", 7}}, 500, "STATE has to be 0, 1 or 2, not 7"},
      {"billing state -1", {{"state", -1}}, 500, "STATE has to be 0, 1 or 2, not -1"},
      {"largest billing state", {{"state", 2147483647}}, 500, "STATE has to be 0, 1 or 2, not 2147483647"},
      {"text for a number", {{"minutespause", "five"}}, 400, "minutespause"},
      {"no date", {{"fromtime", "yesterday"}}, 400, "fromtime"},
  };
  // Cancelling Anna's assignment to Alpha Sub produces the "not assigned" refusal for that
  // project.
  Exec(*db_, "update userprojects set storniert = :D where user_nr = :U and project_nr = :P",
       {{"D", platform::db::Value(platform::db::DateTime{2025, 1, 1})}, {"U", kAnna}, {"P", kProjectAlphaSub}});
  const std::int64_t before = ProjectMinutes(kProjectAlpha);
  for (const auto& row : rows) {
    Json body = good;
    // Fields in the change replace those of the good body, and the other fields stay valid, so
    // only one rule can fail.
    for (const auto& [name, value] : row.change.items()) body[name] = value;
    const Answer answer = Post(body, anna_);
    EXPECT_EQ(answer.status, row.status) << row.what << ": " << answer.body;
    // The message check is a substring search, so extra text around the expected words is allowed.
    EXPECT_NE(answer.json.value("message", "").find(row.message), std::string::npos) << row.what << ": " << answer.body;
  }
  // A body that is not JSON is refused with 400 before any field is read.
  const Answer malformed = Call("POST", "/api/times", anna_, "{not json");
  EXPECT_EQ(malformed.status, 400) << malformed.body;
  // None of the refused requests booked minutes or created a record.
  EXPECT_EQ(ProjectMinutes(kProjectAlpha), before);
  EXPECT_EQ(Get("/api/times?pagesize=100", anna_).header("ov-total-count"), "25");
}

// NORI logs in successfully but is refused for every operation. A missing token answers 401
// instead.
TEST_P(TimesApi, RefusesCallersWithoutRights) {
  const std::string nori = Login("NORI", "nori1");
  const Answer list = Get("/api/times", nori);
  EXPECT_EQ(list.status, 500);
  EXPECT_EQ(list.json["message"], kDenied);
  const Answer one = Get("/api/times/" + TimeKey(1), nori);
  EXPECT_EQ(one.status, 500);
  EXPECT_EQ(one.json["message"], kDenied);
  const Answer removed = Delete(TimeKey(1), nori);
  EXPECT_EQ(removed.status, 500);
  EXPECT_EQ(removed.json["message"], kDenied);
  const Answer created = Post(
      {{"project_nr", kProjectAlpha}, {"fromtime", "2025-06-02T09:00:00"}, {"tilltime", "2025-06-02T10:00:00"}}, nori);
  EXPECT_EQ(created.status, 500);
  // The create message only has to begin with the denial text, so further detail may follow it.
  EXPECT_EQ(created.json["message"].get<std::string>().rfind(kDenied, 0), 0u) << created.body;
  EXPECT_EQ(Get("/api/times", "").status, 401);
  // Record 1 still has no deletion mark after the refused delete.
  EXPECT_TRUE(db_->open("select storniert from times where times_nr = :K", {{"K", TimeKey(1)}}).value(0).isNull());
}

// The archive key is written directly to the stored row of record 2, which the service then reads.
TEST_P(TimesApi, BookingArchiveFreezesTheStoredRecord) {
  Exec(*db_, "update times set bookingarchive_nr = :A where times_nr = :K", {{"A", Key('6', 1)}, {"K", TimeKey(2)}});
  const std::int64_t before = ProjectMinutes(kProjectAlpha);
  // The body says nothing of the archive: the stored row decides.
  const Answer updated = Put(TimeKey(2),
                             {{"project_nr", kProjectAlpha},
                              {"fromtime", "2025-05-03T09:00:00"},
                              {"tilltime", "2025-05-03T12:00:00"},
                              {"bookingarchive_nr", ""}},
                             anna_);
  // The stored archive key wins over the empty one in the body, so the update is refused.
  EXPECT_EQ(updated.status, 500);
  EXPECT_EQ(updated.json["message"], "Timestamp is part of a booking archive");
  const Answer deleted = Delete(TimeKey(2), anna_);
  EXPECT_EQ(deleted.status, 500);
  EXPECT_EQ(deleted.json["message"], "Timestamp is part of a booking archive");
  // The stored row is unchanged after both refusals: 60 minutes, the archive key kept, and no
  // deletion mark.
  platform::db::Query row = db_->open(
      "select minutesneeded, bookingarchive_nr, storniert from times where times_nr = :K", {{"K", TimeKey(2)}});
  EXPECT_EQ(row.value(0).asInt(), 60);
  EXPECT_EQ(row.value(1).asText(), Key('6', 1));
  EXPECT_TRUE(row.value(2).isNull());
  EXPECT_EQ(ProjectMinutes(kProjectAlpha), before);
}

// Runs every test of the fixture once for each database backend.
OV_INSTANTIATE_BACKENDS(TimesApi);

}  // namespace
