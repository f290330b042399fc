// The SQL text scanner: parameters, escapes per dialect as text, paging clauses and count statements.

#include <gtest/gtest.h>

#include "platform/db/Error.h"
#include "platform/db/SqlText.h"

using namespace platform::db;

namespace {

using Names = std::vector<std::string>;

// One row of the parameter table: a statement, the names paramNames must return for it, and the
// text toPositional must make of it with every real parameter replaced by a question mark.
struct ParamCase {
  const char* sql;
  // A name used again in another case is not listed again and keeps the spelling of its first use:
  // ":v" then ":V" gives only "v", and ":username" then ":UserName" gives only "username".
  Names names;  // distinct, in order of first appearance
  // Only markers outside quotes, comments and escape literals turn into "?"; all other text comes
  // back unchanged, including an unclosed quote and a colon with no name after it.
  const char* positional;
};

class ParamNames : public ::testing::TestWithParam<ParamCase> {};

// Both functions run on the same text, so the listed names and the replaced places must agree on
// what counts as a parameter.
TEST_P(ParamNames, ListsAndReplacesOnlyRealParameters) {
  const ParamCase& c = GetParam();
  EXPECT_EQ(paramNames(c.sql), c.names);
  // Only the text member of the result is compared; the test checks nothing else that toPositional
  // returns.
  EXPECT_EQ(toPositional(c.sql).text, c.positional);
}

// The cases cover single, double, backtick and bracket quoting, doubled quotes, line and block
// comments, "::" casts, ":=" assignment, colons inside times, and escapes that wrap a parameter.
INSTANTIATE_TEST_SUITE_P(
    Scanner, ParamNames,
    ::testing::Values(
        ParamCase{"select * from t where a = :A and b = :b_2", {"A", "b_2"}, "select * from t where a = ? and b = ?"},
        // A name used twice is one parameter bound at two places; case does not matter.
        ParamCase{"update t set x = :v where y = :V or z = :v", {"v"}, "update t set x = ? where y = ? or z = ?"},
        ParamCase{"select ':no', \":no\", `:no`, [:no] from t where a = :yes",
                  {"yes"},
                  "select ':no', \":no\", `:no`, [:no] from t where a = ?"},
        ParamCase{"select 'it''s :no' from t where a=:p", {"p"}, "select 'it''s :no' from t where a=?"},
        ParamCase{"select 1 -- :no\n, /* :no */ :p", {"p"}, "select 1 -- :no\n, /* :no */ ?"},
        ParamCase{
            "select x::int, @a := 1, '10:00:00', 10:30 from t", {}, "select x::int, @a := 1, '10:00:00', 10:30 from t"},
        ParamCase{"select {fn ucase(:username)} from users where {fn ucase(shortcut)} = {fn ucase(:UserName)}",
                  {"username"},
                  "select {fn ucase(?)} from users where {fn ucase(shortcut)} = {fn ucase(?)}"},
        ParamCase{"select * from t where d > {dt 2024-03-01 00:00:00} and n = :n",
                  {"n"},
                  "select * from t where d > {dt 2024-03-01 00:00:00} and n = ?"},
        // Unclosed quotes hide the rest of the text.
        ParamCase{"select 'open :no", {}, "select 'open :no"}, ParamCase{"x = :", {}, "x = :"}));

// The same escaped statement and the text expected for each dialect, in the order the test checks
// them.
struct EscapeCase {
  const char* sql;
  const char* sqlite;
  const char* mysql;
  const char* mssql;
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

// The three checks are independent, so a case that is wrong for one dialect fails only that
// expectation.
TEST_P(Escapes, TranslateForEachDialect) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(translateEscapes(c.sql, Dialect::SQLite), c.sqlite);
  EXPECT_EQ(translateEscapes(c.sql, Dialect::MySQL), c.mysql);
  EXPECT_EQ(translateEscapes(c.sql, Dialect::MSSQL), c.mssql);
}

// The cases show that escapes nest, allow spaces inside the braces and ignore the case of function
// names. A LIMIT escape becomes a trailing LIMIT for SQLite and MySQL but TOP where it stood for
// SQL Server, and a negative count becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Scanner, Escapes,
    ::testing::Values(
        EscapeCase{"a >= {dt 2024-03-01 07:08:09}", "a >= '2024-03-01 07:08:09'", "a >= '2024-03-01 07:08:09'",
                   "a >= '2024-03-01T07:08:09'"},
        EscapeCase{"{d 2024-02-29}", "'2024-02-29 00:00:00'", "'2024-02-29'", "'2024-02-29T00:00:00'"},
        EscapeCase{"{ts '2024-03-01 10:11:12'}", "'2024-03-01 10:11:12'", "'2024-03-01 10:11:12'",
                   "'2024-03-01T10:11:12'"},
        EscapeCase{"{t 10:11:12}", "'10:11:12'", "'10:11:12'", "'10:11:12'"},
        EscapeCase{"select * from {id system}", "select * from \"system\"", "select * from `system`",
                   "select * from [system]"},
        EscapeCase{"{fn ucase(shortcut)} = {fn UCASE(:username)}", "ov_upper(shortcut) = ov_upper(:username)",
                   "UPPER(shortcut) = UPPER(:username)", "UPPER(shortcut) = UPPER(:username)"},
        EscapeCase{"{fn lcase(x)}", "ov_lower(x)", "LOWER(x)", "LOWER(x)"},
        EscapeCase{"{fn FOLD(c.clientname)} like :p", "ov_fold(c.clientname) like :p",
                   "LOWER(CONVERT(c.clientname USING utf8mb4)) COLLATE utf8mb4_bin like :p",
                   "LOWER(c.clientname) like :p"},
        EscapeCase{"{fn CONVERT(projectnumber,INTEGER)}", "CAST(projectnumber AS INTEGER)",
                   "CAST(projectnumber AS SIGNED)", "TRY_CONVERT(BIGINT, projectnumber)"},
        EscapeCase{"{fn CONVERT(textphrase, VARCHAR(50))}", "substr(CAST(textphrase AS TEXT), 1, 50)",
                   "CAST(textphrase AS CHAR(50))", "CAST(textphrase AS NVARCHAR(50))"},
        EscapeCase{"{ fn CONVERT( c.clientid , CHAR ) } like :n", "CAST(c.clientid AS TEXT) like :n",
                   "CAST(c.clientid AS CHAR) like :n", "CAST(c.clientid AS NVARCHAR(MAX)) like :n"},
        EscapeCase{"{fn DATABASE()}", "'main'", "DATABASE()", "DB_NAME()"},
        EscapeCase{"set storniert = { NOW() }", "set storniert = datetime('now', 'localtime')", "set storniert = NOW()",
                   "set storniert = GETDATE()"},
        EscapeCase{"{LTRIM(t.location)} <> ''", "LTRIM(t.location) <> ''", "LTRIM(t.location) <> ''",
                   "LTRIM(t.location) <> ''"},
        EscapeCase{"{LENGTH(t.location)} > 0", "length(rtrim(t.location)) > 0", "CHAR_LENGTH(RTRIM(t.location)) > 0",
                   "LEN(t.location) > 0"},
        EscapeCase{"{YEAR(t.itemdate)}*100 + {WEEK(t.itemdate)}",
                   "CAST(strftime('%Y', t.itemdate) AS INTEGER)*100 + ov_isoweek(t.itemdate)",
                   "YEAR(t.itemdate)*100 + WEEK(t.itemdate, 3)",
                   "YEAR(t.itemdate)*100 + DATEPART(ISO_WEEK, t.itemdate)"},
        EscapeCase{"{MONTH(t.itemdate)}", "CAST(strftime('%m', t.itemdate) AS INTEGER)", "MONTH(t.itemdate)",
                   "MONTH(t.itemdate)"},
        EscapeCase{"({DAYOFWEEK(t.itemdate)}-1)", "((CAST(strftime('%w', t.itemdate) AS INTEGER) + 1)-1)",
                   "(DAYOFWEEK(t.itemdate)-1)", "(((DATEPART(WEEKDAY, t.itemdate) + @@DATEFIRST - 1) % 7 + 1)-1)"},
        EscapeCase{"{fn concat(a, {fn ucase(b)})}", "(a || ov_upper(b))", "CONCAT(a, UPPER(b))", "(a + UPPER(b))"},
        EscapeCase{"{fn ifnull(a, 0)}", "COALESCE(a, 0)", "COALESCE(a, 0)", "COALESCE(a, 0)"},
        EscapeCase{"select DISTINCT {LIMIT(5)} a from t order by a", "select DISTINCT  a from t order by a LIMIT 5",
                   "select DISTINCT  a from t order by a LIMIT 5", "select DISTINCT TOP (5) a from t order by a"},
        EscapeCase{"select {LIMIT(-3)} a from t", "select  a from t LIMIT 0", "select  a from t LIMIT 0",
                   "select TOP (0) a from t"},
        // Quoted text is never translated.
        EscapeCase{"select '{fn ucase(x)}' from t", "select '{fn ucase(x)}' from t", "select '{fn ucase(x)}' from t",
                   "select '{fn ucase(x)}' from t"}));

