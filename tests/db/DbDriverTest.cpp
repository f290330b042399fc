// The drivers, from one table of cases run on SQLite, MariaDB and ODBC over MariaDB: escapes as executed
// results, paging, repeated parameters, typed NULLs, blobs of a few MB, affected rows, transactions, errors.

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "tests/support/TestDatabase.h"
#include "platform/db/Error.h"

using namespace platform::db;
using ovdbtest::Backend;
using ovdbtest::DriverTest;

namespace {

// Column types per backend for a table with one column of each kind.
struct TypeNames {
  const char *integer, *floating, *text, *boolean, *datetime, *blob;
};

TypeNames typesFor(Backend b) {
  if (b == Backend::SQLite) return {"INTEGER", "DOUBLE", "VARCHAR(200)", "BOOLEAN", "DATETIME", "BLOB"};
  return {"BIGINT", "DOUBLE", "VARCHAR(200)", "TINYINT(1)", "DATETIME", "LONGBLOB"};
}

void createAllTypes(Connection& c, Backend b) {
  TypeNames t = typesFor(b);
  c.execute(std::string("create table alltypes (id INTEGER not null primary key, i ") + t.integer + ", f " +
            t.floating + ", s " + t.text + ", b " + t.boolean + ", d " + t.datetime + ", x " + t.blob + ")");
}

void createNumbers(Connection& c, int count) {
  c.execute("create table numbers (n INTEGER not null primary key, label VARCHAR(20), grp INTEGER)");
  Transaction tx(c);
  for (int i = 1; i <= count; ++i)
    c.execute("insert into numbers (n, label, grp) values (:n, :label, :grp)",
              {{"n", i}, {"label", "n" + std::to_string(i)}, {"grp", i % 3}});
  tx.commit();
}

class Drivers : public DriverTest {};

struct ExprCase {
  const char* expression;
  const char* expected;  // as text
};

// Escapes run on each backend give the same results. Dates: 2024-03-03 is a Sunday; 2021-01-01 is in ISO
// week 53 of 2020; 2025-12-29 (a Monday) is in week 1 of 2026.
const ExprCase kEscapeResults[] = {
    {"{fn ucase('abc')}", "ABC"},
    {"'{11111111-1111-1111-1111-111111111111}'", "{11111111-1111-1111-1111-111111111111}"},
    {"'{fn ucase(x)} :notaparam'", "{fn ucase(x)} :notaparam"},
    {"{fn lcase('ABC')}", "abc"},
    {"{fn ucase('grüße, élan, łódź')}", "GRÜßE, ÉLAN, ŁÓDŹ"},
    {"{fn lcase('ÄÖÜ')}", "äöü"},
    {"{fn FOLD('ÜBER Müller, ÄÖ')}", "über müller, äö"},
    {"{fn ucase(:p)}", "PARAM"},
    {"{LTRIM('  x')}", "x"},
    {"{fn rtrim('x  ')}", "x"},
    {"{LENGTH('abcd  ')}", "4"},
    {"{fn concat('a', {fn ucase('b')})}", "aB"},
    {"{fn ifnull(NULL, 'z')}", "z"},
    {"{fn CONVERT('42', INTEGER)}", "42"},
    {"{fn CONVERT(12345, VARCHAR(3))}", "123"},
    {"{ fn CONVERT( 17 , CHAR ) }", "17"},
    {"{YEAR({dt 2021-01-01 10:00:00})}", "2021"},
    {"{MONTH({dt 2021-02-01 10:00:00})}", "2"},
    {"{WEEK({dt 2021-01-01 00:00:00})}", "53"},
    {"{WEEK({dt 2025-12-29 00:00:00})}", "1"},
    {"{WEEK({dt 2024-03-03 23:59:59})}", "9"},
    {"{DAYOFWEEK({dt 2024-03-03 00:00:00})}", "1"},
    {"{DAYOFWEEK({dt 2024-03-04 00:00:00})}", "2"},
    {"{DAYOFWEEK({dt 2024-03-02 00:00:00})}", "7"},
    {"{YEAR({d 2024-02-29})}*100 + {MONTH({d 2024-02-29})}", "202402"},
    {"case when {dt 2024-03-01 00:00:00} < {dt 2024-03-01 00:00:01} then 'yes' else 'no' end", "yes"},
    {"case when {YEAR({ NOW() })} >= 2024 then 'now' else 'past' end", "now"},
    {"case when {fn DATABASE()} is null then 'none' else 'named' end", "named"},
};

TEST_P(Drivers, EscapesGiveTheSameResultsOnEveryBackend) {
  for (const ExprCase& c : kEscapeResults) {
    SCOPED_TRACE(c.expression);
    Query q = conn().open(std::string("select ") + c.expression + " as v", {{"p", "param"}});
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value("V").asText(), c.expected);
  }
}

