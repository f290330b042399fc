// The tasks service on seeded data, on SQLite and MariaDB: numbering (templates skipped, deleted tasks
// counted, 8 concurrent adds never share a number), the state rules, the text-format rule, delete with its
// cascades, and the list with its filters, visibility and task-pool modes; the count-only statement that
// JSON-RPC uses counts what the list shows.
#include "server/domain/Service.Tasks.h"

#include <functional>
#include <thread>

#include "platform/db/Error.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVUserrights.h"
#include "tests/domain/EntitiesTestSupport.h"

using namespace entitytest;

namespace tasks_service_test {

const std::string kMe = Key('A', 1);      // view, add, edit, delete tasks; no visibility right; on P1
const std::string kOther = Key('A', 2);   // no rights
const std::string kBoss = Key('A', 3);    // sees all tasks
const std::string kPooler = Key('A', 4);  // sees the task pool, no visibility right
const std::string kP1 = Key('E', 1), kP2 = Key('E', 2);
const std::string kMarker(kOVEmptyGuid);
std::string T(int n) { return Key('D', n); }

class TasksService : public EntitiesTest {
 protected:
  // Seeds four users, two projects and seven tasks whose numbers, states, owners and dates the
  // expectations below depend on; a change here changes many expected lists.
  void SetUp() override {
    EntitiesTest::SetUp();
    // A backend the base fixture skipped gets no seed data, so the inserts below never run against
    // it.
    if (IsSkipped()) return;
    User(kMe, "ME");
    User(kOther, "OTHER");
    User(kBoss, "BOSS");
    User(kPooler, "POOLER");
    Grant(kMe, {Userright::TasksView, Userright::TasksAdd, Userright::TasksEdit, Userright::TasksDelete});
    Grant(kBoss, {Userright::TasksView, Userright::TasksSeeAll, Userright::TasksSeePool});
    Grant(kPooler, {Userright::TasksView, Userright::TasksSeePool});
    for (const auto& p : {kP1, kP2}) {
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, state) values (:P, :C, :P, "
           "'P', 0)",
           {{"P", p}, {"C", kMarker}});
    }
    // P2's state is set apart from P1's, and the list cases whose names say "of open projects"
    // drop task 5, the only task on P2.
    Exec(*db_, "update projects set state = 3 where project_nr = :P", {{"P", kP2}});
    // ME works on P1: the project his new and changed tasks name must be one he sees.
    Assign(kMe, kP1);
    // 1 mine, open, number 42; 2 mine, done; 3 other's, "42" in its subject; 4 pool; 5 other's, overdue, unread;
    // 6 deleted mine; 7 a template with a high number.
    Task(1, kP1, kMe, 42, 2, "Write", "", "2025-06-20 00:00:00");
    Task(2, kP1, kMe, 43, 6, "Done", "2025-06-01 00:00:00", "");
    Task(3, kP1, kOther, 44, 0, "Call 42 people", "", "");
    Task(4, kP1, kMarker, 45, 0, "Pool task", "", "");
    Task(5, kP2, kOther, 46, 5, "Overdue", "", "2025-06-01 00:00:00");
    Task(6, kP1, kMe, 47, 0, "Deleted", "", "");
    // Task 6 is marked deleted but keeps number 47, which still counts when the next number is
    // chosen, so new tasks start at 48.
    Exec(*db_, "update todo set storniert = '2025-01-01 00:00:00' where todo_nr = :T", {{"T", T(6)}});
    Task(7, kP1, kMe, 900, 0, "Template", "", "");
    // The template's 900 would make the next number 901 if templates counted; the tests expect 48.
    Exec(*db_, "update todo set istemplate = 1, storniert = '2025-01-01 00:00:00' where todo_nr = :T", {{"T", T(7)}});
    // Every task but 5 gets a read date, so the "unread" filter can only match task 5.
    Exec(*db_, "update todo set readdate = '2025-06-02 00:00:00' where todo_nr <> :T", {{"T", T(5)}});
    // The same creator on every row keeps the creator column from telling tasks apart in any
    // filter.
    Exec(*db_, "update todo set creator_nr = :U", {{"U", kMarker}});
  }

