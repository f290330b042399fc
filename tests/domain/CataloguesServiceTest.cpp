// The catalogue family on SQLite and MariaDB: the shape every member shares (keys, messages, not-found
// answers, soft delete that a re-save revives, kept authorship), each member's list, the rights each member
// declares, user fields read by table name and project types as a dataset.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "server/core/BusinessObject.Json.h"
#include "server/core/OVUserrights.h"
#include "server/core/BusinessObject.Json.h"
#include "server/domain/Service.DocumentFolders.h"
#include "server/domain/Service.ItemCategories.h"
#include "server/domain/Service.Itemunits.h"
#include "server/domain/Service.NoteCategories.h"
#include "server/domain/Service.Projectstates.h"
#include "server/domain/Service.Projecttypes.h"
#include "server/domain/Service.Taskstates.h"
#include "server/domain/Service.TodoCategories.h"
#include "server/domain/Service.Userfields.h"
#include "tests/domain/CataloguesTestSupport.h"

using cataloguetest::Outcome;
using ovtest::Exec;
using ovtest::Key;

namespace {

const std::string kAdmin = Key('A', 1);
const std::string kPlain = Key('A', 2);       // no rights at all
const std::string kGranted = Key('A', 3);     // the catalogue rights through a group of his own
const std::string kAdminGroup = Key('A', 4);  // member of the administrators group, no rights of his own
const std::string kEarlierCreator = Key('A', 9);

class CatalogueShape : public cataloguetest::CatalogueTest {
 public:
  TdmMain* dm() { return dm_.get(); }
  std::string TextOf(const std::string& sql, const platform::db::Params& params) { return Text(sql, params); }
  std::string State(const std::string& table, const std::string& column, const std::string& key) {
    return RowState(table, column, key);
  }

 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped()) return;
    User(kAdmin, "ADMIN");
    User(kPlain, "PLAIN");
    User(kGranted, "GRANTED");
    User(kAdminGroup, "ADMINGROUP");
    Grant(kGranted, {Userright::ProjecttypesAdd, Userright::ProjecttypesEdit, Userright::ProjecttypesDelete,
                     Userright::TaskstatesEdit, Userright::CatalogitemsEdit});
    Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
         {{"K", Key('8', 99)}, {"U", kAdminGroup}, {"G", std::string(Userright::AdministratorsGroup)}});
    admin_ = ovtest::LoggedIn(kAdmin, true);
    plain_ = ovtest::LoggedIn(kPlain);
    granted_ = ovtest::LoggedIn(kGranted);
    adminGroup_ = ovtest::LoggedIn(kAdminGroup);
  }

  std::unique_ptr<platform::web::WebContext> admin_, plain_, granted_, adminGroup_;
};

