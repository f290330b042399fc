// Catalogue items, workgroups and user groups on SQLite and MariaDB: the catalogue rights for every
// operation, the workgroup list under each workgroup mode and visibility (exact rows or the rights error),
// reads, updates and deletes by key limited to that list, single-right writes, and the user-group list.
#include <functional>
#include <vector>

#include "server/core/OVUserrights.h"
#include "server/domain/Service.CatalogItems.h"
#include "server/domain/Service.Usergroups.h"
#include "server/domain/Service.Workgroups.h"
#include "tests/domain/EntitiesTestSupport.h"

using namespace entitytest;

namespace groups_and_catalogue_test {

const std::string kViewer = Key('A', 1);  // catalogue: view; workgroups: member of W1
const std::string kEditor = Key('A', 2);  // catalogue: edit; workgroups: edit, delete; member of W2
const std::string kAdder = Key('A', 3);   // catalogue: add; workgroups: sees all
const std::string kNobody = Key('A', 4);  // no catalogue or workgroup right
// The three workgroups seeded in SetUp; only W1 and W2 get members, while W3 has none and is tied
// to project kP1, so it can only turn up through the project filter or a right to see all.
const std::string kW1 = Key('B', 1), kW2 = Key('B', 2), kW3 = Key('B', 3);
const std::string kP1 = Key('E', 1);
// Key of the n-th seeded article, shared by Article and the tests so both name the same row.
std::string C(int n) { return Key('C', n); }

// Seeds four users whose rights differ in one point each, four articles (one inactive, one
// deleted), three workgroups with memberships and one project link; every test then checks lists
// and writes against these rows.
class GroupsAndCatalogue : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    // A skipped backend has no usable database, so seeding stops here and the test body is skipped
    // as well.
    if (IsSkipped()) return;
    using namespace Userright;
    User(kViewer, "VIEWER", "V", "V", 0, 1, kW1);
    User(kEditor, "EDITOR");
    User(kAdder, "ADDER");
    User(kNobody, "NOBODY");
    Grant(kViewer, {CatalogitemsView});
    Grant(kEditor, {CatalogitemsEdit, WorkgroupsEdit, WorkgroupsDelete, UsergroupsEdit, UsergroupsDelete});
    Grant(kAdder, {CatalogitemsAdd, WorkgroupsSeeAll});
    // kNobody still holds a right, just none on the catalogue or workgroups, so the refusals below
    // come from the missing catalogue or workgroup right.
    Grant(kNobody, {TasksView});
    // Item numbers 100, 4242, 42 and 7 are chosen so that a search for "42" would hit two rows,
    // one of them inactive.
    Article(1, "Zinc plate", 100, 1);
    Article(2, "anchor bolt", 4242, 1);
    Article(3, "Inactive drill", 42, 0);
    Article(4, "Deleted saw", 7, 1);
    // Only the deletion stamp is set, so the article stays in the table but must drop out of every
    // list and read.
    Exec(*db_, "update catalogitems set storniert = '2025-01-01 00:00:00' where catalogitem_nr = :K", {{"K", C(4)}});
    Workgroup(kW1, "Assembly");
    Workgroup(kW2, "Berlin office");
    Workgroup(kW3, "Controlling");
    Member(kViewer, kW1);
    Member(kEditor, kW2);
    // The project is its own parent, and its client is the empty key, so the row stands alone; it
    // exists only so W3 can be linked to it.
    Exec(*db_, "insert into projects (project_nr, client_nr, parent_project_nr, projectname) values (:P, :C, :P, 'P')",
         {{"P", kP1}, {"C", std::string(kOVEmptyGuid)}});
    // The byProject filter at the end of the workgroup list test expects exactly this link,
    // returning "Controlling" alone.
    WorkgroupProject(kW3, kP1);
  }
  // Every article gets price 9.95, the value the rights test reads back before changing it.
  void Article(int n, const std::string& name, int number, int active) {
    Exec(*db_,
         "insert into catalogitems (catalogitem_nr, itemname, itemnumber, active, price_accountable)"
         " values (:K, :N, :NR, :A, 9.95)",
         {{"K", C(n)}, {"N", name}, {"NR", number}, {"A", active}});
  }
  void Workgroup(const std::string& key, const std::string& name) {
    Exec(*db_, "insert into workgroups (workgroup_nr, groupname) values (:K, :N)", {{"K", key}, {"N", name}});
  }

  // A service acting for the user; kept until the test ends, the last one answers TotalCount().
  template <class S>
  S* As(const std::string& user, int mode = 0, const std::string& main = {}) {
    // Each call appends a context and a service; both vectors own heap objects, so pointers
    // returned earlier stay valid as they grow.
    contexts_.push_back(ovtest::LoggedIn(user, false, mode, main));
    services_.push_back(std::make_unique<S>(dm_.get()));
    services_.back()->SetContext(contexts_.back().get());
    // The element just pushed was made as S, so the downcast matches its real type.
    return static_cast<S*>(services_.back().get());
  }
  // if constexpr keeps the itemname branch from being compiled for workgroups and user groups,
  // which carry groupname instead.
  template <class T>
  static std::vector<std::string> Names(const std::vector<std::unique_ptr<T>>& objects) {
    std::vector<std::string> names;
    for (const auto& o : objects) {
      if constexpr (std::is_same_v<T, TOVCatalogItem>)
        names.push_back(o->itemname);
      else
        names.push_back(o->groupname);
    }
    return names;
  }
  // The total the last service's last list counted.
  std::string TotalCount() {
    // A missing count turns into "none", which never equals a number string, so a list that
    // counted nothing fails the comparison.
    const std::optional<std::int64_t> count = services_.back()->TakeTotalCount();
    return count ? std::to_string(*count) : "none";
  }

  std::vector<std::unique_ptr<platform::web::WebContext>> contexts_;
  std::vector<std::unique_ptr<TServiceBase>> services_;
};