  // Inserts one task row with a fixed body and category; an empty done or due string is stored as
  // a typed NULL, not as an empty text.
  void Task(int n, const std::string& project, const std::string& user, int number, int state, const std::string& text,
            const std::string& done, const std::string& due) {
    using platform::db::Value;
    Exec(*db_,
         "insert into todo (todo_nr, project_nr, user_nr, todonumber, taskstate, text, comment, donedate, tobedonetill,"
         " todocategory_nr, istemplate) values (:K, :P, :U, :N, :S, :TX, 'body', :D, :DUE, :CAT, 0)",
         {{"K", T(n)},
          {"P", project},
          {"U", user},
          {"N", number},
          {"S", state},
          {"TX", text},
          {"D", done.empty() ? Value::null(platform::db::FieldType::Text) : Value(done)},
          {"DUE", due.empty() ? Value::null(platform::db::FieldType::Text) : Value(due)},
          {"CAT", kMarker}});
  }

  // Built when the fixture is constructed, so the ME login exists before SetUp runs; Service()
  // hands this context to each service it makes.
  std::unique_ptr<platform::web::WebContext> context_ = ovtest::LoggedIn(kMe);
  std::unique_ptr<TTasksService> Service() {
    auto service = std::make_unique<TTasksService>(dm_.get());
    service->SetContext(context_.get());
    return service;
  }

  // Lists as the given user with a fresh login and service, then checks that the count-only
  // statement and the service's total agree with the row count before returning the task keys in
  // list order.
  Keys List(const std::string& user, const TTasksServiceFilterParams& filter, const std::string& sort = "") {
    auto context = ovtest::LoggedIn(user);
    TTasksService service(dm_.get());
    service.SetContext(context.get());
    platform::db::Query query = service.GetAll({0, 0, sort, ""}, filter);
    // The count JSON-RPC asks for is the list's total.
    TOVDataset count;
    // The true argument asks for the count form of the same query, which yields one row whose
    // first column is the total.
    PrepareTasksQuery(dm_->Connection(), context.get(), count, filter, true, sort);
    platform::db::Query counted = dm_->Connection().open(count.SQL, count.Params);
    EXPECT_EQ(counted.value(0).asInt(), query.recordCount());
    EXPECT_EQ(service.TakeTotalCount(), query.recordCount());
    return Column(query, "todo_nr");
  }
};

// Add ignores the caller's number 5 and assigns the next one; the format, body, minutes and note
// count are also not stored as given.
TEST_P(TasksService, AddNumbersAfterTheHighestRealTaskAndStartsWithNothingRecorded) {
  auto owned = Service();
  TTasksService& service = *owned;
  TOVTask task;
  task.project_nr = kP1;
  task.Subject = "New";
  task.Body = "line%0Atwo";
  task.TaskNumber = 5;
  task.Textformat = 1;
  task.MinutesNeeded = 300;
  task.notecount = 9;
  service.Add(task);
  // The highest real number is 47 (the deleted task 6), so 47 + 1 = 48.
  EXPECT_EQ(task.TaskNumber, 48);  // the deleted 47 counts, the template's 900 does not
  auto stored = service.GetByNR(task.todo_nr);
  EXPECT_EQ(stored->TaskNumber, 48);
  // Textformat 1 comes back as 2, and the "%0A" in the body comes back as a CRLF line break.
  EXPECT_EQ(stored->Textformat, 2);
  EXPECT_EQ(stored->Body, "line\r\ntwo");
  // Minutes needed and the note count are reset to 0 on add, whatever the caller sent.
  EXPECT_EQ(stored->MinutesNeeded, 0);
  EXPECT_EQ(stored->notecount, 0);
  // No user was set on the task, so it goes to the calling user.
  EXPECT_EQ(stored->user_nr, kMe);

  TOVTask projectless;
  projectless.Subject = "x";
  EXPECT_THROW(
      try { service.Add(projectless); } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PROJECT_NR must not be empty");
        throw;
      },
      std::runtime_error);
}