// A search folds the case of every letter, compares accents as written and finds the same rows everywhere:
// the parameter comes folded (as the services bind it), the column is folded by {fn FOLD(...)}.
TEST_P(Drivers, FoldedSearchesFindTheSameRowsOnEveryBackend) {
  conn().execute("create table words (n INTEGER not null primary key, w VARCHAR(200))");
  const char* words[] = {"Überseehandel GmbH", "uberweg", "MÜLLER & Söhne", "Müllerstraße", "Straße", "BÜRO 1"};
  int n = 0;
  for (const char* word : words) conn().execute("insert into words (n, w) values (:n, :w)", {{"n", ++n}, {"w", word}});
  const struct {
    const char* pattern;  // folded, as bound
    std::vector<int> rows;
  } cases[] = {
      {"%über%", {1}}, {"%müller%", {3, 4}}, {"%straße%", {4, 5}}, {"%büro%", {6}}, {"%uber%", {2}}, {"%ö%", {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<int> found;
    for (Query q = conn().open("select n from words where {fn FOLD(w)} like :p order by n", {{"p", c.pattern}});
         !q.eof(); q.next())
      found.push_back(static_cast<int>(q.value(0).asInt()));
    EXPECT_EQ(found, c.rows);
  }
}

// {WEEK} is the ISO 8601 week and {DAYOFWEEK} counts from 1 = Sunday on every backend, for every day of
// several years (checked against the C++ calendar).
TEST_P(Drivers, WeekAndDayOfWeekOverThreeYears) {
  using namespace std::chrono;
  conn().execute(std::string("create table days (d ") + typesFor(GetParam()).datetime + ")");
  const sys_days start = sys_days(year{2019} / December / 20);
  constexpr int kDays = 3 * 366;
  {
    Transaction tx(conn());
    for (int i = 0; i < kDays; ++i) {
      year_month_day ymd(start + days(i));
      conn().execute(
          "insert into days (d) values (:d)",
          {{"d", DateTime{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), 12, 0, 0}}});
    }
    tx.commit();
  }
  Query q = conn().open(
      "select d, {WEEK(d)} as w, {DAYOFWEEK(d)} as dw, {YEAR(d)} as y, {MONTH(d)} as m from days order by d");
  ASSERT_EQ(q.recordCount(), kDays);
  for (int i = 0; !q.eof(); q.next(), ++i) {
    const sys_days day = start + days(i);
    const weekday wd(day);
    const sys_days thursday = day - days(wd.iso_encoding() - 1) + days(3);
    const year isoYear = year_month_day(thursday).year();
    const int isoWeek = int((thursday - sys_days(isoYear / January / 1)).count() / 7 + 1);
    year_month_day ymd(day);
    SCOPED_TRACE(q["d"].asText());
    ASSERT_EQ(q["w"].asInt(), isoWeek);
    ASSERT_EQ(q["dw"].asInt(), int(wd.c_encoding()) + 1);
    ASSERT_EQ(q["y"].asInt(), int(ymd.year()));
    ASSERT_EQ(q["m"].asInt(), int(unsigned(ymd.month())));
  }
}

TEST_P(Drivers, DateTimeLiteralsCompareWithStoredDateTimes) {
  createAllTypes(conn(), GetParam());
  conn().execute("insert into alltypes (id, d) values (1, :d)", {{"d", DateTime{2024, 3, 1, 7, 8, 9}}});
  EXPECT_EQ(conn().count("select id from alltypes where d = {dt 2024-03-01 07:08:09}"), 1);
  EXPECT_EQ(conn().count("select id from alltypes where d >= {d 2024-03-01} and d < {d 2024-03-02}"), 1);
  Query q = conn().open("select d, {YEAR(d)} as y, {DAYOFWEEK(d)} as w from alltypes");
  EXPECT_EQ(q.value("d").asDateTime(), (DateTime{2024, 3, 1, 7, 8, 9}));
  EXPECT_EQ(q.value("y").asInt(), 2024);
  EXPECT_EQ(q.value("w").asInt(), 6);  // a Friday
}

TEST_P(Drivers, LimitEscapeAndPaging) {
  createNumbers(conn(), 25);
  Query limited = conn().open("select DISTINCT {LIMIT(4)} grp from numbers order by grp");
  EXPECT_EQ(limited.recordCount(), 3);
  Query top = conn().open("select {LIMIT(4)} n from numbers order by n desc");
  ASSERT_EQ(top.recordCount(), 4);
  EXPECT_EQ(top.value(0).asInt(), 25);

  struct PageCase {
    std::int64_t page, size;
    std::int64_t rows, first;
  };
  for (PageCase p : {PageCase{0, 10, 10, 1}, PageCase{2, 10, 5, 21}, PageCase{3, 10, 0, 0}, PageCase{-2, 10, 10, 1},
                     PageCase{1, 7, 7, 8}}) {
    SCOPED_TRACE(std::to_string(p.page) + "x" + std::to_string(p.size));
    Query q =
        conn().open("select n from numbers where n > :min order by n", {{"min", 0}}, Paging::page(p.page, p.size));
    EXPECT_EQ(q.recordCount(), p.rows);
    if (p.rows) {
      EXPECT_EQ(q.value("n").asInt(), p.first);
    }
  }
  // Without ORDER BY (SQL Server gets one added) and with a statement that limits itself (paged here).
  EXPECT_EQ(conn().open("select n from numbers", {}, Paging{20, 50}).recordCount(), 5);
  Query self = conn().open("select {LIMIT(6)} n from numbers order by n", {}, Paging{4, 10});
  ASSERT_EQ(self.recordCount(), 2);
  EXPECT_EQ(self.value(0).asInt(), 5);
  // Far pages: page × size beyond 32 bits is no error, just no rows.
  EXPECT_EQ(conn().open("select n from numbers order by n", {}, Paging::page(100000, 100000)).recordCount(), 0);
}

TEST_P(Drivers, CountOfDistinctStatementsCountsDistinctRows) {
  createNumbers(conn(), 25);
  EXPECT_EQ(conn().count("select distinct grp from numbers order by grp"), 3);
  EXPECT_EQ(conn().count("select grp, count(*) as c from numbers group by grp"), 3);
  EXPECT_EQ(conn().count("select n from numbers where grp = :g", {{"g", 0}}), 8);
  // Columns of the same name, which a derived table would refuse on MySQL.
  EXPECT_EQ(
      conn().count("select a.n, b.n from numbers a, numbers b where a.n = b.n and a.grp = :g order by a.n", {{"g", 1}}),
      9);
}

TEST_P(Drivers, RepeatedParametersAreBoundAtEveryPlace) {
  createNumbers(conn(), 10);
  Params p{{"x", 4}};
  EXPECT_EQ(conn().count("select n from numbers where n = :x or n = :X + 1 or n = :x * 2", p), 3);
  EXPECT_EQ(
      conn().execute("update numbers set grp = :x, label = :l where n = :x or n = :x + 1", {{"x", 4}, {"l", "four"}}),
      2);
  EXPECT_EQ(conn().count("select n from numbers where grp = 4 and label = 'four'"), 2);
  // A value of a name the statement lacks is ignored; a name without a value is an error.
  EXPECT_EQ(conn().count("select n from numbers where n = :x", {{"x", 1}, {"unused", 2}}), 1);
  EXPECT_THROW(conn().count("select n from numbers where n = :missing"), DbError);
}

TEST_P(Drivers, ValuesOfEachKindRoundTrip) {
  createAllTypes(conn(), GetParam());
  Blob blob(3 * 1024 * 1024 + 7);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 11));
  const std::string text = "Grüße, 日本 'quoted' \"double\" \\ back";
  Params p{{"id", 1},   {"i", std::int64_t{9007199254740993}},     {"f", 2.5},        {"s", text},
           {"b", true}, {"d", DateTime{1999, 12, 31, 23, 59, 58}}, {"x", Value(blob)}};
  EXPECT_EQ(conn().execute("insert into alltypes (id, i, f, s, b, d, x) values (:id, :i, :f, :s, :b, :d, :x)", p), 1);
  Query q = conn().open("select id, i, f, s, b, d, x from alltypes where id = :id", {{"id", 1}});
  ASSERT_EQ(q.recordCount(), 1);
  EXPECT_EQ(q["i"].asInt(), 9007199254740993);
  EXPECT_DOUBLE_EQ(q["f"].asFloat(), 2.5);
  EXPECT_EQ(q["s"].asText(), text);
  EXPECT_TRUE(q["b"].asBool());
  EXPECT_EQ(q["d"].asDateTime(), (DateTime{1999, 12, 31, 23, 59, 58}));
  EXPECT_EQ(q["x"].asBlob(), blob);
  // Field kinds come from the columns, so rows render alike on every backend.
  EXPECT_EQ(q.fields()[1].type, FieldType::Integer);
  EXPECT_EQ(q.fields()[2].type, FieldType::Float);
  EXPECT_EQ(q.fields()[3].type, FieldType::Text);
  // SQL Server's bit is a Boolean through ODBC; MariaDB's ODBC driver does not tell TINYINT(1) from TINYINT.
  EXPECT_EQ(q.fields()[4].type, GetParam() == Backend::Odbc ? FieldType::Integer : FieldType::Boolean);
  EXPECT_EQ(q.fields()[5].type, FieldType::DateTime);
  EXPECT_EQ(q.fields()[6].type, FieldType::Blob);
}

