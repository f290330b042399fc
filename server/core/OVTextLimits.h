// The longest text each column may store, and the check that refuses a longer one before it is written.
//
// A short text column holds what the schema declares for it (a name of 200 characters, a GUID key of 38); a memo
// column (a comment, a note's text, stored settings) holds at most kOVMemoMaxLength characters, far beyond any
// text a person writes, so that no request can grow the database and every answer that lists the record by
// tens of MiB. Lengths count characters (UTF-8 code points), as the servers' column sizes do. Nothing is cut:
// a longer text refuses the whole write.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/db/Params.h"

// The bound of every memo column.
inline constexpr std::size_t kOVMemoMaxLength = 1000000;

// The most characters a text written into the column may have; nullopt for a column that is no text (or that
// the schema does not know).
std::optional<std::size_t> OVTextMaxLength(std::string_view table, std::string_view column);

// Characters of a UTF-8 text.
std::size_t OVTextLength(std::string_view text);

// The check of every write the service runs (installed on its connections, platform::db::Connection::
// setStatementCheck): for an "INSERT INTO t (columns) VALUES (values)" or "UPDATE t SET column = value, ..."
// whose value is a plain parameter, a text parameter longer than its column's bound raises
// EServiceInvalidParameter (400) naming the column and the bound: Field "comment" is too long: at most 1000000
// characters (31457280 given). Other statements and values pass.
void OVCheckWrittenTexts(std::string_view sql, const platform::db::Params& params);

// The pairs of written column and the parameter that gives its value, of a statement of the forms above; for
// tests and for the check itself. Columns whose value is an expression are left out.
struct TOVWrittenColumn {
  std::string_view column;
  std::string_view parameter;
};
struct TOVWrittenColumns {
  std::string_view table;
  std::vector<TOVWrittenColumn> columns;
};
std::optional<TOVWrittenColumns> OVWrittenColumns(std::string_view sql);