// A task may go to a colleague, but only on a project the caller sees: P2 is not his.
TEST_P(TasksService, TasksStayOnProjectsTheCallerSees) {
  auto owned = Service();
  TTasksService& service = *owned;
  // Turns a call into its exception message, or "stored" when it returns normally, so refusals and
  // successes compare as strings.
  auto refusal = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("stored");
  };
  const std::int64_t before = Number("select count(*) from todo");
  TOVTask elsewhere;
  elsewhere.project_nr = kP2;
  elsewhere.Subject = "Elsewhere";
  EXPECT_EQ(refusal([&] { service.Add(elsewhere); }), "Project is not assigned to user");
  // An unchanged row count shows the refused add wrote nothing.
  EXPECT_EQ(Number("select count(*) from todo"), before);

  TOVTask forColleague;
  forColleague.project_nr = kP1;
  forColleague.user_nr = kOther;
  forColleague.Subject = "For a colleague";
  EXPECT_EQ(refusal([&] { service.Add(forColleague); }), "stored");
  // Another user as owner is accepted because the project is P1, which ME is assigned to.
  EXPECT_EQ(Text("select user_nr from todo where todo_nr = :T", {{"T", forColleague.todo_nr}}), kOther);

  auto task = service.GetByNR(T(1));
  task->project_nr = kP2;
  // Moving an existing task to P2 is refused like an add, and the stored project stays P1.
  EXPECT_EQ(refusal([&] { service.Update(*task); }), "Project is not assigned to user");
  EXPECT_EQ(Text("select project_nr from todo where todo_nr = :T", {{"T", T(1)}}), kP1);
}

TEST_P(TasksService, EightConcurrentAddsNeverShareANumber) {
  std::vector<std::thread> threads;
  std::vector<int> numbers(8, -1);
  std::vector<std::string> errors(8);
  for (int i = 0; i < 8; ++i) {
    // Each thread opens its own data module on the shared connection and its own login, so the
    // adds contend only in the database.
    threads.emplace_back([&, i] {
      try {
        TdmMain dm(connection_);
        auto context = ovtest::LoggedIn(kMe);
        TTasksService service(&dm);
        service.SetContext(context.get());
        TOVTask task;
        task.project_nr = kP1;
        task.Subject = "Concurrent " + std::to_string(i);
        service.Add(task);
        numbers[static_cast<std::size_t>(i)] = task.TaskNumber;
      } catch (const std::exception& e) {
        // Exceptions are caught and kept, since one escaping a std::thread would end the process,
        // and assertions are checked after join.
        errors[static_cast<std::size_t>(i)] = e.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& error : errors) EXPECT_EQ(error, "");
  // A set of eight values equal to 48..55 means all eight numbers are distinct and follow on from
  // 47 with no gap.
  EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()), (std::set<int>{48, 49, 50, 51, 52, 53, 54, 55}));
}

// Which failures run a transaction again: only those after which the server rolled it back whole.
TEST(TransactionRetry, OnlyRolledBackTransactionsRunAgain) {
  using platform::db::DbError;
  // A deadlock with SQLSTATE 40001 is retried, as is a 40001 serialization failure with no vendor
  // code.
  EXPECT_TRUE(OVIsRetriableTransactionFailure(DbError("Deadlock found when trying to get lock", "", 1213, "40001")));
  EXPECT_TRUE(OVIsRetriableTransactionFailure(DbError("serialization failure", "", 0, "40001")));
  // A duplicate key (23000) and a lost connection are not retried.
  EXPECT_FALSE(OVIsRetriableTransactionFailure(DbError("Duplicate entry", "", 1062, "23000")));
  EXPECT_FALSE(OVIsRetriableTransactionFailure(DbError("Lost connection to server during query", "", 2013)));
  // A plain runtime_error is not retried even though its message mentions a deadlock, so the
  // decision rests on the database error, not on the text.
  EXPECT_FALSE(OVIsRetriableTransactionFailure(std::runtime_error("Deadlock in a message only")));
}

TEST_P(TasksService, DoneDateFollowsTheStateAndNumberZeroIsRenumbered) {
  auto owned = Service();
  TTasksService& service = *owned;
  auto task = service.GetByNR(T(1));
  task->Taskstate = 6;
  service.Update(*task);
  // Setting state 6 writes the done date from the clock the fixture pins.
  EXPECT_EQ(Text("select donedate from todo where todo_nr = :T", {{"T", T(1)}}).substr(0, 16), "2025-06-11 10:30");
  pin_.reset();
  // The clock moves a day ahead so that a rewritten done date would show up in the next check.
  pin_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 6, 12, 9, 0));
  task = service.GetByNR(T(1));
  // Saving with the state still 6 keeps the first done date.
  service.Update(*task);  // done again: the date stays
  EXPECT_EQ(Text("select donedate from todo where todo_nr = :T", {{"T", T(1)}}).substr(0, 16), "2025-06-11 10:30");
  task->Taskstate = 2;
  task->TaskNumber = 0;
  // Leaving state 6 clears the done date, and number 0 is replaced by the next free number, 48.
  service.Update(*task);
  EXPECT_EQ(Text("select donedate from todo where todo_nr = :T", {{"T", T(1)}}), "<null>");
  EXPECT_EQ(Number("select todonumber from todo where todo_nr = :T", {{"T", T(1)}}), 48);
}

