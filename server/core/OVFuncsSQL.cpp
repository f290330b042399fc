#include "server/core/OVFuncsSQL.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/base/Text.h"
#include "platform/base/TextCase.h"
#include "platform/db/Error.h"
#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"

namespace {

using platform::db::Connection;
using platform::db::Params;
using platform::db::Query;
using platform::db::Value;
using platform::web::WebContext;

// Every parameter of the statement must be bound; those the caller did not give are NULL.
Params CompleteParams(std::string_view expandedSql, const Params& given) {
  Params params = given;
  for (const std::string& name : platform::db::paramNames(expandedSql))
    if (!params.contains(name)) params.set(name, Value());
  return params;
}

// The error with the statement named in its text, keeping the server's error code: a transaction retry
// decides by it.
[[noreturn]] void ThrowWithStatement(const platform::db::DbError& e, const std::string& message) {
  throw platform::db::DbError(message, e.sql(), e.code(), e.sqlState());
}

// Runs a statement; `values` (when given) are bound in order to its distinct parameter names.
std::int64_t Execute(Connection& connection, const WebContext* context, std::string_view sql, const Params& given,
                     const std::vector<Value>* values) {
  try {
    const std::string expanded = OVExpandSQLMacros(sql, context);
    Params params = given;
    if (values != nullptr) {
      const std::vector<std::string> names = platform::db::paramNames(expanded);
      for (std::size_t i = 0; i < names.size() && i < values->size(); ++i) params.set(names[i], (*values)[i]);
    }
    return connection.execute(expanded, CompleteParams(expanded, params));
  } catch (const platform::db::DbError& e) {
    ThrowWithStatement(e, "ERROR: " + std::string(e.what()) + " in OVDBExecuteSQL(" + std::string(sql) + ")");
  } catch (const std::exception& e) {
    throw std::runtime_error("ERROR: " + std::string(e.what()) + " in OVDBExecuteSQL(" + std::string(sql) + ")");
  }
}

// The field OVDBOpenSqlGetFieldValue reads: the part after " AS " of the name, that field, else the first.
const Value* PickField(const Query& query, std::string_view fieldName) {
  if (query.fieldCount() == 0 || query.eof()) return nullptr;
  std::string_view name = fieldName;
  const std::string upper = platform::upperAscii(fieldName);
  if (const std::size_t as = upper.find(" AS "); as != std::string::npos) name = name.substr(as + 4, 255);
  name = platform::trimmed(name);
  int index = name.empty() ? -1 : query.fieldIndex(name);
  if (index < 0) index = 0;
  const Value& value = query.value(index);
  return value.isNull() ? nullptr : &value;
}

template <typename T, typename Read>
T ReadFirstField(Connection& connection, const WebContext* context, std::string_view sql, T defaultValue,
                 std::string_view fieldName, const Params& params, Read read) {
  const Query query = OVDBOpenSql(connection, context, sql, params);
  const Value* value = PickField(query, fieldName);
  if (value == nullptr) return defaultValue;
  try {
    return read(*value);
  } catch (const platform::db::DbError&) {
    return defaultValue;  // a value that does not convert to the default's type
  }
}

// End of the clause that begins at `from`: the next top-level keyword that closes a WHERE clause.
std::size_t ClauseEnd(std::string_view sql, std::size_t from) {
  std::size_t end = sql.size();
  const std::string_view rest = sql.substr(from);
  for (std::string_view keyword : {"GROUP BY", "HAVING", "ORDER BY", "UNION", "LIMIT", "OFFSET", "FETCH"}) {
    const std::size_t at = platform::db::findTopLevelKeyword(rest, keyword);
    if (at != std::string_view::npos) end = std::min(end, from + at);
  }
  return end;
}

std::string CutAndAppend(std::string_view sql, std::string_view keyword, std::string_view clause,
                         std::string_view list) {
  std::string out(sql.substr(0, std::min(sql.size(), platform::db::findTopLevelKeyword(sql, keyword))));
  if (!list.empty()) out += std::string(clause) + std::string(list) + " ";
  return out;
}

}  // namespace

bool OVDBExecuteSQL(Connection& connection, const WebContext* context, std::string_view sql,
                    const std::vector<Value>& values, std::int64_t* rowsAffected) {
  const std::int64_t rows = Execute(connection, context, sql, Params(), &values);
  if (rowsAffected != nullptr) *rowsAffected = rows;
  return true;
}

bool OVDBExecuteSQL(Connection& connection, const WebContext* context, std::string_view sql, const Params& params,
                    std::int64_t* rowsAffected) {
  const std::int64_t rows = Execute(connection, context, sql, params, nullptr);
  if (rowsAffected != nullptr) *rowsAffected = rows;
  return true;
}

Query OVDBOpenSql(Connection& connection, const WebContext* context, std::string_view sql, const Params& params,
                  platform::db::Paging paging) {
  const std::string expanded = OVExpandSQLMacros(sql, context);
  return connection.open(expanded, CompleteParams(expanded, params), paging);
}

