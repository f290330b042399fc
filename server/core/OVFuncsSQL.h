// The SQL helpers of the service: execute a statement, open a query, read one value, test a count, change one
// field, and rewrite the WHERE, ORDER BY, GROUP BY and select-list parts of a statement text. Every helper that
// runs SQL first expands the SQL macros (OVExpandSQLMacros) with the request's context.
//
// Values from a request always travel as bound parameters (`params`); statement texts hold only what the
// server made. Errors of the database layer are platform::db::DbError unless a helper says otherwise.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "platform/db/Value.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVLog.h"
#include "server/core/OVSQLMacros.h"

namespace platform::web {
class WebContext;
}

// Executes the expanded statement. `values` are bound in order to the statement's distinct parameter names in
// order of first appearance (a name used twice takes one value); parameters without a value are NULL.
// Always true. Any failure throws std::runtime_error "ERROR: <database message> in OVDBExecuteSQL(<statement
// as the caller passed it>)". Returns the affected rows through `rowsAffected` when given.
bool OVDBExecuteSQL(platform::db::Connection& connection, const platform::web::WebContext* context,
                    std::string_view sql, const std::vector<platform::db::Value>& values = {},
                    std::int64_t* rowsAffected = nullptr);
// The same with parameters by name.
bool OVDBExecuteSQL(platform::db::Connection& connection, const platform::web::WebContext* context,
                    std::string_view sql, const platform::db::Params& params, std::int64_t* rowsAffected = nullptr);

// Opens the expanded statement; errors pass unchanged (DbError).
platform::db::Query OVDBOpenSql(platform::db::Connection& connection, const platform::web::WebContext* context,
                                std::string_view sql, const platform::db::Params& params = {},
                                platform::db::Paging paging = {});

// The expanded statement run with each row handed to `visit` as it is read (Connection::forEachRow).
void OVDBForEachRow(platform::db::Connection& connection, const platform::web::WebContext* context,
                    std::string_view sql, const platform::db::Params& params, platform::db::Paging paging,
                    const platform::db::Connection::RowVisitor& visit);

// Like OVDBOpenSql, but an error while opening is swallowed: the result then has no fields and no rows, and
// `opened` (when given) says false.
platform::db::Query OVDBTryOpenSql(platform::db::Connection& connection, const platform::web::WebContext* context,
                                   std::string_view sql, const platform::db::Params& params = {},
                                   bool* opened = nullptr);

// One field of the first row, read as the type of the default. The field: when `fieldName` holds " AS " (any
// case), only the text after it counts; the field of that name, else the first field. No row, no field or
// NULL: the default. Database errors pass unchanged.
//  - integers, Booleans (non-zero), doubles and texts read any field; a value that does not convert (a text
//    that is no number) leaves the default;
//  - TDateTime reads only date/time fields; any other field leaves the default.
std::int64_t OVDBOpenSqlGetFieldValue(platform::db::Connection& connection, const platform::web::WebContext* context,
                                      std::string_view sql, std::int64_t defaultValue, std::string_view fieldName = {},
                                      const platform::db::Params& params = {});
int OVDBOpenSqlGetFieldValue(platform::db::Connection& connection, const platform::web::WebContext* context,
                             std::string_view sql, int defaultValue, std::string_view fieldName = {},
                             const platform::db::Params& params = {});
double OVDBOpenSqlGetFieldValue(platform::db::Connection& connection, const platform::web::WebContext* context,
                                std::string_view sql, double defaultValue, std::string_view fieldName = {},
                                const platform::db::Params& params = {});
bool OVDBOpenSqlGetFieldValue(platform::db::Connection& connection, const platform::web::WebContext* context,
                              std::string_view sql, bool defaultValue, std::string_view fieldName = {},
                              const platform::db::Params& params = {});
std::string OVDBOpenSqlGetFieldValue(platform::db::Connection& connection, const platform::web::WebContext* context,
                                     std::string_view sql, const std::string& defaultValue,
                                     std::string_view fieldName = {}, const platform::db::Params& params = {});
