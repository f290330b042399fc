// The insert, modify and delete statements every entity makes from its business object's properties and its
// statement table's exceptions: against the database schema, the entity's business object and the columns that
// only the insert may write; how each kind of exception shapes them, and exceptions that name nothing refused.
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db/Schema.h"
#include "platform/base/Text.h"
#include "platform/db/SqlText.h"
#include "server/domain/Service.Activities.h"
#include "server/domain/Service.CatalogItems.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Contacts.h"
#include "server/domain/Service.DocumentFolders.h"
#include "server/domain/Service.Documents.h"
#include "server/domain/Service.History.h"
#include "server/domain/Service.ItemCategories.h"
#include "server/domain/Service.Itemunits.h"
#include "server/domain/Service.NoteCategories.h"
#include "server/domain/Service.Notes.h"
#include "server/domain/Service.Pricegroups.h"
#include "server/domain/Service.Projectitems.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Projectstates.h"
#include "server/domain/Service.Projecttypes.h"
#include "server/domain/Service.Tasks.h"
#include "server/domain/Service.Taskstates.h"
#include "server/domain/Service.Textphrases.h"
#include "server/domain/Service.Times.h"
#include "server/domain/Service.TodoCategories.h"
#include "server/domain/Service.Userfields.h"
#include "server/domain/Service.Usergroups.h"
#include "server/domain/Service.Users.h"
#include "server/domain/Service.Workgroups.h"

namespace entity_statements_test {

// An entity, a business object of it, and the columns its modify must leave alone: the key and what only the
// insert or another service writes.
struct EntityCase {
  const char* name;
  const TOVEntityInfo& (*entity)();
  std::function<std::unique_ptr<TOVBusinessObjectBase>()> object;
  std::vector<std::string> neverModified = {};
  // Insert parameters that the service fills itself instead of the object.
  std::vector<std::string> filledByService = {};
};

void PrintTo(const EntityCase& entityCase, std::ostream* out) { *out << entityCase.name; }

template <class T>
std::unique_ptr<TOVBusinessObjectBase> Make() {
  return std::make_unique<T>();
}

template <const TOVCatalogueInfo& (*Catalogue)()>
const TOVEntityInfo& EntityOf() {
  return Catalogue().entity;
}

const std::vector<EntityCase>& Cases() {
  static const std::vector<EntityCase> cases = {
      {"Activities", &ActivitiesEntity, Make<TOVActivity>},
      {"CatalogItems",
       &CatalogItemsEntity,
       Make<TOVCatalogItem>,
       {"catalogitem_nr", "date_created", "creator_nr", "created_workgroup_nr"}},
      {"Clients", &ClientsEntity, Make<TOVClient>},
      {"Contacts", &ContactsEntity, Make<TOVContact>},
      {"Documents",
       &DocumentsEntity,
       Make<TOVDocument>,
       {"filecontent", "parameter", "projectglobal", "showintimepanel", "checkedoutdate", "checkedoutby_nr"},
       {"filecontent"}},
      {"History", &HistoryEntity, Make<TOVHistory>},
      {"Notes", &NotesEntity, Make<TOVNote>},
      {"Pricegroups", &PricegroupsEntity, Make<TOVPricegroup>},
      {"Projectitems", &ProjectitemsEntity, Make<TOVProjectitem>, {"projectitem_nr", "date_created", "creator_nr"}},
      {"Projects", &ProjectsEntity, Make<TOVProject>, {"project_nr", "minutesneeded"}},
      {"Tasks", &TasksEntity, Make<TOVTask>, {"todo_nr", "minutesneeded", "notecount", "attachmentcount"}},
      {"Textphrases", &TextphrasesEntity, Make<TOVTextphrase>},
      {"Times", &TimesEntity, Make<TOVTimestamp>},
      {"Usergroups", &UsergroupsEntity, Make<TOVUsergroup>, {"usergroup_nr"}},
      {"Users",
       &UsersEntity,
       Make<TOVUser>,
       {"user_nr", "password", "changepwonlogin", "loginmode", "mainworkgroup_nr", "date_created", "creator_nr"},
       {"password"}},
      {"Workgroups",
       &WorkgroupsEntity,
       Make<TOVWorkgroup>,
       {"workgroup_nr", "date_created", "creator_nr", "secondinchargeactive", "date_secondinchargeactive_from",
        "date_secondinchargeactive_till"}},
      {"DocumentFolders", &EntityOf<DocumentFoldersCatalogue>, Make<TOVDocumentFolder>},
      {"ItemCategories", &EntityOf<ItemCategoriesCatalogue>, Make<TOVItemCategory>},
      {"Itemunits", &EntityOf<ItemunitsCatalogue>, Make<TOVItemUnit>},
      {"NoteCategories", &EntityOf<NoteCategoriesCatalogue>, Make<TOVNoteCategory>},
      {"Projectstates", &EntityOf<ProjectstatesCatalogue>, Make<TOVProjectstate>},
      {"Projecttypes", &EntityOf<ProjecttypesCatalogue>, Make<TOVProjecttype>},
      {"Taskstates", &EntityOf<TaskstatesCatalogue>, Make<TOVTaskstate>},
      {"TodoCategories", &EntityOf<TodoCategoriesCatalogue>, Make<TOVTodoCategory>},
      {"Userfields", &EntityOf<UserfieldsCatalogue>, Make<TOVUserfield>},
  };
  return cases;
}

// The column and parameter pairs of "c1, c2" and ":NEW_p1, :NEW_p2", or of "c1 = :NEW_p1, c2 = :NEW_p2".
using Written = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma; (comma = list.find(", ", start)) != std::string::npos; start = comma + 2)
    parts.push_back(list.substr(start, comma - start));
  parts.push_back(list.substr(start));
  return parts;
}

