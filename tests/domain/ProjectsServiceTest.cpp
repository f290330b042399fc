// The projects service on seeded data, on SQLite and MariaDB: add (main project, subproject, the creator's
// assignment, the workgroup link, 0 minutes whatever is sent), parent checks (no loops, no missing parent),
// update (subprojects follow their main project's client), delete with every cascade, and the list with each
// filter and visibility mode for users in and out of workgroups.
#include "server/domain/Service.Projects.h"

#include "server/core/OVUserrights.h"
#include "tests/domain/EntitiesTestSupport.h"

using namespace entitytest;

namespace projects_service_test {

// Holds the view, add and delete rights granted in SetUp and is assigned to six seeded projects,
// all but kM2. Without a visibility right its lists come down to those assignments, minus the
// archived kM4 and kM3 of the inactive client.
const std::string kMe = Key('A', 1);       // view and add projects, no visibility right
// Its only assignment is kM2, which the user filter cases look for. Without the delete right, its
// attempt on kM2 has to be refused.
const std::string kOther = Key('A', 2);    // no rights
// Its only assignment is kM2, made with the extra argument 1, so the favourites and assigned-to-me
// cases both expect kM2 alone.
const std::string kBoss = Key('A', 3);     // sees all projects
// kM2 is the one project linked to WG1, so workgroup visibility lists only kM2 for this user.
const std::string kGroupie = Key('A', 4);  // sees projects of own workgroups (workgroup WG1)
const std::string kWG1 = Key('D', 1);
const std::string kK1 = Key('C', 1), kK2 = Key('C', 2);
// The seeded projects the list cases are checked against: kM1 is a main project without a time
// account and kS1 is its subproject. kM2 has state 100 and accountmode 2, kM3 belongs to the
// inactive client kK2, kM4 is archived and kMS belongs to the system client. kM5 has state 3 and
// is created late on its day. kS2 is inserted only by the update test, as a cancelled subproject.
const std::string kM1 = Key('E', 1), kS1 = Key('E', 2), kM2 = Key('E', 3), kM3 = Key('E', 4), kM4 = Key('E', 5),
                  kMS = Key('E', 6), kM5 = Key('E', 7), kS2 = Key('E', 8);
// Used as the key of the system client and of the system project; the delete test expects that key
// to be refused.
const std::string kMarker(kOVEmptyGuid);

// Each test gets freshly seeded users, rights, clients, one workgroup and seven projects, on each
// backend named by the instantiation at the end.
class ProjectsService : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    // A run the base marks as skipped gets no seed; every Exec below needs the database the base
    // opened.
    if (IsSkipped()) return;
    User(kMe, "ME");
    User(kOther, "OTHER");
    User(kBoss, "BOSS");
    User(kGroupie, "GROUPIE", "G", "G", 0, 1, kWG1);
    Grant(kMe, {Userright::ProjectsView, Userright::ProjectsAdd, Userright::ProjectsDelete});
    Grant(kBoss, {Userright::ProjectsView, Userright::ProjectsSeeAll});
    Grant(kGroupie, {Userright::ProjectsView, Userright::ProjectsSeeOwnWorkgroups});
    // kK1 is active and named 'Alpha client', which is why a search for Alpha also finds kM2 and
    // kM5, whose own names lack it.
    Exec(*db_, "insert into clients (client_nr, clientname, active) values (:C, 'Alpha client', 1)", {{"C", kK1}});
    // kK2 is inactive, so its project kM3 is left out of every list, even for kBoss.
    Exec(*db_, "insert into clients (client_nr, clientname, active) values (:C, 'Sleeping', 0)", {{"C", kK2}});
    // The system client is inactive: its projects are listed all the same.
    Exec(*db_, "update clients set active = 0 where client_nr = :C", {{"C", kMarker}});
    Exec(*db_, "insert into workgroups (workgroup_nr, groupname) values (:W, 'WG1')", {{"W", kWG1}});
    Member(kGroupie, kWG1);
    // A main project names itself as its parent, while kS1 names kM1. The last two arguments are
    // state and timeaccount, so kM1 is the only main project without a time account.
    Project(kM1, kK1, kM1, "Alpha main", 0, 0);
    Project(kS1, kK1, kM1, "Sub", 0, 1);
    Project(kM2, kK1, kM2, "Second", 100, 1);
    Project(kM3, kK2, kM3, "Of inactive client", 0, 1);
    Project(kM4, kK1, kM4, "Archived", 0, 1);
    Project(kMS, kMarker, kMS, "Of system client", 0, 1);
    Project(kM5, kK1, kM5, "Deferred", 3, 1);
    // Archiving kM4 keeps it out of every list case, although kMe is assigned to it.
    Exec(*db_, "update projects set archived = '2025-01-01 00:00:00' where project_nr = :P", {{"P", kM4}});
    // The billed case filters on accountmode 3 and expects kM2, the only project whose accountmode
    // is set here.
    Exec(*db_, "update projects set accountmode = 2 where project_nr = :P", {{"P", kM2}});
    // One minute before midnight, so the case that filters from and till on this same day finds
    // kM5 only if the till day counts up to its end.
    Exec(*db_, "update projects set date_created = '2025-06-10 23:59:00' where project_nr = :P", {{"P", kM5}});
    // kMe gets six assignments and skips kM2; kM2 goes to kOther, and to kBoss with the extra
    // argument 1.
    for (const auto& p : {kM1, kS1, kM3, kM4, kMS, kM5}) Assign(kMe, p);
    Assign(kOther, kM2);
    Assign(kBoss, kM2, 1);
    // The only workgroup link, which the workgroup visibility cases rely on.
    WorkgroupProject(kWG1, kM2);
  }

  // Writes a live project created by kBoss at a fixed time; tests that need other archive,
  // creation or cancellation values update the row afterwards.
  void Project(const std::string& nr, const std::string& client, const std::string& parent, const std::string& name,
               int state, int timeaccount) {
    Exec(*db_,
         "insert into projects (project_nr, client_nr, parent_project_nr, projectname, state, timeaccount, user_nr,"
         " date_created) values (:P, :C, :PP, :N, :S, :T, :U, '2025-01-01 00:00:00')",
         {{"P", nr}, {"C", client}, {"PP", parent}, {"N", name}, {"S", state}, {"T", timeaccount}, {"U", kBoss}});
  }

  // Lists the project keys that one user sees under the given filter. The paging argument asks for
  // row 0 with size 0, which here returns every matching row, so the total the service keeps must
  // equal the number of rows returned.
  Keys List(const std::string& user, const TProjectsServiceFilterParams& filter, int workgroupMode = 0,
            const std::string& mainWorkgroup = {}) {
    auto context = ovtest::LoggedIn(user, false, workgroupMode, mainWorkgroup);
    TProjectsService service(dm_.get());
    service.SetContext(context.get());
    platform::db::Query query = service.GetAll({0, 0, "", ""}, filter);
    EXPECT_EQ(service.TakeTotalCount(), query.recordCount());
    return Column(query, "project_nr");
  }
};

