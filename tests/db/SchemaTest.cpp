// The schema description, its generated SQL files, the schema on SQLite and MariaDB, the demo data and the
// ovcreatedb program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "db/DatabaseSetup.h"
#include "db/Schema.h"
#include "platform/db/Error.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "tests/support/Passwords.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/TestDatabase.h"

namespace {

using ovdbtest::Backend;
using platform::db::Params;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The committed scripts are what a SQL Server administrator runs: they must be exactly what the description
// generates (regenerate with the ovschema-sql target).
TEST(SchemaScript, CommittedFilesMatchTheDescription) {
  for (const char* name : {"sqlite", "mysql", "mssql"}) {
    const std::string file = std::string(OV_SOURCE_DIR) + "/db/sql/schema." + name + ".sql";
    EXPECT_EQ(ReadFile(file), schema::SchemaScript(schema::DialectFromName(name)))
        << file << " is out of date: build the target ovschema-sql";
  }
}

TEST(SchemaScript, DialectsQuoteAndTypeAsTheirServersNeed) {
  const schema::Table& system = *schema::FindTable("SYSTEM");
  EXPECT_NE(schema::CreateTableSql(schema::Dialect::MSSQL, system).find("CREATE TABLE [system]"), std::string::npos);
  EXPECT_NE(schema::CreateTableSql(schema::Dialect::MySQL, system).find("CREATE TABLE `system`"), std::string::npos);
  EXPECT_NE(schema::CreateTableSql(schema::Dialect::MySQL, system).find("utf8mb4"), std::string::npos);
  const schema::Column& settings = *system.column("settings");
  EXPECT_EQ(schema::ColumnTypeSql(schema::Dialect::MSSQL, settings), "NVARCHAR(MAX)");
  EXPECT_EQ(schema::ColumnTypeSql(schema::Dialect::MySQL, settings), "LONGTEXT");
  EXPECT_EQ(schema::ColumnTypeSql(schema::Dialect::SQLite, settings), "TEXT COLLATE NOCASE");
  // SQL Server reads a blank date literal day-first under German logins; seed rows use the current time only.
  EXPECT_EQ(schema::ColumnTypeSql(schema::Dialect::MSSQL, *schema::FindTable("documents")->column("filecontent")),
            "VARBINARY(MAX)");
}

TEST(SchemaDescription, EveryTableIsLowerCaseWithItsKeyFirst) {
  std::set<std::string> names;
  for (const schema::Table& table : schema::Tables()) {
    EXPECT_TRUE(names.insert(table.name).second) << table.name;
    for (char c : table.name) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << table.name;
    EXPECT_EQ(table.columns.front().name, table.primaryKey);
    std::set<std::string> columns;
    for (const schema::Column& column : table.columns) EXPECT_TRUE(columns.insert(column.name).second) << column.name;
  }
  // The tables the services, the login and the configuration program name.
  for (const char* name : {"clients",         "projects",
                           "times",           "todo",
                           "users",           "contacts",
                           "notes",           "history",
                           "documents",       "documentprojects",
                           "userprojects",    "workgroups",
                           "workgroupusers",  "workgroupprojects",
                           "usergroups",      "userusergroups",
                           "usergrouprights", "rights",
                           "projecttypes",    "projectstates",
                           "taskstates",      "notecategory",
                           "todocategory",    "userfields",
                           "itemunits",       "itemcategory",
                           "documentfolders", "activities",
                           "pricegroups",     "textphrases",
                           "projectitems",    "catalogitems",
                           "usersettings",    "system",
                           "restapilog",      "restapikeys"})
    EXPECT_NE(schema::FindTable(name), nullptr) << name;
  const schema::Column& istemplate = *schema::FindTable("todo")->column("istemplate");
  EXPECT_TRUE(istemplate.notNull);
  EXPECT_EQ(istemplate.defaultLiteral, "0");
}

class SchemaOnServer : public ovtest::DatabaseTest {
 protected:
  std::int64_t Count(const std::string& sql, const Params& params = {}) {
    return db_->open(sql, params).value(0).asInt();
  }
};

TEST_P(SchemaOnServer, HasEveryColumnAndTheSeedRows) {
  for (const schema::Table& table : schema::Tables()) {
    std::string list;
    for (const schema::Column& column : table.columns) list += (list.empty() ? "" : ", ") + column.name;
    // Statements name tables in lower case and columns in any case; both must resolve.
    EXPECT_NO_THROW(
        db_->open("select " + list + " from " + (table.name == "system" ? "{id system}" : table.name) + " where 1 = 0"))
        << table.name;
  }
  const std::string marker = schema::kEmptyMarkerGuid;
  for (const char* table : {"users", "clients", "projects", "todo", "todocategory", "projecttypes", "activities",
                            "pricegroups", "documentfolders", "itemunits", "itemcategory", "catalogitems"}) {
    const std::string keyColumn = schema::FindTable(table)->primaryKey;
    EXPECT_EQ(Count("select count(*) from " + std::string(table) + " where " + keyColumn + " = :k", {{"k", marker}}), 1)
        << table;
  }
  EXPECT_EQ(
      Count("select count(*) from projects where project_nr = parent_project_nr and project_nr = :k", {{"k", marker}}),
      1);
  EXPECT_GE(Count("select patchlevel from {id system}"), 89);
  EXPECT_EQ(Count("select count(*) from {id system}"), 1);
  // GUIDs compare without regard to case, as on the servers' collations.
  EXPECT_EQ(Count("select count(*) from rights where right_nr = '{a894c07d-2741-4709-9fbe-a256dfc8f11e}'"), 1);
  EXPECT_GE(Count("select count(*) from rights where storniert is null"), 118);
  // Every known right has its row, and each row carries the caption of its own right.
  for (std::string_view right : UserrightGuids)
    EXPECT_EQ(Count("select count(*) from rights where right_nr = :r", {{"r", std::string(right)}}), 1) << right;
  struct Caption {
    std::string_view right;
    const char* group;
    const char* name;
  };
  for (const Caption& c : {Caption{Userright::ClientsAdd, "Clients", "Add clients"},
                           Caption{Userright::UsersSeeWorkgroupsInCharge, "Users", "See users of workgroups in charge"},
                           Caption{Userright::Reports, "Reports", "Reports"},
                           Caption{UserrightGuids.back(), "Further rights", "Further rights: further right 12"},
                           Caption{"{62EDCA4C-24FB-4A36-9B4A-7CE26A926453}", "Catalogues", "Edit user fields"}})
    EXPECT_EQ(Count("select count(*) from rights where right_nr = :r and rightgroup = :g and rightname = :n",
                    {{"r", std::string(c.right)}, {"g", std::string(c.group)}, {"n", std::string(c.name)}}),
              1)
        << c.name;
  EXPECT_EQ(Count("select count(*) from usergroups where usergroup_nr = :g", {{"g", schema::kAdministratorsGroup}}), 1);
}

// Every key column compares the same way, so a join of two keys stays an index join on a server, and a key
// bound in any case finds its row.
TEST_P(SchemaOnServer, KeyColumnsShareOneCollationAndIgnoreCase) {
  EXPECT_EQ(Count("select count(*) from rights where right_nr = :r", {{"r", "{a894c07d-2741-4709-9fbe-a256dfc8f11e}"}}),
            1);
  // Any text compares with a key: one with characters no key has finds nothing instead of failing.
  for (const char* notAKey : {"{\xC3\xA4}", "\xF0\x9F\x98\x80"})
    EXPECT_EQ(Count("select count(*) from rights where right_nr = :r", {{"r", std::string(notAKey)}}), 0);
  EXPECT_EQ(Count("select count(*) from usergroups g, usergrouprights r where g.usergroup_nr = r.usergroup_nr and"
                  " g.usergroup_nr = :g",
                  {{"g", platform::db::Value(std::string(schema::kAdministratorsGroup))}}),
            Count("select count(*) from usergrouprights where usergroup_nr = :g",
                  {{"g", std::string(schema::kAdministratorsGroup)}}));
  if (db_->dialect() == platform::db::Dialect::SQLite) return;  // NOCASE on every text column
  std::set<std::string> collations;
  const platform::db::Query columns = db_->open(
      "select table_name, column_name, collation_name from information_schema.columns where table_schema = database()");
  int keys = 0;
  for (const auto& row : columns.rows()) {
    const schema::Table* table = schema::FindTable(row[0].asText());
    const schema::Column* column = table ? table->column(row[1].asText()) : nullptr;
    if (column == nullptr || column->type != schema::ColumnType::Guid) continue;
    ++keys;
    collations.insert(row[2].asText());
  }
  EXPECT_GT(keys, 100);
  std::string names;
  for (const std::string& name : collations) names += name + " ";
  EXPECT_EQ(collations.size(), 1u) << names;
  // A key bound as the connection's text still reaches the key's index.
  const platform::db::Query plan =
      db_->open("explain select count(*) from times where project_nr = :p", {{"p", "{e0000000-0000-4000-8000-1}"}});
  ASSERT_FALSE(plan.eof());
  EXPECT_FALSE(plan["key"].isNull()) << plan["type"].asText();
}

// The change counters that let lists reuse their counts: one row per table, raised by the database itself for
// every row any writer inserts, updates or deletes; the request log is not counted. Only SQLite counts: on the
// servers every counter stays NULL, so lists there always count afresh.
TEST_P(SchemaOnServer, TriggersCountEveryRowChangeOfTheirTable) {
  auto counter = [&](const std::string& table) {
    return db_->open(std::string("select changecount from ") + schema::kChangeCounterTable + " where tablename = :T",
                     {{"T", table}});
  };
  if (GetParam() != ovdbtest::Backend::SQLite) {
    db_->execute("insert into clients (client_nr, clientname) values (:A, 'a')",
                 {{"A", "{C0000000-0000-4000-8000-000000000001}"}});
    for (const schema::Table& table : schema::Tables()) {
      if (table.name == schema::kChangeCounterTable) continue;
      const platform::db::Query row = counter(table.name);
      ASSERT_FALSE(row.eof()) << table.name;
      EXPECT_TRUE(row.value(0).isNull()) << table.name;
    }
    return;
  }
  for (const schema::Table& table : schema::Tables()) {
    if (table.name == schema::kChangeCounterTable) continue;
    const platform::db::Query row = counter(table.name);
    ASSERT_FALSE(row.eof()) << table.name;
    EXPECT_EQ(row.value(0).isNull(), table.name == "restapilog") << table.name;
    if (!row.value(0).isNull()) {
      EXPECT_EQ(row.value(0).asInt(), 0) << table.name;
    }
  }
  db_->execute("insert into clients (client_nr, clientname) values (:A, 'a'), (:B, 'b')",
               {{"A", "{C0000000-0000-4000-8000-000000000001}"}, {"B", "{C0000000-0000-4000-8000-000000000002}"}});
  EXPECT_EQ(counter("clients").value(0).asInt(), 2);
  EXPECT_EQ(db_->execute("update clients set clientname = 'c' where clientname in ('a', 'b')"), 2)
      << "the writer sees its own rows only";
  EXPECT_EQ(counter("clients").value(0).asInt(), 4);
  db_->execute("delete from clients where clientname = 'c'");
  EXPECT_EQ(counter("clients").value(0).asInt(), 6);
  db_->execute("update clients set clientname = 'none' where 1 = 0");
  EXPECT_EQ(counter("clients").value(0).asInt(), 6);
  EXPECT_EQ(counter("projects").value(0).asInt(), 0);
  db_->execute("insert into restapilog (restapilog_nr, user_nr) values (:A, :A)",
               {{"A", "{C0000000-0000-4000-8000-000000000003}"}});
  EXPECT_TRUE(counter("restapilog").value(0).isNull());
}

// Columns counted apart: an update that changes only such columns raises their counters and leaves the
// table's; one that writes a value as it stands raises nothing; a change of any other column, of the case of
// a key too, raises the table's counter. Only SQLite counts (the servers' counters stay NULL, see above).
TEST_P(SchemaOnServer, ColumnsCountedApartHaveCountersOfTheirOwn) {
  if (GetParam() != ovdbtest::Backend::SQLite) GTEST_SKIP() << "only SQLite counts changes";
  auto counter = [&](const std::string& name) {
    return db_
        ->open(std::string("select changecount from ") + schema::kChangeCounterTable + " where tablename = :T",
               {{"T", name}})
        .value(0)
        .asInt();
  };
  for (const schema::Table& table : schema::Tables())
    for (const std::string& column : table.countedApart) {
      ASSERT_NE(table.column(column), nullptr) << table.name << "." << column;
      EXPECT_EQ(counter(table.name + "." + column), 0) << table.name << "." << column;
    }
  const std::string key = "{C0000000-0000-4000-8000-00000000000A}";
  db_->execute("insert into times (times_nr, user_nr, comment) values (:K, :U, 'a')",
               {{"K", key}, {"U", "{C0000000-0000-4000-8000-00000000000B}"}});
  // A record added above every rowid: it raises the append mark to its rowid, not the table's counter.
  ASSERT_EQ(counter("times"), 0);
  ASSERT_EQ(counter("times+"), db_->open("select rowid from times where times_nr = :K", {{"K", key}}).value(0).asInt());
  struct Change {
    const char* update;
    std::int64_t table, comment, lastchange;  // the counters after it
  };
  const Change changes[] = {
      {"comment = 'b', lastchange = '2025-07-01 10:00:00'", 0, 1, 1},
      {"comment = 'b'", 0, 1, 1},
      {"comment = 'B'", 0, 2, 1},
      {"user_nr = lower(user_nr)", 1, 2, 1},
      {"comment = 'c', state = 2, storniert = '2025-07-01 10:00:00'", 2, 3, 1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.update);
    db_->execute(std::string("update times set ") + change.update + " where times_nr = :K", {{"K", key}});
    EXPECT_EQ(counter("times"), change.table);
    EXPECT_EQ(counter("times.comment"), change.comment);
    EXPECT_EQ(counter("times.lastchange"), change.lastchange);
  }
  EXPECT_EQ(counter("times.state"), 1);
}

// The demo data goes in through the native drivers; the ODBC path is covered by the schema tests above. The
// cases only read it: each backend's demo database (dated 2025-06-18) is made once, by the first case that
// needs it, and dropped after the last.
class DemoData : public ::testing::TestWithParam<Backend> {
 protected:
  struct Demo {
    std::unique_ptr<ovdbtest::TestDatabase> database;
    schema::DemoSummary summary;
  };
  static std::map<Backend, Demo>& Demos() {
    static std::map<Backend, Demo> demos;
    return demos;
  }
  static void TearDownTestSuite() { Demos().clear(); }

