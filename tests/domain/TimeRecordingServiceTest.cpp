// The minute bookkeeping of live time recording, on the service itself: each case is a table of starts,
// pauses, stops and splits on seeded projects; afterwards the worker's rows of `times` and the project, task
// and assignment totals must be exactly what the calls booked, and every stored total must still equal the
// sum of its live records.
#include "server/domain/Service.TimeRecording.h"

#include <string>
#include <vector>

#include "db/DatabaseSetup.h"
#include "server/core/OVUserrights.h"
#include "tests/domain/EntitiesTestSupport.h"
#include "tests/support/Bookkeeping.h"

using namespace entitytest;

namespace time_recording_service_test {

// The one user every call books for: the fixture's context logs him in, Rows reads only his live
// records, and Pause and Stop name him.
const std::string kWorker = Key('A', 1);
const std::string kClient = Key('C', 1);
const std::string kPlain = Key('B', 1);    // no rounding
const std::string kQuarter = Key('B', 2);  // rounding mode 4 (a quarter of an hour), threshold 1
const std::string kParent = Key('B', 3);   // rounding as kQuarter
const std::string kChild = Key('B', 4);    // a subproject of kParent that takes its prices (and rounding) from it
const std::string kTask = Key('F', 1);     // the worker's task on kPlain, state 0
const std::string kMarker(kOVEmptyGuid);

// One call: 's' start (on `project`, or the task when `project` is "task"), 'p' pause or resume, 'e' stop,
// 'x' split of the case's first record. `at` is "MM-DD hh:mm[:ss]" of 2025.
struct Call {
  char what;
  const char* at;
  std::string project = {};
};

// One table row: the calls run in order, then the rows, the totals and, when set, the start of the
// last call's error message are compared.
struct Case {
  const char* what;
  std::vector<Call> calls;
  std::vector<std::string> rows;  // "from|till|minutes|pause|itemdate[|before <unrounded till>]", by start
  std::string totals;             // "plain:90 quarter:75 task:30": project totals and the task's, zero ones left out
  std::string error = {};         // the last call's failure; empty: every call succeeds
};

// Reads two-digit fields at fixed offsets, so "06-11 09:30:45" gives month 6 at 0, day 11 at 3,
// hour 9 at 6, minute 30 at 9 and, only when the text is longer than 12 characters, second 45 at
// 12; a time without seconds gets 0.
TDateTime At(const std::string& text) {
  auto number = [&](std::size_t at) { return std::stoi(text.substr(at, 2)); };
  return TDateTime::fromParts(2025, number(0), number(3), number(6), number(9), text.size() > 12 ? number(12) : 0);
}

class TimeRecordingService : public EntitiesTest {
 protected:
  // Seeds the worker with his rights, a client, four projects with one assignment each and a task
  // on kPlain, before each test.
  void SetUp() override {
    EntitiesTest::SetUp();
    // When the base fixture has skipped the test, nothing is seeded.
    if (IsSkipped()) return;
    User(kWorker, "WORKER", "Walter", "Worker");
    Grant(kWorker, {Userright::TimesStartFirst, Userright::TimesStartSecond, Userright::TimesEdit});
    Exec(*db_, "insert into clients (client_nr, clientname, clientid) values (:C, 'Kunde', 7)", {{"C", kClient}});
    struct Project {
      const std::string& key;
      const std::string& parent;
      int mode, threshold, unit, getpricefrom;
    };
    // Each top-level project names itself as its parent; kChild names kParent, has rounding mode 0
    // of its own and getpricefrom 1, so the quarter rounding its records get in the table comes
    // through kParent.
    for (const Project& p : {Project{kPlain, kPlain, 0, 0, 0, 0}, Project{kQuarter, kQuarter, 4, 1, 0, 0},
                             Project{kParent, kParent, 4, 1, 0, 0}, Project{kChild, kParent, 0, 0, 0, 1}}) {
      // Every project starts with a zero total so Totals reports only what the calls book.
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount, "
           "state, accountmode, fulltimestampmode, fulltimestampthreshold, billingunit, getpricefrom, minutesneeded) "
           "values (:P, :C, :PP, 'P', '1', 1, 0, 2, :M, :TH, :U, :GP, 0)",
           {{"P", p.key},
            {"C", kClient},
            {"PP", p.parent},
            {"M", p.mode},
            {"TH", p.threshold},
            {"U", p.unit},
            {"GP", p.getpricefrom}});
      // One assignment per project for the worker, each under a fresh key from the fixture's
      // counter rows_; the second test reads the kPlain assignment's total.
      Exec(*db_, "insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
           {{"K", Key('5', ++rows_)}, {"U", kWorker}, {"P", p.key}});
    }
    // The task on kPlain, assigned to and created by the worker, in state 0 with no minutes.
    Exec(*db_,
         "insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, todonumber, taskstate, "
         "minutesneeded) values (:T, :P, :U, :U, :M, 'Task', 1, 0, 0)",
         {{"T", kTask}, {"P", kPlain}, {"U", kWorker}, {"M", kMarker}});
  }