// Logged in with workgroup mode 2 and WG1 as main workgroup, so the new project is also linked to
// WG1 and records WG1 as its creating workgroup.
TEST_P(ProjectsService, AddMainProjectStartsWithNoMinutesAndAssignsTheCreator) {
  auto context = ovtest::LoggedIn(kMe, false, 2, kWG1);
  TProjectsService service(dm_.get());
  service.SetContext(context.get());
  TOVProject project;
  project.Projectname = "New";
  project.Client_Nr = kK1;
  project.MinutesNeeded = 500;  // a running total is never taken from a request
  // Add fills in the new key on the object passed in, and the checks below read it from there.
  service.Add(project);
  ASSERT_TRUE(OVIsGuidSet(project.PROJECT_NR));
  const platform::db::Params key{{"P", project.PROJECT_NR}};
  // A new main project is stored as its own parent.
  EXPECT_EQ(Text("select parent_project_nr from projects where project_nr = :P", key), project.PROJECT_NR);
  EXPECT_EQ(Number("select minutesneeded from projects where project_nr = :P", key), 0);
  EXPECT_EQ(Text("select user_nr from projects where project_nr = :P", key), kMe);
  // The creator's assignment must be exactly one row: shown in the menu, with zero minutes and not
  // cancelled.
  EXPECT_EQ(Number("select count(*) from userprojects where project_nr = :P and user_nr = :U and menuitem = 1 and"
                   " minutesneeded = 0 and storniert is null",
                   {{"P", project.PROJECT_NR}, {"U", kMe}}),
            1);
  EXPECT_EQ(Number("select count(*) from workgroupprojects where project_nr = :P and workgroup_nr = :W",
                   {{"P", project.PROJECT_NR}, {"W", kWG1}}),
            1);
  EXPECT_EQ(Text("select created_workgroup_nr from projects where project_nr = :P", key), kWG1);
}