// Rows handed over one at a time as they are read carry exactly the fields and values open() gives: NULLs of
// every kind, texts that need escapes in JSON and texts that shrink and grow from row to row (the values keep
// their storage between rows), blobs, dates, numbers, a column without a declared kind, every page.
TEST_P(Drivers, RowsReadOneAtATimeAreTheRowsOfOpen) {
  createAllTypes(conn(), GetParam());
  const std::string texts[] = {
      "say \"hi\" \\ / \t\n\r\x01\x1f",        "Grüße € \xF0\x9D\x84\x9E", "", std::string(190, 'w'), "x",
      "{AAAAAAAA-0000-0000-0000-000000000001}"};
  for (int id = 1; id <= 13; ++id) {
    Params p{{"id", id}};
    const bool nulls = id % 4 == 0;
    auto orNull = [&](Value v) { return nulls ? Value::null(v.type()) : v; };
    p.set("i", orNull(Value(static_cast<std::int64_t>(id * 1000000007LL - 5000000000LL))));
    p.set("f", orNull(Value(id * 0.1 - 0.6)));
    p.set("s", orNull(Value(texts[static_cast<std::size_t>(id) % std::size(texts)])));
    p.set("b", orNull(Value(id % 2 == 0)));
    p.set("d", orNull(Value(DateTime{2024, 1 + id % 12, 1 + id, id % 24, id, 59 - id})));
    p.set("x", orNull(Value::blob(std::string(static_cast<std::size_t>(id) * 3, static_cast<char>(id)))));
    conn().execute("insert into alltypes (id, i, f, s, b, d, x) values (:id, :i, :f, :s, :b, :d, :x)", p);
  }
  struct Case {
    const char* sql;
    Paging paging;
  };
  const Case cases[] = {
      {"select id, i, f, s, b, d, x from alltypes order by id", {}},
      {"select id, i, f, s, b, d, x from alltypes order by id", Paging::page(1, 5)},
      {"select id, i, f, s, b, d, x from alltypes order by id", Paging::page(2, 5)},
      {"select id, i, f, s, b, d, x from alltypes order by id", Paging::page(9, 5)},
      {"select {LIMIT(7)} id, s, d from alltypes order by id desc", Paging{2, 3}},
      {"select max(d) as latest, count(*) as n, min(s) as least from alltypes where id > :low", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " skip " + std::to_string(c.paging.skip));
    const Params params{{"low", 3}};
    const Query expected = conn().open(c.sql, params, c.paging);
    std::vector<std::vector<Value>> rows;
    std::vector<Field> fields;
    conn().forEachRow(c.sql, params, c.paging, [&](const std::vector<Field>& f, const std::vector<Value>& row) {
      fields = f;
      rows.push_back(row);
    });
    ASSERT_EQ(rows.size(), expected.rows().size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), expected.rows()[r].size());
      for (std::size_t k = 0; k < rows[r].size(); ++k) {
        EXPECT_TRUE(rows[r][k] == expected.rows()[r][k]) << "row " << r << ", column " << k;
        EXPECT_EQ(rows[r][k].type(), expected.rows()[r][k].type()) << "row " << r << ", column " << k;
      }
    }
    if (!rows.empty()) {
      ASSERT_EQ(fields.size(), expected.fields().size());
      for (std::size_t k = 0; k < fields.size(); ++k) {
        EXPECT_EQ(fields[k].name, expected.fields()[k].name);
        EXPECT_EQ(fields[k].type, expected.fields()[k].type) << fields[k].name;
      }
    }
  }
  // An error of the statement and one of the visitor leave the connection usable.
  EXPECT_THROW(conn().forEachRow("select nothere from alltypes", {}, {}, [](const auto&, const auto&) {}), DbError);
  EXPECT_THROW(conn().forEachRow("select id from alltypes", {}, {},
                                 [](const auto&, const auto&) { throw std::runtime_error("stop"); }),
               std::runtime_error);
  EXPECT_EQ(conn().count("select id from alltypes"), 13);
  std::int64_t sum = 0;
  conn().forEachRow("select id from alltypes", {}, {}, [&](const auto&, const auto& row) { sum += row[0].asInt(); });
  EXPECT_EQ(sum, 91);
}

