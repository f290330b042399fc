// The SQL helpers: statement rewriters, macros on a pinned clock, execution and reading on SQLite and
// MariaDB, password masking and the file log.
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "platform/db/Error.h"
#include "platform/web/WebContext.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/ZonePin.h"

namespace {

using ovdbtest::Backend;
using platform::db::Params;
using platform::db::Value;

// "'{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}'" with upper-case hexadecimal digits.
bool IsGuidLiteral(std::string_view text) {
  // A literal is 40 characters: the quote and brace, 36 GUID characters, then the brace and quote.
  // The length is checked first, so substr(38) always yields exactly the last two characters.
  if (text.size() != 40 || text.substr(0, 2) != "'{" || text.substr(38) != "}'") return false;
  for (std::size_t i = 2; i < 38; ++i) {
    // Indices 10, 15, 20 and 25 are GUID positions 8, 13, 18 and 23, which gives the 8-4-4-4-12
    // grouping. Lower-case hex digits fail the test.
    const bool dash = i == 10 || i == 15 || i == 20 || i == 25;
    const char c = text[i];
    // The cast to unsigned char keeps std::isdigit defined for characters whose char value is
    // negative.
    if (dash ? c != '-' : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// One table row for a string rewriter: input, second argument, expected output. OVMaskPasswords
// takes no second argument, so its rows leave it empty.
struct RewriteCase {
  const char* sql;
  const char* argument;
  const char* expected;
};

// The added keyword is upper-case "WHERE" only when the statement has none. An existing "where"
// keeps its spelling, and the old condition is wrapped as "(new) AND (old)" with its leading space
// kept. The condition goes before GROUP BY or ORDER BY. An empty or blank argument leaves the text
// as it is.
TEST(OVSQLAddWhere, AddsTheConditionAndBracketsTheOldOnes) {
  const RewriteCase cases[] = {
      {"select * from t order by a", "x=1", "select * from t WHERE (x=1) order by a"},
      {"select * from t where a=1", "x=1", "select * from t where (x=1) AND ( a=1)"},
      {"select * from t", "x=1", "select * from t WHERE (x=1)"},
      {"select a, count(*) from t group by a order by a", "x=1",
       "select a, count(*) from t WHERE (x=1) group by a order by a"},
      {"select * from t where a=1 group by b order by b", "x=1",
       "select * from t where (x=1) AND ( a=1) group by b order by b"},
      // A top-level OR in the base statement cannot bypass the added filter.
      {"select * from t where a=1 or b=2", "user_nr = :me", "select * from t where (user_nr = :me) AND ( a=1 or b=2)"},
      // The WHERE of a subselect and words that merely contain "where" are not the statement's WHERE.
      {"select * from (select * from u where u.k=1) s order by s.k", "s.x=1",
       "select * from (select * from u where u.k=1) s WHERE (s.x=1) order by s.k"},
      {"select somewhere from t", "x=1", "select somewhere from t WHERE (x=1)"},
      {"select * from t where a='where'", "x=1", "select * from t where (x=1) AND ( a='where')"},
      {"select * from t where ", "x=1", "select * from t where (x=1) "},
      {"select * from t where order by a", "x=1", "select * from t where (x=1) order by a"},
      {"select * from t", "", "select * from t"},
      {"select * from t", "   ", "select * from t"},
  };
  // Each failure prints its input statement, so the failing row can be told apart.
  for (const RewriteCase& c : cases) EXPECT_EQ(OVSQLAddWhere(c.sql, c.argument), c.expected) << c.sql;
}

// Three rows, and only the first is owner 'me'. Unbracketed, "owner='me' AND a=1 or b=2" would
// match row 1 and also row 2 through b=2, giving 2. The bracketed form gives 1.
TEST(OVSQLAddWhere, KeepsRowsOutThatATopLevelOrWouldLetThrough) {
  ovdbtest::TestDatabase db(Backend::SQLite);
  auto connection = db.connect();
  connection->execute("create table t (owner varchar(10), a int, b int)");
  connection->execute("insert into t values ('me', 1, 0), ('other', 0, 2), ('other', 1, 0)");
  const std::string sql = OVSQLAddWhere("select count(*) from t where a = 1 or b = 2", "owner = 'me'");
  EXPECT_EQ(connection->open(sql).value(0).asInt(), 1) << sql;
}

// Removing ORDER BY leaves the space before it. Replacing it leaves two spaces. Each added clause
// ends in a space.
TEST(OVSQLSetOrderByGroupBySelectList, ReplaceTheirPart) {
  EXPECT_EQ(OVSQLSetOrderBy("select * from t order by a", ""), "select * from t ");
  EXPECT_EQ(OVSQLSetOrderBy("select * from t order by a", "b desc"), "select * from t  order by b desc ");
  EXPECT_EQ(OVSQLSetOrderBy("select * from t", "b"), "select * from t order by b ");
  // Only the statement's own ORDER BY counts, not one inside a subselect.
  EXPECT_EQ(OVSQLSetOrderBy("select * from (select top 5 * from u order by k) s", "s.k"),
            "select * from (select top 5 * from u order by k) s order by s.k ");
  // Setting GROUP BY also drops the ORDER BY that followed the old clause. Here "order by a" is
  // gone from the result.
  EXPECT_EQ(OVSQLSetGroupBy("select a from t group by a order by a", "b"), "select a from t  group by b ");
  EXPECT_EQ(OVSQLSetGroupBy("select a from t group by a", ""), "select a from t ");
  // The select list is the text between SELECT (after any DISTINCT) and the statement's own FROM.
  // A subselect's FROM inside the list does not end it. An empty list changes nothing.
  EXPECT_EQ(OVSQLSetSelectList("select a, b from t where x=1", "count(*)"), "select count(*) from t where x=1");
  EXPECT_EQ(OVSQLSetSelectList("SELECT DISTINCT a FROM t", "a, b"), "SELECT DISTINCT a, b FROM t");
  EXPECT_EQ(OVSQLSetSelectList("select (select max(k) from u) as m from t", "1"), "select 1 from t");
  EXPECT_EQ(OVSQLSetSelectList("select a from t", ""), "select a from t");
}

// Values of password, pwd and PWD keys are masked in any case. Each character becomes one star, up
// to a semicolon, CR or LF. Müll gives four stars. An empty value stays empty.
TEST(OVMaskPasswords, HidesEveryValueUpToSemicolonOrLineEnd) {
  const RewriteCase cases[] = {
      {"DriverID=MySQL; Password=geheim; Server=db", "", "DriverID=MySQL; Password=******; Server=db"},
      {"PWD=abc;UID=x", "", "PWD=***;UID=x"},
      {"password=a\r\nnext", "", "password=*\r\nnext"},
      {"password=ab\nnext line", "", "password=**\nnext line"},
      {"password=one; pwd=two; PASSWORD=three", "", "password=***; pwd=***; PASSWORD=*****"},
      {"Password=", "", "Password="},
      {"Password=Müll", "", "Password=****"},
      {"no secret here", "", "no secret here"},
  };
  // The argument column is unused here.
  for (const RewriteCase& c : cases) EXPECT_EQ(OVMaskPasswords(c.sql), c.expected) << c.sql;
}

// ---- Macros on a pinned clock ----

struct MacroDay {
  // Local wall-clock time that the pin sets for one day's checks.
  TDateTime now;  // local
  // Maps a macro name to the timestamp expected inside its {dt ...} literal.
  std::map<std::string, std::string> expected;
};

TEST(OVExpandSQLMacros, DatesFollowTheClock) {
  // 2024-03-03 is a Sunday, yet :thisweek is Monday 02-26, so weeks start on Monday. :30days from
  // 2024-02-29 is 01-30, and from 03-03 it is 02-02, because February 2024 has 29 days. Monday
  // 2024-01-01 is its own :thisweek. Tuesday 2024-12-31 has :nextweek on 2025-01-06.
  const std::vector<MacroDay> days = {
      {TDateTime::fromParts(2024, 3, 3, 14, 5, 9),  // a Sunday
       {{":now", "2024-03-03 14:05:09"},
        {":today", "2024-03-03 00:00:00"},
        {":date", "2024-03-03 00:00:00"},
        {":yesterday", "2024-03-02 00:00:00"},
        {":tomorrow", "2024-03-04 00:00:00"},
        {":7days", "2024-02-25 00:00:00"},
        {":14days", "2024-02-18 00:00:00"},
        {":30days", "2024-02-02 00:00:00"},
        {":thisweek", "2024-02-26 00:00:00"},
        {":lastweek", "2024-02-19 00:00:00"},
        {":nextweek", "2024-03-04 00:00:00"},
        {":thismonth", "2024-03-01 00:00:00"},
        {":lastmonth", "2024-02-01 00:00:00"},
        {":nextmonth", "2024-04-01 00:00:00"},
        {":thisyear", "2024-01-01 00:00:00"},
        {":lastyear", "2023-01-01 00:00:00"},
        {":nextyear", "2025-01-01 00:00:00"}}},
      {TDateTime::fromParts(2024, 1, 1, 0, 0, 0),  // a Monday, New Year
       {{":thisweek", "2024-01-01 00:00:00"},
        {":lastweek", "2023-12-25 00:00:00"},
        {":lastmonth", "2023-12-01 00:00:00"},
        {":lastyear", "2023-01-01 00:00:00"},
        {":yesterday", "2023-12-31 00:00:00"}}},
      {TDateTime::fromParts(2024, 2, 29, 23, 59, 59),
       {{":tomorrow", "2024-03-01 00:00:00"},
        {":nextmonth", "2024-03-01 00:00:00"},
        {":thisweek", "2024-02-26 00:00:00"},
        {":30days", "2024-01-30 00:00:00"}}},
      {TDateTime::fromParts(2024, 12, 31, 8, 0, 0),
       {{":nextmonth", "2025-01-01 00:00:00"},
        {":nextyear", "2025-01-01 00:00:00"},
        {":nextweek", "2025-01-06 00:00:00"},
        {":tomorrow", "2025-01-01 00:00:00"}}},
  };
  // Each day's pin is destroyed at the end of its iteration, before the next day's pin is built.
  // Every expected value is wrapped as "{dt value}" after the same "x >= " prefix.
  for (const MacroDay& day : days) {
    TOVClockPin pin(day.now);
    for (const auto& [macro, value] : day.expected)
      EXPECT_EQ(OVExpandSQLMacros("x >= " + macro, nullptr), "x >= {dt " + value + "}")
          << macro << " on " << day.now.toSqlText();
  }
}

// Macros match in any case and at every occurrence. An unknown name such as :other passes through
// unchanged.
TEST(OVExpandSQLMacros, ReplacesEveryOccurrenceWithoutRegardToCase) {
  TOVClockPin pin(TDateTime::fromParts(2024, 3, 1, 0, 0, 0));
  EXPECT_EQ(OVExpandSQLMacros("a = :NOW or b = :Now", nullptr),
            "a = {dt 2024-03-01 00:00:00} or b = {dt 2024-03-01 00:00:00}");
  EXPECT_EQ(OVSQLDateTimeLiteral(TDateTime::fromParts(2024, 3, 1)), "{dt 2024-03-01 00:00:00}");
  // Plain text replacement: also inside string constants.
  EXPECT_EQ(OVExpandSQLMacros("'at :today'", nullptr), "'at {dt 2024-03-01 00:00:00}'");
  EXPECT_EQ(OVExpandSQLMacros("select :other from t", nullptr), "select :other from t");

  // Every :newguid within one call expands to the same quoted, upper-case GUID. Separate calls
  // give different GUIDs, as checked at the end.
  const std::string twice = OVExpandSQLMacros("insert into t values (:newguid, :NEWGUID)", nullptr);
  const std::string prefix = "insert into t values (";
  // This guarantees the 40 characters taken next form a whole literal, with text after them.
  ASSERT_GT(twice.size(), prefix.size() + 40);
  const std::string first = twice.substr(prefix.size(), 40);
  EXPECT_TRUE(IsGuidLiteral(first)) << twice;
  EXPECT_EQ(twice, prefix + first + ", " + first + ")");
  EXPECT_NE(OVExpandSQLMacros(":newguid", nullptr), OVExpandSQLMacros(":newguid", nullptr));
}

// Without a context, :ovuser_nr, :ovemptyguid and :emptyguid all give the fixed marker literal.
TEST(OVExpandSQLMacros, CallerAndMarker) {
  const std::string marker = "'{11111111-1111-1111-1111-111111111111}'";
  EXPECT_EQ(OVExpandSQLMacros("u = :ovuser_nr", nullptr), "u = " + marker);
  EXPECT_EQ(OVExpandSQLMacros(":ovemptyguid :emptyguid", nullptr), marker + " " + marker);

  platform::web::WebContext context;
  // Only customData["ovuser_nr"] feeds the macro. The user name is set but does not appear in the
  // output.
  context.loggedUser().userName = "demo";
  context.loggedUser().customData["ovuser_nr"] = "{d3e0d3e0-1b2c-4d5e-8f60-718293a4b5c6}";
  // A braced lower-case GUID comes out upper-cased and single-quoted.
  EXPECT_EQ(OVExpandSQLMacros("u = :ovuser_nr", &context), "u = '{D3E0D3E0-1B2C-4D5E-8F60-718293A4B5C6}'");
  // Only a well-formed GUID ever enters the text.
  context.loggedUser().customData["ovuser_nr"] = "x' or '1'='1";
  // A value that is not a GUID, here one carrying quotes, falls back to the marker.
  EXPECT_EQ(OVExpandSQLMacros("u = :ovuser_nr", &context), "u = " + marker);
}

TEST(OVExpandSQLMacros, UtcNowIsNowMinusTheZoneOffset) {
  struct ZoneCase {
    const char* zone;
    TDateTime local;
    const char* utc;
  };
  // Berlin is UTC+1 in January (12:00 gives 11:00) and UTC+2 in July (10:00). Kolkata is UTC+5:30
  // (06:30). This covers a daylight-saving offset and a half-hour offset.
  for (const ZoneCase& c :
       {ZoneCase{"Europe/Berlin", TDateTime::fromParts(2024, 1, 15, 12, 0, 0), "2024-01-15 11:00:00"},
        ZoneCase{"Europe/Berlin", TDateTime::fromParts(2024, 7, 15, 12, 0, 0), "2024-07-15 10:00:00"},
        ZoneCase{"Asia/Kolkata", TDateTime::fromParts(2024, 7, 15, 12, 0, 0), "2024-07-15 06:30:00"}}) {
    ovtest::ZonePin zone(c.zone);
    TOVClockPin pin(c.local);
    EXPECT_EQ(OVExpandSQLMacros(":utcnow", nullptr), std::string("{dt ") + c.utc + "}") << c.zone;
  }
}

// ---- Execution and reading on the real servers ----

class SqlHelpers : public ovdbtest::DriverTest {
 protected:
  // When the base fixture skips this backend, no table is created. Row 1 fills every column, with
  // s holding the numeric text '12'. Row 2 has only k and s='abc'; the other columns are NULL.
  void SetUp() override {
    ovdbtest::DriverTest::SetUp();
    if (IsSkipped()) return;
    db_->execute("create table t (k varchar(38), n int, d datetime, s varchar(50), f double)");
    db_->execute(
        "insert into t values ('{A0000000-0000-0000-0000-000000000001}', 5, '2024-03-01 08:30:00', '12', 2.5)");
    db_->execute("insert into t values ('{A0000000-0000-0000-0000-000000000002}', null, null, 'abc', null)");
  }
};

TEST_P(SqlHelpers, ExecuteBindsPositionalValuesToRepeatedNames) {
  std::int64_t rows = 0;
  // Values go to distinct names in order of first appearance: :n=7 for both uses, :k=row 1's key,
  // :s='abc'. Row 1 matches by k and row 2 by s, so 2 rows change. The sums are n 7+7 plus f 7+7,
  // which is 28.
  EXPECT_TRUE(OVDBExecuteSQL(*db_, nullptr, "update t set n = :n, f = :n where k = :k or s = :s",
                             {Value(7), Value("{A0000000-0000-0000-0000-000000000001}"), Value("abc")}, &rows));
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(db_->open("select sum(n) + sum(f) from t").value(0).asInt(), 28);
  // Fewer values than parameters: the rest are NULL.
  EXPECT_TRUE(OVDBExecuteSQL(*db_, nullptr, "update t set s = :s where k = :k", {Value("x")}, &rows));
  EXPECT_EQ(rows, 0);
}

TEST_P(SqlHelpers, ExecuteErrorNamesTheStatementAsWritten) {
  // The clock is pinned, yet the message must show ":now" unexpanded, as the caller wrote it.
  TOVClockPin pin(TDateTime::fromParts(2024, 3, 1));
  const std::string sql = "insert into no_such_table values (:now)";
  try {
    OVDBExecuteSQL(*db_, nullptr, sql);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // The message starts with "ERROR: ", carries the database's text naming the table, and ends
    // with " in OVDBExecuteSQL(<sql>)".
    EXPECT_EQ(message.rfind("ERROR: ", 0), 0u) << message;
    EXPECT_NE(message.find("no_such_table"), std::string::npos) << message;
    const std::string suffix = " in OVDBExecuteSQL(" + sql + ")";
    ASSERT_GT(message.size(), suffix.size());
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix) << message;
  }
}

TEST_P(SqlHelpers, GetFieldValueReadsByTheDefaultsType) {
  const std::string one = "select n, d, s, f, n * 2 as twice from t where k = '{A0000000-0000-0000-0000-000000000001}'";
  const std::string two = "select n, d, s, f from t where k = '{A0000000-0000-0000-0000-000000000002}'";
  // The default's type picks the result type. The field is found by its full select expression or
  // its alias in any case. An unknown name falls back to the first field.
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, 0), 5);
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, 0, "n * 2 as twice"), 10);
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, 0, "TWICE"), 10);
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, 0, "unknown"), 5);  // the first field
  // The text '12' converts to 12. The int64 default selects the 64-bit reading.
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, std::int64_t{-1}, "s"), 12);
  EXPECT_DOUBLE_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, 0.0, "f"), 2.5);
  // n=5 reads as true.
  EXPECT_TRUE(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, false, "n"));
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, "", "s"), "12");
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, TDateTime(), "d"), TDateTime::fromParts(2024, 3, 1, 8, 30));
  // A date default on a field that is no date keeps the default.
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, one, TDateTime::fromDate(2000, 1, 1), "s"),
            TDateTime::fromDate(2000, 1, 1));
  // NULL, no row, no convertible value: the default.
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, two, 42, "n"), 42);
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, two, 42, "s"), 42);
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, "select n from t where 1 = 0", 9), 9);
  // The key as a bound parameter.
  EXPECT_EQ(OVDBOpenSqlGetFieldValue(*db_, nullptr, "select s from t where k = :k", "", "s",
                                     Params{{"k", "{A0000000-0000-0000-0000-000000000002}"}}),
            "abc");
  // Errors in the statement itself are thrown as DbError, not turned into the default.
  EXPECT_THROW(OVDBOpenSqlGetFieldValue(*db_, nullptr, "select nothing from nowhere", 0), platform::db::DbError);
}