void OVDBForEachRow(Connection& connection, const WebContext* context, std::string_view sql, const Params& params,
                    platform::db::Paging paging, const Connection::RowVisitor& visit) {
  const std::string expanded = OVExpandSQLMacros(sql, context);
  connection.forEachRow(expanded, CompleteParams(expanded, params), paging, visit);
}

Query OVDBTryOpenSql(Connection& connection, const WebContext* context, std::string_view sql, const Params& params,
                     bool* opened) {
  try {
    Query query = OVDBOpenSql(connection, context, sql, params);
    if (opened != nullptr) *opened = true;
    return query;
  } catch (const std::exception&) {
    if (opened != nullptr) *opened = false;
    return Query();
  }
}

std::int64_t OVDBOpenSqlGetFieldValue(Connection& connection, const WebContext* context, std::string_view sql,
                                      std::int64_t defaultValue, std::string_view fieldName, const Params& params) {
  return ReadFirstField(connection, context, sql, defaultValue, fieldName, params,
                        [](const Value& v) { return v.asInt(); });
}

int OVDBOpenSqlGetFieldValue(Connection& connection, const WebContext* context, std::string_view sql, int defaultValue,
                             std::string_view fieldName, const Params& params) {
  return ReadFirstField(connection, context, sql, defaultValue, fieldName, params,
                        [](const Value& v) { return static_cast<int>(v.asInt()); });
}

double OVDBOpenSqlGetFieldValue(Connection& connection, const WebContext* context, std::string_view sql,
                                double defaultValue, std::string_view fieldName, const Params& params) {
  return ReadFirstField(connection, context, sql, defaultValue, fieldName, params,
                        [](const Value& v) { return v.asFloat(); });
}

bool OVDBOpenSqlGetFieldValue(Connection& connection, const WebContext* context, std::string_view sql,
                              bool defaultValue, std::string_view fieldName, const Params& params) {
  return ReadFirstField(connection, context, sql, defaultValue, fieldName, params,
                        [](const Value& v) { return v.asInt() != 0; });
}

std::string OVDBOpenSqlGetFieldValue(Connection& connection, const WebContext* context, std::string_view sql,
                                     const std::string& defaultValue, std::string_view fieldName,
                                     const Params& params) {
  return ReadFirstField(connection, context, sql, defaultValue, fieldName, params,
                        [](const Value& v) { return v.asText(); });
}

std::string OVDBOpenSqlGetFieldValue(Connection& connection, const WebContext* context, std::string_view sql,
                                     const char* defaultValue, std::string_view fieldName, const Params& params) {
  return OVDBOpenSqlGetFieldValue(connection, context, sql, std::string(defaultValue ? defaultValue : ""), fieldName,
                                  params);
}

TDateTime OVDBOpenSqlGetFieldValue(Connection& connection, const WebContext* context, std::string_view sql,
                                   TDateTime defaultValue, std::string_view fieldName, const Params& params) {
  const Query query = OVDBOpenSql(connection, context, sql, params);
  const Value* value = PickField(query, fieldName);
  if (value == nullptr || value->type() != platform::db::FieldType::DateTime) return defaultValue;
  const platform::db::DateTime d = value->asDateTime();
  const std::optional<TDateTime> result =
      TDateTime::tryFromParts(d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond);
  return result ? *result : defaultValue;
}

bool OVDBOpenSqlCheckCount(Connection& connection, const WebContext* context, std::string_view sql,
                           const Params& params) {
  Query query;
  try {
    query = OVDBOpenSql(connection, context, sql, params);
  } catch (const platform::db::DbError& e) {
    ThrowWithStatement(e, std::string(e.what()) + "\n\n" + std::string(sql));
  }
  if (query.fieldCount() == 0)
    throw std::runtime_error("OVDBOpenSqlCheckCount: No counter field found: " + std::string(sql));
  if (query.eof()) return false;
  try {
    return query.value(0).asInt() > 0;
  } catch (const platform::db::DbError& e) {
    ThrowWithStatement(e, std::string(e.what()) + "\n\n" + std::string(sql));
  }
}

std::string OVSQLTextSearch(std::initializer_list<std::string_view> columns, std::string_view param) {
  std::string condition;
  for (std::string_view column : columns) {
    if (!condition.empty()) condition += " or ";
    condition.append("{fn FOLD(").append(column).append(")} like :").append(param);
  }
  return condition;
}

std::string OVSQLSearchPattern(std::string_view text) { return "%" + platform::foldCase(text) + "%"; }

