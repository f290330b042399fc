#include "server/domain/Service.Entity.h"

#include <algorithm>
#include <cctype>

#include "platform/db/SqlText.h"
#include "server/core/OVUserrights.h"

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsPlainName(std::string_view name) {
  if (name.empty() || !IsNameStart(name.front())) return false;
  for (char c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && platform::db::equalsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

TOVUpdateObject OVMakeUpdateObject(std::string_view table, std::string_view keyColumn,
                                   std::initializer_list<TOVWrittenColumn> columns) {
  const std::string t(table), key(keyColumn);
  std::string names, values, assignments;
  for (const auto& column : columns) {
    const std::string source(column.source.empty() ? column.column : column.source);
    if (!names.empty()) {
      names += ", ";
      values += ", ";
      assignments += ", ";
    }
    names += std::string(column.column);
    values += ":NEW_" + source;
    assignments += std::string(column.column) + " = :NEW_" + source;
  }
  TOVUpdateObject statements;
  statements.InsertSQL = "INSERT INTO " + t + " (" + names + ") VALUES (" + values + ")";
  statements.ModifySQL = "UPDATE " + t + " SET " + assignments + " WHERE " + key + " = :OLD_" + key +
                         " and storniert is null";
  statements.DeleteSQL = "UPDATE " + t + " SET storniert = { NOW() }, storniertvon_nr = :ovuser_nr WHERE " + key +
                         " = :OLD_" + key + " and storniert is null";
  return statements;
}

bool OVIsPlainSortField(std::string_view field) {
  const std::size_t dot = field.find('.');
  if (dot == std::string_view::npos) return IsPlainName(field);
  return IsPlainName(field.substr(0, dot)) && IsPlainName(field.substr(dot + 1));
}

bool OVIsSortDirection(std::string_view direction) {
  return platform::db::equalsNoCase(direction, "asc") || platform::db::equalsNoCase(direction, "desc");
}

std::string OVSortClause(std::string_view field, std::string_view direction, std::string_view defaultField) {
  std::string clause(OVIsPlainSortField(field) ? field : defaultField);
  if (OVIsSortDirection(direction)) clause += " " + ovdescribe_detail::LowerCase(direction);
  return clause;
}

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

TOVEntityService::TOVEntityService(TdmMain* AdmMain, const TOVEntityInfo& info)
    : TServiceBase(AdmMain), info_(info) {}

void TOVEntityService::CheckListRights() {
  CheckUserrights(GetConnection(), FContext, {info_.rights.view, info_.rights.edit, info_.rights.add});
}

void TOVEntityService::CheckEditRights() {
  CheckUserrights(GetConnection(), FContext, {info_.rights.edit, info_.rights.add});
}

void TOVEntityService::CheckAddRights() {
  if (info_.rights.addBySingleRight)
    CheckUserright(GetConnection(), FContext, info_.rights.add);
  else
    CheckUserrights(GetConnection(), FContext, {info_.rights.add});
}

void TOVEntityService::CheckDeleteRights() { CheckUserrights(GetConnection(), FContext, {info_.rights.del}); }

void TOVEntityService::AdoptObject(TOVBusinessObjectBase& object) const {
  if (!object.Context) object.Context = FContext;
  if (!object.DM) object.DM = DM;
}

const TOVUpdateObject& TOVEntityService::Statements() const {
  if (!DM) throw std::logic_error("TOVEntityService without data module");
  return DM->UpdateObject(info_.updateObject);
}

std::int64_t TOVEntityService::InsertObject(TOVBusinessObjectBase& object, std::string& key,
                                            const std::function<void(platform::db::Params&)>& entityValues) {
  platform::db::Connection& connection = GetConnection();
  const std::string& sql = Statements().InsertSQL;
  platform::db::Params params;
  OVFillParams(params, sql, object, "NEW_");
  const std::string keyParam = "NEW_" + std::string(info_.keyColumn);
  platform::db::Value* keyValue = params.find(keyParam);
  if (keyValue && (keyValue->isNull() || keyValue->asText().empty())) *keyValue = platform::db::Value(OVNewGuid());
  if (entityValues) entityValues(params);
  CheckNullParams(params);
  const std::int64_t rows = connection.execute(OVExpandSQLMacros(sql, FContext), params);
  if (keyValue) key = params.find(keyParam)->asText();
  return rows;
}

void TOVEntityService::ModifyObject(TOVBusinessObjectBase& object, const std::string& key,
                                    const std::function<void(platform::db::Params&)>& entityValues) {
  platform::db::Connection& connection = GetConnection();
  const std::string& sql = Statements().ModifySQL;
  const TOVPropertyList& properties = object.Properties();
  // A column the object does not carry would be overwritten with NULL: the statement is wrong, not the data.
  for (const std::string& name : platform::db::paramNames(sql)) {
    if (StartsWithNoCase(name, "NEW_") && !properties.findColumn(std::string_view(name).substr(4)))
      throw std::logic_error("The modify statement of " + std::string(info_.updateObject) + " writes " + name +
                             ", which the business object does not carry");
  }
  platform::db::Params params;
  OVFillParams(params, sql, object, "NEW_");
  if (entityValues) entityValues(params);
  CheckNullParams(params);
  params.set("OLD_" + std::string(info_.keyColumn), platform::db::Value(key));
  RequireVisible(key);
  if (connection.execute(OVExpandSQLMacros(sql, FContext), params) != 1) ThrowNotFound();
}

std::int64_t TOVEntityService::DeleteObject(const TOVBusinessObjectBase& object) {
  platform::db::Connection& connection = GetConnection();
  const std::string& sql = Statements().DeleteSQL;
  platform::db::Params params;
  OVFillParams(params, sql, object, "OLD_");
  if (const platform::db::Value* key = params.find("OLD_" + std::string(info_.keyColumn)))
    RequireVisible(key->asText());
  return connection.execute(OVExpandSQLMacros(sql, FContext), params);
}

std::string TOVEntityService::VisibleRecordsSQL(TOVVisibilityMode, platform::db::Params&) { return {}; }

bool TOVEntityService::IsVisible(const std::string& key) {
  if (info_.listKey.empty()) return true;
  // Visible when any list the caller may ask for shows the record: the modes differ (own workgroups and
  // projects in charge are not subsets of each other), and a mode the rights do not allow is lowered by the
  // list builder, so the same statement is asked once only.
  std::vector<std::string> asked;
  for (const TOVVisibilityMode mode :
       {ovvmAll, ovvmWorkgroup, ovvmInChargeOfProject, ovvmInChargeOfWorkgroup, ovvmOwn}) {
    platform::db::Params params;
    std::string sql = VisibleRecordsSQL(mode, params);
    if (sql.empty()) return true;
    if (std::find(asked.begin(), asked.end(), sql) != asked.end()) continue;
    asked.push_back(sql);
    sql = OVSQLAddWhere(sql, std::string(info_.listKey) + " = :OVVISIBLEKEY");
    params.set("OVVISIBLEKEY", platform::db::Value(key));
    if (!GetConnection().open(OVExpandSQLMacros(sql, FContext), params).eof()) return true;
  }
  return false;
}

void TOVEntityService::RequireVisible(const std::string& key) {
  if (!IsVisible(key)) ThrowNotFound();
}

void TOVEntityService::ThrowNotFound() const { throw EServiceNotFound(std::string(info_.notFound)); }

void TOVEntityService::RunCascades(const std::vector<std::string_view>& statements, std::string_view keyParam,
                                   const std::string& key) {
  platform::db::Connection& connection = GetConnection();
  const platform::db::Params params{{std::string(keyParam), platform::db::Value(key)}};
  for (std::string_view statement : statements) connection.execute(OVExpandSQLMacros(statement, FContext), params);
}

platform::db::Query TOVEntityService::OpenPagedList(const std::string& sql, const platform::db::Params& params,
                                                    std::int64_t pageNumber, std::int64_t pageSize) {
  const std::int64_t count = GetRecordCount(sql, params);
  platform::db::Paging paging;
  SetPaging(paging, pageNumber < 0 ? 0 : pageNumber, pageSize);
  platform::db::Query query = OpenList(sql, params, paging);
  SetTotalCountHeader(count);
  return query;
}

void TOVEntityService::InTransaction(const std::function<void()>& body) {
  platform::db::Connection& connection = GetConnection();
  if (connection.inTransaction()) {
    body();
    return;
  }
  platform::db::Transaction transaction(connection);
  body();
  transaction.commit();
}