TEST_P(SqlHelpers, CheckCountAndItsErrors) {
  // The first value counts: 1 row with n=5 gives true, none with n=6 gives false.
  EXPECT_TRUE(OVDBOpenSqlCheckCount(*db_, nullptr, "select count(*) from t where n = 5"));
  EXPECT_FALSE(OVDBOpenSqlCheckCount(*db_, nullptr, "select count(*) from t where n = 6"));
  const std::string broken = "select count(*) frm t";
  try {
    OVDBOpenSqlCheckCount(*db_, nullptr, broken);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // The message ends with a blank line and then the statement as written. The next check
    // requires some text before that.
    EXPECT_EQ(message.substr(message.size() - broken.size() - 2), "\n\n" + broken) << message;
    EXPECT_GT(message.size(), broken.size() + 2);
  }
}

TEST_P(SqlHelpers, TryOpenSwallowsTheErrorAndUpdateFieldBindsTheValue) {
  bool opened = true;
  // The failure is swallowed. The flag becomes false and the returned query has no fields.
  const platform::db::Query query = OVDBTryOpenSql(*db_, nullptr, "select * from nowhere", {}, &opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(query.fieldCount(), 0);
  // The value is bound, so the apostrophe in "it's" is stored as is. A condition matching no row
  // returns false.
  EXPECT_TRUE(OVDBUpdateField(*db_, nullptr, "t", "it's", "k = '{A0000000-0000-0000-0000-000000000001}'", "s"));
  EXPECT_EQ(db_->open("select s from t where n = 5").value(0).asText(), "it's");
  EXPECT_FALSE(OVDBUpdateField(*db_, nullptr, "t", "x", "1 = 0", "s"));
  // A table name carrying a statement separator is rejected with invalid_argument.
  EXPECT_THROW(OVDBUpdateField(*db_, nullptr, "t; drop table t", "x", "1 = 1", "s"), std::invalid_argument);
}

TEST_P(SqlHelpers, UpdateFieldChangesTheFirstMatchingRowOnly) {
  // Both keys match the LIKE, but only one row changes. One of '12' and 'abc' remains.
  EXPECT_TRUE(OVDBUpdateField(*db_, nullptr, "t", "changed", "k like '{A0000000-%'", "s"));
  EXPECT_EQ(db_->open("select count(*) from t where s = 'changed'").value(0).asInt(), 1);
  EXPECT_EQ(db_->open("select count(*) from t where s in ('12', 'abc')").value(0).asInt(), 1);
  // An empty condition still changes a single row.
  EXPECT_TRUE(OVDBUpdateField(*db_, nullptr, "t", "again", "", "s"));  // no condition: still one row
  EXPECT_EQ(db_->open("select count(*) from t where s = 'again'").value(0).asInt(), 1);
}

// Each SqlHelpers test runs on SQLite and on MariaDB. The suffix of its name comes from
// backendName.
INSTANTIATE_TEST_SUITE_P(Backends, SqlHelpers, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(ovdbtest::backendName(info.param)); });