// True only when the action throws EServiceRefused with "access rights" in its message; a
// completed action gives false, and any other exception passes out of the lambda and fails the
// test.
bool Refused(const std::function<void()>& action) {
  try {
    action();
  } catch (const EServiceRefused& e) {
    return std::string(e.what()).find("access rights") != std::string::npos;
  }
  return false;
}

// The default order puts "anchor bolt" before "Zinc plate", which holds only if names compare
// without regard to case, because 'Z' sorts before 'a' in ASCII.
TEST_P(GroupsAndCatalogue, CatalogueListsActiveArticlesByNameWithSearchAndSort) {
  auto viewer = As<TCatalogItemsService>(kViewer);
  EXPECT_EQ(Names(viewer->GetAll({0, 0, "", ""}, "", {})), (std::vector<std::string>{"anchor bolt", "Zinc plate"}));
  EXPECT_EQ(TotalCount(), "2");
  // Sorting by item number descending puts 4242 before 100, so the order matches the default by
  // coincidence.
  EXPECT_EQ(Names(viewer->GetAll({0, 0, "itemnumber", "desc"}, "", {})),
            (std::vector<std::string>{"anchor bolt", "Zinc plate"}));
  EXPECT_EQ(Names(viewer->GetAll({0, 0, "itemname", "desc"}, "", {})),
            (std::vector<std::string>{"Zinc plate", "anchor bolt"}));
  // "42" matches 4242 and the inactive drill's 42, but inactive articles are not listed, leaving
  // one name.
  EXPECT_EQ(Names(viewer->GetAll({0, 0, "", ""}, "42", {})), (std::vector<std::string>{"anchor bolt"}));
  EXPECT_EQ(Names(viewer->GetAll({0, 0, "", ""}, "zinc", {})), (std::vector<std::string>{"Zinc plate"}));
  // The page holds only the second row, while the total stays 2: it counts every match, not the
  // page.
  EXPECT_EQ(Names(viewer->GetAll({1, 1, "", ""}, "", {})), (std::vector<std::string>{"Zinc plate"}));
  EXPECT_EQ(TotalCount(), "2");
}