bool OVIsPlainIdentifier(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool OVDBUpdateField(Connection& connection, const WebContext* context, std::string_view table,
                     std::string_view newValue, std::string_view condition, std::string_view fieldName,
                     const Params& conditionParams) {
  if (!OVIsPlainIdentifier(table) || !OVIsPlainIdentifier(fieldName))
    throw std::invalid_argument("OVDBUpdateField: table and field must be plain names");
  const std::string where = platform::trimmed(condition).empty() ? std::string() : " where " + std::string(condition);
  const Query found =
      OVDBOpenSql(connection, context, "select count(*) from " + std::string(table) + where, conditionParams);
  if (found.eof() || found.value(0).asInt() == 0) return false;
  Params params = conditionParams;
  // A parameter name no statement of the system uses, so it cannot meet one of the condition's.
  params.set("ov_update_field_value", Value(std::string(newValue)));
  // Only the first matching row changes, as a row edited through an open query would.
  const std::string name(table);
  const std::string set = " set " + std::string(fieldName) + " = :ov_update_field_value";
  std::string sql;
  switch (connection.dialect()) {
    case platform::db::Dialect::SQLite:
      sql = "update " + name + set + " where rowid = (select rowid from " + name + where + " limit 1)";
      break;
    case platform::db::Dialect::MySQL: sql = "update " + name + set + where + " limit 1"; break;
    case platform::db::Dialect::MSSQL: sql = "update top (1) " + name + set + where; break;
  }
  connection.execute(OVExpandSQLMacros(sql, context), params);
  return true;
}

void OVDBAddParam(Params& params, std::string_view name, platform::db::FieldType type, const Value& value) {
  params.set(name, value.isNull() ? Value::null(type) : value);
}

std::string OVSQLAddWhere(std::string_view sql, std::string_view condition) {
  if (platform::trimmed(condition).empty()) return std::string(sql);
  const std::string bracketed = "(" + std::string(condition) + ")";
  const std::size_t where = platform::db::findTopLevelKeyword(sql, "WHERE");
  if (where != std::string_view::npos) {
    const std::size_t start = where + 5;
    std::size_t end = ClauseEnd(sql, start);
    // The old conditions end before the blank that precedes the next clause.
    while (end > start && std::isspace(static_cast<unsigned char>(sql[end - 1]))) --end;
    if (platform::trimmed(sql.substr(start, end - start)).empty())  // "... where" with nothing after it yet
      return std::string(sql.substr(0, start)) + " " + bracketed + std::string(sql.substr(end));
    return std::string(sql.substr(0, start)) + " " + bracketed + " AND (" +
           std::string(sql.substr(start, end - start)) + ")" + std::string(sql.substr(end));
  }
  std::size_t at = platform::db::findTopLevelKeyword(sql, "GROUP BY");
  if (at == std::string_view::npos) at = platform::db::findTopLevelKeyword(sql, "ORDER BY");
  if (at == std::string_view::npos) return std::string(sql) + " WHERE " + bracketed;
  if (at > 0 && std::isspace(static_cast<unsigned char>(sql[at - 1])))
    return std::string(sql.substr(0, at)) + "WHERE " + bracketed + " " + std::string(sql.substr(at));
  return std::string(sql.substr(0, at)) + " WHERE " + bracketed + " " + std::string(sql.substr(at));
}

std::string OVSQLAddSecurityLevels(std::string_view sql, const platform::web::WebContext* context,
                                   std::initializer_list<std::string_view> aliases, bool admitMarkerClient) {
  std::string result(sql);
  if (OVIsAdmin(context)) return result;
  const std::string level = std::to_string(OVGetSecurityLevel(context));
  for (std::string_view alias : aliases) {
    const std::string a(alias);
    std::string condition = "(" + a + ".securitylevel <= " + level + " or " + a + ".securitylevel is null";
    if (admitMarkerClient && alias == "c") condition += " or c.client_nr = :ovemptyguid";
    result = OVSQLAddWhere(result, condition + ") ");
  }
  return result;
}

std::string OVSQLSetOrderBy(std::string_view sql, std::string_view list) {
  return CutAndAppend(sql, "ORDER BY", " order by ", list);
}

std::string OVSQLSetGroupBy(std::string_view sql, std::string_view list) {
  return CutAndAppend(sql, "GROUP BY", " group by ", list);
}

std::string OVSQLSetSelectList(std::string_view sql, std::string_view list) {
  if (list.empty()) return std::string(sql);
  const std::size_t select = platform::db::findTopLevelKeyword(sql, "SELECT");
  const std::size_t from = platform::db::findTopLevelKeyword(sql, "FROM");
  if (select == std::string_view::npos || from == std::string_view::npos || from < select) return std::string(sql);
  std::size_t keep = select + 6;
  const std::size_t distinct = platform::db::findTopLevelKeyword(sql.substr(0, from), "DISTINCT");
  if (distinct != std::string_view::npos && platform::trimmed(sql.substr(keep, distinct - keep)).empty())
    keep = distinct + 8;
  return std::string(sql.substr(0, keep)) + " " + std::string(list) + " " + std::string(sql.substr(from));
}