TEST_P(ProjectsService, AddSubprojectSwitchesTheParentsTimeAccountOffAndInheritsItsClient) {
  // Turning the parent's time account on first makes the switch back to 0 by Add observable.
  Exec(*db_, "update projects set timeaccount = 1 where project_nr = :P", {{"P", kM1}});
  // With the only sibling at order 4, the new subproject is expected at 5, one past the highest.
  Exec(*db_, "update projects set subprojectorder = 4 where project_nr = :P", {{"P", kS1}});
  auto context = ovtest::LoggedIn(kMe);
  TProjectsService service(dm_.get());
  service.SetContext(context.get());
  TOVProject project;
  project.Projectname = "Sub two";
  project.Parent_Project_Nr = kM1;
  // No client is given, so it is taken from the parent kM1, whose client is kK1.
  service.Add(project);
  EXPECT_EQ(Number("select timeaccount from projects where project_nr = :P", {{"P", kM1}}), 0);
  // GetByNR also returns the main project's name, read from the parent row.
  auto stored = service.GetByNR(project.PROJECT_NR);
  EXPECT_EQ(stored->Client_Nr, kK1);
  EXPECT_EQ(stored->SubprojectOrder, 5);
  EXPECT_EQ(stored->mainprojectname, "Alpha main");
  EXPECT_EQ(stored->Parent_Project_Nr, kM1);
}

TEST_P(ProjectsService, ParentsMustExistAndNeverFormALoop) {
  auto context = ovtest::LoggedIn(kMe);
  TProjectsService service(dm_.get());
  service.SetContext(context.get());
  TOVProject orphan;
  orphan.Projectname = "Orphan";
  orphan.Client_Nr = kK1;
  // No project was seeded under this key.
  orphan.Parent_Project_Nr = Key('E', 99);
  // The inner handler checks the message and rethrows, so EXPECT_THROW still sees the exception
  // type; the same pattern recurs below.
  EXPECT_THROW(
      try { service.Add(orphan); } catch (const EServiceMissing& e) {
        EXPECT_STREQ(e.what(), "Parent project not found");
        throw;
      },
      EServiceMissing);
  // A refused add leaves no row behind.
  EXPECT_EQ(Number("select count(*) from projects where projectname = 'Orphan'"), 0);

  // The main project may not become a subproject of its own subproject.
  auto main = service.GetByNR(kM1);
  // kS1's parent is kM1, so this would make kM1 its own grandparent.
  main->Parent_Project_Nr = kS1;
  EXPECT_THROW(
      try { service.Update(*main); } catch (const EServiceRefused& e) {
        EXPECT_STREQ(e.what(), "A project can not be a subproject of itself or of one of its subprojects");
        throw;
      },
      EServiceRefused);
  // After the refusal, the stored row still names itself as parent.
  EXPECT_EQ(Text("select parent_project_nr from projects where project_nr = :P", {{"P", kM1}}), kM1);

  // A loop already in the stored data ends the walk up the chain.
  Exec(*db_, "update projects set parent_project_nr = :A where project_nr = :B", {{"A", kM3}, {"B", kM2}});
  // kM2 and kM3 now name each other. The walk from kM2 lists each of them once and stops before it
  // would revisit kM2. The walk from kS1 stops at kM1, which names itself.
  Exec(*db_, "update projects set parent_project_nr = :B where project_nr = :A", {{"A", kM3}, {"B", kM2}});
  EXPECT_EQ(OVProjectChain(*db_, kM2), (std::vector<std::string>{kM2, kM3}));
  EXPECT_EQ(OVProjectChain(*db_, kS1), (std::vector<std::string>{kS1, kM1}));
}

