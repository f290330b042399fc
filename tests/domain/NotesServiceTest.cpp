// The notes service on SQLite and MariaDB: references completed from the task or project (each one the writer
// sees), the order of its checks, the visibility of the list (own notes, all notes, notes of projects in charge) and the same rule
// for reads, updates and deletes by key, the date range, the order, and updates that keep authorship.
#include <gtest/gtest.h>

#include <vector>

#include "server/core/OVUserrights.h"
#include "server/domain/Service.Notes.h"
#include "tests/domain/CataloguesTestSupport.h"

using cataloguetest::Outcome;
using entitytest::Keys;
using ovtest::Exec;
using ovtest::Key;

namespace notes_service_test {

// The value the service stores in a reference column it leaves unset: the "project only" and
// "client only" cases below expect it in the task and project columns. The setup also writes it as
// the task's category.
const std::string kMarker(kOVEmptyGuid);
const std::string kAdmin = Key('A', 1);
const std::string kOwn = Key('A', 2);       // view/add/edit/delete notes only
const std::string kAll = Key('A', 3);       // may see all notes
const std::string kInCharge = Key('A', 4);  // may see the notes of projects he leads
const std::string kClient = Key('C', 1);
const std::string kMain = Key('E', 1);  // led by kInCharge
const std::string kSub = Key('E', 2);   // below kMain
const std::string kOther = Key('E', 3);
const std::string kTask = Key('D', 1);  // of kSub
const std::string kCategory = Key('B', 1);

// Each test runs once per backend, through TEST_P and OV_INSTANTIATE_BACKENDS. SetUp builds four
// users, one client, three projects and one task. Every note names kCategory, so the category
// check never decides an outcome unless a test leaves the category out.
class NotesService : public cataloguetest::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // Once the base fixture reports a skip, nothing below runs, so no statement reaches the
    // database.
    if (IsSkipped()) return;
    User(kAdmin, "ADMIN");
    User(kOwn, "OWN");
    User(kAll, "ALL");
    User(kInCharge, "LEAD");
    // kOwn, kAll and kInCharge get the four note rights. kAdmin gets none and is logged in as
    // admin at the end of SetUp.
    const auto crud = {Userright::NotesView, Userright::NotesAdd, Userright::NotesEdit, Userright::NotesDelete};
    Grant(kOwn, crud);
    Grant(kAll, crud);
    Grant(kAll, {Userright::NotesSeeAll});
    Grant(kInCharge, crud);
    Grant(kInCharge, {Userright::NotesSeeProjectsInCharge});
    // The clients, projects and tasks a note names are ones the writer sees: all of them here.
    for (const std::string& user : {kOwn, kAll, kInCharge})
      Grant(user, {Userright::ClientsView, Userright::ClientsSeeAll, Userright::ProjectsView, Userright::ProjectsSeeAll,
                   Userright::TasksView, Userright::TasksSeeAll});
    Client(kClient, "Meier");
    // kMain and kOther name themselves in the third argument, while kSub names kMain there; that
    // places kSub below kMain, which kInCharge leads.
    Project(kMain, kClient, kMain, kInCharge);
    Project(kSub, kClient, kMain);
    Project(kOther, kClient, kOther);
    // The task belongs to kSub, so a note that names only the task can have kSub and then kClient
    // filled in from it.
    Task(kTask, kSub);
    // The category the notes name: a note names a live one (or none).
    Exec(*db_, "insert into notecategory (notecategory_nr, categoryname) values (:K, 'Anruf')", {{"K", kCategory}});
    // A task of OWN's that the task lists show (they join its user, creator and category).
    Exec(*db_, "update todo set user_nr = :U, creator_nr = :U, todocategory_nr = :M where todo_nr = :T",
         {{"U", kOwn}, {"M", kMarker}, {"T", kTask}});
    // One loop logs in all four users through pointers to the members; only kAdmin gets the admin
    // flag.
    for (const auto& [user, key] : {std::pair{kAdmin, &admin_}, {kOwn, &own_}, {kAll, &all_}, {kInCharge, &lead_}})
      *key = ovtest::LoggedIn(user, user == kAdmin);
  }

  // A note by `creator` (added through the service as that user).
  std::string Note(platform::web::WebContext* creator, const std::string& subject, const std::string& project,
                   const std::string& task = {}, const std::string& client = {}) {
    // Add writes the new key into NOTE_NR of the object passed in, which is why the helper returns
    // note.NOTE_NR after the call.
    TOVNote note;
    note.SUBJECT = subject;
    note.NOTECATEGORY_NR = kCategory;
    note.PROJECT_NR = project;
    note.TODO_NR = task;
    note.CLIENT_NR = client;
    Service<TNotesService>(creator)->Add(note);
    return note.NOTE_NR;
  }
  // Subjects are collected into a set, so the order and repeats of the list do not count here.
  // FiltersDatesAndOrder checks order separately.
  Keys Subjects(platform::web::WebContext* caller, const TNotesServiceFilterParams& filter) {
    Keys subjects;
    for (const auto& note : Service<TNotesService>(caller)->GetAll({0, 0, "", ""}, filter))
      subjects.insert(note->SUBJECT);
    return subjects;
  }

  std::unique_ptr<platform::web::WebContext> admin_, own_, all_, lead_;
};