// What the shared shape does, checked for one member: add with and without key, the empty-name message,
// not-found answers, authorship kept on update, the soft delete, a deleted row that a re-save brings back.
template <class S, class T>
void CheckShape(CatalogueShape& test, platform::web::WebContext* admin, std::string T::*key, std::string T::*name,
                const std::string& table, const std::string& keyColumn, const std::string& emptyMessage,
                const std::string& notFound, entitytest::Keys& created) {
  SCOPED_TRACE(table);
  auto service = std::make_unique<S>(test.dm());
  service->SetContext(admin);

  T unnamed;
  EXPECT_EQ(Outcome([&] { service->Add(unnamed); }), "plain: " + emptyMessage);

  T fresh;
  fresh.*name = "Fresh";
  service->Add(fresh);
  ASSERT_EQ((fresh.*key).size(), 38u);
  EXPECT_EQ((fresh.*key).front(), '{');
  created.insert(fresh.*key);

  T keyed;
  keyed.*key = Key('F', 1);
  keyed.*name = "Keyed";
  service->Add(keyed);
  EXPECT_EQ(keyed.*key, Key('F', 1));
  EXPECT_EQ((*service->GetByNR(Key('F', 1))).*name, "Keyed");

  EXPECT_EQ(Outcome([&] { service->GetByNR(Key('F', 2)); }), "service: " + notFound);
  T missing;
  missing.*key = Key('F', 2);
  missing.*name = "Missing";
  EXPECT_EQ(Outcome([&] { service->Update(missing); }), "plain: " + notFound);
  EXPECT_EQ(Outcome([&] { service->Delete(missing); }), "ok");  // a delete that meets no row is not reported

  // An update keeps the stored creator whatever the object carries.
  auto read = service->GetByNR(Key('F', 1));
  (*read).*name = "Renamed";
  if constexpr (!std::is_same_v<T, TOVTodoCategory>) read->Creator_Nr = kEarlierCreator;
  service->Update(*read);
  EXPECT_EQ((*service->GetByNR(Key('F', 1))).*name, "Renamed");
  if constexpr (!std::is_same_v<T, TOVTodoCategory>) {
    EXPECT_EQ(test.TextOf("select creator_nr from " + table + " where " + keyColumn + " = :K", {{"K", Key('F', 1)}}),
              kAdmin);
  }

  service->Delete(*read);
  EXPECT_EQ(test.State(table, keyColumn, Key('F', 1)), "deleted");
  EXPECT_EQ(Outcome([&] { service->GetByNR(Key('F', 1)); }), "service: " + notFound);
  // Re-saving a deleted row brings it back with what was sent; a key without a row stays an error.
  (*read).*name = "Restored";
  EXPECT_EQ(Outcome([&] { service->Update(*read); }), "ok");
  EXPECT_EQ(test.State(table, keyColumn, Key('F', 1)), "live");
  EXPECT_EQ((*service->GetByNR(Key('F', 1))).*name, "Restored");
  EXPECT_EQ(Outcome([&] { service->Update(missing); }), "plain: " + notFound);
  EXPECT_EQ(test.State(table, keyColumn, Key('F', 2)), "missing");
}

}  // namespace

TEST_P(CatalogueShape, EveryMemberSharesTheShape) {
  entitytest::Keys created;
  auto* a = admin_.get();
  CheckShape<TProjecttypesService, TOVProjecttype>(*this, a, &TOVProjecttype::projecttype_nr,
                                                   &TOVProjecttype::type_name, "projecttypes", "projecttype_nr",
                                                   "Typename must not be empty", "Projecttype not found", created);
  CheckShape<TProjectstatesService, TOVProjectstate>(
      *this, a, &TOVProjectstate::state_nr, &TOVProjectstate::statename, "projectstates", "projectstate_nr",
      "projectstatename must not be empty", "Projectstate not found", created);
  CheckShape<TTaskstatesService, TOVTaskstate>(*this, a, &TOVTaskstate::state_nr, &TOVTaskstate::statename,
                                               "taskstates", "taskstate_nr", "Taskstatename must not be empty",
                                               "Taskstate not found", created);
  CheckShape<TNoteCategoriesService, TOVNoteCategory>(*this, a, &TOVNoteCategory::notecategory_nr,
                                                      &TOVNoteCategory::categoryname, "notecategory", "notecategory_nr",
                                                      "Categoryname must not be empty", "Category not found", created);
  CheckShape<TTodoCategoriesService, TOVTodoCategory>(*this, a, &TOVTodoCategory::todocategory_nr,
                                                      &TOVTodoCategory::categoryname, "todocategory", "todocategory_nr",
                                                      "Categoryname must not be empty", "Category not found", created);
  CheckShape<TItemUnitsService, TOVItemUnit>(*this, a, &TOVItemUnit::itemunit_nr, &TOVItemUnit::itemunitname,
                                             "itemunits", "itemunit_nr", "Itemunitname must not be empty",
                                             "Itemunit not found", created);
  CheckShape<TItemCategoriesService, TOVItemCategory>(
      *this, a, &TOVItemCategory::itemcategory_nr, &TOVItemCategory::itemcategoryname, "itemcategory",
      "itemcategory_nr", "Itemcategoryname must not be empty", "Itemcategory not found", created);
  CheckShape<TDocumentFoldersService, TOVDocumentFolder>(
      *this, a, &TOVDocumentFolder::documentfolder_nr, &TOVDocumentFolder::foldername, "documentfolders",
      "documentfolder_nr", "Documentfoldername must not be empty", "Documentfolder not found", created);
  EXPECT_EQ(created.size(), 8u);
}