// A German locale (decimal comma) for this process: the system's, or one compiled into a temporary folder
// from the locale sources; false when neither can be had.
bool useGermanNumbers() {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  static const std::string folder = [] {
    std::string dir = (std::filesystem::temp_directory_path() / ("ovdb_locale_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? dir : std::string();
  }();
  if (folder.empty()) return false;
  ::setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST_P(Drivers, NumbersReadTheSameUnderAGermanLocale) {
  // The desktop program runs with the user's locale; numbers from the server must not depend on it.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  if (!useGermanNumbers()) GTEST_SKIP() << "no de_DE locale and no locale sources to build one";
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  Query q = conn().open("select 2.5 as d, '1.25' as t, 3.75e0 as f, :p as p, :p * 2 as p2", {{"p", 0.5}});
  EXPECT_DOUBLE_EQ(q["f"].asFloat(), 3.75);
  EXPECT_DOUBLE_EQ(q["p"].asFloat(), 0.5);
  EXPECT_DOUBLE_EQ(q["p2"].asFloat(), 1.0);
  EXPECT_DOUBLE_EQ(q["d"].asFloat(), 2.5);
  EXPECT_DOUBLE_EQ(q["t"].asFloat(), 1.25);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_P(Drivers, TypedNullsOfEachKind) {
  createAllTypes(conn(), GetParam());
  Params p{{"id", 1},
           {"i", Value::null(FieldType::Integer)},
           {"f", Value::null(FieldType::Float)},
           {"s", Value::null(FieldType::Text)},
           {"b", Value::null(FieldType::Boolean)},
           {"d", Value::null(FieldType::DateTime)},
           {"x", Value::null(FieldType::Blob)}};
  conn().execute("insert into alltypes (id, i, f, s, b, d, x) values (:id, :i, :f, :s, :b, :d, :x)", p);
  conn().execute("insert into alltypes (id, i, s) values (2, :u, :u)", {{"u", Value()}});
  Query q = conn().open("select i, f, s, b, d, x from alltypes order by id");
  ASSERT_EQ(q.recordCount(), 2);
  for (; !q.eof(); q.next())
    for (int c = 0; c < q.fieldCount(); ++c) {
      SCOPED_TRACE(q.fields()[c].name);
      EXPECT_TRUE(q.value(c).isNull());
    }
  q.first();
  EXPECT_EQ(q["d"].type(), FieldType::DateTime);  // a NULL keeps its column's kind
  EXPECT_EQ(conn().count("select id from alltypes where i is null and d is null and x is null"), 2);
}

TEST_P(Drivers, AffectedRowsCountMatchedRowsEvenWhenNothingChanges) {
  createNumbers(conn(), 5);
  EXPECT_EQ(conn().execute("update numbers set label = label where n = 3"), 1);
  EXPECT_EQ(conn().execute("update numbers set grp = :g where n = :n", {{"g", 0}, {"n", 3}}), 1);
  EXPECT_EQ(conn().execute("update numbers set grp = 7 where n > 100"), 0);
  EXPECT_EQ(conn().execute("delete from numbers where n <= 2"), 2);
}

TEST_P(Drivers, TransactionsCommitAndRollBack) {
  createNumbers(conn(), 1);
  conn().startTransaction();
  conn().execute("insert into numbers (n) values (2)");
  EXPECT_TRUE(conn().inTransaction());
  conn().rollback();
  EXPECT_EQ(conn().count("select n from numbers"), 1);
  {
    Transaction tx(conn());
    conn().execute("insert into numbers (n) values (3)");
  }  // no commit: rolled back
  EXPECT_EQ(conn().count("select n from numbers"), 1);
  {
    Transaction tx(conn());
    conn().execute("insert into numbers (n) values (4)");
    tx.commit();
  }
  EXPECT_EQ(conn().count("select n from numbers"), 2);
  EXPECT_FALSE(conn().inTransaction());
  conn().startTransaction();
  EXPECT_THROW(conn().startTransaction(), DbError);
  conn().rollback();
  // Another session sees only committed rows.
  auto other = db().connect();
  EXPECT_EQ(other->count("select n from numbers"), 2);
}

TEST_P(Drivers, ErrorsCarryTheDriversMessageAndTheConnectionStaysUsable) {
  try {
    conn().open("select * from nosuchtable");
    FAIL() << "no error";
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("nosuchtable"), std::string::npos) << e.what();
  }
  createNumbers(conn(), 1);
  EXPECT_THROW(conn().execute("insert into numbers (n) values (1)"), DbError);  // duplicate key
  EXPECT_THROW(conn().execute("selec 1"), DbError);
  EXPECT_EQ(conn().count("select n from numbers"), 1);
}

TEST_P(Drivers, PreparedStatementsAreCachedByFinalText) {
  createNumbers(conn(), 3);
  std::size_t before = conn().cachedStatementCount();
  for (int i = 1; i <= 3; ++i) conn().open("select label from numbers where n = :n", {{"n", i}});
  EXPECT_EQ(conn().cachedStatementCount(), before + 1);
  conn().setStatementCacheCapacity(2);
  for (int i = 0; i < 5; ++i) conn().open("select " + std::to_string(i) + " as v from numbers");
  EXPECT_LE(conn().cachedStatementCount(), 2u);
  EXPECT_EQ(conn().open("select label from numbers where n = :n", {{"n", 2}})["label"].asText(), "n2");
}

OVDB_INSTANTIATE(Drivers);

}  // namespace