TEST_P(TasksService, BodiesInAnotherFormatAreNeverOverwrittenAndCountersStay) {
  // Gives task 1 textformat 1, a body and a note count of 3 directly in the table, so the service
  // reads them back on GetByNR.
  Exec(*db_, "update todo set textformat = 1, comment = 'rich', notecount = 3 where todo_nr = :T", {{"T", T(1)}});
  auto owned = Service();
  TTasksService& service = *owned;
  auto task = service.GetByNR(T(1));
  task->Body = "plain";
  task->Subject = "Renamed";
  task->notecount = 0;
  // The loaded task still has format 1, so the plain body is not written while the subject is, and
  // the sent note count 0 is ignored.
  service.Update(*task);
  EXPECT_EQ(Text("select comment from todo where todo_nr = :T", {{"T", T(1)}}), "rich");
  EXPECT_EQ(Text("select text from todo where todo_nr = :T", {{"T", T(1)}}), "Renamed");
  EXPECT_EQ(Number("select notecount from todo where todo_nr = :T", {{"T", T(1)}}), 3);
  task->Textformat = 2;
  service.Update(*task);
  // Once the task says format 2, the body is written.
  EXPECT_EQ(Text("select comment from todo where todo_nr = :T", {{"T", T(1)}}), "plain");
}

TEST_P(TasksService, DeleteMarksRecordsNotesDocumentsAndLinks) {
  // Links a time record, a note and, through documentprojects, a document to task 1, so the delete
  // has something to cascade to.
  Exec(*db_, "insert into times (times_nr, project_nr, user_nr, todo_nr) values (:K, :P, :U, :T)",
       {{"K", Key('1', 1)}, {"P", kP1}, {"U", kMe}, {"T", T(1)}});
  Exec(*db_, "insert into notes (note_nr, todo_nr) values (:K, :T)", {{"K", Key('3', 1)}, {"T", T(1)}});
  Exec(*db_, "insert into documents (document_nr, title) values (:K, 'D')", {{"K", Key('F', 1)}});
  Exec(*db_, "insert into documentprojects (documentproject_nr, document_nr, todo_nr) values (:K, :D, :T)",
       {{"K", Key('F', 11)}, {"D", Key('F', 1)}, {"T", T(1)}});
  auto owned = Service();
  TTasksService& service = *owned;
  auto task = service.GetByNR(T(1));
  service.Delete(*task);
  for (const auto& [table, key, nr] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"todo", "todo_nr", T(1)},
           {"times", "times_nr", Key('1', 1)},
           {"notes", "note_nr", Key('3', 1)},
           {"documents", "document_nr", Key('F', 1)},
           {"documentprojects", "documentproject_nr", Key('F', 11)}}) {
    // Each table's row must now carry a deletion date; none of the rows is removed.
    EXPECT_EQ(
        Number("select count(*) from " + table + " where " + key + " = :K and storniert is not null", {{"K", nr}}), 1)
        << table;
  }
  // A task marked deleted can no longer be fetched by key.
  EXPECT_THROW(service.GetByNR(T(1)), EServiceException);
  TOVTask system;
  // A task whose key is the marker value is refused with a message that names the key.
  system.todo_nr = kMarker;
  EXPECT_THROW(
      try { service.Delete(system); } catch (const EServiceRefused& e) {
        EXPECT_EQ(std::string(e.what()), "The System Task " + kMarker + " can not be deleted");
        throw;
      },
      EServiceRefused);
}