TEST_P(CatalogueShape, TaskCategoriesCarryNoAuditFields) {
  TOVTodoCategory category;
  category.categoryname = "C";
  const auto json = OVObjectToJson(category);
  EXPECT_EQ(json.size(), 3u) << json.dump();
  EXPECT_FALSE(json.contains("date_created"));
  auto service = Service<TTodoCategoriesService>(admin_.get());
  service->Add(category);
  // The table's own default keeps a new category active.
  EXPECT_EQ(Number("select active from todocategory where todocategory_nr = :K", {{"K", category.todocategory_nr}}), 1);
}

TEST_P(CatalogueShape, ListsShowWhatEachMemberLists) {
  const std::string marker(kOVEmptyGuid);
  auto state = [&](const std::string& table, const std::string& word, int n, const std::string& name, int id,
                   int active, int orderpos) {
    Exec(*db_,
         "insert into " + table + " (" + word + "_nr, " + word + "name, " + word +
             "_id, active, orderpos) values (:K, :N, :I, :A, :O)",
         {{"K", Key('1', n)}, {"N", name}, {"I", id}, {"A", active}, {"O", orderpos}});
  };
  for (const std::string word : {"projectstate", "taskstate"}) {
    state(word + "s", word, 1, "second", 101, 1, 2);
    state(word + "s", word, 2, "first", 100, 1, 1);
    state(word + "s", word, 3, "builtin", 99, 1, 0);
    state(word + "s", word, 4, "inactive", 102, 0, 0);
    state(word + "s", word, 5, "same position, lower id", 100, 1, 2);
  }
  auto names = [](const auto& list, auto member) {
    std::vector<std::string> result;
    for (const auto& object : list) result.push_back(object.get()->*member);
    return result;
  };
  const std::vector<std::string> states = {"first", "same position, lower id", "second"};
  EXPECT_EQ(names(Service<TProjectstatesService>(plain_.get())->GetAll(), &TOVProjectstate::statename), states);
  EXPECT_EQ(names(Service<TTaskstatesService>(plain_.get())->GetAll(), &TOVTaskstate::statename), states);

  Exec(*db_, "insert into itemunits (itemunit_nr, itemunitname, active) values (:K, 'kg', 1)", {{"K", Key('2', 1)}});
  Exec(*db_, "insert into itemunits (itemunit_nr, itemunitname, active) values (:K, 'old', 0)", {{"K", Key('2', 2)}});
  auto units = Service<TItemUnitsService>(plain_.get());
  EXPECT_EQ(names(units->GetAll(), &TOVItemUnit::itemunitname), std::vector<std::string>{"kg"});
  EXPECT_EQ(units->GetByNR(Key('2', 2))->itemunitname, "old");  // inactive units are read by key

  Exec(*db_, "insert into documentfolders (documentfolder_nr, foldername) values (:K, 'Invoices')",
       {{"K", Key('3', 1)}});
  Exec(*db_, "insert into documentfolders (documentfolder_nr, foldername) values (:K, '')", {{"K", Key('3', 2)}});
  EXPECT_EQ(names(Service<TDocumentFoldersService>(plain_.get())->GetAll(), &TOVDocumentFolder::foldername),
            std::vector<std::string>{"Invoices"});

  Exec(*db_, "insert into notecategory (notecategory_nr, categoryname) values (:K, 'Call')", {{"K", Key('4', 1)}});
  EXPECT_EQ(names(Service<TNoteCategoriesService>(plain_.get())->GetAll(), &TOVNoteCategory::categoryname),
            std::vector<std::string>{"Call"});

  // Project types list every live row, the system row (no name) first.
  Exec(*db_, "insert into projecttypes (projecttype_nr, typename) values (:K, 'Fixed price')", {{"K", Key('5', 1)}});
  auto types = Service<TProjecttypesService>(plain_.get());
  const auto listed = types->GetAll();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]->projecttype_nr, marker);
  EXPECT_EQ(listed[1]->type_name, "Fixed price");
  std::int64_t total = -1;
  const platform::db::Query dataset = types->GetAllAsDataset(total);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(dataset.recordCount(), 2);
}

