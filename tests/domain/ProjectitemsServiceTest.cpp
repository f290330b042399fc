// The project-items service on seeded data, on SQLite and MariaDB: the list under every visibility mode with
// workgroups off, in the several-workgroups and the one-workgroup mode (exact rows, and the count-only
// statement counting what the list shows), its filters and the username sort, the checks of a new item, and
// reads, updates and deletes by key seeing exactly what the caller's list shows.
#include "server/domain/Service.Projectitems.h"

#include <vector>

#include "server/core/OVUserrights.h"
#include "tests/domain/EntitiesTestSupport.h"

using namespace entitytest;

namespace projectitems_service_test {

const std::string kMe = Key('A', 1);     // view, add, edit, delete; no visibility right
const std::string kOther = Key('A', 2);  // view
const std::string kBoss = Key('A', 3);   // view, sees all items
const std::string kLead = Key('A', 4);   // view, sees items of projects he is in charge of
const std::string kMate = Key('A', 5);   // view, sees items of his workgroups; member of W1 with kOther
const std::string kNone = Key('A', 6);   // no right at all
const std::string kP1 = Key('E', 1), kP2 = Key('E', 2), kP3 = Key('E', 3), kP4 = Key('E', 4);
const std::string kW1 = Key('B', 1);
const std::string kArticle = Key('C', 1);
// Items whose user is kMarker count as items without a user in the cases below. The marker also
// fills the unit, category and created-workgroup columns.
const std::string kMarker(kOVEmptyGuid);
// Key of seeded item n, for example I(7) for the crane on kP4.
std::string I(int n) { return Key('D', n); }

class ProjectitemsService : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    if (IsSkipped()) return;
    User(kMe, "ME", "Anna", "Zed");
    User(kOther, "OTHER", "Bert", "Alpha");
    User(kBoss, "BOSS", "Carl", "Boss");
    User(kLead, "LEAD", "Dora", "Lead");
    User(kMate, "MATE", "Emil", "Mate", 0, 1, kW1);
    User(kNone, "NONE");
    using namespace Userright;
    Grant(kMe, {ProjectitemsView, ProjectitemsAdd, ProjectitemsEdit, ProjectitemsDelete});
    Grant(kOther, {ProjectitemsView});
    Grant(kBoss, {ProjectitemsView, ProjectitemsEdit, ProjectitemsSeeAll});
    Grant(kLead, {ProjectitemsView, ProjectitemsSeeProjectsInCharge});
    Grant(kMate, {ProjectitemsView, ProjectitemsSeeOwnWorkgroups});
    // kNone holds only a task right, so every project-item call by him is refused.
    Grant(kNone, {Userright::TasksView});
    for (const auto& p : {kP1, kP2, kP3, kP4}) {
      // Each project names itself as parent and names the marker as user and created workgroup;
      // the lines below then change single projects.
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, state, user_nr,"
           " created_workgroup_nr) values (:P, :C, :P, 'P', 0, :M, :M)",
           {{"P", p}, {"C", kMarker}, {"M", kMarker}});
    }
    // kP3 is archived: item 5 on it appears in no list and in no read by key below.
    Exec(*db_, "update projects set archived = '2025-01-01 00:00:00' where project_nr = :P", {{"P", kP3}});
    Exec(*db_, "update projects set user_nr = :U where project_nr = :P", {{"U", kLead}, {"P", kP4}});
    // kP1 is created by W1, which the one-workgroup mode (mode 2) uses to select projects.
    Exec(*db_, "update projects set created_workgroup_nr = :W where project_nr = :P", {{"W", kW1}, {"P", kP1}});
    Exec(*db_, "insert into workgroups (workgroup_nr, groupname) values (:W, 'W1')", {{"W", kW1}});
    Member(kMate, kW1);
    Member(kOther, kW1);
    WorkgroupProject(kW1, kP1);
    Assign(kMe, kP1);
    Assign(kOther, kP1);
    Assign(kOther, kP2);
    Assign(kBoss, kP2, 3);
    Exec(*db_, "insert into catalogitems (catalogitem_nr, itemname, itemnumber) values (:C, 'Screw box', 4242)",
         {{"C", kArticle}});
    // 1 mine on P1 (article 4242); 2 other's on P1; 3 without user on P2; 4 other's on P2; 5 mine on the archived
    // P3; 6 mine, deleted; 7 other's on P4, which kLead is in charge of; 8 without user on P1.
    Item(1, kP1, kMe, "Screws", kArticle, "2025-06-10 10:00:00");
    Item(2, kP1, kOther, "Cable 42m");
    Item(3, kP2, kMarker, "Rental");
    Item(4, kP2, kOther, "Paint", kMarker, "2025-06-11 23:30:00");
    Item(5, kP3, kMe, "Archived");
    Item(6, kP1, kMe, "Deleted");
    // Item 6 is cancelled, so it is absent from every list.
    Exec(*db_, "update projectitems set storniert = '2025-01-01 00:00:00' where projectitem_nr = :K", {{"K", I(6)}});
    Item(7, kP4, kOther, "Crane");
    Item(8, kP1, kMarker, "Fuel");
  }

  // Every item gets quantity 2 and price 12.5. An empty date is bound as a typed null, so the date
  // filters can skip undated items.
  void Item(int n, const std::string& project, const std::string& user, const std::string& name,
            const std::string& article = std::string(kOVEmptyGuid), const std::string& date = "") {
    using platform::db::Value;
    Exec(*db_,
         "insert into projectitems (projectitem_nr, project_nr, user_nr, projectitemname, catalogitem_nr,"
         " itemunit_nr, itemcategory_nr, itemdate, quantity, price_accountable) values (:K, :P, :U, :N, :A, :M, :M,"
         " :D, 2, 12.5)",
         {{"K", I(n)},
          {"P", project},
          {"U", user},
          {"N", name},
          {"A", article},
          {"M", kMarker},
          {"D", date.empty() ? Value::null(platform::db::FieldType::Text) : Value(date)}});
  }

  std::unique_ptr<TProjectitemsService> Service(const platform::web::WebContext* context) {
    auto service = std::make_unique<TProjectitemsService>(dm_.get());
    // SetContext takes a non-const pointer, while the helpers pass const contexts.
    service->SetContext(const_cast<platform::web::WebContext*>(context));
    return service;
  }

  // Besides the list, builds the count-only statement (the true flag) for the same caller and
  // filter. It checks that this statement has no ORDER BY, that its single value equals the list's
  // row count, and that TakeTotalCount reports the same number.
  platform::db::Query Open(const platform::web::WebContext& context, const TProjectItemsServiceFilterParams& filter,
                           const std::string& sort = "", const std::string& direction = "") {
    auto service = Service(&context);
    platform::db::Query query = service->GetAll({0, 0, sort, direction}, filter);
    TOVDataset count;
    PrepareProjectitemsQuery(dm_->Connection(), &context, count, direction, sort, true, filter);
    EXPECT_EQ(count.SQL.find("ORDER BY"), std::string::npos);
    platform::db::Query counted = dm_->Connection().open(count.SQL, count.Params);
    EXPECT_EQ(counted.value(0).asInt(), query.recordCount()) << count.SQL;
    EXPECT_EQ(service->TakeTotalCount(), query.recordCount());
    return query;
  }
  // A fresh login per call applies the workgroup mode and main workgroup of that case.
  Keys List(const std::string& user, TOVVisibilityMode visibility, int mode = 0, const std::string& main = {},
            TProjectItemsServiceFilterParams filter = {}) {
    auto context = ovtest::LoggedIn(user, false, mode, main);
    filter.visibility = visibility;
    return Column(Open(*context, filter), "projectitem_nr");
  }
};