Written InsertColumns(const std::string& sql, const std::string& table) {
  std::smatch m;
  const std::regex shape("INSERT INTO " + table + " \\((.*)\\) VALUES \\((.*)\\)");
  if (!std::regex_match(sql, m, shape)) ADD_FAILURE() << "not an insert into " << table << ": " << sql;
  if (m.empty()) return {};
  const std::vector<std::string> columns = Split(m[1]), values = Split(m[2]);
  EXPECT_EQ(columns.size(), values.size()) << sql;
  Written written;
  for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) written.emplace_back(columns[i], values[i]);
  return written;
}

Written ModifyColumns(const std::string& sql, const std::string& table, std::string& where) {
  std::smatch m;
  if (!std::regex_match(sql, m, std::regex("UPDATE " + table + " SET (.*) WHERE (.*)"))) {
    ADD_FAILURE() << "not an update of " << table << ": " << sql;
    return {};
  }
  where = m[2];
  Written written;
  for (const std::string& assignment : Split(m[1])) {
    const std::size_t eq = assignment.find(" = ");
    written.emplace_back(assignment.substr(0, eq), eq == std::string::npos ? "" : assignment.substr(eq + 3));
  }
  return written;
}

bool Names(const Written& written, const std::string& column) {
  return std::any_of(written.begin(), written.end(),
                     [&](const auto& pair) { return platform::equalsNoCase(pair.first, column); });
}

class EntityStatements : public ::testing::TestWithParam<EntityCase> {};

// Every written column exists in the entity's table and is written once from a NEW_ parameter that the
// business object carries (a parameter it lacks would be written as NULL, and the service refuses it); the
// modify writes what the insert writes, minus the columns only the insert may write, and changes the row of
// the old key; the delete touches the row of the old key only.
TEST_P(EntityStatements, WriteTheEntitysColumnsFromItsObject) {
  const EntityCase& entityCase = GetParam();
  const TOVEntityInfo& entity = entityCase.entity();
  const TOVUpdateObject statements = OVMakeUpdateObject(entity);
  const std::string table(entity.table), key(entity.keyColumn);
  const schema::Table* described = schema::FindTable(table);
  ASSERT_NE(described, nullptr) << table;
  const std::unique_ptr<TOVBusinessObjectBase> object = entityCase.object();

  const Written inserted = InsertColumns(statements.InsertSQL, table);
  std::string where;
  const Written modified = ModifyColumns(statements.ModifySQL, table, where);
  EXPECT_TRUE(Names(inserted, key)) << "the insert writes no key: " << statements.InsertSQL;
  for (const Written* written : {&inserted, &modified}) {
    std::vector<std::string> seen;
    for (const auto& [column, value] : *written) {
      EXPECT_NE(described->column(column), nullptr) << table << " has no column " << column;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), platform::lowerAscii(column)), 0) << column << " twice";
      seen.push_back(platform::lowerAscii(column));
      ASSERT_TRUE(platform::startsWithNoCase(value, ":NEW_")) << column << " = " << value;
      const std::string property = value.substr(5);
      const auto& byService = entityCase.filledByService;
      if (written == &inserted && std::find(byService.begin(), byService.end(), property) != byService.end()) continue;
      EXPECT_NE(object->Properties().findColumn(property), nullptr)
          << entityCase.name << " carries no " << property << " for " << column;
    }
  }
  for (const auto& [column, value] : modified) {
    if (!Names(inserted, column)) continue;
    const auto same = std::find_if(inserted.begin(), inserted.end(),
                                   [&](const auto& pair) { return platform::equalsNoCase(pair.first, column); });
    EXPECT_EQ(same->second, value) << column << " is filled differently by the insert and the modify";
  }
  for (const std::string& column : entityCase.neverModified) {
    EXPECT_NE(described->column(column), nullptr) << table << " has no column " << column;
    EXPECT_FALSE(Names(modified, column)) << "the modify overwrites " << column << ": " << statements.ModifySQL;
  }
  const std::string oldKey = key + " = :OLD_" + key;
  EXPECT_TRUE(where == oldKey || where == oldKey + " and storniert is null") << where;
  const std::vector<std::string> deleteParams = platform::db::paramNames(statements.DeleteSQL);
  EXPECT_NE(std::find(deleteParams.begin(), deleteParams.end(), "OLD_" + key), deleteParams.end())
      << statements.DeleteSQL;
  EXPECT_NE(statements.DeleteSQL.find(" WHERE " + oldKey), std::string::npos) << statements.DeleteSQL;
}

