#include "platform/db/Connection.h"

#include <algorithm>

#include "platform/db/Drivers.h"
#include "platform/db/Error.h"

namespace platform::db {

Connection::~Connection() = default;

PositionalSql Connection::finalText(std::string_view sql, Paging paging) const {
  bool paged = false;
  return makeFinalText(sql, paging, paged);
}

PositionalSql Connection::makeFinalText(std::string_view sql, Paging paging, bool& paged) const {
  paged = paging.skip <= 0 && paging.max < 0;
  if (!paged) {
    std::string withPaging;
    if (applyPaging(sql, dialect_, std::max<std::int64_t>(0, paging.skip), paging.max, withPaging)) {
      paged = true;
      return toPositional(translateEscapes(withPaging, dialect_));
    }
  }
  return toPositional(translateEscapes(sql, dialect_));
}

std::vector<const Value*> Connection::bindValues(const PositionalSql& positional, const Params& params) const {
  std::vector<const Value*> values;
  values.reserve(positional.names.size());
  for (const auto& name : positional.names) {
    const Value* v = params.find(name);
    if (!v) throw DbError("Parameter '" + name + "' has no value", positional.text);
    values.push_back(v);
  }
  return values;
}

std::int64_t Connection::execute(std::string_view sql, const Params& params) {
  if (statementCheck_) statementCheck_(sql, params);
  PositionalSql positional = toPositional(translateEscapes(sql, dialect_));
  return runStatement(positional.text, bindValues(positional, params), nullptr);
}

namespace {

DbError RolledBack(const std::string& sql) {
  return DbError::TransactionRolledBack(sql, "the transaction was rolled back");
}

}  // namespace

template <typename Run>
auto Connection::refusingRolledBack(const std::string& sql, Run&& run) {
  if (inTransaction_ && rolledBack_) throw RolledBack(sql);
  try {
    return run();
  } catch (const DbError& error) {
    if (inTransaction_ && error.rolledBackTheTransaction()) rolledBack_ = true;
    throw;
  }
}

std::int64_t Connection::runStatement(const std::string& sql, const std::vector<const Value*>& values, Query* result) {
  return refusingRolledBack(sql, [&] { return run(sql, values, result); });
}

const PositionalSql& Connection::statementText(std::string_view sql, Paging& paging, bool& paged) {
  if (paging.skip < 0) paging.skip = 0;
  std::string key(sql);
  key += '\0';
  key += std::to_string(paging.skip);
  key += ',';
  key += std::to_string(paging.max);
  if (auto found = finalTexts_.find(key); found != finalTexts_.end()) {
    paged = found->second.paged;
    return found->second.positional;
  }
  PositionalSql positional = makeFinalText(sql, paging, paged);
  // Bounded like the prepared statements: past twice their number the texts are made afresh.
  if (finalTexts_.size() >= 2 * cacheCapacity_) finalTexts_.clear();
  FinalText& kept = finalTexts_[std::move(key)];
  kept.positional = std::move(positional);
  kept.paged = paged;
  return kept.positional;
}

Query Connection::open(std::string_view sql, const Params& params, Paging paging) {
  bool paged = false;
  const PositionalSql& positional = statementText(sql, paging, paged);
  Query result;
  runStatement(positional.text, bindValues(positional, params), &result);
  if (!paged) {
    // The statement limits itself; skip and cut on this side.
    std::vector<std::vector<Value>> rows(result.rows());
    std::size_t from = std::min<std::size_t>(rows.size(), static_cast<std::size_t>(paging.skip));
    std::size_t to =
        paging.max < 0 ? rows.size() : std::min<std::size_t>(rows.size(), from + static_cast<std::size_t>(paging.max));
    std::vector<std::vector<Value>> page(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(from)),
                                         std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(to)));
    return Query(result.fields(), std::move(page));
  }
  return result;
}

void Connection::forEachRow(std::string_view sql, const Params& params, Paging paging, const RowVisitor& visit) {
  bool paged = false;
  // A copy: the visitor may run statements of its own on this connection, which may drop the kept text.
  const PositionalSql positional = statementText(sql, paging, paged);
  const std::vector<const Value*> values = bindValues(positional, params);
  refusingRolledBack(positional.text, [&] {
    runEach(positional.text, values, visit, paged ? 0 : paging.skip, paged ? -1 : paging.max);
  });
}

void Connection::runEach(const std::string& sql, const std::vector<const Value*>& values, const RowVisitor& visit,
                         std::int64_t skip, std::int64_t max) {
  Query result;
  run(sql, values, &result);
  const auto& rows = result.rows();
  const std::size_t from = std::min<std::size_t>(rows.size(), static_cast<std::size_t>(skip));
  const std::size_t to =
      max < 0 ? rows.size() : std::min<std::size_t>(rows.size(), from + static_cast<std::size_t>(max));
  for (std::size_t i = from; i < to; ++i) visit(result.fields(), rows[i]);
}

std::int64_t Connection::count(std::string_view sql, const Params& params) {
  if (countCache_) return countCache_->count(*this, sql, params);
  return uncachedCount(sql, params);
}

std::int64_t Connection::uncachedCount(std::string_view sql, const Params& params) {
  const std::string counted = keptCount(countStatement(sql));
  Paging whole;
  bool paged = false;
  const std::string sent = statementText(counted, whole, paged).text;
  Query q = open(counted, params);
  // MariaDB re-plans a prepared statement's later runs differently once any session has read every column
  // of a table it reads: the list's count then stops reading the index that holds all it needs and reads
  // every row, three times slower. Prepared afresh, it is planned from scratch each time; the prepare costs
  // a round trip, little beside a count that joins (see db/README.md). On a Galera cluster the prepare also
  // waits until the node has applied what the others committed, before the execution asks its query cache.
  forgetPrepared(sent);
  if (q.eof() || q.fieldCount() == 0) return 0;
  return q.value(0).asInt();
}

void Connection::startTransaction() {
  if (inTransaction_) throw DbError("A transaction is already active");
  beginTransaction();
  inTransaction_ = true;
  rolledBack_ = false;
}

void Connection::commit() {
  if (!inTransaction_) throw DbError("No active transaction");
  if (rolledBack_) throw RolledBack("COMMIT");
  // A failed commit leaves the transaction to be rolled back by the caller.
  commitTransaction();
  inTransaction_ = false;
}

void Connection::rollback() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  rolledBack_ = false;
  try {
    rollbackTransaction();
  } catch (...) {
    // Whether the server still holds the transaction (and its locks) is unknown: never reuse the session.
    markBroken();
    throw;
  }
}

void Connection::setStatementCacheCapacity(std::size_t capacity) { cacheCapacity_ = capacity == 0 ? 1 : capacity; }

std::unique_ptr<Connection> connect(const ConnectionDefinition& definition) {
  std::string driver;
  for (char c : definition.driver) driver.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (driver == "SQLITE") return detail::openSqlite(definition);
  if (driver == "MYSQL" || driver == "MARIADB") return detail::openMariaDb(definition);
  if (driver == "MSSQL" || driver == "ODBC") return detail::openOdbc(definition);
  if (driver.empty())
    throw DbError("No database configured (connection definition '" + definition.name + "' names no driver)");
  throw DbError("Unknown database driver '" + definition.driver + "'");
}

}  // namespace platform::db