struct VisibilityCase {
  const char* name;
  std::string user;
  TOVVisibilityMode visibility;
  int workgroupMode;
  std::string mainWorkgroup;
  std::string namedUser;
  std::vector<int> expected;
};

TEST_P(ProjectitemsService, ListShowsExactlyWhatEachVisibilityAllows) {
  // Per the case names, keys of the other user and of the boss himself spelled in lower case.
  const std::string otherLower = "{a0000000-0000-4000-8000-000000000002}";
  const std::string bossLower = "{a0000000-0000-4000-8000-000000000003}";
  // kMe's own list (1, 3, 8) holds his item plus the items without a user, never 5 (archived) or 6
  // (cancelled). Naming kOther under "all" gives 2 and 4 but not 7, because kOther is not assigned
  // to kP4. In mode 1, kMate gets W1 members' items on kP1 (2) plus kP1's item without a user (8);
  // item 1 is kMe's, and kMe is no member.
  const std::vector<VisibilityCase> cases = {
      // workgroups off: own items and items without a user; a visibility without its right is lowered
      {"own", kMe, ovvmOwn, 0, {}, {}, {1, 3, 8}},
      {"all without right", kMe, ovvmAll, 0, {}, {}, {1, 3, 8}},
      {"own naming another", kMe, ovvmOwn, 0, {}, kOther, {}},
      {"all", kBoss, ovvmAll, 0, {}, {}, {1, 2, 3, 4, 7, 8}},
      {"all naming a user: his items on his projects", kBoss, ovvmAll, 0, {}, otherLower, {2, 4}},
      {"all naming himself in lower case", kBoss, ovvmAll, 0, {}, bossLower, {1, 2, 3, 4, 7, 8}},
      {"own of a boss", kBoss, ovvmOwn, 0, {}, {}, {3, 8}},
      {"projects in charge", kLead, ovvmInChargeOfProject, 0, {}, {}, {7}},
      {"own workgroups, workgroups off", kMate, ovvmWorkgroup, 0, {}, {}, {1, 2, 3, 4, 7, 8}},
      // several workgroups: members' items on the workgroup's projects, items without user there
      {"mode 1 workgroup", kMate, ovvmWorkgroup, 1, {}, {}, {2, 8}},
      {"mode 1 own", kMate, ovvmOwn, 1, {}, {}, {8}},
      {"mode 1 all", kBoss, ovvmAll, 1, {}, {}, {1, 2, 3, 4, 7, 8}},
      {"mode 1 own without workgroups", kMe, ovvmOwn, 1, {}, {}, {1}},
      // one workgroup: projects created by the main workgroup; without one nothing is added
      {"mode 2 workgroup", kMate, ovvmWorkgroup, 2, kW1, {}, {1, 2, 8}},
      {"mode 2 without main workgroup", kMate, ovvmWorkgroup, 2, {}, {}, {1, 2, 3, 4, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProjectItemsServiceFilterParams filter;
    filter.user_nr = c.namedUser;
    Keys expected;
    for (int n : c.expected) expected.insert(I(n));
    EXPECT_EQ(List(c.user, c.visibility, c.workgroupMode, c.mainWorkgroup, filter), expected);
  }
}

TEST_P(ProjectitemsService, FiltersNarrowTheList) {
  auto filtered = [&](auto set) {
    TProjectItemsServiceFilterParams filter;
    set(filter);
    return List(kBoss, ovvmAll, 0, {}, filter);
  };
  // "42" matches article number 4242 (item 1) and the name "Cable 42m" (item 2).
  EXPECT_EQ(filtered([](auto& f) { f.search = "42"; }), (Keys{I(1), I(2)}));  // article number and name
  // Lower-case "cable" still finds "Cable 42m".
  EXPECT_EQ(filtered([](auto& f) { f.search = "cable"; }), (Keys{I(2)}));
  EXPECT_EQ(filtered([](auto& f) { f.search = "box"; }), Keys{});  // the article's name is not searched
  EXPECT_EQ(filtered([](auto& f) { f.project_nr = kP2; }), (Keys{I(3), I(4)}));
  // W1's only project is kP1, so this selects items 1, 2 and 8.
  EXPECT_EQ(filtered([](auto& f) { f.workgroup_nr = kW1; }), (Keys{I(1), I(2), I(8)}));
  // For kBoss the favourites filter returns exactly the kP2 items, kP2 being his only assigned
  // project.
  EXPECT_EQ(filtered([](auto& f) { f.favoritesonly = true; }), (Keys{I(3), I(4)}));
  EXPECT_EQ(filtered([](auto& f) {
              f.daterangefrom = TDateTime::fromDate(2025, 6, 11);
              f.daterangetill = TDateTime::fromDate(2025, 6, 11);
            }),
            (Keys{I(4)}));  // the whole day, up to 23:30
  // A till date alone keeps the dated item 1 (10 June) and drops the undated items.
  EXPECT_EQ(filtered([](auto& f) { f.daterangetill = TDateTime::fromDate(2025, 6, 10); }), (Keys{I(1)}));
  // A key that is no key names no record: bound as given, it lists nothing.
  EXPECT_EQ(filtered([](auto& f) { f.client_nr = "x' or 1=1 --"; }), Keys{});
}

TEST_P(ProjectitemsService, UsernameSortOrdersByFirstThenLastNameInTheDirection) {
  auto context = ovtest::LoggedIn(kBoss);
  TProjectItemsServiceFilterParams filter;
  filter.visibility = ovvmAll;
  // The six visible items have first names Anna, Bert, Bert, Bert and two empty ones for items
  // without a user. The empty ones sort first ascending and last descending.
  for (const char* direction : {"asc", "desc"}) {
    platform::db::Query query = Open(*context, filter, "username", direction);
    std::vector<std::string> names;
    const int index = query.fieldIndex("firstname");
    for (const auto& row : query.rows()) names.push_back(row[static_cast<std::size_t>(index)].asText());
    std::vector<std::string> expected = {"", "", "Anna", "Bert", "Bert", "Bert"};
    if (std::string(direction) == "desc") expected = {"Bert", "Bert", "Bert", "Anna", "", ""};
    EXPECT_EQ(names, expected) << direction;
  }
  // No sort field, or one that is no plain column name: no order at all.
  TOVDataset query;
  // A sort field that is not a plain column name yields a statement with no ORDER BY instead of an
  // error.
  PrepareProjectitemsQuery(dm_->Connection(), context.get(), query, "asc", "1;drop table users", false, filter);
  EXPECT_EQ(query.SQL.find("ORDER BY"), std::string::npos);
}

TEST_P(ProjectitemsService, ReadsChangesAndDeletesByKeyOnlyWhatTheListShows) {
  auto me = ovtest::LoggedIn(kMe);
  auto service = Service(me.get());
  EXPECT_EQ(service->GetByNR(I(1))->PROJECTITEMNAME, "Screws");
  // The article number is joined in from the catalogue item.
  EXPECT_EQ(service->GetByNR(I(1))->catalogitemnumber, 4242);
  EXPECT_DOUBLE_EQ(service->GetByNR(I(1))->PRICE_ACCOUNTABLE, 12.5);
  // Hidden from kMe: others' items (2, 4, 7), the item on the archived project (5) and the
  // cancelled item (6).
  for (int hidden : {2, 4, 5, 6, 7}) {
    SCOPED_TRACE(hidden);
    EXPECT_THROW(service->GetByNR(I(hidden)), EServiceException);
  }
  auto other = service->GetByNR(I(1));
  // A copy of a visible item with another's key cannot change or cancel that item: both calls
  // report it missing, and the row keeps its name and a null storniert.
  other->PROJECTITEM_NR = I(2);
  other->PROJECTITEMNAME = "Taken";
  EXPECT_THROW(service->Update(*other), EServiceMissing);
  EXPECT_THROW(service->Delete(*other), EServiceMissing);
  EXPECT_EQ(Text("select projectitemname from projectitems where projectitem_nr = :K", {{"K", I(2)}}), "Cable 42m");
  EXPECT_EQ(Text("select storniert from projectitems where projectitem_nr = :K", {{"K", I(2)}}), "<null>");

  // The boss sees every item by key, kNone none at all.
  auto boss = ovtest::LoggedIn(kBoss);
  EXPECT_EQ(Service(boss.get())->GetByNR(I(7))->PROJECTITEMNAME, "Crane");
  auto none = ovtest::LoggedIn(kNone);
  // Without the view right, calls are refused (EServiceRefused) instead of reporting missing.
  EXPECT_THROW(Service(none.get())->GetByNR(I(1)), EServiceRefused);
  EXPECT_THROW(Service(none.get())->GetAll({0, 0, "", ""}, {}), EServiceRefused);
}

TEST_P(ProjectitemsService, AddChecksInOrderAndStoresMarkersDatesAndPrices) {
  auto me = ovtest::LoggedIn(kMe);
  auto service = Service(me.get());
  TOVProjectitem item;
  // Each step fills one more field, and Add then names the next empty one. This fixes the order of
  // the checks: name, catalogue item, unit, category, project. The message carries no prefix.
  const std::vector<std::pair<std::function<void(TOVProjectitem&)>, std::string>> steps = {
      {[](TOVProjectitem&) {}, "PROJECTITEMNAME must not be empty"},
      {[](TOVProjectitem& i) { i.PROJECTITEMNAME = "Nails"; }, "CATALOGITEM_NR must not be empty"},
      {[](TOVProjectitem& i) { i.CATALOGITEM_NR = kMarker; }, "ITEMUNIT_NR must not be empty"},
      {[](TOVProjectitem& i) { i.ITEMUNIT_NR = kMarker; }, "ITEMCATEGORY_NR must not be empty"},
      {[](TOVProjectitem& i) { i.ITEMCATEGORY_NR = kMarker; }, "PROJECT_NR must not be empty"},
  };
  for (const auto& [change, message] : steps) {
    change(item);
    try {
      service->Add(item);
      ADD_FAILURE() << "no error for " << message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  item.PROJECT_NR = kP1;
  item.USER_NR = kMe;
  // An encoded line feed is stored as "\r\n".
  item.COMMENT = "two%0Alines";
  item.PRICE_PAYABLE = 1234567.1234;
  item.QUANTITY = 1.5;
  service->Add(item);
  ASSERT_FALSE(item.PROJECTITEM_NR.empty());
  auto stored = service->GetByNR(item.PROJECTITEM_NR);
  EXPECT_EQ(stored->COMMENT, "two\r\nlines");
  EXPECT_DOUBLE_EQ(stored->PRICE_PAYABLE, 1234567.1234);
  EXPECT_DOUBLE_EQ(stored->QUANTITY, 1.5);
  // With no date sent, the object reads back a zero date and the column stays null.
  EXPECT_TRUE(stored->ITEMDATE.isZero());
  EXPECT_EQ(Text("select itemdate from projectitems where projectitem_nr = :K", {{"K", item.PROJECTITEM_NR}}),
            "<null>");
  EXPECT_EQ(stored->Creator_Nr, kMe);

  // An update keeps creation date and creator, whatever the body says.
  stored->PROJECTITEMNAME = "Nails, long";
  // The creator sent in the body is ignored on update: the stored creator stays kMe.
  stored->Creator_Nr = kOther;
  service->Update(*stored);
  EXPECT_EQ(service->GetByNR(item.PROJECTITEM_NR)->PROJECTITEMNAME, "Nails, long");
  EXPECT_EQ(Text("select creator_nr from projectitems where projectitem_nr = :K", {{"K", item.PROJECTITEM_NR}}), kMe);
  service->Delete(*stored);
  EXPECT_THROW(service->GetByNR(item.PROJECTITEM_NR), EServiceException);
  // A second delete of the same item reports it missing.
  EXPECT_THROW(service->Delete(*stored), EServiceMissing);
}

OV_INSTANTIATE_BACKENDS(ProjectitemsService);

}  // namespace projectitems_service_test