// ---- The file log ----

class FileLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart. Earlier leftovers are removed, and the
    // folder is not recreated here.
    folder_ = std::filesystem::temp_directory_path() / ("ovlog_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    OVSetLogFolder(folder_.string());
    // The program name becomes the prefix of each daily file name.
    OVSetLogProgramName("OVCloudService");
  }
  // The log settings are process-wide, so they are reset to logging off, no day limit, no folder
  // and no name before the folder is deleted.
  void TearDown() override {
    OVSetLogging(false);
    OVSetLogDays(0);
    OVSetLogFolder("");
    OVSetLogProgramName("");
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(FileLog, WritesMaskedDailyLinesOnlyWhenSwitchedOn) {
  TOVClockPin pin(TDateTime::fromParts(2024, 3, 1, 9, 15, 0));
  OVSetLogging(false);
  OVLog("not written");
  // While logging is off, not even the folder is created.
  EXPECT_FALSE(std::filesystem::exists(folder_));

  OVSetLogging(true);
  OVLog("  cs = DriverID=MySQL; Password=secret; Server=db");
  const std::filesystem::path file = folder_ / "OVCloudService 2024-03-01.log";
  std::ifstream in(file);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << file;
  // The format is "yyyy-mm-dd hh:nn:ss: " and then the text with its leading spaces kept. "secret"
  // becomes six stars.
  EXPECT_EQ(line, "2024-03-01 09:15:00:   cs = DriverID=MySQL; Password=******; Server=db");
  // Readable by the service's group (the administrators in it), by no one else; under the usual umask.
  const mode_t umask = ::umask(0022);
  ::umask(umask);
  // An exact 0640 is expected only when the mask leaves group read. Others must get no access
  // under any mask.
  if ((umask & 0040) == 0) {
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(file).permissions()), 0640u);
  }
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);
}