// Anything the translator cannot map must throw DbError instead of reaching the database as
// written. This covers an unknown function, an impossible date, a literal carrying a quote or a
// semicolon, and an identifier with a double quote. It also covers an unclosed brace, an
// unsupported cast target, a non-numeric limit, an empty escape, and a LIMIT escape inside a
// subquery.
TEST(Escapes, UnknownOrMalformedEscapesAreErrorsNotPassedThrough) {
  for (const char* sql :
       {"{fn nosuch(x)}", "{dt 2024-13-01 00:00:00}", "{dt 2024-03-01'; drop table t; --}", "{id sys\"tem}",
        "{unclosed", "{fn CONVERT(x, BLOB)}", "{LIMIT(x)}", "{}", "select (select {LIMIT(1)} a from t) from u"}) {
    // The loop shares one expectation, so the trace names the statement that failed.
    SCOPED_TRACE(sql);
    // Only the SQLite dialect is exercised for these rejections.
    EXPECT_THROW(translateEscapes(sql, Dialect::SQLite), DbError);
  }
}

// pageSkip multiplies page by size in 64 bits. A negative page or size gives 0, and a product
// beyond the 64-bit range is held at INT64_MAX.
TEST(Paging, PageTimesSizeIn64BitsAndNegativePageIsPageZero) {
  EXPECT_EQ(pageSkip(0, 50), 0);
  EXPECT_EQ(pageSkip(-3, 50), 0);
  EXPECT_EQ(pageSkip(3, 50), 150);
  // 100000 × 100000 = 10,000,000,000, which is more than 32 bits can hold, so the product must be
  // formed in 64 bits.
  EXPECT_EQ(pageSkip(100000, 100000), 10000000000LL);  // overflows 32 bits
  // INT64_MAX × 2 would overflow; the result stops at INT64_MAX instead of wrapping.
  EXPECT_EQ(pageSkip(INT64_MAX, 2), INT64_MAX);
  // A negative size skips nothing, just like a negative page.
  EXPECT_EQ(pageSkip(5, -1), 0);
}