  void SetUp() override {
    if (GetParam() != Backend::SQLite && ovdbtest::SkipWithoutMariaDb()) return;
    auto found = Demos().find(GetParam());
    if (found == Demos().end()) {
      ovtest::LowerBcryptCost();
      Demo demo{std::make_unique<ovdbtest::TestDatabase>(GetParam()), {}};
      const auto connection = demo.database->connect();
      schema::CreateSchema(*connection, false);
      demo.summary = schema::CreateDemoData(*connection, TCivilDate{2025, 6, 18});
      found = Demos().emplace(GetParam(), std::move(demo)).first;
    }
    db_ = found->second.database->connect();
    summary_ = found->second.summary;
  }
  void TearDown() override { db_.reset(); }

  std::int64_t Count(const std::string& sql, const Params& params = {}) {
    return db_->open(sql, params).value(0).asInt();
  }

  std::unique_ptr<platform::db::Connection> db_;
  schema::DemoSummary summary_;
};

TEST_P(SchemaOnServer, TaskTemplateFlagIsNeverNull) {
  db_->execute(
      "insert into todo (todo_nr, project_nr, text) values ('{A0000000-0000-0000-0000-000000000001}', "
      ":p, 'plain task')",
      {{"p", schema::kEmptyMarkerGuid}});
  EXPECT_EQ(Count("select istemplate from todo where text = 'plain task'"), 0);
  EXPECT_THROW(db_->execute("update todo set istemplate = null where text = 'plain task'"), platform::db::DbError);
}

TEST_P(DemoData, TotalsMatchTheirTimeRecords) {
  const schema::DemoSummary& summary = summary_;

  EXPECT_GT(summary.timeRecords, 18000);
  EXPECT_LT(summary.timeRecords, 22000);
  EXPECT_EQ(Count("select count(*) from times"), summary.timeRecords);
  EXPECT_EQ(Count("select sum(minutesneeded) from times"), summary.totalMinutes);
  EXPECT_EQ(Count("select count(*) from times where fromtime < :from or fromtime >= :till",
                  {{"from", platform::db::DateTime{2023, 6, 18}}, {"till", platform::db::DateTime{2025, 6, 18}}}),
            0);
  // Every running total equals the sum of its records.
  EXPECT_EQ(Count("select count(*) from projects p where p.minutesneeded <> (select coalesce(sum(t.minutesneeded), 0) "
                  "from times t where t.project_nr = p.project_nr and t.storniert is null)"),
            0);
  EXPECT_EQ(Count("select count(*) from todo d where d.todo_nr <> :m and d.minutesneeded <> (select "
                  "coalesce(sum(t.minutesneeded), 0) from times t where t.todo_nr = d.todo_nr)",
                  {{"m", schema::kEmptyMarkerGuid}}),
            0);
  EXPECT_EQ(Count("select count(*) from userprojects up where up.minutesneeded <> (select "
                  "coalesce(sum(t.minutesneeded), 0) from times t where t.project_nr = up.project_nr and "
                  "t.user_nr = up.user_nr)"),
            0);
  EXPECT_EQ(Count("select count(*) from times where minutesneeded <> (" +
                  std::string(db_->dialect() == platform::db::Dialect::SQLite
                                  ? "cast(round((julianday(tilltime) - julianday(fromtime)) * 1440) as integer)"
                                  : "timestampdiff(minute, fromtime, tilltime)") +
                  ")"),
            0);
  // The joins of the time-record list keep every record: the placeholder rows stand in for "none".
  EXPECT_EQ(Count("select count(*) from projects p, projects pp, clients c, projecttypes pt, times t, users u, todo "
                  "td, activities a, pricegroups pg where t.activity_nr = a.activity_nr and t.pricegroup_nr = "
                  "pg.pricegroup_nr and pp.project_nr = p.parent_project_nr and p.client_nr = c.client_nr and "
                  "t.project_nr = p.project_nr and td.todo_nr = t.todo_nr and p.projecttype_nr = pt.projecttype_nr "
                  "and u.user_nr = t.user_nr"),
            summary.timeRecords);
  // By the tasks' and projects' own rules: a task is done (state 6) exactly when it has a done date, and a main
  // project with subprojects has no time account.
  EXPECT_GT(Count("select count(*) from todo where taskstate = 6"), 0);
  EXPECT_EQ(Count("select count(*) from todo where (taskstate = 6 and donedate is null) or"
                  " (taskstate <> 6 and donedate is not null)"),
            0);
  EXPECT_EQ(
      Count("select count(*) from projects p where p.timeaccount = 1 and exists (select 1 from projects s"
            " where s.parent_project_nr = p.project_nr and s.project_nr <> p.project_nr and s.storniert is null)"),
      0);
  EXPECT_GT(Count("select count(*) from projects where timeaccount = 1"), 0);
  // Numbering skips the template task although it has the highest number.
  EXPECT_EQ(Count("select max(todonumber) from todo where istemplate <> 1"), summary.tasks);
  // A record's task is a task of its project, its user's or one of the pool: what the service lets a user book.
  EXPECT_EQ(Count("select count(*) from times t, todo td where td.todo_nr = t.todo_nr and t.todo_nr <> :m and"
                  " (td.project_nr <> t.project_nr or (td.user_nr <> t.user_nr and td.user_nr <> :m))",
                  {{"m", schema::kEmptyMarkerGuid}}),
            0);
  EXPECT_GT(Count("select count(*) from times where todo_nr <> :m", {{"m", schema::kEmptyMarkerGuid}}),
            summary.timeRecords / 4);
}

// The count of the time-record list, run again on the connection that has just read a page of the list (every
// column of `times`), still reads the covering index instead of every record.
TEST_P(DemoData, ListCountKeepsReadingItsIndexAfterThePage) {
  const schema::DemoSummary& summary = summary_;
  const std::string list = platform::db::inWrittenJoinOrder(
      "select t.*, p.projectname, pp.projectname as mainprojectname, c.clientname, u.lastname, td.text, "
      "a.activityname, pg.pricegroupname from times t, projects p, projects pp, clients c, projecttypes pt, users u, "
      "todo td, activities a, pricegroups pg where t.storniert is null and pp.storniert is null and p.storniert is "
      "null and p.archived is null and t.project_nr <> :e and p.parent_project_nr <> :e and t.activity_nr = "
      "a.activity_nr and t.pricegroup_nr = pg.pricegroup_nr and pp.project_nr = p.parent_project_nr and "
      "p.client_nr = c.client_nr and t.project_nr = p.project_nr and td.todo_nr = t.todo_nr and p.projecttype_nr = "
      "pt.projecttype_nr and u.user_nr = t.user_nr",
      db_->dialect());
  const Params params{{"e", schema::kEmptyMarkerGuid}};
  // The server's query cache would answer the second count without planning it at all.
  if (db_->dialect() == platform::db::Dialect::MySQL) db_->execute("SET SESSION query_cache_type = OFF");
  EXPECT_EQ(db_->uncachedCount(list, params), summary.timeRecords);
  const platform::db::Query page =
      db_->open(list + " order by t.fromtime, t.times_nr", params, platform::db::Paging::page(1, 50));
  EXPECT_EQ(page.rows().size(), 50u);
  if (db_->dialect() != platform::db::Dialect::MySQL) return;  // only MariaDB's plans are in question here
  auto rowReads = [&] { return db_->open("show session status like 'Handler_read_rnd_next'").value(1).asInt(); };
  const std::int64_t before = rowReads();
  EXPECT_EQ(db_->uncachedCount(list, params), summary.timeRecords);
  EXPECT_LT(rowReads() - before, summary.timeRecords / 4) << "the count read every record";
}

TEST_P(DemoData, LoginsCanLogInWithTheirRights) {
  const schema::DemoSummary& summary = summary_;
  ASSERT_EQ(summary.logins.size(), 2u);
  for (const auto& [shortName, password, admin] :
       std::vector<std::tuple<std::string, std::string, int>>{{"admin", "admin", 1}, {"demo", "demo", 0}}) {
    // The login's own look-up: short name without regard to case, live, login mode 3 or 4, active.
    const platform::db::Query user = db_->open(
        "select user_nr, password, admin, loginmode, active from users where storniert is null and "
        "({fn ucase(shortcut)} = {fn ucase(:username)} and shortcut <> '')",
        {{"username", shortName}});
    ASSERT_FALSE(user.eof()) << shortName;
    EXPECT_TRUE(OVCheckPassword(password, user["password"].asText(), user["user_nr"].asText())) << shortName;
    EXPECT_FALSE(OVCheckPassword(password + "x", user["password"].asText(), user["user_nr"].asText()));
    EXPECT_EQ(user["admin"].asInt(), admin);
    EXPECT_EQ(user["active"].asInt(), 1);
    EXPECT_TRUE(user["loginmode"].asInt() == 3 || user["loginmode"].asInt() == 4);
  }
  // The plain user holds the time-record rights through a group and belongs to a workgroup.
  EXPECT_EQ(Count("select count(*) from usergrouprights ugr, userusergroups uug where ugr.usergroup_nr = "
                  "uug.usergroup_nr and uug.user_nr = :u and ugr.right_nr = '{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}' "
                  "and ugr.storniert is null and uug.storniert is null",
                  {{"u", schema::kDemoUserNr}}),
            1);
  EXPECT_EQ(Count("select count(*) from userusergroups where user_nr = :u and usergroup_nr = :g",
                  {{"u", schema::kDemoUserNr}, {"g", schema::kAdministratorsGroup}}),
            0);
  EXPECT_EQ(Count("select count(*) from workgroupusers where user_nr = :u and storniert is null",
                  {{"u", schema::kDemoUserNr}}),
            1);
  EXPECT_EQ(Count("select isdemodb from {id system}"), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaOnServer, ::testing::Values(Backend::SQLite, Backend::MariaDB, Backend::Odbc),
                         [](const auto& info) { return std::string(ovdbtest::backendName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Backends, DemoData, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(ovdbtest::backendName(info.param)); });

// The program itself: creates the file, prints the two logins, refuses to overwrite without --replace.
TEST(CreateDatabaseProgram, CreatesTheDemoDatabaseAndPrintsTheLogins) {
  ovdbtest::TestDatabase db(Backend::SQLite);
  const std::string program = std::string(OV_BINARY_DIR) + "/db/ovcreatedb";
  const std::string file = db.definition().database;
  auto run = [&](const std::string& arguments, std::string* output) {
    FILE* pipe = ::popen((program + " " + arguments + " 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) *output += buffer;
    return pipe == nullptr ? -1 : ::pclose(pipe);
  };
  std::string output;
  ASSERT_EQ(run("--driver SQLITE --database '" + file + "' --demo", &output), 0) << output;
  EXPECT_NE(output.find("admin / admin"), std::string::npos) << output;
  EXPECT_NE(output.find("demo / demo"), std::string::npos) << output;
  EXPECT_EQ(db.connect()->open("select count(*) from users where shortcut in ('admin', 'demo')").value(0).asInt(), 2);
  // It holds password hashes: not for everyone to read, whatever the caller's umask.
  EXPECT_EQ(std::filesystem::status(file).permissions() &
                (std::filesystem::perms::others_all | std::filesystem::perms::group_write),
            std::filesystem::perms::none);

  output.clear();
  EXPECT_NE(run("--driver SQLITE --database '" + file + "'", &output), 0);
  EXPECT_NE(output.find("--replace"), std::string::npos) << output;
  // Not while another program has it open: that one would go on writing into the removed file.
  {
    auto running = db.connect();
    const std::int64_t times = running->open("select count(*) from times").value(0).asInt();
    output.clear();
    EXPECT_EQ(run("--driver SQLITE --database '" + file + "' --replace", &output), 256) << output;
    EXPECT_NE(output.find("is open in another program"), std::string::npos) << output;
    EXPECT_EQ(running->open("select count(*) from times").value(0).asInt(), times);
    EXPECT_EQ(db.connect()->open("select count(*) from times").value(0).asInt(), times);
  }
  output.clear();
  EXPECT_EQ(run("--driver SQLITE --database '" + file + "' --replace", &output), 0) << output;
  EXPECT_EQ(db.connect()->open("select count(*) from times").value(0).asInt(), 0);
}

}  // namespace
