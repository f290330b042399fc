#pragma once
// The SQL text scanner shared by every driver: parameter names, the escape preprocessor per dialect and the
// paging clause. One statement text serves all dialects; these functions make it fit the server in use.
//
// Lexical rules (the same in every function): text in '…' (a doubled '' is a quote inside), "…", `…` and […]
// is quoted and never scanned for parameters or escapes; "-- …" to the line end and "/* … */" are comments.
// A parameter is ':' followed by a letter or '_' and then letters, digits or '_' ; "::" and ":=" are no
// parameters and stay as they are; ':' followed by a digit is plain text. Backslashes are plain characters
// (the MariaDB driver runs its sessions with NO_BACKSLASH_ESCAPES so the server reads quotes the same way).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::db {

enum class Dialect { SQLite, MySQL, MSSQL };

// "SQLite", "MySQL", "MSSQL".
const char* dialectName(Dialect dialect);

// The distinct parameter names of a statement in order of first appearance (spelling of the first
// appearance). Parameters inside escapes such as "{fn ucase(:username)}" count.
std::vector<std::string> paramNames(std::string_view sql);

// A statement ready for a driver: ":NAME" replaced by '?' and the name of each '?' in order (a name used
// twice appears twice).
struct PositionalSql {
  std::string text;
  std::vector<std::string> names;
};
PositionalSql toPositional(std::string_view sql);

// Replaces every escape by the construct of the dialect. Throws DbError for an unknown or malformed escape
// (never passes one through). Supported:
//   {dt yyyy-mm-dd hh:nn:ss}  {ts …}  {d yyyy-mm-dd}  {t hh:nn:ss}   date/time literals (SQL Server gets the
//                              unambiguous 'yyyy-mm-ddThh:nn:ss'; SQLite the stored text form)
//   {id name}                  quoted identifier
//   {fn NAME(args)} and {NAME(args)}, also with blanks ("{ NOW() }", "{ fn CONVERT( x , CHAR ) }"):
//      UCASE LCASE LTRIM RTRIM TRIM LENGTH CONCAT IFNULL SUBSTRING LEFT RIGHT ABS ROUND CONVERT DATABASE NOW
//      CURDATE YEAR MONTH DAYOFMONTH HOUR MINUTE SECOND WEEK (ISO 8601 week on every dialect)
//      DAYOFWEEK (1 = Sunday … 7 = Saturday on every dialect, whatever the server's language)
//   {LIMIT(n)} right after SELECT [DISTINCT]: at most n rows (TOP on SQL Server, LIMIT at the end elsewhere)
// Arguments are translated recursively; parameters inside stay parameters.
std::string translateEscapes(std::string_view sql, Dialect dialect);

// Rows to skip for a page: page × size in 64 bits; a negative page or size counts as 0; saturates instead of
// overflowing.
std::int64_t pageSkip(std::int64_t page, std::int64_t size);

// Adds the paging clause of the dialect to a SELECT statement: " LIMIT max OFFSET skip" (SQLite, MySQL) or
// " OFFSET skip ROWS FETCH NEXT max ROWS ONLY" (SQL Server, after an added " ORDER BY (SELECT NULL)" when
// the statement has no top-level ORDER BY). max < 0 means no limit. Returns false and leaves `out` empty
// when the statement cannot be paged by text (it already limits itself with LIMIT/OFFSET/FETCH/TOP or
// {LIMIT}); the caller then skips rows on the client.
bool applyPaging(std::string_view sql, Dialect dialect, std::int64_t skip, std::int64_t max, std::string& out);

// A statement counting exactly the rows the given SELECT gives, without its ORDER BY: a plain
// "SELECT … FROM …" gets "count(*)" as its select list; DISTINCT, GROUP BY, HAVING, set operations and
// self-limiting statements are wrapped as "select count(*) from (<statement>) ov_count" so that distinct
// rows and groups are counted (on MySQL and SQL Server their columns then need distinct names).
std::string countStatement(std::string_view sql);

// The SELECT with its tables joined in the order its FROM clause writes them, the first table driving. For a
// page ordered by an index of the first table: the server then reads that index in order and stops once the
// page is full, instead of joining every row and sorting them all. MySQL/MariaDB get STRAIGHT_JOIN and, on
// MariaDB only (an executable comment), no join buffers for the statement: a buffered join gives up the
// first table's order. Other dialects, and text that does not begin with SELECT, are returned unchanged.
// countStatement keeps the written order for the count.
std::string inWrittenJoinOrder(std::string_view sql, Dialect dialect);

// The statement with `option` (a MySQL select option such as SQL_CACHE) right after its leading SELECT, past
// the comment inWrittenJoinOrder puts before it; text that does not begin with SELECT is returned unchanged.
std::string withSelectOption(std::string_view sql, std::string_view option);

// Position of the first top-level (outside brackets, quotes and comments) occurrence of a keyword, matched
// case-insensitively as a whole word; std::string_view::npos when none. Words of a phrase ("ORDER BY") may
// be separated by any white space.
std::size_t findTopLevelKeyword(std::string_view sql, std::string_view keyword);

// The parts of a list ("a, f(b, c), 'x,y'") at its top-level commas (outside brackets, quotes, comments and
// escapes), each without the white space around it; none for a blank text.
std::vector<std::string_view> splitTopLevel(std::string_view list);

}  // namespace platform::db