TEST_P(TasksService, ListShowsExactlyTheRowsOfEachFilterVisibilityAndPoolMode) {
  using F = TTasksServiceFilterParams;
  // Builds a filter with the given visibility and pool mode, then applies the case's own change on
  // top.
  auto with = [](TOVVisibilityMode visibility, TTaskpoolMode pool, auto change) {
    F filter;
    filter.visibility = visibility;
    filter.taskpoolmode = pool;
    change(filter);
    return filter;
  };
  auto none = [](F&) {};
  struct Case {
    const char* name;
    std::string user;
    F filter;
    Keys expected;
    std::string sort = {};
  };
  // Tasks 6 and 7 are deleted and appear in no case; task 4 appears only in pool modes, and only
  // to users with the pool right.
  const std::vector<Case> cases = {
      {"own", kMe, with(ovvmOwn, ovftpOff, none), {T(1), T(2)}},
      {"own names another user", kMe, with(ovvmAll, ovftpOff, [&](F& f) { f.user_nr = kOther; }), {T(1), T(2)}},
      {"all", kBoss, with(ovvmAll, ovftpOff, none), {T(1), T(2), T(3), T(5)}},
      {"all, one user", kBoss, with(ovvmAll, ovftpOff, [&](F& f) { f.user_nr = kOther; }), {T(3), T(5)}},
      {"all with pool", kBoss, with(ovvmAll, ovftpMixed, none), {T(1), T(2), T(3), T(4), T(5)}},
      {"pool only with the right", kPooler, with(ovvmOwn, ovftpOnly, none), {T(4)}},
      {"pool only without the right", kMe, with(ovvmOwn, ovftpOnly, none), {}},
      {"pool mixed with the right", kPooler, with(ovvmOwn, ovftpMixed, none), {T(4)}},
      {"pool mixed without the right", kMe, with(ovvmOwn, ovftpMixed, none), {T(1), T(2)}},
      {"search number or text", kBoss, with(ovvmAll, ovftpOff, [](F& f) { f.search = "42"; }), {T(1), T(3)}},
      {"open in progress", kBoss, with(ovvmAll, ovftpOff, [](F& f) { f.taskstate = -4; }), {T(1), T(5)}},
      {"open of open projects", kBoss, with(ovvmAll, ovftpOff, [](F& f) { f.taskstate = -5; }), {T(1), T(3)}},
      {"overdue of open projects", kBoss, with(ovvmAll, ovftpOff, [](F& f) { f.taskstate = -6; }), {}},
      {"open", kBoss, with(ovvmAll, ovftpOff, [](F& f) { f.taskstate = -3; }), {T(1), T(3), T(5)}},
      {"unread", kBoss, with(ovvmAll, ovftpOff, [](F& f) { f.taskstate = -2; }), {T(5)}},
      {"state", kBoss, with(ovvmAll, ovftpOff, [](F& f) { f.taskstate = 6; }), {T(2)}},
      {"project", kBoss, with(ovvmAll, ovftpOff, [&](F& f) { f.project_nr = kP2; }), {T(5)}},
      {"sorted by due date", kBoss, with(ovvmAll, ovftpOff, none), {T(1), T(5)}, "tobedonetill"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output, since all cases share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(List(c.user, c.filter, c.sort), c.expected);
  }
  F bad;
  // A workgroup key holding SQL text is refused with EServiceInvalidValue rather than listed.
  bad.workgroup_nr = "' or 1=1 --";
  EXPECT_THROW(List(kBoss, bad), EServiceInvalidValue);
}

// Runs each TEST_P above once per database backend.
OV_INSTANTIATE_BACKENDS(TasksService);

}  // namespace tasks_service_test