TEST_P(ProjectsService, UpdateOfAMainProjectMovesItsLiveSubprojectsToItsClient) {
  // A cancelled subproject of kM1, still on kK1.
  Project(kS2, kK1, kM1, "Deleted sub", 0, 1);
  Exec(*db_, "update projects set storniert = '2025-01-01 00:00:00' where project_nr = :P", {{"P", kS2}});
  auto context = ovtest::LoggedIn(kMe);
  TProjectsService service(dm_.get());
  service.SetContext(context.get());
  auto main = service.GetByNR(kM1);
  // Moving kM1 to kK2 is expected to take the live kS1 along and leave the cancelled kS2 on kK1.
  // The 999 minutes sent are not stored, so kM1 stays at 0.
  main->Client_Nr = kK2;
  main->MinutesNeeded = 999;
  service.Update(*main);
  EXPECT_EQ(Text("select client_nr from projects where project_nr = :P", {{"P", kS1}}), kK2);
  EXPECT_EQ(Text("select client_nr from projects where project_nr = :P", {{"P", kS2}}), kK1);
  EXPECT_EQ(Number("select minutesneeded from projects where project_nr = :P", {{"P", kM1}}), 0);

  TOVProject missing;
  // This key was never seeded, so Update finds no row.
  missing.PROJECT_NR = Key('E', 77);
  missing.Projectname = "x";
  missing.Client_Nr = kK1;
  missing.user_nr = kMe;
  EXPECT_THROW(
      try { service.Update(missing); } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Project not found");
        throw;
      },
      std::runtime_error);
  // The key exists but Projectname is left empty, so the refusal comes from the name check.
  TOVProject nameless;
  nameless.PROJECT_NR = kM2;
  nameless.Client_Nr = kK1;
  nameless.user_nr = kMe;
  EXPECT_THROW(
      try { service.Update(nameless); } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Projectname must not be empty");
        throw;
      },
      std::runtime_error);
}