INSTANTIATE_TEST_SUITE_P(Entities, EntityStatements, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EntityCase>& info) { return info.param.name; });

// The first service of an entity registers the statements of its table, which its writes then use.
TEST(EntityStatementsTable, FirstServiceRegistersThem) {
  TTasksService tasks(nullptr);
  TClientsService clients(nullptr);
  TProjecttypesService projecttypes(nullptr);
  const TdmMain dm("entity statements test");
  for (const TOVEntityInfo* entity : {&TasksEntity(), &ClientsEntity(), &EntityOf<ProjecttypesCatalogue>()}) {
    const TOVUpdateObject made = OVMakeUpdateObject(*entity);
    const TOVUpdateObject& registered = dm.UpdateObject(entity->updateObject);
    EXPECT_EQ(registered.InsertSQL, made.InsertSQL);
    EXPECT_EQ(registered.ModifySQL, made.ModifySQL);
    EXPECT_EQ(registered.DeleteSQL, made.DeleteSQL);
  }
}

// A business object of a table "t": a key, a name, a value written into a column of another name, one joined in
// from another table, one only the modify writes, and the four audit properties.
class TThing : public TOVBusinessObjectBase {
 public:
  std::string K_NR, Name, Joinedname;
  double location_lat = 0;
  int Hours = 0;
  const TOVPropertyList& Properties() const override {
    static const TOVPropertyList list = OVDescribe<TThing>({{"K_NR", &TThing::K_NR},
                                                            {"Name", "NAME", &TThing::Name},
                                                            {"location_lat", &TThing::location_lat},
                                                            {"joinedname", &TThing::Joinedname},
                                                            {"Hours", "HOURS", &TThing::Hours}});
    return list;
  }
};

// The same with one property more, declared in its business object only.
class TThingWithColour : public TThing {
 public:
  std::string Colour;
  const TOVPropertyList& Properties() const override {
    static const TOVPropertyList list = OVDescribe<TThingWithColour>({{"K_NR", &TThing::K_NR},
                                                                      {"Name", "NAME", &TThing::Name},
                                                                      {"location_lat", &TThing::location_lat},
                                                                      {"joinedname", &TThing::Joinedname},
                                                                      {"Hours", "HOURS", &TThing::Hours},
                                                                      {"Colour", "COLOUR", &TThingWithColour::Colour}});
    return list;
  }
};

