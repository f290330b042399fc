// The database schema of the time-recording product, described once as data. The DDL of each dialect
// (SQLite, MariaDB/MySQL, SQL Server), the seed rows every database needs (the empty-marker rows that
// inner joins expect, the known rights, the built-in user groups, the one `system` row) and the
// committed files in db/sql/ are all generated from this description, so the three dialects cannot drift.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace schema {

enum class Dialect { SQLite, MySQL, MSSQL };

// "SQLITE", "MYSQL"/"MARIADB", "MSSQL" (any case) → dialect; throws std::invalid_argument otherwise.
Dialect DialectFromName(std::string_view name);
std::string_view DialectName(Dialect dialect);

enum class ColumnType {
  Guid,      // braced GUID text, 38 characters
  Text,      // short text of `size` characters
  Memo,      // long text
  Integer,   // 32-bit
  BigInt,    // 64-bit
  Flag,      // 0/1 stored as a small integer; the statements compare "= 1"
  Float,     // double precision
  Currency,  // fixed point, four decimals
  DateTime,  // whole seconds; SQLite keeps the text "yyyy-mm-dd hh:nn:ss" so text order is time order
  Blob,
};

// The two defaults that are not plain literals.
enum class DefaultKind { None, Literal, CurrentTime };

struct Column {
  std::string name;
  ColumnType type = ColumnType::Text;
  int size = 0;  // characters of a Text column
  bool notNull = false;
  DefaultKind defaultKind = DefaultKind::None;
  std::string defaultLiteral;  // SQL literal valid in every dialect ("0", "'{1111...}'")
};

struct Index {
  std::vector<std::string> columns;
  bool unique = false;
  std::string name;  // after "ix_<table>_"; empty: the columns joined by "_" (servers cap names at 64 characters)
};

struct Table {
  std::string name;  // lower case: MariaDB on Linux compares table names with case
  std::vector<Column> columns;
  std::string primaryKey;  // one key column
  std::vector<Index> indexes;
  // Columns written often without a row joining or leaving any list (minute totals, comments, the end and
  // pause of a record, the last change and login): where changes are counted, each of these has a counter
  // of its own ("<table>.<column>"), and the table's counter leaves out updates that change only these.
  std::vector<std::string> countedApart;
  // Rows are added all day (the time records): where changes are counted, a row added after every row the
  // table ever had raises the table's append mark ("<table>+", the highest rowid added so) instead of its
  // counter, so that a count kept before can be carried forward by the rows added since.
  bool marksAppends = false;

  const Column* column(std::string_view columnName) const;  // case-insensitive; nullptr when absent
};

// Every table the system reads or writes, in creation order.
const std::vector<Table>& Tables();
const Table* FindTable(std::string_view name);  // case-insensitive

// A value of a seed row. `CurrentTime` becomes the dialect's current local time.
struct CurrentTime {};
using SeedValue = std::variant<std::nullptr_t, int64_t, double, std::string, CurrentTime>;

struct SeedRow {
  std::string table;
  std::vector<std::pair<std::string, SeedValue>> values;
};

// Rows every database holds: marker rows keyed by the empty-marker GUID, the system row, the known
// rights and the built-in user groups.
const std::vector<SeedRow>& SeedRows();

// The patch level the system row declares; the configuration program refuses levels up to 88.
constexpr int kSchemaPatchLevel = 89;

inline constexpr const char* kEmptyMarkerGuid = "{11111111-1111-1111-1111-111111111111}";
inline constexpr const char* kAdministratorsGroup = "{D57E371C-56A4-4EA4-8C6F-069A0C94F217}";
inline constexpr const char* kDefaultUserGroup = "{2EF2AAD0-0D90-4011-BC50-6E4FDDC95F6D}";

// ---- Generated SQL ----

std::string QuoteIdentifier(Dialect dialect, std::string_view name);
std::string ColumnTypeSql(Dialect dialect, const Column& column);

// CREATE TABLE statement of one table (no trailing semicolon) and its CREATE INDEX statements.
std::string CreateTableSql(Dialect dialect, const Table& table);
std::vector<std::string> CreateIndexSql(Dialect dialect, const Table& table);
std::string DropTableSql(Dialect dialect, const Table& table);

// INSERT of one seed row with its values written as literals (seed values are constants of this file).
std::string SeedInsertSql(Dialect dialect, const SeedRow& row);

// The table of change counters and whether a table's changes are counted in it. One row per table counts
// its inserted and deleted rows and the updates that change a column other than those counted apart; one
// row per column counted apart ("<table>.<column>") counts the updates that change that column. A table that
// marks appends has one more row, "<table>+": the highest rowid added after every other row; its counter
// then leaves out those rows.
inline constexpr const char* kChangeCounterTable = "changecounters";
bool CountsChanges(const Table& table);
// The triggers that count the table's changes (none for a table not counted).
std::vector<std::string> ChangeTriggerSql(Dialect dialect, const Table& table);

// Every statement that creates the schema and its seed rows, in order; each without a trailing semicolon.
std::vector<std::string> SchemaStatements(Dialect dialect);

// The whole script as one text, statements ended by ";" (SQL Server: "GO" lines), with a header comment.
std::string SchemaScript(Dialect dialect);

}  // namespace schema