TEST_P(ProjectsService, DeleteMarksEverythingThatHangsOnTheProjectButNotItsSubprojects) {
  // Time of an earlier cancellation that Delete has to keep as it is.
  const std::string earlier = "2020-01-02 03:04:05";
  // Three time records follow: a live one on kM1, one on kM1 cancelled earlier by kOther, and a
  // live one on the subproject kS1.
  Exec(*db_, "insert into times (times_nr, project_nr, user_nr) values (:K, :P, :U)",
       {{"K", Key('1', 1)}, {"P", kM1}, {"U", kMe}});
  Exec(*db_,
       "insert into times (times_nr, project_nr, user_nr, storniert, storniertvon_nr) values (:K, :P, :U, :D, :U)",
       {{"K", Key('1', 2)}, {"P", kM1}, {"U", kOther}, {"D", earlier}});
  Exec(*db_, "insert into times (times_nr, project_nr, user_nr) values (:K, :P, :U)",
       {{"K", Key('1', 3)}, {"P", kS1}, {"U", kMe}});
  Exec(*db_, "insert into todo (todo_nr, project_nr, text) values (:K, :P, 'T')", {{"K", Key('2', 1)}, {"P", kM1}});
  Exec(*db_, "insert into notes (note_nr, project_nr) values (:K, :P)", {{"K", Key('3', 1)}, {"P", kM1}});
  Exec(*db_, "insert into projectitems (projectitem_nr, project_nr) values (:K, :P)", {{"K", Key('B', 1)}, {"P", kM1}});
  // Document F1 hangs on kM1 through its link row; F2 is linked to kM2 and has to stay live.
  Exec(*db_, "insert into documents (document_nr, title) values (:K, 'D')", {{"K", Key('F', 1)}});
  Exec(*db_, "insert into documents (document_nr, title) values (:K, 'Elsewhere')", {{"K", Key('F', 2)}});
  Exec(*db_, "insert into documentprojects (documentproject_nr, document_nr, project_nr) values (:K, :D, :P)",
       {{"K", Key('F', 11)}, {"D", Key('F', 1)}, {"P", kM1}});
  Exec(*db_, "insert into documentprojects (documentproject_nr, document_nr, project_nr) values (:K, :D, :P)",
       {{"K", Key('F', 12)}, {"D", Key('F', 2)}, {"P", kM2}});

  auto context = ovtest::LoggedIn(kMe);
  TProjectsService service(dm_.get());
  service.SetContext(context.get());
  auto project = service.GetByNR(kM1);
  // Delete runs as kMe, so every row it cancels should name kMe as the user who cancelled it.
  service.Delete(*project);

  // Reads who cancelled a row and looks only at rows that carry a cancellation time; table and key
  // names are fixed strings from the calls below.
  auto deletedBy = [&](const std::string& table, const std::string& key, const std::string& nr) {
    return Text("select storniertvon_nr from " + table + " where " + key + " = :K and storniert is not null",
                {{"K", nr}});
  };
  EXPECT_EQ(deletedBy("projects", "project_nr", kM1), kMe);
  EXPECT_EQ(deletedBy("times", "times_nr", Key('1', 1)), kMe);
  EXPECT_EQ(deletedBy("times", "times_nr", Key('1', 2)), kOther);  // deleted before: stays as it was
  // Only the first ten characters, the date, are compared, so the check does not depend on how
  // each backend formats the time part.
  EXPECT_EQ(Text("select storniert from times where times_nr = :K", {{"K", Key('1', 2)}}).substr(0, 10), "2020-01-02");
  EXPECT_EQ(deletedBy("todo", "todo_nr", Key('2', 1)), kMe);
  EXPECT_EQ(deletedBy("notes", "note_nr", Key('3', 1)), kMe);
  EXPECT_EQ(deletedBy("projectitems", "projectitem_nr", Key('B', 1)), kMe);
  EXPECT_EQ(deletedBy("documents", "document_nr", Key('F', 1)), kMe);
  // Assignments and document links carry only the time.
  EXPECT_EQ(Number("select count(*) from userprojects where project_nr = :P and storniert is null", {{"P", kM1}}), 0);
  EXPECT_EQ(Number("select count(*) from documentprojects where project_nr = :P and storniert is not null"
                   " and storniertvon_nr is null",
                   {{"P", kM1}}),
            1);
  // Untouched: the subproject with its records, other projects' documents.
  EXPECT_EQ(Number("select count(*) from projects where project_nr = :P and storniert is null", {{"P", kS1}}), 1);
  EXPECT_EQ(Number("select count(*) from times where times_nr = :K and storniert is null", {{"K", Key('1', 3)}}), 1);
  EXPECT_EQ(Number("select count(*) from documents where document_nr = :K and storniert is null", {{"K", Key('F', 2)}}),
            1);

  // Deleting under the system project's key is refused, with a message that names that key.
  TOVProject system;
  system.PROJECT_NR = kMarker;
  EXPECT_THROW(
      try { service.Delete(system); } catch (const EServiceRefused& e) {
        EXPECT_EQ(std::string(e.what()), "The System Project " + kMarker + " can not be deleted");
        throw;
      },
      EServiceRefused);
  // The same service is switched to kOther, who lacks the delete right, so kM2 must stay live.
  auto other = ovtest::LoggedIn(kOther);
  service.SetContext(other.get());
  auto second = std::make_unique<TOVProject>();
  second->PROJECT_NR = kM2;
  EXPECT_THROW(service.Delete(*second), EServiceRefused);
  EXPECT_EQ(Number("select count(*) from projects where project_nr = :P and storniert is null", {{"P", kM2}}), 1);
}