// A statement, the rows to skip and the most rows to return, and the text expected for each
// dialect.
struct PagingCase {
  const char* sql;
  std::int64_t skip, max;
  const char* sqlite;  // nullptr: not pageable by text
  const char* mysql;
  const char* mssql;
};

class PagingClause : public ::testing::TestWithParam<PagingCase> {};

// For each dialect in turn, applyPaging writes into out and reports whether the text could be
// paged at all. The out value is checked only when a result is expected.
TEST_P(PagingClause, PerDialect) {
  const PagingCase& c = GetParam();
  // These arrays run in parallel: index 0 is SQLite, 1 is MySQL and 2 is SQL Server.
  const char* expected[] = {c.sqlite, c.mysql, c.mssql};
  Dialect dialects[] = {Dialect::SQLite, Dialect::MySQL, Dialect::MSSQL};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(dialectName(dialects[i]));
    std::string out;
    bool ok = applyPaging(c.sql, dialects[i], c.skip, c.max, out);
    if (expected[i]) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(out, expected[i]);
    } else {
      EXPECT_FALSE(ok);
    }
  }
}

// The cases show several rules. A trailing semicolon and the whitespace around it are dropped, and
// a closing line comment gets a newline before the clause. SQL Server needs ORDER BY (SELECT NULL)
// when no top-level ORDER BY exists. A max of -1 means no limit: SQLite gets -1, MySQL the largest
// unsigned 64-bit value, and SQL Server no FETCH. Text that already limits itself, or a UNION on
// SQL Server, is refused.
INSTANTIATE_TEST_SUITE_P(
    Scanner, PagingClause,
    ::testing::Values(
        PagingCase{"select a from t order by a", 100, 50, "select a from t order by a LIMIT 50 OFFSET 100",
                   "select a from t order by a LIMIT 50 OFFSET 100",
                   "select a from t order by a OFFSET 100 ROWS FETCH NEXT 50 ROWS ONLY"},
        PagingCase{"select a from t where b in (select c from u order by c) ;\n", 0, 10,
                   "select a from t where b in (select c from u order by c) LIMIT 10 OFFSET 0",
                   "select a from t where b in (select c from u order by c) LIMIT 10 OFFSET 0",
                   "select a from t where b in (select c from u order by c) ORDER BY (SELECT NULL) OFFSET 0 ROWS FETCH "
                   "NEXT 10 ROWS ONLY"},
        PagingCase{"select a from t -- note", 5, -1, "select a from t -- note\n LIMIT -1 OFFSET 5",
                   "select a from t -- note\n LIMIT 18446744073709551615 OFFSET 5",
                   "select a from t -- note\n ORDER BY (SELECT NULL) OFFSET 5 ROWS"},
        PagingCase{"select 'order by' as x from t", 1, 1, "select 'order by' as x from t LIMIT 1 OFFSET 1",
                   "select 'order by' as x from t LIMIT 1 OFFSET 1",
                   "select 'order by' as x from t ORDER BY (SELECT NULL) OFFSET 1 ROWS FETCH NEXT 1 ROWS ONLY"},
        PagingCase{"select a from t limit 3", 1, 1, nullptr, nullptr, nullptr},
        PagingCase{"select {LIMIT(3)} a from t", 1, 1, nullptr, nullptr, nullptr},
        PagingCase{"select a from t union select b from u", 0, 5,
                   "select a from t union select b from u LIMIT 5 OFFSET 0",
                   "select a from t union select b from u LIMIT 5 OFFSET 0", nullptr}));