// A text literal as default reads text (not Boolean, which a pointer would otherwise convert to).
std::string OVDBOpenSqlGetFieldValue(platform::db::Connection& connection, const platform::web::WebContext* context,
                                     std::string_view sql, const char* defaultValue, std::string_view fieldName = {},
                                     const platform::db::Params& params = {});
TDateTime OVDBOpenSqlGetFieldValue(platform::db::Connection& connection, const platform::web::WebContext* context,
                                   std::string_view sql, TDateTime defaultValue, std::string_view fieldName = {},
                                   const platform::db::Params& params = {});

// Whether the first field of the first row is greater than 0. A result without fields throws
// "OVDBOpenSqlCheckCount: No counter field found: <statement>"; a database error throws std::runtime_error
// with the database's message, an empty line and the statement as the caller passed it.
bool OVDBOpenSqlCheckCount(platform::db::Connection& connection, const platform::web::WebContext* context,
                           std::string_view sql, const platform::db::Params& params = {});

// Sets `fieldName` of the rows matching `condition` in `table` to the text (the database converts it);
// true when a row matched. Table and field must be plain identifiers (std::invalid_argument otherwise); the
// condition is server-made text (keys the caller read from the database), never request text.
bool OVDBUpdateField(platform::db::Connection& connection, const platform::web::WebContext* context,
                     std::string_view table, std::string_view newValue, std::string_view condition,
                     std::string_view fieldName, const platform::db::Params& conditionParams = {});

// Adds (or replaces) a named input parameter of the given type; a NULL value keeps the type.
void OVDBAddParam(platform::db::Params& params, std::string_view name, platform::db::FieldType type,
                  const platform::db::Value& value);

// Whether the name is a table or column name that can stand in a statement unquoted: letters, digits and
// underscores, at least one. Names a statement is built from that no caller may choose pass this first.
bool OVIsPlainIdentifier(std::string_view name);

// A text search that ignores case (Unicode case folding, the same on every database): each column's folded
// text is compared with LIKE to the parameter, the comparisons joined with " or ". The parameter is bound with
// `OVSQLSearchPattern`.
std::string OVSQLTextSearch(std::initializer_list<std::string_view> columns, std::string_view param);
// The pattern a text search binds: "%" + the folded text + "%".
std::string OVSQLSearchPattern(std::string_view text);

// ---- Statement text rewriters (keywords are found as whole words outside brackets, quotes and comments) ----

// Adds a condition. With a WHERE: "WHERE (condition) AND (old conditions)" — the old conditions are
// bracketed, so a top-level OR in them cannot bypass the new condition. Without: " WHERE (condition)" before
// GROUP BY, else before ORDER BY, else at the end. An empty condition changes nothing.
std::string OVSQLAddWhere(std::string_view sql, std::string_view condition);
// Unless the session is an admin session, restricts the statement to rows within the caller's security
// level on each of the aliased tables ("p", "pp", "c"): "(p.securitylevel <= 2 or p.securitylevel is null)".
// The one place that condition is written: every statement over clients and projects adds it here.
// `admitMarkerClient` also admits the empty marker client under the alias "c" (projects without a client
// hang on it), whatever its level.
std::string OVSQLAddSecurityLevels(std::string_view sql, const platform::web::WebContext* context,
                                   std::initializer_list<std::string_view> aliases, bool admitMarkerClient = false);
// Cuts the statement at ORDER BY (GROUP BY) and appends " order by " (" group by ") + list + " " when the list
// is not empty; cutting at GROUP BY also removes the ORDER BY that follows it.
std::string OVSQLSetOrderBy(std::string_view sql, std::string_view list);
std::string OVSQLSetGroupBy(std::string_view sql, std::string_view list);
// Replaces the select list (between SELECT [DISTINCT] and FROM) with the list; an empty list changes nothing.
// DISTINCT is kept.
std::string OVSQLSetSelectList(std::string_view sql, std::string_view list);