// View allows reads only, edit allows updates and deletes, and add allows adds only, so the editor
// cannot add and the adder cannot delete.
TEST_P(GroupsAndCatalogue, EveryCatalogueOperationChecksTheCatalogueRights) {
  auto nobody = As<TCatalogItemsService>(kNobody);
  auto viewer = As<TCatalogItemsService>(kViewer);
  auto editor = As<TCatalogItemsService>(kEditor);
  auto adder = As<TCatalogItemsService>(kAdder);
  EXPECT_TRUE(Refused([&] { nobody->GetAll({0, 0, "", ""}, "", {}); }));
  EXPECT_TRUE(Refused([&] { nobody->GetByNR(C(1)); }));
  auto article = viewer->GetByNR(C(1));
  EXPECT_DOUBLE_EQ(article->price_accountable, 9.95);
  article->price_accountable = 10.25;
  EXPECT_TRUE(Refused([&] { nobody->Update(*article); }));
  EXPECT_TRUE(Refused([&] { viewer->Update(*article); }));
  EXPECT_TRUE(Refused([&] { viewer->Delete(*article); }));
  EXPECT_TRUE(Refused([&] { adder->Delete(*article); }));
  EXPECT_TRUE(Refused([&] { editor->Add(*article); }));
  editor->Update(*article);
  EXPECT_DOUBLE_EQ(viewer->GetByNR(C(1))->price_accountable, 10.25);  // the price sent is kept

  TOVCatalogItem fresh;
  // A blank article fails the value check; once it is named and active, Add fills catalogitem_nr,
  // which the read after it uses.
  EXPECT_THROW(adder->Add(fresh), EServiceInvalidValue);
  fresh.itemname = "New";
  fresh.active = true;
  adder->Add(fresh);
  EXPECT_EQ(viewer->GetByNR(fresh.catalogitem_nr)->itemname, "New");

  // A deleted article is not read by key; re-saving it brings it back.
  editor->Delete(*article);
  EXPECT_THROW(viewer->GetByNR(C(1)), EServiceException);
  editor->Update(*article);
  // The re-save clears the deletion stamp as well as writing the fields.
  EXPECT_EQ(Text("select storniert from catalogitems where catalogitem_nr = :K", {{"K", C(1)}}), "<null>");
  EXPECT_EQ(viewer->GetByNR(C(1))->price_accountable, 10.25);
  // An inactive article is read by key (to be activated again); the system row never.
  EXPECT_EQ(viewer->GetByNR(C(3))->itemname, "Inactive drill");
  // The empty key is never readable, even though the viewer holds the view right.
  EXPECT_THROW(viewer->GetByNR(std::string(kOVEmptyGuid)), EServiceException);
}

// mode and main go into the caller's login; namedUser becomes the filter's user_nr.
struct WorkgroupCase {
  const char* name;
  std::string user;
  int mode;
  std::string main;
  TOVVisibilityMode visibility;
  std::string namedUser;
  std::vector<std::string> expected;  // empty with `refused`
  bool refused = false;
};