TEST_P(ProjectsService, ListShowsExactlyTheRowsOfEachFilterAndVisibility) {
  using F = TProjectsServiceFilterParams;
  // Every case starts from ovvmAll and changes only what it tests.
  auto with = [](auto change) {
    F filter;
    filter.visibility = ovvmAll;
    change(filter);
    return filter;
  };
  // The workgroup mode and main workgroup default to 0 and none, and List passes them on to the
  // login.
  struct Case {
    const char* name;
    std::string user;
    F filter;
    Keys expected;
    int workgroupMode = 0;
    std::string mainWorkgroup = {};
  };
  // Against the seed: kM3 (inactive client) and kM4 (archived) never appear, while kMS does
  // despite its inactive system client. The search for Alpha also returns kM2 and kM5 through
  // their client's name, and the search for main returns kS1 through its main project's name. kMe
  // has no visibility right and gets its own assignments even when it asks for all projects and
  // for kOther's.
  const std::vector<Case> cases = {
      {"all", kBoss, with([](F&) {}), {kM1, kS1, kM2, kMS, kM5}},
      {"user", kBoss, with([](F& f) { f.user_nr = kOther; }), {kM2}},
      {"no right asks for all and another user", kMe, with([](F& f) { f.user_nr = kOther; }), {kM1, kS1, kMS, kM5}},
      {"own visibility names another user",
       kBoss,
       with([](F& f) {
         // kBoss may see all projects, so naming kOther under own visibility lists kOther's kM2.
         f.visibility = ovvmOwn;
         f.user_nr = kOther;
       }),
       {kM2}},
      {"timeaccountonly", kBoss, with([](F& f) { f.timeaccountonly = true; }), {kS1, kM2, kMS}},
      {"subprojects of", kBoss, with([](F& f) { f.parent_project_nr = kM1; }), {kS1}},
      {"main projects", kBoss, with([](F& f) { f.mainprojectsonly = true; }), {kM1, kM2, kMS, kM5}},
      {"state", kBoss, with([](F& f) { f.projectstate = 3; }), {kM5}},
      {"billed", kBoss, with([](F& f) { f.accountmode = 3; }), {kM2}},
      {"search", kBoss, with([](F& f) { f.projectname = "Alpha"; }), {kM1, kS1, kM2, kM5}},
      {"search main name", kBoss, with([](F& f) { f.projectname = "main"; }), {kM1, kS1}},
      {"favourites", kBoss, with([](F& f) { f.favoritesonly = true; }), {kM2}},
      {"client", kBoss, with([](F& f) { f.client_nr = kK1; }), {kM1, kS1, kM2, kM5}},
      {"created on the last day",
       kBoss,
       with([](F& f) {
         // From and till on the same day still cover kM5's creation at 23:59 that day.
         f.daterangefrom = TDateTime::fromParts(2025, 6, 10);
         f.daterangetill = TDateTime::fromParts(2025, 6, 10);
       }),
       {kM5}},
      {"assigned to me", kBoss, with([](F& f) { f.assignedtouser = true; }), {kM2}},
      {"own workgroups", kGroupie, with([](F& f) { f.visibility = ovvmWorkgroup; }), {kM2}, 1},
      {"own workgroups, workgroup named",
       kGroupie,
       with([](F& f) {
         // Naming the user's own workgroup gives the same result as leaving it out.
         f.visibility = ovvmWorkgroup;
         f.workgroup_nr = kWG1;
       }),
       {kM2},
       1},
      {"single workgroup: another workgroup only narrows",
       kBoss,
       with([](F& f) {
         // Key('D', 2) names no seeded workgroup. With mode 2 and WG1 as main workgroup, the
         // filter only narrows, so nothing is listed, even for kBoss.
         f.visibility = ovvmWorkgroup;
         f.workgroup_nr = Key('D', 2);
       }),
       {},
       2,
       kWG1},
  };
  // kM2 also records WG1 as its creating workgroup, next to the workgroup link from SetUp.
  Exec(*db_, "update projects set created_workgroup_nr = :W where project_nr = :P", {{"W", kWG1}, {"P", kM2}});
  for (const Case& c : cases) {
    // Names the failing case in the output, since all cases share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(List(c.user, c.filter, c.workgroupMode, c.mainWorkgroup), c.expected);
  }
}