// DISTINCT, GROUP BY and UNION statements are wrapped as the derived table ov_count. A trailing
// top-level ORDER BY and semicolon are dropped first, so the rows counted are the rows the
// statement returns.
TEST(CountStatement, WrapsTheStatementSoDistinctRowsAreCounted) {
  EXPECT_EQ(countStatement("select distinct a, b from t where x = :x order by a"),
            "select count(*) from (select distinct a, b from t where x = :x) ov_count");
  EXPECT_EQ(countStatement("select a from t group by a;"),
            "select count(*) from (select a from t group by a) ov_count");
  // A plain statement just changes its select list (duplicate column names are no problem then).
  EXPECT_EQ(countStatement("SELECT c.client_nr, p.client_nr, (select max(x) from u) as m FROM clients c, projects p "
                           "where p.client_nr = c.client_nr order by c.clientname"),
            "SELECT count(*) FROM clients c, projects p where p.client_nr = c.client_nr");
  // The ORDER BY 1 after the UNION is dropped before wrapping, like a named ORDER BY.
  EXPECT_EQ(countStatement("select a from t union select b from u order by 1"),
            "select count(*) from (select a from t union select b from u) ov_count");
  // An ORDER BY that belongs to a limit stays.
  EXPECT_EQ(countStatement("select a from t order by a limit 5"),
            "select count(*) from (select a from t order by a limit 5) ov_count");
  // The ORDER BY inside the parentheses is skipped, and the outer one matches regardless of case,
  // across a newline and extra spaces. Offset 38 is where the outer "ORDER" begins: 7 for "select
  // ", 21 for the parenthesised part, then " x from t ".
  EXPECT_EQ(findTopLevelKeyword("select (select 1 order by 1) x from t ORDER\n  BY x", "order by"), 38u);
}

// A list splits at its own commas only: not inside brackets, quotes, comments or escapes.
TEST(SplitTopLevel, SplitsAtTheListsOwnCommasOnly) {
  // Each list pairs with the trimmed parts splitTopLevel must return. A trailing comma yields an
  // empty last part, while a list of only spaces yields no parts at all.
  const struct {
    std::string list;
    std::vector<std::string_view> parts;
  } cases[] = {
      {"a, f(b, c), 'x,y'", {"a", "f(b, c)", "'x,y'"}},
      {" c.clientname ,pp.projectname as \"main, name\"", {"c.clientname", "pp.projectname as \"main, name\""}},
      {"{fn ucase(a, b)} as u, t.*", {"{fn ucase(a, b)} as u", "t.*"}},
      {"a /* b, c */, d", {"a /* b, c */", "d"}},
      {"(select x, y from t) s", {"(select x, y from t) s"}},
      {"a,", {"a", ""}},
      {"  ", {}},
  };
  // Streaming the list into the failure message identifies which case failed.
  for (const auto& c : cases) EXPECT_EQ(splitTopLevel(c.list), c.parts) << c.list;
}