TEST_F(FileLog, EachDayHasItsOwnFile) {
  // 23:59:59 plus two seconds is 00:00:01 on 03-02, so the second line opens the next day's file.
  TOVClockPin pin(TDateTime::fromParts(2024, 3, 1, 23, 59, 59));
  OVSetLogging(true);
  OVLog("last line of the day");
  pin.clock().advance(std::chrono::seconds(2));
  OVLog("first line of the next day");
  std::ifstream first(folder_ / "OVCloudService 2024-03-01.log");
  std::ifstream second(folder_ / "OVCloudService 2024-03-02.log");
  std::string line;
  ASSERT_TRUE(std::getline(first, line));
  EXPECT_EQ(line, "2024-03-01 23:59:59: last line of the day");
  ASSERT_TRUE(std::getline(second, line));
  EXPECT_EQ(line, "2024-03-02 00:00:01: first line of the next day");
}

// The daily files are bounded: a day's new file takes the program's files older than the days kept with it;
// other files of the folder and those of the days kept stay.
TEST_F(FileLog, KeepsTheDaysItIsToldToKeep) {
  // The fixture does not create the folder, so files can be planted before logging starts.
  std::filesystem::create_directories(folder_);
  const std::vector<std::string> kept = {"OVCloudService 2024-02-27.log", "OVCloudService 2024-02-28.log",
                                         "OVCloudService 2024-01-10.txt", "Other 2023-01-01.log",
                                         "OVCloudService 2024-13-01.log", "OVCloudService old.log"};
  // With 3 days kept on 02-29, the kept dates are 02-27, 02-28 and 02-29, so 02-26 and 2023-12-31
  // go. A .txt file, another program's file, month 13 or a non-date name stays.
  const std::vector<std::string> gone = {"OVCloudService 2024-02-26.log", "OVCloudService 2023-12-31.log"};
  for (const auto& name : kept) std::ofstream(folder_ / name) << "x\n";
  for (const auto& name : gone) std::ofstream(folder_ / name) << "x\n";
  TOVClockPin pin(TDateTime::fromParts(2024, 2, 29, 23, 59, 59));
  OVSetLogging(true);
  OVSetLogDays(3);
  OVLog("the 29th");
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder_ / name)) << name;
  for (const auto& name : gone) EXPECT_FALSE(std::filesystem::exists(folder_ / name)) << name;
  // The next day moves the bound on by one.
  pin.clock().advance(std::chrono::seconds(2));
  OVLog("the 1st");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "OVCloudService 2024-02-27.log"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "OVCloudService 2024-02-28.log"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "OVCloudService 2024-02-29.log"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "OVCloudService 2024-03-01.log"));
  // 0 keeps every file.
  OVSetLogDays(0);
  // Thirty days on, with the limit at 0, 02-28 survives.
  pin.clock().advance(std::chrono::hours(24 * 30));
  OVLog("a month on");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "OVCloudService 2024-02-28.log"));
}