// A workgroup filter, which the workgroup conditions write as a literal, is refused unless it is a key; any other
// filter key is bound as given, so one that is no key names no record and lists nothing.
TEST_P(ProjectsService, KeysThatAreNoGuidsNeverBecomeStatementText) {
  // None of these three strings is a valid key.
  for (const std::string bad : {"x' or '1'='1", "{:ovuser_nr}", "{E0000000-0000-4000-8000-00000000000'}"}) {
    SCOPED_TRACE(bad);
    TProjectsServiceFilterParams filter;
    // With workgroup mode 1, a bad workgroup filter is refused with EServiceInvalidValue.
    filter.workgroup_nr = bad;
    EXPECT_THROW(
        try { List(kBoss, filter, 1); } catch (const EServiceInvalidValue& e) {
          EXPECT_STREQ(e.what(), "Invalid workgroup number");
          throw;
        },
        EServiceInvalidValue);
    filter.workgroup_nr.clear();
    filter.visibility = ovvmAll;
    // A non-empty baseline shows that the empty results below come from the bad key alone.
    ASSERT_FALSE(List(kBoss, filter).empty());
    // Each pointer to member picks one key filter. The bad value is set on a copy, so the other
    // filters stay empty.
    for (std::string TProjectsServiceFilterParams::*key :
         {&TProjectsServiceFilterParams::user_nr, &TProjectsServiceFilterParams::client_nr,
          &TProjectsServiceFilterParams::parent_project_nr, &TProjectsServiceFilterParams::projecttype_nr}) {
      TProjectsServiceFilterParams narrowed = filter;
      narrowed.*key = bad;
      EXPECT_EQ(List(kBoss, narrowed), Keys{});
    }
  }
  // A sort field that is no plain column sorts by the default order.
  auto context = ovtest::LoggedIn(kBoss);
  TProjectsService service(dm_.get());
  service.SetContext(context.get());
  TProjectsServiceFilterParams all;
  all.visibility = ovvmAll;
  // A sort field that is not a plain column falls back to the default order, and the page size of
  // 2 still applies.
  EXPECT_EQ(service.GetAll({0, 2, "p.projectname; drop table projects", "desc"}, all).recordCount(), 2);
  // The query after it still reads rows: sorted by projectstate, the first row's first column is
  // kK1's client name.
  EXPECT_EQ(service.GetAll({0, 0, "projectstate", "desc"}, all).rows().front()[0].asText(), "Alpha client");
}

// Runs every test of the fixture once per backend.
OV_INSTANTIATE_BACKENDS(ProjectsService);

}  // namespace projects_service_test