TEST_P(NotesService, ReferencesAreCompletedBeforeTheChecks) {
  struct Case {
    const char* what;
    std::string client, project, task;
    std::string expectClient, expectProject, expectTask;  // stored
    std::string outcome;
  };
  // "task only" fills project kSub and client kClient from the task. "project only" fills the
  // client and stores the marker for the task. "client only" stores the marker for both. An
  // unknown task fails before any project check. An unknown project fails as unassigned. With
  // nothing at all, the project check fails.
  const std::vector<Case> cases = {
      {"task only", "", "", kTask, kClient, kSub, kTask, "ok"},
      {"project only", "", kSub, "", kClient, kSub, kMarker, "ok"},
      {"client only", kClient, "", "", kClient, kMarker, kMarker, "ok"},
      {"unknown task", "", "", Key('D', 9), "", "", "", "plain: task not found: " + Key('D', 9)},
      {"unknown project", "", Key('E', 9), "", "", "", "", "plain: Project is not assigned to user"},
      {"nothing", "", "", "", "", "", "", "plain: Project must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOVNote note;
    note.SUBJECT = "S";
    note.NOTECATEGORY_NR = kCategory;
    note.CLIENT_NR = c.client;
    note.PROJECT_NR = c.project;
    note.TODO_NR = c.task;
    // A wrong outcome ends the test, because the row read below exists only after a successful
    // Add.
    ASSERT_EQ(Outcome([&] { Service<TNotesService>(own_.get())->Add(note); }), c.outcome);
    if (c.outcome != "ok") continue;
    platform::db::Query row = db_->open(
        "select client_nr, project_nr, todo_nr, tablename from notes where note_nr = :K", {{"K", note.NOTE_NR}});
    EXPECT_EQ(row.value(0).asText(), c.expectClient);
    EXPECT_EQ(row.value(1).asText(), c.expectProject);
    EXPECT_EQ(row.value(2).asText(), c.expectTask);
    // A note added through the service leaves tablename null.
    EXPECT_TRUE(row.value(3).isNull());
  }
  // Neither subject nor category is set on this note, yet the first call reports the subject, so
  // the subject check comes before the category check.
  TOVNote unnamed;
  unnamed.PROJECT_NR = kSub;
  EXPECT_EQ(Outcome([&] { Service<TNotesService>(own_.get())->Add(unnamed); }), "plain: Subject must not be empty");
  unnamed.SUBJECT = "S";
  EXPECT_EQ(Outcome([&] { Service<TNotesService>(own_.get())->Add(unnamed); }),
            "plain: NOTECATEGORY_NR must not be empty");
}

// Four notes: kOwn's and kAll's on kOther, and two by the admin, one on kSub (below the led kMain)
// and one on kOther. kInCharge writes none.
TEST_P(NotesService, EachCallerSeesTheNotesHisRightsAllow) {
  Note(own_.get(), "own", kOther);
  Note(all_.get(), "all", kOther);
  Note(admin_.get(), "on led sub project", kSub);
  Note(admin_.get(), "on other project", kOther);
  struct Case {
    const char* who;
    platform::web::WebContext* caller;
    TOVVisibilityMode visibility;
    std::string user;
    Keys expected;
  };
  // Without its right, "all" is lowered: kOwn's named user kAll is ignored and he sees only his
  // own note, while kInCharge falls back to the projects he leads. The own mode ignores a named
  // user. kOwn's note lies on kOther, which kInCharge does not lead, so filtering by kOwn leaves
  // kInCharge nothing.
  const std::vector<Case> cases = {
      {"own only, asks for all", own_.get(), ovvmAll, kAll, {"own"}},
      {"all right, all", all_.get(), ovvmAll, "", {"own", "all", "on led sub project", "on other project"}},
      {"all right, one creator", all_.get(), ovvmAll, kOwn, {"own"}},
      {"all right, own", all_.get(), ovvmOwn, kOwn, {"all"}},
      {"in charge, asks for all", lead_.get(), ovvmAll, "", {"on led sub project"}},
      {"in charge, one creator", lead_.get(), ovvmInChargeOfProject, kOwn, {}},
      {"in charge, own", lead_.get(), ovvmOwn, "", {}},
  };
  for (const Case& c : cases) {
    TNotesServiceFilterParams filter;
    filter.visibility = c.visibility;
    filter.user_nr = c.user;
    EXPECT_EQ(Subjects(c.caller, filter), c.expected) << c.who;
  }
}

TEST_P(NotesService, KeyAccessFollowsTheListsRule) {
  const std::string ofOther = Note(all_.get(), "not yours", kOther);
  const std::string onLed = Note(all_.get(), "on led project", kSub);
  const std::string mine = Note(own_.get(), "mine", kOther);
  auto own = Service<TNotesService>(own_.get());
  // A note outside the caller's visibility is reported as missing, not refused. Reads carry the
  // "service" kind of error, while updates and deletes carry the "plain" kind.
  EXPECT_EQ(Outcome([&] { own->GetByNR(ofOther); }), "service: Note not found");
  EXPECT_EQ(own->GetByNR(mine)->SUBJECT, "mine");

  // Change and delete of another's note answer as for a missing note and change nothing.
  auto stolen = Service<TNotesService>(all_.get())->GetByNR(ofOther);
  stolen->SUBJECT = "changed";
  EXPECT_EQ(Outcome([&] { own->Update(*stolen); }), "plain: Note not found");
  EXPECT_EQ(Outcome([&] { own->Delete(*stolen); }), "plain: Note not found");
  EXPECT_EQ(Text("select subject from notes where note_nr = :K", {{"K", ofOther}}), "not yours");
  EXPECT_EQ(RowState("notes", "note_nr", ofOther), "live");

  auto lead = Service<TNotesService>(lead_.get());
  // kInCharge reads a note he did not write, because kSub lies below kMain, which he leads.
  EXPECT_EQ(lead->GetByNR(onLed)->SUBJECT, "on led project");
  EXPECT_EQ(Outcome([&] { lead->GetByNR(ofOther); }), "service: Note not found");
  EXPECT_EQ(Service<TNotesService>(all_.get())->GetByNR(mine)->SUBJECT, "mine");
}

TEST_P(NotesService, FiltersDatesAndOrder) {
  // The client note names no project. The task note gets kSub and kClient filled in from the task.
  Note(own_.get(), "client note", "", "", kClient);
  Note(own_.get(), "task note", "", kTask);
  pin_.reset();
  // The clock is pinned to the last minute of 12 June, then to midnight of 13 June, so the two
  // notes fall on either side of the day boundary.
  pin_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 6, 12, 23, 59));
  Note(own_.get(), "late note", kSub);
  pin_.reset();
  pin_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 6, 13, 0, 0));
  Note(own_.get(), "next day", kSub);

  TNotesServiceFilterParams filter;
  filter.client_nr = kClient;
  // The task note carries kClient after completion, yet the client filter leaves it out.
  EXPECT_EQ(Subjects(own_.get(), filter), (Keys{"client note", "late note", "next day"}));  // no task notes
  filter = {};
  filter.todo_nr = kTask;
  EXPECT_EQ(Subjects(own_.get(), filter), Keys{"task note"});
  filter = {};
  filter.daterangefrom = TDateTime::fromDate(2025, 6, 12);
  filter.daterangetill = TDateTime::fromDate(2025, 6, 12);
  // From and till on the same date cover that whole day: 23:59 is in, and 00:00 of the next day is
  // out.
  EXPECT_EQ(Subjects(own_.get(), filter), Keys{"late note"});
  filter = {};
  filter.search = "next";
  EXPECT_EQ(Subjects(own_.get(), filter), Keys{"next day"});

  std::vector<std::string> order;
  for (const auto& note : Service<TNotesService>(own_.get())->GetAll({0, 0, "", ""}, {}))
    order.push_back(note->SUBJECT);
  // With no sort, the notes come back in the order they were added here.
  EXPECT_EQ(order, (std::vector<std::string>{"client note", "task note", "late note", "next day"}));
  order.clear();
  for (const auto& note : Service<TNotesService>(own_.get())->GetAll({0, 0, "subject", "desc"}, {}))
    order.push_back(note->SUBJECT);
  // Sorting by subject descending puts "task note" first, since "t" follows "n", "l" and "c".
  EXPECT_EQ(order.front(), "task note");
}

TEST_P(NotesService, UpdatesKeepAuthorshipAndReviveNothing) {
  const std::string key = Note(own_.get(), "first", kSub);
  auto service = Service<TNotesService>(admin_.get());
  auto note = service->GetByNR(key);
  // A note read by key carries its project's name.
  EXPECT_EQ(note->projectname, "P");
  note->SUBJECT = "second";
  // The creator sent in the body is ignored: the stored creator stays kOwn.
  note->Creator_Nr = kAdmin;
  service->Update(*note);
  EXPECT_EQ(Text("select creator_nr from notes where note_nr = :K", {{"K", key}}), kOwn);
  EXPECT_EQ(Text("select subject from notes where note_nr = :K", {{"K", key}}), "second");
  service->Delete(*note);
  // An update of a deleted note reports it as missing and does not undelete it. The row remains,
  // marked deleted.
  EXPECT_EQ(Outcome([&] { service->Update(*note); }), "plain: Note not found");
  EXPECT_EQ(RowState("notes", "note_nr", key), "deleted");
}

OV_INSTANTIATE_BACKENDS(NotesService);

}  // namespace notes_service_test