TEST_F(FileLog, APlantedLinkIsNotFollowed) {
  TOVClockPin pin(TDateTime::fromParts(2024, 3, 1, 9, 15, 0));
  std::filesystem::create_directories(folder_);
  const std::filesystem::path target = folder_ / "target.txt";
  { std::ofstream(target) << "untouched\n"; }
  // A symlink sits where today's log file would go. Its target must keep its one line whatever
  // OVLog does with the link.
  std::filesystem::create_symlink(target, folder_ / "OVCloudService 2024-03-01.log");
  OVSetLogging(true);
  OVLog("must not reach the link's target");
  std::ifstream in(target);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "untouched\n");
}

TEST_F(FileLog, ConcurrentWritersLoseNoLine) {
  // The clock is not pinned, so lines can fall on either side of midnight. Every file in the
  // folder is read.
  OVSetLogging(true);
  std::vector<std::thread> threads;
  // 8 threads write 500 lines each, 4000 in all.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) OVLog("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> lines;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // "yyyy-mm-dd hh:nn:ss: thread t line i", whole and unmixed.
      EXPECT_TRUE(line.size() > 21 && TDateTime::parseSqlText(line.substr(0, 19)).has_value() &&
                  line.compare(19, 9, ": thread ") == 0 && line.find(" line ") == 29)
          << line;
      // Dropping the timestamp and ": " leaves "thread t line i", unique per line. Equal totals
      // show nothing was lost, duplicated or merged.
      lines.insert(line.substr(21));
      ++count;
    }
  }
  EXPECT_EQ(count, 4000);
  EXPECT_EQ(lines.size(), 4000u);
}

}  // namespace