// A select option goes right after the leading SELECT, also of a count in written join order; anything else
// stays as it came.
TEST(SelectOption, GoesRightAfterTheLeadingSelect) {
  // Each case pairs an input with what withSelectOption must make of it when given the SQL_CACHE
  // option.
  const struct {
    std::string sql, expected;
  } cases[] = {
      {"select count(*) from t", "select SQL_CACHE count(*) from t"},
      {"  SELECT\n a from t", "  SELECT SQL_CACHE\n a from t"},
      {"select count(*) from (select a from t) ov_count", "select SQL_CACHE count(*) from (select a from t) ov_count"},
      {inWrittenJoinOrder(countStatement("select t.a from t, u where u.k = t.k"), Dialect::MySQL),
       "/*M! SET STATEMENT join_cache_level=0 FOR */ select SQL_CACHE STRAIGHT_JOIN count(*) from t, u where u.k = "
       "t.k"},
      {"selection from t", "selection from t"},
      {"with x as (select 1) select * from x", "with x as (select 1) select * from x"},
      {"/* other */ select a from t", "/* other */ select a from t"},
      {"", ""},
  };
  // The option goes only after a SELECT word at the very start, with leading whitespace allowed.
  // The prefixed count from inWrittenJoinOrder gets it before STRAIGHT_JOIN. A word that only
  // starts with "select", a WITH clause, a leading comment, or empty text comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(withSelectOption(c.sql, "SQL_CACHE"), c.expected) << c.sql;
}

// The written join order is MySQL's text only; SQL Server and SQLite plan without it and get the statement
// as it came.
TEST(WrittenJoinOrder, OnlyMySqlGetsItAndAfterADistinct) {
  // For MySQL, the leading spaces are dropped, the SET STATEMENT comment goes in front, and
  // STRAIGHT_JOIN follows SELECT; the ORDER BY stays.
  EXPECT_EQ(
      inWrittenJoinOrder("  select t.a from t, u where u.k = t.k order by t.a", Dialect::MySQL),
      "/*M! SET STATEMENT join_cache_level=0 FOR */ select STRAIGHT_JOIN t.a from t, u where u.k = t.k order by t.a");
  // STRAIGHT_JOIN goes after DISTINCT, not between SELECT and DISTINCT.
  EXPECT_EQ(inWrittenJoinOrder("SELECT DISTINCT t.a from t, u", Dialect::MySQL),
            "/*M! SET STATEMENT join_cache_level=0 FOR */ SELECT DISTINCT STRAIGHT_JOIN t.a from t, u");
  // A select list whose first word begins with the letters "all" still gets STRAIGHT_JOIN right
  // after SELECT.
  EXPECT_EQ(inWrittenJoinOrder("select allowed from t", Dialect::MySQL),
            "/*M! SET STATEMENT join_cache_level=0 FOR */ select STRAIGHT_JOIN allowed from t");
  // SQLite and SQL Server get the text back exactly as given.
  for (Dialect dialect : {Dialect::SQLite, Dialect::MSSQL})
    EXPECT_EQ(inWrittenJoinOrder("select t.a from t, u", dialect), "select t.a from t, u");
  // Even for MySQL, only a SELECT statement is changed; an UPDATE and a bare word beginning with
  // "selected" are not.
  EXPECT_EQ(inWrittenJoinOrder("update t set a = 1", Dialect::MySQL), "update t set a = 1");
  EXPECT_EQ(inWrittenJoinOrder("selected", Dialect::MySQL), "selected");
  // The paging still finds the statement's end and adds its clause.
  std::string paged;
  // ASSERT stops the test if paging is refused, so the next line never compares against an empty
  // result.
  ASSERT_TRUE(
      applyPaging(inWrittenJoinOrder("select a from t order by a", Dialect::MySQL), Dialect::MySQL, 4, 2, paged));
  // Skip 4 and max 2 become LIMIT 2 OFFSET 4, placed after the top-level ORDER BY that follows the
  // prefix.
  EXPECT_EQ(paged,
            "/*M! SET STATEMENT join_cache_level=0 FOR */ select STRAIGHT_JOIN a from t order by a LIMIT 2 OFFSET 4");
  // Its count is counted in the written order too.
  EXPECT_EQ(
      countStatement(inWrittenJoinOrder("select t.a, u.b from t, u where u.k = t.k order by t.a", Dialect::MySQL)),
      "/*M! SET STATEMENT join_cache_level=0 FOR */ select STRAIGHT_JOIN count(*) from t, u where u.k = t.k");
  // With DISTINCT, the prefix and STRAIGHT_JOIN go on the outer counting select. The wrapped inner
  // statement keeps its DISTINCT but has no STRAIGHT_JOIN of its own.
  EXPECT_EQ(countStatement(inWrittenJoinOrder("select distinct t.a from t, u", Dialect::MySQL)),
            "/*M! SET STATEMENT join_cache_level=0 FOR */ select STRAIGHT_JOIN count(*) from (select distinct t.a from "
            "t, u) ov_count");
}

}  // namespace
