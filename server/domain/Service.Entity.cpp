/*
 * Builds an entity's insert, modify and delete statements from its statement table, maps a
 * client's sort field onto an expression of a list statement, and carries the shared steps of
 * entity services. The constructor registers the built statements once per entity, and
 * Statements() later fetches them through the data module. AddObject, UpdateObject and
 * DeleteObjectChecked check the rights, give the object the service's context and data module, run
 * the object's own checks and bring keys into form before InsertObject, ModifyObject or
 * DeleteObject run the statements. Writes run through InTransaction, which runs inside an open
 * transaction as it stands or else opens a retried one. Visibility comes from the overridable
 * VisibleRecordsSQL, asked once for each distinct statement of the visibility modes.
 */
#include "server/domain/Service.Entity.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "db/Schema.h"
#include "platform/db/Error.h"
#include "platform/db/SqlText.h"
#include "server/core/OVParameters.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVUserrights.h"
#include "common/vxString.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Entities.States.h"
#include "platform/base/Text.h"

namespace {

// The cast keeps a byte above 127 from reaching std::isalpha as a negative value, which the C
// character functions do not accept.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A plain name starts with a letter or underscore and goes on with letters, digits and
// underscores: "c1_x" passes, while "1c", "c.x" and the empty text fail.
bool IsPlainName(std::string_view name) {
  if (name.empty() || !IsNameStart(name.front())) return false;
  for (char c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

}  // namespace

namespace entity_statements {

// Which statements write a column.
enum class Writes { InsertAndModify, InsertOnly, ModifyOnly };

// One column the statements write, and the name of the NEW_ parameter that fills it.
struct WrittenColumn {
  // The lower-case column name the statements write.
  std::string column;
  // The lower-case property column whose value is bound as :NEW_<source>; it differs from `column`
  // only when a source renames the column.
  std::string source;
  Writes writes = Writes::InsertAndModify;
};

// Whether `names` (an entry list of a statement table, or a caller's column list) holds `name`, in any case.
template <class List>
bool Names(const List& names, std::string_view name) {
  // Compares without regard to case, so "Title" matches "title"; an empty list holds no name.
  return std::any_of(std::begin(names), std::end(names),
                     [&](std::string_view n) { return platform::equalsNoCase(n, name); });
}

// The written column named `name`, in any case; null when the statements do not write it.
const WrittenColumn* FindWritten(const std::vector<WrittenColumn>& columns, std::string_view name) {
  // The pointer points into `columns` and is only valid while that vector lives unchanged.
  const auto found = std::find_if(columns.begin(), columns.end(),
                                  [&](const WrittenColumn& c) { return platform::equalsNoCase(c.column, name); });
  return found == columns.end() ? nullptr : &*found;
}

// The columns the entity's statements write: one for each property of its business object (each column once),
// as its table's exceptions say.
std::vector<WrittenColumn> WrittenColumns(const TOVEntityInfo& entity) {
  // The statement table is checked before anything is built. A notWritten or sources entry that
  // names no property, or a source for a property that is not written, throws logic_error, because
  // this is a mistake in the table and not in a request.
  const TOVEntityStatements& table = *entity.statements;
  const TOVPropertyList& properties = table.properties();
  auto refuse = [&](std::string_view list, std::string_view name, std::string_view why) {
    throw std::logic_error("The statement table of " + std::string(entity.updateObject) + " names \"" +
                           std::string(name) + "\" in " + std::string(list) + ", " + std::string(why));
  };
  for (std::string_view name : table.notWritten)
    if (!properties.findColumn(name)) refuse("notWritten", name, "which is no property of its business object");
  for (const TOVColumnSource& source : table.sources) {
    if (!properties.findColumn(source.property))
      refuse("sources", source.property, "which is no property of its business object");
    if (Names(table.notWritten, source.property)) refuse("sources", source.property, "which is not written");
  }

  std::vector<WrittenColumn> columns;
  // The first column added under a name wins, so a property and a withoutProperty entry, or two
  // sources that name one column, give one column. A column that is both insert-only and
  // modify-only throws.
  auto add = [&](std::string column, std::string source) {
    if (FindWritten(columns, column)) return;
    const bool insertOnly = Names(table.insertOnly, column), modifyOnly = Names(table.modifyOnly, column);
    if (insertOnly && modifyOnly) refuse("insertOnly and modifyOnly", column, "which one statement must write");
    columns.push_back({std::move(column), std::move(source),
                       insertOnly   ? Writes::InsertOnly
                       : modifyOnly ? Writes::ModifyOnly
                                    : Writes::InsertAndModify});
  };
  // Properties are walked in their list order. The column defaults to the property's column in
  // lower case, and a source naming the property renames it, with the last matching source
  // winning. The parameter keeps the property's name: source {Title → doc_title} gives "doc_title
  // = :NEW_title".
  for (const TOVProperty& property : properties) {
    if (Names(table.notWritten, property.column)) continue;
    std::string column = platform::lowerAscii(property.column);
    for (const TOVColumnSource& source : table.sources)
      if (platform::equalsNoCase(source.property, property.column)) column = platform::lowerAscii(source.column);
    add(std::move(column), platform::lowerAscii(property.column));
  }
  // A column without a property is bound from a parameter named like itself, which the
  // property-filled parameters do not supply.
  for (std::string_view column : table.withoutProperty) {
    if (properties.findColumn(column)) refuse("withoutProperty", column, "which a property carries");
    add(platform::lowerAscii(column), platform::lowerAscii(column));
  }

  // Every insertOnly and modifyOnly entry must name a written column, so a misspelt entry throws
  // instead of being ignored.
  for (std::string_view name : table.insertOnly)
    if (!FindWritten(columns, name)) refuse("insertOnly", name, "which its statements do not write");
  for (std::string_view name : table.modifyOnly)
    if (!FindWritten(columns, name)) refuse("modifyOnly", name, "which its statements do not write");
  return columns;
}

}  // namespace entity_statements

// Insert-only columns and the columns in `leftOut` are skipped, and the row is addressed by
// :OLD_<key>. For a live-rows entity with one written column this gives "UPDATE t SET title =
// :NEW_title WHERE t_nr = :OLD_t_nr and storniert is null".
std::string OVMakeModifySQL(const TOVEntityInfo& entity, std::initializer_list<std::string_view> leftOut) {
  using namespace entity_statements;
  const std::string key(entity.keyColumn);
  std::string assignments;
  for (const WrittenColumn& column : WrittenColumns(entity)) {
    if (column.writes == Writes::InsertOnly || Names(leftOut, column.column)) continue;
    if (!assignments.empty()) assignments += ", ";
    assignments += column.column + " = :NEW_" + column.source;
  }
  // With live rows only, a deleted row matches nothing and the statement changes 0 rows.
  // ModifyObject treats that as not found unless updateRevives has brought the row back first.
  return "UPDATE " + std::string(entity.table) + " SET " + assignments + " WHERE " + key + " = :OLD_" + key +
         (entity.statements->modified == TOVModifiedRows::Live ? " and storniert is null" : "");
}

namespace entity_statements {

// The insert of the columns the insert writes that `written` accepts.
std::string InsertSQL(const TOVEntityInfo& entity, const std::function<bool(const WrittenColumn&)>& written) {
  // Modify-only columns never enter the insert, and names and values are added in the same order
  // so each value lands in its column.
  std::string names, values;
  for (const WrittenColumn& column : WrittenColumns(entity)) {
    if (column.writes == Writes::ModifyOnly || !written(column)) continue;
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += column.column;
    values += ":NEW_" + column.source;
  }
  return "INSERT INTO " + std::string(entity.table) + " (" + names + ") VALUES (" + values + ")";
}

}  // namespace entity_statements

// Each name in `written` must be a column the insert writes, or logic_error is thrown. The insert
// then carries only those columns: {"title"} gives "INSERT INTO t (title) VALUES (:NEW_title)".
std::string OVMakeInsertSQL(const TOVEntityInfo& entity, std::initializer_list<std::string_view> written) {
  using namespace entity_statements;
  const std::vector<WrittenColumn> columns = WrittenColumns(entity);
  for (std::string_view name : written) {
    const WrittenColumn* column = FindWritten(columns, name);
    if (!column || column->writes == Writes::ModifyOnly)
      throw std::logic_error("The insert of " + std::string(entity.updateObject) + " does not write " +
                             std::string(name));
  }
  return InsertSQL(entity, [&](const WrittenColumn& column) { return Names(written, column.column); });
}

// The full set of statements that the constructor registers for the entity.
TOVUpdateObject OVMakeUpdateObject(const TOVEntityInfo& entity) {
  using namespace entity_statements;
  const std::string table(entity.table), key(entity.keyColumn);
  TOVUpdateObject statements;
  statements.InsertSQL = InsertSQL(entity, [](const WrittenColumn&) { return true; });
  statements.ModifySQL = OVMakeModifySQL(entity);
  // A removed-rows entity deletes the row. Any other entity marks it with the :now and :ovuser_nr
  // macros, and only while it is live, so a second delete of the same row changes 0 rows.
  statements.DeleteSQL = entity.statements->deleted == TOVDeletedRows::Removed
                             ? "DELETE FROM " + table + " WHERE " + key + " = :OLD_" + key
                             : "UPDATE " + table + " SET storniert = :now, storniertvon_nr = :ovuser_nr WHERE " + key +
                                   " = :OLD_" + key + " and storniert is null";
  return statements;
}

namespace {

// Returns the earliest top-level position, counted in the whole of `sql`, of any of the keywords
// after `from`, or sql.size() when none of them occurs.
std::size_t FirstTopLevel(std::string_view sql, std::size_t from, std::initializer_list<std::string_view> keywords) {
  std::size_t first = sql.size();
  for (std::string_view keyword : keywords) {
    const std::size_t at = platform::db::findTopLevelKeyword(sql.substr(from), keyword);
    if (at != std::string_view::npos) first = std::min(first, from + at);
  }
  return first;
}

// The tables of the statement's FROM list with their aliases ("times t" → {"times", "t"}; a table without alias
// is its own).
std::vector<std::pair<std::string_view, std::string_view>> FromTables(std::string_view sql, std::size_t from) {
  // The 4 skips the keyword FROM itself; the list runs to the next top-level clause or to the end
  // of the statement.
  const std::size_t start = from + 4;
  const std::size_t end = FirstTopLevel(sql, start, {"WHERE", "GROUP BY", "ORDER BY", "HAVING"});
  std::vector<std::pair<std::string_view, std::string_view>> tables;
  for (std::string_view item : platform::db::splitTopLevel(sql.substr(start, end - start))) {
    // The table name runs up to the first blank, and the trimmed rest is its alias.
    const std::size_t blank = item.find_first_of(" \t\r\n");
    const std::string_view table = item.substr(0, blank);
    tables.emplace_back(table, blank == std::string_view::npos ? table : platform::trimmed(item.substr(blank)));
  }
  return tables;
}

// "alias.column" for a column that "*" (alias empty) or "alias.*" returns; "" when no such table has it.
std::string StarColumn(std::string_view sql, std::size_t from, std::string_view alias, std::string_view field) {
  for (const auto& [table, name] : FromTables(sql, from)) {
    if (!alias.empty() && !platform::equalsNoCase(name, alias)) continue;
    const schema::Table* described = schema::FindTable(table);
    if (described && described->column(field)) return std::string(name) + "." + platform::lowerAscii(field);
  }
  return {};
}

}  // namespace

// Returns the expression of the list's select list, or of a table behind a star, that answers to
// `field`, or "" when the list does not return it. Only plain names are looked up, so only text
// found in the statement or built from its table aliases and the schema's column names reaches an
// order clause.
std::string OVListSortExpression(std::string_view sql, std::string_view field) {
  // "clientname", or one table alias and a point before it: "c.clientid".
  const std::size_t point = field.find('.');
  const std::string_view qualifier = point == std::string_view::npos ? std::string_view() : field.substr(0, point);
  const std::string_view name = point == std::string_view::npos ? field : field.substr(point + 1);
  // Refuses, for example, "name desc", "a.b.c" (whose name part "b.c" is not plain) and the empty
  // field.
  if (!IsPlainName(name) || (point != std::string_view::npos && !IsPlainName(qualifier))) return {};
  const std::size_t select = platform::db::findTopLevelKeyword(sql, "SELECT");
  const std::size_t from = platform::db::findTopLevelKeyword(sql, "FROM");
  // Both keywords must occur at top level, with FROM after SELECT, or no select list can be cut
  // out.
  if (select == std::string_view::npos || from == std::string_view::npos || from < select) return {};
  // The 6 skips the keyword SELECT; the 9 below skips "distinct ".
  std::string_view list = platform::trimmed(sql.substr(select + 6, from - select - 6));
  if (platform::startsWithNoCase(list, "distinct ")) list = platform::trimmed(list.substr(9));
  for (std::string_view item : platform::db::splitTopLevel(list)) {
    const std::size_t as = platform::db::findTopLevelKeyword(item, "AS");
    if (as != std::string_view::npos) {
      const std::string_view expression = platform::trimmed(item.substr(0, as));
      // By its answer name, or (qualified) by the column it renames.
      if (qualifier.empty() ? platform::equalsNoCase(platform::trimmed(item.substr(as + 2)), name)
                            : platform::equalsNoCase(expression, field))
        return std::string(expression);
      // A qualified field may also name an unqualified column that was renamed: "name AS
      // clientname" answers "c.name" when table c has that column.
      if (!qualifier.empty() && platform::equalsNoCase(expression, name)) {
        std::string found = StarColumn(sql, from, qualifier, name);
        if (!found.empty()) return found;
      }
      continue;
    }
    const std::size_t dot = item.find('.');
    const std::string_view alias = dot == std::string_view::npos ? std::string_view() : item.substr(0, dot);
    const std::string_view column = dot == std::string_view::npos ? item : item.substr(dot + 1);
    // "*" offers the columns of every table, and "t.*" only those of t, so a field qualified with
    // another alias skips it.
    if (column == "*") {
      // "t.*" or "*": every column of the table(s) is returned under its own name.
      if (!qualifier.empty() && !alias.empty() && !platform::equalsNoCase(alias, qualifier)) continue;
      std::string found = StarColumn(sql, from, alias.empty() ? qualifier : alias, name);
      if (!found.empty()) return found;
      continue;
    }
    if (!qualifier.empty() && alias.empty()) {
      // A column the list names without its table, asked for under the alias of the table that has it
      // ("u.lastname" of "SELECT lastname ... FROM users u").
      if (IsPlainName(column) && platform::equalsNoCase(column, name)) {
        std::string found = StarColumn(sql, from, qualifier, name);
        if (!found.empty()) return found;
      }
      continue;
    }
    // A qualified field only matches an item with the same alias; an unqualified field matches an
    // item of any alias.
    if (!qualifier.empty() && !platform::equalsNoCase(alias, qualifier)) continue;
    // Only a plain column or alias.column is returned, exactly as the list writes it; computed
    // items such as "upper(x)" never match.
    if (IsPlainName(column) && (alias.empty() || IsPlainName(alias)) && platform::equalsNoCase(column, name))
      return std::string(item);
  }
  return {};
}

// Only "asc" and "desc" are accepted, in any case.
bool OVIsSortDirection(std::string_view direction) {
  return platform::equalsNoCase(direction, "asc") || platform::equalsNoCase(direction, "desc");
}

std::string OVSortClause(std::string_view listSql, std::string_view field, std::string_view direction,
                         std::string_view defaultOrder) {
  const std::string expression = OVListSortExpression(listSql, field);
  std::string clause = expression.empty() ? std::string(defaultOrder) : expression;
  if (OVIsSortDirection(direction)) clause += " " + platform::lowerAscii(direction);
  return clause;
}

// An unknown field hands an empty clause to OVSQLSetOrderBy; a known one is never replaced by the
// fallback, because the fallback is the expression itself.
std::string OVSetPlainSortOrder(std::string_view sql, std::string_view field, std::string_view direction) {
  const std::string expression = OVListSortExpression(sql, field);
  return OVSQLSetOrderBy(sql, expression.empty() ? std::string() : OVSortClause(sql, field, direction, expression));
}

// Only a set date parameter that holds the zero date becomes a typed NULL; missing, null and
// non-date parameters stay as they are.
void OVClearZeroDateParam(platform::db::Params& params, std::string_view name) {
  platform::db::Value* value = params.find(name);
  if (value && !value->isNull() && value->type() == platform::db::FieldType::DateTime &&
      OVFromDBDateTime(*value).isZero())
    *value = platform::db::Value::null(platform::db::FieldType::DateTime);
}

// A null or empty key parameter becomes the empty marker; a missing parameter is left missing.
void OVMarkEmptyGuidParam(platform::db::Params& params, std::string_view name) {
  platform::db::Value* value = params.find(name);
  if (value && (value->isNull() || value->asText().empty())) *value = platform::db::Value(kOVEmptyGuid);
}

// Empty text becomes a NULL of type text, while a value that is already null stays as it is.
void OVClearEmptyTextParam(platform::db::Params& params, std::string_view name) {
  platform::db::Value* value = params.find(name);
  if (value && !value->isNull() && value->asText().empty())
    *value = platform::db::Value::null(platform::db::FieldType::Text);
}

// In own mode the caller's user key replaces whatever user the request named; any other mode keeps
// the named user, even an empty one.
std::string OVListUser(TOVVisibilityMode visibility, const std::string& named,
                       const platform::web::WebContext* context) {
  return visibility == ovvmOwn ? OVGetUserNr(context) : named;
}

// The text is the same for every key and says nothing about the record that holds it.
std::string OVKeyInUseText(const std::string& key) { return "The key \"" + key + "\" is already in use"; }

// Keeps only the candidates that the statement names, each once, in the order the statement names
// them. A name the candidates lack is left out rather than bound empty.
platform::db::Params OVParamsNamedIn(std::string_view sql, const platform::db::Params& candidates) {
  platform::db::Params used;
  for (const std::string& name : platform::db::paramNames(sql)) {
    if (const platform::db::Value* value = candidates.find(name); value && !used.contains(name)) used.set(name, *value);
  }
  return used;
}

// Pairs each property with the query's field index, skipping any property the query does not
// return (fieldIndex below 0).
std::vector<std::pair<const TOVProperty*, int>> OVPropertyFields(const TOVPropertyList& properties,
                                                                 const platform::db::Query& query) {
  std::vector<std::pair<const TOVProperty*, int>> fields;
  for (const auto& property : properties) {
    const int index = query.fieldIndex(property.column);
    if (index >= 0) fields.emplace_back(&property, index);
  }
  return fields;
}

// ---- TOVEntityService ----

TOVEntityService::TOVEntityService(TdmMain* AdmMain, const TOVEntityInfo& info) : TServiceBase(AdmMain), info_(info) {
  // The flag belongs to the entity's statement table, so the first service built for the entity
  // builds and registers the statements. If OVMakeUpdateObject throws, std::call_once leaves the
  // flag unset and the next construction tries again.
  std::call_once(info.statements->registered,
                 [&info] { OVRegisterUpdateObject(info.updateObject, OVMakeUpdateObject(info)); });
}

void TOVEntityService::CheckListRights() {
  if (info_.rights.readsUnchecked) return;
  // Asks for the view, edit and add rights in one CheckUserrights call.
  CheckUserrights(GetConnection(), Context(), {info_.rights.view, info_.rights.edit, info_.rights.add});
}

void TOVEntityService::CheckEditRights() {
  if (info_.rights.writesUnchecked) return;
  // With editBySingleRight only the edit right is checked on its own; otherwise edit and add are
  // asked for in one call.
  if (info_.rights.editBySingleRight)
    CheckUserright(GetConnection(), Context(), info_.rights.edit);
  else
    CheckUserrights(GetConnection(), Context(), {info_.rights.edit, info_.rights.add});
}

void TOVEntityService::CheckAddRights() {
  if (info_.rights.writesUnchecked) return;
  if (info_.rights.addBySingleRight)
    CheckUserright(GetConnection(), Context(), info_.rights.add);
  else
    CheckUserrights(GetConnection(), Context(), {info_.rights.add});
}

void TOVEntityService::CheckDeleteRights() {
  if (info_.rights.writesUnchecked) return;
  if (info_.rights.deleteBySingleRight)
    CheckUserright(GetConnection(), Context(), info_.rights.del);
  else
    CheckUserrights(GetConnection(), Context(), {info_.rights.del});
}

// Only unset members are filled, so an object the caller prepared keeps its own context and data
// module.
void TOVEntityService::AdoptObject(TOVBusinessObjectBase& object) const {
  if (!object.Context) object.Context = Context();
  if (!object.DM) object.DM = DM;
}

// The statements registered under the entity's update object name; without a data module this is a
// programming error.
const TOVUpdateObject& TOVEntityService::Statements() const {
  if (!DM) throw std::logic_error("TOVEntityService without data module");
  return DM->UpdateObject(info_.updateObject);
}

std::int64_t TOVEntityService::InsertObject(TOVBusinessObjectBase& object, std::string& key,
                                            const std::function<void(platform::db::Params&)>& entityValues) {
  return InsertRecord(object, key, Statements().InsertSQL, entityValues);
}

std::int64_t TOVEntityService::InsertRecord(TOVBusinessObjectBase& object, std::string& key, const std::string& sql,
                                            const std::function<void(platform::db::Params&)>& entityValues) {
  platform::db::Connection& connection = GetConnection();
  platform::db::Params params;
  OVFillParams(params, sql, object, "NEW_");
  const std::string keyParam = "NEW_" + std::string(info_.keyColumn);
  platform::db::Value* keyValue = params.find(keyParam);
  // A key counts as given only when the insert binds a key parameter and it is neither null nor
  // empty.
  const bool keyGiven = keyValue && !keyValue->isNull() && !keyValue->asText().empty();
  if (keyGiven) {
    std::string given = keyValue->asText();
    // A given key is brought into the one key form before it is bound and before it is checked
    // below.
    RequireKeyForm(platform::lowerAscii(info_.keyColumn), given);
    *keyValue = platform::db::Value(given);
  }
  // A missing key gets a new GUID; a statement without a key parameter gets neither.
  if (keyValue && !keyGiven) *keyValue = platform::db::Value(OVNewGuid());
  // The entity's own values are set after the key and before CheckNullParams, so the override sees
  // every final value.
  if (entityValues) entityValues(params);
  CheckNullParams(params);
  std::int64_t rows = 0;
  // A write that lost against another (a deadlock victim, or on a cluster a failed certification) runs again.
  InTransaction([&] {
    // A key the request brings may name a record already, a deleted one too (deleted rows keep their key):
    // that is the client's mistake, said as such rather than as the database's constraint text, and said
    // alike for every record: whether it is live, whose it is or whether the caller may see it stays untold.
    if (keyGiven) {
      // The lookup ignores storniert, because deleted rows keep their key and a collision with one
      // would also fail the insert.
      const std::string key = keyValue->asText();
      if (!connection
               .open("select " + std::string(info_.keyColumn) + " from " + std::string(info_.table) + " where " +
                         std::string(info_.keyColumn) + " = :KEY",
                     {{"KEY", key}})
               .eof())
        throw EServiceInvalidValue(OVKeyInUseText(key));
    }
    // Macros are expanded inside the transaction, so a retried run expands them again.
    rows = connection.execute(OVExpandSQLMacros(sql, Context()), params);
  });
  // The caller gets back the key actually written, whether generated or brought into form; without
  // a key parameter `key` stays untouched.
  if (keyValue) key = params.find(keyParam)->asText();
  return rows;
}

void TOVEntityService::ModifyObject(TOVBusinessObjectBase& object, const std::string& key,
                                    const std::function<void(platform::db::Params&)>& entityValues) {
  ModifyObject(object, key, Statements().ModifySQL, entityValues);
}

void TOVEntityService::ModifyObject(TOVBusinessObjectBase& object, const std::string& key, const std::string& sql,
                                    const std::function<void(platform::db::Params&)>& entityValues) {
  platform::db::Connection& connection = GetConnection();
  const TOVPropertyList& properties = object.Properties();
  // A column the object does not carry would be overwritten with NULL: the statement is wrong, not the data.
  for (const std::string& name : platform::db::paramNames(sql)) {
    // The 4 drops "NEW_". A statement writing :NEW_title for an object without a title property
    // throws here, before any row is touched.
    if (platform::startsWithNoCase(name, "NEW_") && !properties.findColumn(std::string_view(name).substr(4)))
      throw std::logic_error("The modify statement of " + std::string(info_.updateObject) + " writes " + name +
                             ", which the business object does not carry");
  }
  platform::db::Params params;
  OVFillParams(params, sql, object, "NEW_");
  if (entityValues) entityValues(params);
  CheckNullParams(params);
  // The address key is bound after the object's values, so the OLD_ key is always the one the
  // caller passed.
  params.set("OLD_" + std::string(info_.keyColumn), platform::db::Value(key));
  // An update of a missing or hidden row fails as a plain error, as it always has (a get by key answers
  // not-found instead): both cases give the same answer, so keys cannot be probed.
  // One transaction: the check sees the row the statement changes, and a write that lost against another
  // (a deadlock victim, or on a cluster a commit that failed certification) runs again.
  InTransaction([&] {
    // The check runs inside the same transaction as the write, so it sees the row the statement
    // changes.
    if (!IsChangeable(key)) throw EServiceMissing(std::string(info_.notFound));
    // The system row keyed with the empty marker may be stored deleted on purpose: it stays so.
    if (info_.updateRevives && !platform::equalsNoCase(key, kOVEmptyGuid)) {
      connection.execute("UPDATE " + std::string(info_.table) + " SET storniert = NULL, storniertvon_nr = NULL WHERE " +
                             std::string(info_.keyColumn) + " = :KEY and storniert is not null",
                         {{"KEY", key}});
    }
    // Anything other than exactly one changed row counts as not found.
    if (connection.execute(OVExpandSQLMacros(sql, Context()), params) != 1)
      throw EServiceMissing(std::string(info_.notFound));
  });
}

void TOVEntityService::ModifyObjectChecked(TOVBusinessObjectBase& object, const std::string& key,
                                           const std::function<void()>& checks) {
  // Visibility, key forms and the caller's checks share one transaction with the write.
  // ModifyObject's own InTransaction finds it open and runs its body directly.
  InTransaction([&] {
    if (!IsChangeable(key)) throw EServiceMissing(std::string(info_.notFound));
    RequireKeyForms(object, TOVWrittenRecord::Changed);
    checks();
    ModifyObject(object, key);
  });
}

std::int64_t TOVEntityService::DeleteObject(const TOVBusinessObjectBase& object) {
  platform::db::Connection& connection = GetConnection();
  // The deletion time (:now) and the deleting user (:ovuser_nr) are the statement's macros.
  const std::string sql = OVExpandSQLMacros(Statements().DeleteSQL, Context());
  platform::db::Params params;
  OVFillParams(params, sql, object, "OLD_");
  // Visibility is required only when the statement binds the key parameter; the delete statement
  // built above binds it.
  if (const platform::db::Value* key = params.find("OLD_" + std::string(info_.keyColumn)))
    RequireVisible(key->asText());
  // Returns the changed row count, which is 0 for a row a soft delete has already marked.
  return connection.execute(sql, params);
}

void TOVEntityService::AddObject(TOVBusinessObjectBase& object, std::string& key) {
  // Order: rights, then the object's context and data module, then its own checks, then key forms,
  // and the insert last.
  CheckAddRights();
  AdoptObject(object);
  object.CheckInsert();
  RequireKeyForms(object, TOVWrittenRecord::New);
  InsertObject(object, key);
}

void TOVEntityService::UpdateObject(TOVBusinessObjectBase& object, const std::string& key) {
  CheckEditRights();
  AdoptObject(object);
  // The creation audit is kept before the object's own checks and the key forms run.
  KeepCreationAudit(object, info_.table, info_.keyColumn, key);
  object.CheckUpdate();
  RequireKeyForms(object, TOVWrittenRecord::Changed);
  ModifyObject(object, key);
}

std::int64_t TOVEntityService::DeleteObjectChecked(TOVBusinessObjectBase& object) {
  CheckDeleteRights();
  AdoptObject(object);
  object.CheckDelete();
  return DeleteObject(object);
}

// The base statement is empty, which IsVisible and VisibleKeysCondition treat as no restriction.
std::string TOVEntityService::VisibleRecordsSQL(TOVVisibilityMode, platform::db::Params&) { return {}; }

bool TOVEntityService::IsVisible(const std::string& key) {
  // An entity without a list key counts every record as visible.
  if (info_.listKey.empty()) return true;
  return AnyListShows(
      key, [this](TOVVisibilityMode mode, platform::db::Params& params) { return VisibleRecordsSQL(mode, params); });
}

bool TOVEntityService::IsChangeable(const std::string& key) { return IsVisible(key); }

void TOVEntityService::RefuseSystemRowDelete(const std::string& key) {
  // Only an entity with a system row, and only for the empty-marker key, is refused. Delete rights
  // are checked first, so a caller without them gets the rights refusal instead of this text.
  if (info_.systemRow.empty() || !platform::equalsNoCase(key, kOVEmptyGuid)) return;
  CheckDeleteRights();
  throw EServiceRefused("The System " + std::string(info_.systemRow) + " " + std::string(kOVEmptyGuid) +
                        " can not be deleted");
}

bool TOVEntityService::AnyListShows(
    const std::string& key, const std::function<std::string(TOVVisibilityMode, platform::db::Params&)>& statementOf) {
  // Shown when any list the caller may ask for shows the record: the modes differ (own workgroups and
  // projects in charge are not subsets of each other), and a mode the rights do not allow is lowered by the
  // list builder, so the same statement is asked once only.
  std::vector<std::string> asked;
  for (const TOVVisibilityMode mode :
       {ovvmAll, ovvmWorkgroup, ovvmInChargeOfProject, ovvmInChargeOfWorkgroup, ovvmOwn}) {
    platform::db::Params params;
    std::string sql = statementOf(mode, params);
    // A mode with an empty statement shows everything, so the record counts as shown at once.
    if (sql.empty()) return true;
    // A mode the rights lower to another yields the same statement, which is asked only once; with
    // ovvmAll lowered to ovvmOwn the own statement runs a single time.
    if (std::find(asked.begin(), asked.end(), sql) != asked.end()) continue;
    asked.push_back(sql);
    // The list statement is narrowed to the one record, and any returned row means it is shown.
    sql = OVSQLAddWhere(sql, std::string(info_.listKey) + " = :OVVISIBLEKEY");
    params.set("OVVISIBLEKEY", platform::db::Value(key));
    if (!GetConnection().open(OVExpandSQLMacros(sql, Context()), params).eof()) return true;
  }
  return false;
}

// Returns "column in (list keys of mode A) or column in (…B)" over the distinct mode statements,
// merging their parameters into `params`. The empty text means no restriction: either there is no
// list key or some mode is unrestricted.
std::string TOVEntityService::VisibleKeysCondition(std::string_view column, platform::db::Params& params) {
  if (info_.listKey.empty()) return {};
  std::vector<std::string> asked;
  std::string condition;
  for (const TOVVisibilityMode mode :
       {ovvmAll, ovvmWorkgroup, ovvmInChargeOfProject, ovvmInChargeOfWorkgroup, ovvmOwn}) {
    platform::db::Params modeParams;
    std::string sql = VisibleRecordsSQL(mode, modeParams);
    if (sql.empty()) return {};
    if (std::find(asked.begin(), asked.end(), sql) != asked.end()) continue;
    asked.push_back(sql);
    for (const auto& [name, value] : modeParams) {
      // The modes' statements share their parameter names for the same caller values; a clash would bind
      // one mode's value into another's statement.
      if (const platform::db::Value* held = params.find(name); held && !(*held == value))
        throw std::logic_error("visibility statements bind \"" + name + "\" differently");
      params.set(name, value);
    }
    // The order clause is removed and the select list becomes the list key alone, so each
    // statement can serve as an IN subquery.
    sql = OVSQLSetSelectList(OVSQLSetOrderBy(sql, ""), info_.listKey);
    if (!condition.empty()) condition += " or ";
    condition += std::string(column) + " in (" + sql + ")";
  }
  return condition;
}

void TOVEntityService::RequireLookupKey(const TOVEntityInfo& lookup, std::string_view column, const std::string& key,
                                        const std::string& kept) {
  // An empty key names nothing and passes.
  if (OVIsGuidEmpty(key)) return;
  std::string named = key;
  RequireKeyForm(column, named);
  // A value the record already stores passes even when the row it names has since been deleted, so
  // an unchanged link is kept. A new value must name a live row of the lookup table.
  if (StoredRowHolds(kept, {{column, named}})) return;
  const std::string sql = "select " + std::string(lookup.keyColumn) + " from " + std::string(lookup.table) + " where " +
                          std::string(lookup.keyColumn) + " = :LOOKUP and storniert is null";
  if (GetConnection().open(sql, {{"LOOKUP", named}}).eof()) throw EServiceMissing(std::string(lookup.notFound));
}

void TOVEntityService::RequireKeyForm(std::string_view column, std::string& key) {
  // Only a set key is brought into form, and OVKeyOf may rewrite it in place.
  if (OVIsGuidSet(key)) key = OVKeyOf(column, key);
}

void TOVEntityService::RequireKeyForms(std::initializer_list<std::pair<std::string_view, std::string&>> keys) {
  for (const auto& [column, key] : keys) RequireKeyForm(column, key);
}

std::string TOVEntityService::RecordKey(const std::string& given) const {
  // A text that is not a GUID answers not-found, just like a missing record; a valid key is
  // returned in upper case.
  if (!IsGUIDText(given)) throw EServiceNotFound(std::string(info_.notFound));
  return platform::upperAscii(given);
}

std::string TOVEntityService::ChangedRecordKey(const std::string& address, const std::string& bodyKey) const {
  std::string key = RecordKey(address);
  std::string given = bodyKey;
  // The body's key is only checked for its form; the address key is the one returned, so the body
  // cannot redirect the write to another record.
  RequireKeyForm(platform::lowerAscii(info_.keyColumn), given);
  return key;
}

void TOVEntityService::RequireKeyForms(TOVBusinessObjectBase& object, TOVWrittenRecord record) const {
  using namespace entity_statements;
  const schema::Table* table = schema::FindTable(info_.table);
  if (!table) throw std::logic_error("No table " + std::string(info_.table) + " for the keys of its records");
  const std::vector<WrittenColumn> written = WrittenColumns(info_);
  for (const TOVProperty& property : object.Properties()) {
    const schema::Column* described = table->column(property.column);
    // Only properties the schema describes as GUID columns are handled.
    if (!described || described->type != schema::ColumnType::Guid) continue;
    const WrittenColumn* column = FindWritten(written, property.column);
    const bool own = platform::equalsNoCase(property.column, info_.keyColumn);
    std::string key = property.get(object).asText();
    const std::string given = key;
    if (record == TOVWrittenRecord::Changed && own) {
      // The changed record's key is its address's (RecordKey): only its spelling is the write's business.
      if (IsGUIDText(key)) key = platform::upperAscii(key);
    } else {
      // Every key the record names is of the one form, also one that only the checks read (the client of a
      // project item) and one the write leaves as stored, which keeps the object's spelling.
      RequireKeyForm(property.jsonKey, key);
      // A key that the statement for this kind of record does not write is checked but left in the
      // object's own spelling.
      if (record == TOVWrittenRecord::New ? column && column->writes == Writes::ModifyOnly
                                          : column && column->writes == Writes::InsertOnly)
        continue;
    }
    // The object is only written back when the form changed the key.
    if (key != given) property.set(object, platform::db::Value(key));
  }
}

bool TOVEntityService::StoredRowHolds(
    const std::string& kept, std::initializer_list<std::pair<std::string_view, std::string_view>> columnValues) {
  // With no kept key there is no stored row to compare, so the answer is false.
  if (kept.empty()) return false;
  std::string columns;
  for (const auto& [column, value] : columnValues) columns += (columns.empty() ? "" : ", ") + std::string(column);
  const platform::db::Query stored = GetConnection().open(
      "select " + columns + " from " + std::string(info_.table) + " where " + std::string(info_.keyColumn) + " = :KEPT",
      {{"KEPT", kept}});
  if (stored.eof()) return false;
  int field = 0;
  for (const auto& [column, value] : columnValues)
    if (!platform::equalsNoCase(stored.value(field++).asText(), value)) return false;
  return true;
}

void TOVEntityService::RequireOwnUser(const std::string& user_nr, std::string_view othersRight, TUnsetUser unsetUser) {
  // A set user is the caller's own when it names the caller; an unset user counts as own only when
  // unsetUser says Own.
  const bool own =
      OVIsGuidSet(user_nr) ? platform::equalsNoCase(user_nr, OVGetUserNr(Context())) : unsetUser == TUnsetUser::Own;
  if (own || OVIsAdmin(Context())) return;
  // Without a right for other users' records, anyone but an administrator is refused.
  if (othersRight.empty()) throw EServiceRefused(std::string(UserrightsDeniedMessage));
  CheckUserrights(GetConnection(), Context(), {othersRight}, {}, true);
}

void TOVEntityService::RequireOwnUserKept(const std::string& key, const std::string& user_nr,
                                          std::string_view othersRight) {
  if (OVIsGuidSet(user_nr)) {
    const platform::db::Query stored = GetConnection().open(
        "select user_nr from " + std::string(info_.table) + " where " + std::string(info_.keyColumn) + " = :KEY",
        {{"KEY", key}});
    // A user the stored row already names passes, so a record of another user can be changed while
    // keeping that user.
    if (!stored.eof() && !stored.value(0).isNull() && platform::equalsNoCase(stored.value(0).asText(), user_nr)) return;
  }
  RequireOwnUser(user_nr, othersRight);
}

void TOVEntityService::RequireUnarchivedProject(const std::string& project_nr, const std::string& kept) {
  // An unset project, or the project the record already stores, passes without the archive check.
  if (!OVIsGuidSet(project_nr) || StoredRowHolds(kept, {{"project_nr", project_nr}})) return;
  platform::db::Connection& connection = GetConnection();
  // The project is joined with its parent project and the archived condition is added, so any
  // returned row refuses. A project without a parent gives no row and passes.
  const platform::db::Query archived = connection.open(
      "select p.project_nr from projects p, projects pp where p.project_nr = :PROJECT_NR"
      " and pp.project_nr = p.parent_project_nr and " +
          OVSQLProjectArchived(),
      {{"PROJECT_NR", project_nr}});
  if (!archived.eof())
    throw EServiceInvalidParameter("Project was archived: \"" + OVDBGetProjectFullname(connection, project_nr) +
                                   "\" (" + project_nr + ")");
}

void TOVEntityService::RequireVisible(const std::string& key) {
  if (!IsVisible(key)) ThrowNotFound();
}

void TOVEntityService::ThrowNotFound() const { throw EServiceNotFound(std::string(info_.notFound)); }

void TOVEntityService::RunCascades(const std::vector<TOVCascadeStep>& steps, std::string_view keyParam,
                                   const std::string& key) {
  platform::db::Connection& connection = GetConnection();
  const platform::db::Params params{{std::string(keyParam), platform::db::Value(key)}};
  for (const TOVCascadeStep& step : steps) {
    // Each step binds :<COLUMN in upper case>. Without forEach the only bound parameter is
    // `keyParam`, so that name must match the step's column.
    const std::string param = platform::upperAscii(step.column);
    const std::string statement =
        OVExpandSQLMacros("update " + std::string(step.table) + " set storniert = :now" +
                              (step.mark == TOVCascadeMark::TimeAndUser ? ", storniertvon_nr = :ovuser_nr" : "") +
                              " where storniert is null and " + std::string(step.column) + " = :" + param,
                          Context());
    if (step.forEach.empty()) {
      connection.execute(statement, params);
      continue;
    }
    std::vector<std::string> keys;
    // All keys are read before any update runs, so no update changes rows while the query is still
    // open.
    for (platform::db::Query rows = connection.open(step.forEach, params); !rows.eof(); rows.next())
      keys.push_back(rows.value(0).asText());
    for (const std::string& each : keys)
      connection.execute(statement, platform::db::Params{{param, platform::db::Value(each)}});
  }
}

platform::db::Query TOVEntityService::OpenPagedList(const std::string& sql, const platform::db::Params& params,
                                                    const TOVPagingParams& paging, const std::string& pageSql,
                                                    const std::string& countSql) {
  platform::db::Query query;
  ReadPagedList(sql, params, paging, pageSql, countSql, [&](const std::string& page, const platform::db::Paging& rows) {
    query = OpenList(page, params, rows);
  });
  return query;
}

void TOVEntityService::ForEachOfPagedList(const std::string& sql, const platform::db::Params& params,
                                          const TOVPagingParams& paging, const std::string& pageSql,
                                          const std::string& countSql,
                                          const platform::db::Connection::RowVisitor& visit) {
  ReadPagedList(sql, params, paging, pageSql, countSql, [&](const std::string& page, const platform::db::Paging& rows) {
    ForEachOfList(page, params, rows, visit);
  });
}

void TOVEntityService::ReadPagedList(const std::string& sql, const platform::db::Params& params,
                                     const TOVPagingParams& paging, const std::string& pageSql,
                                     const std::string& countSql,
                                     const std::function<void(const std::string&, const platform::db::Paging&)>& read) {
  // The count runs on countSql, or on the list itself when countSql is empty, before the page is
  // read. The total is set only after the read succeeds.
  const std::int64_t count = GetRecordCount(countSql.empty() ? sql : countSql, params);
  read(pageSql.empty() ? sql : pageSql, PagingOf(paging));
  SetTotalCount(count);
}

void TOVEntityService::InTransaction(const std::function<void()>& body) {
  platform::db::Connection& connection = GetConnection();
  // Inside an open transaction the body runs as part of it, without a retry of its own; the outer
  // transaction's retry repeats the whole.
  if (connection.inTransaction()) {
    body();
    return;
  }
  OVInRetriedTransaction(connection, [&] {
    // ownTransaction_ is true while the body runs and false again afterwards, even when the body
    // throws, because the destructor resets it.
    struct Own {
      bool& flag;
      explicit Own(bool& f) : flag(f) { flag = true; }
      ~Own() { flag = false; }
    } own(ownTransaction_);
    // A throw from the body skips FinishTransactionWork.
    BeginTransactionWork();
    body();
    FinishTransactionWork();
  });
}