TEST_P(CatalogueShape, UserFieldsAreReadAndUpdatedByTableName) {
  auto service = Service<TUserfieldsService>(admin_.get());
  const auto none = service->GetByNR("projects");
  EXPECT_EQ(none->userfield_nr, "");
  EXPECT_EQ(none->tablename, "");
  EXPECT_EQ(none->fields, "");

  TOVUserfield definition;
  definition.tablename = "projects";
  definition.fields = "a;b";
  service->Add(definition);
  EXPECT_EQ(service->GetByNR("projects")->fields, "a;b");

  TOVUserfield change;  // as a request body: no key
  change.tablename = "projects";
  change.fields = "c";
  service->UpdateByTablename("projects", change);
  EXPECT_EQ(change.userfield_nr, definition.userfield_nr);
  EXPECT_EQ(service->GetByNR("projects")->fields, "c");
  EXPECT_EQ(Number("select count(*) from userfields"), 1);  // changed in place
  EXPECT_EQ(Outcome([&] { service->UpdateByTablename("clients", change); }), "plain: Userfield not found");
}

// Who may write which member: any-of checks let members of the administrators group pass, single-right
// checks only an admin session or the right itself; the shared item units need the catalogue items' edit right.
// Reads of the family check no right.
TEST_P(CatalogueShape, RightsAsEachMemberDeclaresThem) {
  const std::string denied(UserrightsDeniedMessage);
  struct Case {
    const char* who;
    platform::web::WebContext* context;
    const char* projecttypes;  // any-of
    const char* taskstates;    // single right
    const char* itemunits;     // the catalogue items' edit right
  };
  const std::vector<Case> cases = {
      {"no right", plain_.get(), "denied", "denied", "denied"},
      {"group right", granted_.get(), "ok", "ok", "ok"},
      {"administrators group", adminGroup_.get(), "ok", "denied", "ok"},
      {"admin session", admin_.get(), "ok", "ok", "ok"},
  };
  int n = 0;
  auto verdict = [&](const std::string& outcome) {
    if (outcome == "ok") return std::string("ok");
    return outcome.rfind("plain: " + denied, 0) == 0 ? std::string("denied") : outcome;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    ++n;
    auto check = [&](auto service, auto object, auto key, auto name, const char* expected) {
      object.*key = Key('6', n);
      object.*name = "N";
      EXPECT_EQ(verdict(Outcome([&] { service->Add(object); })), expected) << "add";
      // Update and delete work on a row that exists, so that only the rights decide.
      if (std::string(expected) != "ok") {
        service->SetContext(admin_.get());
        service->Add(object);
        service->SetContext(c.context);
      }
      EXPECT_EQ(verdict(Outcome([&] { service->Update(object); })), expected) << "update";
      EXPECT_EQ(verdict(Outcome([&] { service->Delete(object); })), expected) << "delete";
      EXPECT_EQ(verdict(Outcome([&] { service->GetAll(); })), "ok") << "list";
    };
    check(Service<TProjecttypesService>(c.context), TOVProjecttype(), &TOVProjecttype::projecttype_nr,
          &TOVProjecttype::type_name, c.projecttypes);
    check(Service<TTaskstatesService>(c.context), TOVTaskstate(), &TOVTaskstate::state_nr, &TOVTaskstate::statename,
          c.taskstates);
    check(Service<TItemUnitsService>(c.context), TOVItemUnit(), &TOVItemUnit::itemunit_nr, &TOVItemUnit::itemunitname,
          c.itemunits);
  }
}

OV_INSTANTIATE_BACKENDS(CatalogueShape);