// Mode 0 ignores visibility and lists all three. Mode 1 lowers requests the caller lacks the right
// for to the caller's own memberships. In mode 1 the adder belongs to no workgroup, so "own" is
// empty with total "0". Mode 2 uses the main workgroup, and lists all when there is none.
TEST_P(GroupsAndCatalogue, WorkgroupListFollowsModeRightAndVisibility) {
  const std::vector<std::string> all = {"Assembly", "Berlin office", "Controlling"};
  const std::vector<WorkgroupCase> cases = {
      {"off, own", kViewer, 0, {}, ovvmOwn, {}, all},
      {"off, all without right", kViewer, 0, {}, ovvmAll, {}, all},
      {"mode 1, own", kViewer, 1, {}, ovvmOwn, {}, {"Assembly"}},
      {"mode 1, naming another without right", kViewer, 1, {}, ovvmWorkgroup, kEditor, {"Assembly"}},
      {"mode 1, all lowered without right", kViewer, 1, {}, ovvmAll, {}, {"Assembly"}},
      {"mode 1, all with right", kAdder, 1, {}, ovvmAll, {}, all},
      {"mode 1, naming another with right", kAdder, 1, {}, ovvmWorkgroup, kEditor, {"Berlin office"}},
      {"mode 1, own of a user in none", kAdder, 1, {}, ovvmOwn, {}, {}},
      {"mode 2, main workgroup", kViewer, 2, kW1, ovvmOwn, {}, {"Assembly"}},
      {"mode 2, no main workgroup", kViewer, 2, {}, ovvmOwn, {}, all},
  };
  for (const auto& c : cases) {
    // Labels each failure with the case name, since every case runs in the same test.
    SCOPED_TRACE(c.name);
    TWorkgroupsServiceFilterParams filter;
    filter.visibility = c.visibility;
    filter.user_nr = c.namedUser;
    auto service = As<TWorkgroupsService>(c.user, c.mode, c.main);
    EXPECT_EQ(Names(service->GetAll({0, 0, "groupname", "desc"}, "", filter)), c.expected);
    EXPECT_EQ(TotalCount(), std::to_string(c.expected.size()));
  }
  auto adder = As<TWorkgroupsService>(kAdder);
  // "OFF" finds "Berlin office", so the search ignores case.
  EXPECT_EQ(Names(adder->GetAll({0, 0, "", ""}, "OFF", {})), (std::vector<std::string>{"Berlin office"}));
  EXPECT_EQ(TotalCount(), "1");
  TWorkgroupsServiceFilterParams byProject;
  byProject.project_nr = kP1;
  EXPECT_EQ(Names(adder->GetAll({0, 0, "", ""}, "", byProject)), (std::vector<std::string>{"Controlling"}));
}

TEST_P(GroupsAndCatalogue, WorkgroupByKeyAndWritesSeeOnlyTheListAndTakeSingleRights) {
  // Mode 1: the editor belongs to W2 only.
  auto editor = As<TWorkgroupsService>(kEditor, 1);
  EXPECT_EQ(editor->GetByNR(kW2)->groupname, "Berlin office");
  // W1 lies outside the mode-1 editor's list, so reading it by key fails just as reading an
  // unknown key does.
  EXPECT_THROW(editor->GetByNR(kW1), EServiceException);
  EXPECT_THROW(editor->GetByNR(std::string(kOVEmptyGuid)), EServiceException);
  TOVWorkgroup foreign;
  foreign.workgroup_nr = kW1;
  foreign.groupname = "Taken";
  // Writes to a workgroup outside the list are reported missing, not refused, and the two queries
  // after them confirm the row is untouched.
  EXPECT_THROW(editor->Update(foreign), EServiceMissing);
  EXPECT_THROW(editor->Delete(foreign), EServiceMissing);
  EXPECT_EQ(Text("select groupname from workgroups where workgroup_nr = :K", {{"K", kW1}}), "Assembly");
  EXPECT_EQ(Text("select storniert from workgroups where workgroup_nr = :K", {{"K", kW1}}), "<null>");

  auto own = editor->GetByNR(kW2);
  own->groupname = "";
  // An empty group name is rejected before anything is written.
  EXPECT_THROW(editor->Update(*own), EServiceInvalidValue);
  own->groupname = "Berlin";
  editor->Update(*own);
  EXPECT_EQ(editor->GetByNR(kW2)->groupname, "Berlin");

  auto viewer = As<TWorkgroupsService>(kViewer, 0);
  TOVWorkgroup added;
  added.groupname = "New";
  EXPECT_TRUE(Refused([&] { viewer->Add(added); }));
  EXPECT_TRUE(Refused([&] { viewer->Delete(*own); }));
  auto editorOff = As<TWorkgroupsService>(kEditor, 0);
  // The editor holds WorkgroupsEdit but no add right, and the add still goes through.
  editorOff->Add(added);
  EXPECT_EQ(editorOff->GetByNR(added.workgroup_nr)->groupname, "New");
  editorOff->Delete(added);
  EXPECT_THROW(editorOff->GetByNR(added.workgroup_nr), EServiceException);
  // Re-saving the deleted workgroup brings it back, for whoever would see it: in mode 1 only its members.
  added.groupname = "New again";
  // In mode 1 the editor is not a member of the new group, so the re-save is reported missing and
  // the row stays deleted.
  EXPECT_THROW(editor->Update(added), EServiceMissing);
  EXPECT_NE(Text("select storniert from workgroups where workgroup_nr = :K", {{"K", added.workgroup_nr}}), "<null>");
  editorOff->Update(added);
  EXPECT_EQ(editorOff->GetByNR(added.workgroup_nr)->groupname, "New again");
  // Bringing the row back also clears who deleted it.
  EXPECT_EQ(Text("select storniertvon_nr from workgroups where workgroup_nr = :K", {{"K", added.workgroup_nr}}),
            "<null>");
}

