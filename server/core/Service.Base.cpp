/*
 * Base for services. It holds the data module pointer and creates its own module when none was
 * given. On top of the module's connection it offers transactions, record counts, paged list
 * queries and creation-audit loading, expanding SQL macros through the request context. Every
 * database call goes through GetConnection.
 */
#include "server/core/Service.Base.h"

#include <cctype>
#include <stdexcept>

#include "platform/web/WebContext.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"

// A null module is allowed; GetConnection creates one on first use.
TServiceBase::TServiceBase(TdmMain* AdmMain) : DM(AdmMain) {}

TServiceBase::~TServiceBase() = default;

std::string TServiceBase::ovuser_nr() const { return OVGetUserNr(Context()); }

void TServiceBase::CheckNullParams(platform::db::Params& Cmd) {
  platform::db::Value* deleted = Cmd.find("NEW_STORNIERT");
  // A NEW_STORNIERT value that amounts to zero (a zero date, 0 or 0.0) becomes a DateTime null, so
  // that case is stored as null rather than as a zero value. Other types pass unchanged.
  if (!deleted || deleted->isNull()) return;
  bool zero = false;
  switch (deleted->type()) {
    case platform::db::FieldType::DateTime: zero = OVFromDBDateTime(*deleted).isZero(); break;
    case platform::db::FieldType::Integer: zero = deleted->asInt() == 0; break;
    case platform::db::FieldType::Float: zero = deleted->asFloat() == 0.0; break;
    default: break;
  }
  if (zero) *deleted = platform::db::Value::null(platform::db::FieldType::DateTime);
}

void TServiceBase::StartTransaction() { GetConnection().startTransaction(); }
void TServiceBase::Commit() { GetConnection().commit(); }
void TServiceBase::Rollback() { GetConnection().rollback(); }

platform::db::Connection& TServiceBase::GetConnection() {
  if (!DM) CreateDatamod();
  return DM->Connection();
}

void TServiceBase::CreateDatamod() {
  if (DM) return;
  // An owned module lives in ownDatamod_ so that DM stays valid for the service's lifetime. A
  // module passed in is not owned.
  ownDatamod_ = std::make_unique<TdmMain>();
  DM = ownDatamod_.get();
}

platform::db::Paging TServiceBase::PagingOf(const TOVPagingParams& paging) {
  // A page size of 0 or less gives a default Paging. A negative page number is clamped, so page -2
  // with size 20 becomes page(0, 20).
  if (paging.PageSize <= 0) return platform::db::Paging{};
  return platform::db::Paging::page(paging.PageNumber < 0 ? 0 : paging.PageNumber, paging.PageSize);
}

std::int64_t TServiceBase::GetRecordCount(std::string_view sql, const platform::db::Params& params) {
  return GetConnection().count(OVExpandSQLMacros(sql, Context()), params);
}

std::int64_t TServiceBase::GetDistinctCount(std::string_view sql, std::string_view field,
                                            const platform::db::Params& params) {
  // Group by and order by are cleared before the select list is replaced, giving one row such as
  // count(DISTINCT u.user_nr).
  std::string counted = OVSQLSetGroupBy(sql, "");
  counted = OVSQLSetOrderBy(counted, "");
  counted = OVSQLSetSelectList(counted, "count(DISTINCT " + std::string(field) + ") as count");
  platform::db::Query query = OVDBOpenSql(GetConnection(), Context(), counted, params);
  // No row or a null count gives 0.
  if (query.eof() || query.value(0).isNull()) return 0;
  return query.value(0).asInt();
}

platform::db::Query TServiceBase::OpenList(std::string_view sql, const platform::db::Params& params,
                                           const platform::db::Paging& paging) {
  return OVDBOpenSql(GetConnection(), Context(), sql, params, paging);
}

void TServiceBase::ForEachOfList(std::string_view sql, const platform::db::Params& params,
                                 const platform::db::Paging& paging,
                                 const platform::db::Connection::RowVisitor& visit) {
  OVDBForEachRow(GetConnection(), Context(), sql, params, paging, visit);
}

void TServiceBase::KeepCreationAudit(TOVBusinessObjectBase& object, std::string_view table, std::string_view keyColumn,
                                     const std::string& key) {
  // The table and key column are spliced into the statement text, so only plain identifiers are
  // accepted.
  if (!OVIsPlainIdentifier(table) || !OVIsPlainIdentifier(keyColumn))
    throw std::invalid_argument("KeepCreationAudit: table and key column must be plain names");
  platform::db::Query row = GetConnection().open(
      "select creator_nr, date_created from " + std::string(table) + " where " + std::string(keyColumn) + " = :KEY",
      {{"KEY", key}});
  // No matching row leaves the object unchanged.
  if (row.eof()) return;
  object.Creator_Nr = row.value(0).asText();
  object.Date_Created = OVFromDBDateTime(row.value(1));
}