  // Cases share the seeded projects and task, so each begins by dropping every record and zeroing
  // the totals and the task state; without it a case would see the previous case's running record
  // and minutes.
  void Reset() {
    Exec(*db_, "delete from times");
    Exec(*db_, "update projects set minutesneeded = 0");
    Exec(*db_, "update userprojects set minutesneeded = 0");
    Exec(*db_, "update todo set minutesneeded = 0, taskstate = 0");
  }

  // Runs the calls in order; the first failure ends the case and is answered.
  std::string Run(TTimeRecordingService& service, const std::vector<Call>& calls) {
    // Holds the first key a call answered; 'x' always splits that record, so a split case begins
    // with the start of the record it splits.
    std::string first;
    try {
      for (const Call& call : calls) {
        // Failures inside the loop name the call letter and its time.
        SCOPED_TRACE(std::string(1, call.what) + " " + call.at);
        // Receives Stop's out value, which the tables leave unchecked; the rows show the outcome
        // instead.
        bool dropped = false;
        std::string key;
        switch (call.what) {
          case 's': {
            TOVStartRequest request;
            request.start = At(call.at);
            // A start on "task" sends only the task key; the case "a record on the task books the
            // task too" shows its minutes also land on the task's project kPlain.
            if (call.project == "task") {
              request.todo_nr = kTask;
            } else {
              request.project_nr = call.project;
            }
            key = service.Start(request);
            break;
          }
          // The same call pauses and resumes: in the table two 'p' calls make one pause.
          case 'p': key = service.Pause(At(call.at), kWorker); break;
          case 'e': key = service.Stop(At(call.at), kWorker, "", dropped); break;
          case 'x': key = service.Split(first, At(call.at)); break;
          // ADD_FAILURE does not throw, so the empty key also fails the check below.
          default: ADD_FAILURE() << "unknown call " << call.what;
        }
        // Every call that returns must answer a record key.
        EXPECT_FALSE(key.empty());
        if (first.empty()) first = key;
      }
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  static std::string Short(const platform::db::Value& value) {
    // Cuts "2025-06-11 09:30:45" to "06-11 09:30", dropping year and seconds; a null column prints
    // "-".
    return value.isNull() ? "-" : value.asDateTime().toString().substr(5, 11);
  }

  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (auto q = db_->open("select fromtime, tilltime, minutesneeded, minutespause, pausedsince, itemdate, "
                            "tilltimebeforerounding from times where user_nr = :U and storniert is null "
                            "order by fromtime",
                            {{"U", kWorker}});
         !q.eof(); q.next()) {
      // A missing end prints "running"; the item date keeps only its "MM-DD" part.
      std::string row = Short(q.value(0)) + "|" + (q.value(1).isNull() ? "running" : Short(q.value(1))) + "|" +
                        std::to_string(q.value(2).asInt()) + "|" + std::to_string(q.value(3).asInt()) + "|" +
                        Short(q.value(5)).substr(0, 5);
      if (!q.value(4).isNull()) row += "|paused since " + Short(q.value(4));
      // The unrounded end is shown only when it differs from the stored one, so unrounded records
      // and an exact quarter print nothing more.
      if (!q.value(6).isNull() && Short(q.value(6)) != Short(q.value(1))) row += "|before " + Short(q.value(6));
      rows.push_back(row);
    }
    return rows;
  }

  // Labels come in the fixed order plain, quarter, parent, child, task, and zero totals are left
  // out, so "" means nothing was booked on any of them; assignment totals are not part of it.
  std::string Totals() {
    std::string text;
    auto add = [&](const char* label, const std::string& sql, const std::string& key) {
      if (const auto minutes = Number(sql, {{"K", key}}); minutes != 0)
        text += (text.empty() ? "" : " ") + std::string(label) + ":" + std::to_string(minutes);
    };
    for (const auto& [label, key] : {std::pair{"plain", kPlain}, std::pair{"quarter", kQuarter},
                                     std::pair{"parent", kParent}, std::pair{"child", kChild}})
      add(label, "select minutesneeded from projects where project_nr = :K", key);
    add("task", "select minutesneeded from todo where todo_nr = :K", kTask);
    return text;
  }

  // The worker's session; both TEST_P bodies of this fixture bind their service to it.
  std::unique_ptr<platform::web::WebContext> context_ = ovtest::LoggedIn(kWorker);
};

TEST_P(TimeRecordingService, BooksTheMinutesOfEachCallSequence) {
  const std::string& P = kPlain;
  // Worked rounding: 09:00 to 10:02 is 62 minutes, rounded up to the next quarter, 75, and the end
  // moves to 10:15; with a ten-minute pause, 09:00 to 10:12 is 72 minus 10 = 62, again 75, and the
  // end becomes 09:00 + 75 + 10 = 10:25. The split case puts the five pause minutes as 2 and 3
  // into two halves of 30 minutes, giving 28 and 27.
  const std::vector<Case> cases = {
      // Start and stop.
      {"plain record",
       {{'s', "06-11 09:00", P}, {'e', "06-11 10:30"}},
       {"06-11 09:00|06-11 10:30|90|0|06-11"},
       "plain:90"},
      {"seconds are dropped",
       {{'s', "06-11 09:00:59", P}, {'e', "06-11 10:30:59"}},
       {"06-11 09:00|06-11 10:30|90|0|06-11"},
       "plain:90"},
      {"a stop in the start's minute removes the record",
       {{'s', "06-11 09:00:10", P}, {'e', "06-11 09:00:50"}},
       {},
       ""},
      {"a running record", {{'s', "06-11 09:00", P}}, {"06-11 09:00|running|0|0|06-11"}, ""},
      {"a new start stops the running record where it begins",
       {{'s', "06-11 08:00", P}, {'s', "06-11 09:15", kQuarter}},
       {"06-11 08:00|06-11 09:15|75|0|06-11", "06-11 09:15|running|0|0|06-11"},
       "plain:75"},
      {"a record on the task books the task too",
       {{'s', "06-11 09:00", "task"}, {'e', "06-11 09:40"}},
       {"06-11 09:00|06-11 09:40|40|0|06-11"},
       "plain:40 task:40"},
      // Pause and resume.
      {"pause and resume",
       {{'s', "06-11 09:00", P}, {'p', "06-11 09:30"}, {'p', "06-11 09:40"}, {'e', "06-11 10:30"}},
       {"06-11 09:00|06-11 10:30|80|10|06-11"},
       "plain:80"},
      {"paused",
       {{'s', "06-11 09:00", P}, {'p', "06-11 09:30:45"}},
       {"06-11 09:00|running|0|0|06-11|paused since 06-11 09:30"},
       ""},
      {"a stop while paused counts the open pause",
       {{'s', "06-11 09:00", P}, {'p', "06-11 10:00"}, {'e', "06-11 10:30"}},
       {"06-11 09:00|06-11 10:30|60|30|06-11"},
       "plain:60"},
      {"a pause over the whole record keeps one minute",
       {{'s', "06-11 09:00", P}, {'p', "06-11 09:00"}, {'e', "06-11 10:30"}},
       {"06-11 09:00|06-11 10:30|1|89|06-11"},
       "plain:1"},
      // Rounding.
      {"a quarter of an hour: 62 minutes become 75",
       {{'s', "06-11 09:00", kQuarter}, {'e', "06-11 10:02"}},
       {"06-11 09:00|06-11 10:15|75|0|06-11|before 06-11 10:02"},
       "quarter:75"},
      {"the end moves by the minutes and the pause",
       {{'s', "06-11 09:00", kQuarter}, {'p', "06-11 09:10"}, {'p', "06-11 09:20"}, {'e', "06-11 10:12"}},
       {"06-11 09:00|06-11 10:25|75|10|06-11|before 06-11 10:12"},
       "quarter:75"},
      {"exactly a quarter stays",
       {{'s', "06-11 09:00", kQuarter}, {'e', "06-11 09:15"}},
       {"06-11 09:00|06-11 09:15|15|0|06-11"},
       "quarter:15"},
      {"a subproject rounds as the parent it takes its prices from",
       {{'s', "06-11 09:00", kChild}, {'e', "06-11 10:02"}},
       {"06-11 09:00|06-11 10:15|75|0|06-11|before 06-11 10:02"},
       "child:75"},
      // Midnight.
      {"cut at midnight",
       {{'s', "06-10 22:00", P}, {'e', "06-11 02:00"}},
       {"06-10 22:00|06-11 00:00|120|0|06-10", "06-11 00:00|06-11 02:00|120|0|06-11"},
       "plain:240"},
      {"the pause stays on the first day",
       {{'s', "06-10 22:00", P}, {'p', "06-10 23:00"}, {'p', "06-10 23:30"}, {'e', "06-11 02:00"}},
       {"06-10 22:00|06-11 00:00|90|30|06-10", "06-11 00:00|06-11 02:00|120|0|06-11"},
       "plain:210"},
      {"three dates",
       {{'s', "06-09 22:00", P}, {'e', "06-11 01:00"}},
       {"06-09 22:00|06-10 00:00|120|0|06-09", "06-10 00:00|06-11 00:00|1440|0|06-10",
        "06-11 00:00|06-11 01:00|60|0|06-11"},
       "plain:1620"},
      {"a stop at midnight is no cut",
       {{'s', "06-10 23:00", P}, {'e', "06-11 00:00"}},
       {"06-10 23:00|06-11 00:00|60|0|06-10"},
       "plain:60"},
      // Split.
      {"split of a stopped record shares its pause",
       {{'s', "06-11 09:00", P},
        {'p', "06-11 09:10"},
        {'p', "06-11 09:15"},
        {'e', "06-11 10:00"},
        {'x', "06-11 09:30"}},
       {"06-11 09:00|06-11 09:30|28|2|06-11", "06-11 09:30|06-11 10:00|27|3|06-11"},
       "plain:55"},
      {"split of a running record",
       {{'s', "06-11 09:00", P}, {'x', "06-11 09:30"}},
       {"06-11 09:00|06-11 09:30|30|0|06-11", "06-11 09:30|running|0|0|06-11"},
       "plain:30"},
      {"split of a task's record books both parts on the task",
       {{'s', "06-11 09:00", "task"}, {'e', "06-11 10:00"}, {'x', "06-11 09:20"}},
       {"06-11 09:00|06-11 09:20|20|0|06-11", "06-11 09:20|06-11 10:00|40|0|06-11"},
       "plain:60 task:60"},
      // Refusals leave what was booked before.
      {"a split at the start is refused",
       {{'s', "06-11 09:00", P}, {'e', "06-11 10:00"}, {'x', "06-11 09:00"}},
       {"06-11 09:00|06-11 10:00|60|0|06-11"},
       "plain:60",
       "Split time has to be between"},
      {"a split of a running record after now is refused",
       {{'s', "06-11 09:00", P}, {'x', "06-11 10:31"}},
       {"06-11 09:00|running|0|0|06-11"},
       "",
       "Split time has to be between"},
      {"a stop before the start is refused",
       {{'s', "06-11 09:00", P}, {'e', "06-11 08:59"}},
       {"06-11 09:00|running|0|0|06-11"},
       "",
       "Stop time"},
      {"a resume before the pause is refused",
       {{'s', "06-11 09:00", P}, {'p', "06-11 09:30"}, {'p', "06-11 09:29"}},
       {"06-11 09:00|running|0|0|06-11|paused since 06-11 09:30"},
       "",
       "Resume time"},
      {"nothing to stop", {{'e', "06-11 10:00"}}, {}, "", "no active timestamp found for user: " + kWorker},
      {"nothing to pause", {{'p', "06-11 10:00"}}, {}, "", "no active timestamp found for user: Walter Worker"},
  };
  // One service runs every case; only the database is reset between them.
  TTimeRecordingService service(dm_.get());
  service.SetContext(context_.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    const std::string error = Run(service, c.calls);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      // A refusal is matched by the start of its message, and the whole message is printed on a
      // mismatch.
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(Totals(), c.totals);
    // Also run after refused cases, so a refusal may not leave a total out of step with its
    // records.
    EXPECT_EQ(ovtest::BookkeepingFaults(*db_), std::vector<std::string>{});
  }
}

// A start on a task in state 0 sets it in progress; the stop books the worker's assignment of the project too.
TEST_P(TimeRecordingService, StartSetsTheTaskInProgressAndStopBooksTheAssignment) {
  TTimeRecordingService service(dm_.get());
  service.SetContext(context_.get());
  // ASSERT ends the test when the start fails, since the checks below rest on the running record.
  ASSERT_EQ(Run(service, {{'s', "06-11 09:00", "task"}}), "");
  // The task goes from state 0 to 2 on the start alone, before any stop.
  EXPECT_EQ(Number("select taskstate from todo where todo_nr = :T", {{"T", kTask}}), 2);
  ASSERT_EQ(Run(service, {{'e', "06-11 09:45"}}), "");
  // 09:00 to 09:45 books 45 minutes on the worker's assignment of kPlain, the task's project.
  EXPECT_EQ(Number("select minutesneeded from userprojects where user_nr = :U and project_nr = :P",
                   {{"U", kWorker}, {"P", kPlain}}),
            45);
}

// Instantiates this fixture's TEST_P cases through the project's macro.
OV_INSTANTIATE_BACKENDS(TimeRecordingService);

// The demo database as ovcreatedb makes it, on the day of the pinned clock.
class DemoData : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    if (IsSkipped()) return;
    schema::CreateDemoData(*db_, TCivilDate{2025, 6, 11});
  }
};