// How a table's entries shape the statements: every property is written by the insert and the modify unless
// an entry says otherwise (insert-only and modify-only columns, properties not written, a column filled from a
// property of another name, a column without property); a modify of deleted rows too and a delete that removes
// the row. A property added to the business object is written without any entry.
TEST(EntityStatementsTable, EntriesShapeTheStatements) {
  static const TOVEntityStatements marked{.properties = OVPropertiesOf<TThing>,
                                          .insertOnly = {"k_nr", "date_created", "CREATOR_NR", "secret"},
                                          .modifyOnly = {"hours"},
                                          .notWritten = {"joinedname"},
                                          .sources = {{"lat", "location_lat"}},
                                          .withoutProperty = {"secret"}};
  const TOVEntityInfo markedEntity{"updT", "t", "K_NR", &marked, "T not found", {}};
  const TOVUpdateObject m = OVMakeUpdateObject(markedEntity);
  EXPECT_EQ(m.InsertSQL,
            "INSERT INTO t (k_nr, name, lat, date_created, lastchange, lastchangeby_nr, creator_nr, secret)"
            " VALUES (:NEW_k_nr, :NEW_name, :NEW_location_lat, :NEW_date_created, :NEW_lastchange,"
            " :NEW_lastchangeby_nr, :NEW_creator_nr, :NEW_secret)");
  EXPECT_EQ(m.ModifySQL,
            "UPDATE t SET name = :NEW_name, lat = :NEW_location_lat, hours = :NEW_hours, lastchange = :NEW_lastchange,"
            " lastchangeby_nr = :NEW_lastchangeby_nr WHERE K_NR = :OLD_K_NR and storniert is null");
  // The deletion time is the service's (:now), as in the cascades.
  EXPECT_EQ(m.DeleteSQL,
            "UPDATE t SET storniert = :now, storniertvon_nr = :ovuser_nr WHERE K_NR = :OLD_K_NR"
            " and storniert is null");
  EXPECT_EQ(OVMakeModifySQL(markedEntity, {"lat", "hours", "LASTCHANGEBY_NR"}),
            "UPDATE t SET name = :NEW_name, lastchange = :NEW_lastchange WHERE K_NR = :OLD_K_NR and storniert is null");

  static const TOVEntityStatements coloured{.properties = OVPropertiesOf<TThingWithColour>,
                                            .insertOnly = {"k_nr", "date_created", "CREATOR_NR", "secret"},
                                            .modifyOnly = {"hours"},
                                            .notWritten = {"joinedname"},
                                            .sources = {{"lat", "location_lat"}},
                                            .withoutProperty = {"secret"}};
  const TOVUpdateObject c = OVMakeUpdateObject({"updT", "t", "K_NR", &coloured, "T not found", {}});
  std::string insert = m.InsertSQL, modify = m.ModifySQL;
  insert.replace(insert.find(", date_created"), 0, ", colour");
  insert.replace(insert.find(", :NEW_date_created"), 0, ", :NEW_colour");
  modify.replace(modify.find(", lastchange ="), 0, ", colour = :NEW_colour");
  EXPECT_EQ(c.InsertSQL, insert);
  EXPECT_EQ(c.ModifySQL, modify);

  static const TOVEntityStatements removed{.properties = OVPropertiesOf<TThing>,
                                           .insertOnly = {"k_nr"},
                                           .notWritten = {"location_lat", "joinedname", "hours", "date_created",
                                                          "lastchange", "lastchangeby_nr", "creator_nr"},
                                           .modified = TOVModifiedRows::LiveAndDeleted,
                                           .deleted = TOVDeletedRows::Removed};
  const TOVUpdateObject r = OVMakeUpdateObject({"updT", "t", "K_NR", &removed, "T not found", {}});
  EXPECT_EQ(r.InsertSQL, "INSERT INTO t (k_nr, name) VALUES (:NEW_k_nr, :NEW_name)");
  EXPECT_EQ(r.ModifySQL, "UPDATE t SET name = :NEW_name WHERE K_NR = :OLD_K_NR");
  EXPECT_EQ(r.DeleteSQL, "DELETE FROM t WHERE K_NR = :OLD_K_NR");
}

// An entry that names nothing of its kind would leave a column written that should not be (or the reverse)
// without anyone noticing: the statements are not made.
TEST(EntityStatementsTable, EntriesThatNameNothingAreRefused) {
  struct Case {
    const char* what;
    TOVEntityStatements table;
  };
  const TOVPropertyList& (*thing)() = OVPropertiesOf<TThing>;
  static const Case cases[] = {
      {"a misspelt property not written", {.properties = thing, .notWritten = {"joined_name"}}},
      {"a misspelt insert-only column", {.properties = thing, .insertOnly = {"knr"}}},
      {"a modify-only column that is not written",
       {.properties = thing, .modifyOnly = {"joinedname"}, .notWritten = {"joinedname"}}},
      {"a column written by neither statement", {.properties = thing, .insertOnly = {"name"}, .modifyOnly = {"NAME"}}},
      {"a source that is no property", {.properties = thing, .sources = {{"lat", "latitude"}}}},
      {"a source that is not written",
       {.properties = thing, .notWritten = {"location_lat"}, .sources = {{"lat", "location_lat"}}}},
      {"a column without property that has one", {.properties = thing, .withoutProperty = {"name"}}},
  };
  for (const Case& c : cases) {
    const TOVEntityInfo entity{"updT", "t", "K_NR", &c.table, "T not found", {}};
    EXPECT_THROW(OVMakeUpdateObject(entity), std::logic_error) << c.what;
    EXPECT_THROW(OVMakeModifySQL(entity), std::logic_error) << c.what;
  }
}

}  // namespace entity_statements_test