TEST_P(GroupsAndCatalogue, UsergroupsListAllOrAUsersGroupsAndTakeSingleRightsToWrite) {
  // Seeded: the administrators and the standard group; each test user has a group "G" of his own.
  auto viewer = As<TUsergroupsService>(kViewer);
  // Expected size is every live user group except the one with the empty key, which the list
  // leaves out.
  const std::int64_t groups = Number("select count(*) from usergroups where storniert is null and usergroup_nr <> :M",
                                     {{"M", std::string(kOVEmptyGuid)}});
  EXPECT_EQ(static_cast<std::int64_t>(viewer->GetAll({0, 0, "", ""}, "", {}).size()), groups);
  EXPECT_EQ(TotalCount(), std::to_string(groups));
  EXPECT_EQ(Names(viewer->GetAll({0, 0, "", ""}, "admin", {})), (std::vector<std::string>{"Administratoren"}));
  // A named user: his groups for a caller who may view users, else the caller's own.
  TUsergroupsServiceFilterParams named;
  named.user_nr = kEditor;
  // The viewer lacks UsersView, so naming kEditor yields the viewer's own group, confirmed through
  // userusergroups.
  const auto mine = viewer->GetAll({0, 0, "", ""}, "", named);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(Number("select count(*) from userusergroups where user_nr = :U and usergroup_nr = :G",
                   {{"U", kViewer}, {"G", mine.front()->usergroup_nr}}),
            1);

  // A caller who may view users gets the named user's groups.
  Grant(kNobody, {Userright::UsersView});
  const auto editors = As<TUsergroupsService>(kNobody)->GetAll({0, 0, "", ""}, "", named);
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_EQ(Number("select count(*) from userusergroups where user_nr = :U and usergroup_nr = :G",
                   {{"U", kEditor}, {"G", editors.front()->usergroup_nr}}),
            1);

  auto editor = As<TUsergroupsService>(kEditor);
  TOVUsergroup group;
  group.groupname = "Field staff";
  EXPECT_TRUE(Refused([&] { viewer->Add(group); }));
  editor->Add(group);
  ASSERT_FALSE(group.usergroup_nr.empty());
  EXPECT_EQ(viewer->GetByNR(group.usergroup_nr)->groupname, "Field staff");
  TOVUsergroup missing;
  missing.usergroup_nr = Key('F', 99);
  missing.groupname = "x";
  // ADD_FAILURE is reached only if Update returns; the message must be exactly "Usergroup not
  // found".
  try {
    editor->Update(missing);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Usergroup not found");
  }
  EXPECT_TRUE(Refused([&] { viewer->Delete(group); }));
  editor->Delete(group);
  // Delete only stamps the row, after which a read by key fails.
  EXPECT_NE(Text("select storniert from usergroups where usergroup_nr = :K", {{"K", group.usergroup_nr}}), "<null>");
  EXPECT_THROW(viewer->GetByNR(group.usergroup_nr), EServiceException);
}

// Runs every test of the fixture once per database backend.
OV_INSTANTIATE_BACKENDS(GroupsAndCatalogue);

}  // namespace groups_and_catalogue_test