// Each user's timer starts on the project of his newest record, as a user starts it on his last project (and as
// the list benchmark's writer starts each member of the team).
TEST_P(DemoData, EachUsersTimerStartsOnTheProjectOfHisNewestRecord) {
  // The demo data must hold records of four users, each of which gets a start below.
  const Keys users = Column(db_->open("select distinct user_nr from times"), "user_nr");
  EXPECT_EQ(users.size(), 4u);
  for (const std::string& user : users) {
    SCOPED_TRACE(user);
    // The project of the user's newest record; times_nr breaks a tie between records starting at
    // the same time, so the pick is stable.
    const std::string project =
        Text("select project_nr from times where user_nr = :U order by fromtime desc, times_nr", {{"U", user}});
    // Only the demo administrator logs in as admin; workgroups are off and the demo workgroup is
    // the main one.
    const auto context = ovtest::LoggedIn(user, user == schema::kDemoAdminUserNr, 0, schema::kDemoWorkgroupNr);
    TTimeRecordingService service(dm_.get());
    service.SetContext(context.get());
    TOVStartRequest request;
    request.start = OVNow();
    request.project_nr = project;
    // A refused start is reported, and the loop goes on with the next user.
    try {
      EXPECT_FALSE(service.Start(request).empty());
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // Four records without an end in all, so after the starts each of the four users has exactly
  // one.
  EXPECT_EQ(Number("select count(*) from times where tilltime is null"), 4);
}

OV_INSTANTIATE_BACKENDS(DemoData);

}  // namespace time_recording_service_test
