#pragma once
// One open session with a database server (or SQLite file), with the statement pipeline every driver shares:
// escapes → paging → ":NAME" to positional parameters → prepared statement from the per-connection cache.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/ConnectionDefinition.h"
#include "platform/db/CountCache.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"

namespace platform::db {

// Skip/limit fetch options of an open(): max < 0 means all rows.
struct Paging {
  std::int64_t skip = 0;
  std::int64_t max = -1;
  // The page of the given size (page counted from 0; page × size in 64 bits, negative page = page 0).
  static Paging page(std::int64_t pageNumber, std::int64_t pageSize) {
    return Paging{pageSkip(pageNumber, pageSize), pageSize < 0 ? 0 : pageSize};
  }
};

// Not thread-safe: one thread uses a connection at a time (the pool hands each to one request).
class Connection {
 public:
  virtual ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Dialect dialect() const { return dialect_; }
  // Runs a statement that returns no rows; the number of rows it affected (MariaDB: matched rows, so an
  // update that writes identical values still counts its row). Every parameter of the statement must be in
  // `params` (a NULL too); extra entries are ignored. Errors throw DbError with the driver's message.
  std::int64_t execute(std::string_view sql, const Params& params = {});
  // A check every statement run by execute() passes first, with the caller's text and parameters: the place
  // where the values a write would store are refused before they reach the database (it throws). None by
  // default.
  using StatementCheck = void (*)(std::string_view sql, const Params& params);
  void setStatementCheck(StatementCheck check) { statementCheck_ = check; }

  // Runs a statement and fetches its rows (one page of them with `paging`).
  Query open(std::string_view sql, const Params& params = {}, Paging paging = {});

  // One row of a statement read by forEachRow: the fields and the values open() would give for it (the same
  // names, kinds and conversions). Both are valid only during the call: the next row reuses the values' storage.
  using RowVisitor = std::function<void(const std::vector<Field>& fields, const std::vector<Value>& row)>;
  // Runs a statement like open() and hands each row to `visit` as it is read, keeping none of them: a page
  // rendered straight from the database. An exception of `visit` stops the statement and leaves this call.
  // `visit` must not run statements on this connection while its statement is being read.
  void forEachRow(std::string_view sql, const Params& params, Paging paging, const RowVisitor& visit);

  // The number of rows the statement gives (DISTINCT and GROUP BY counted as rows), through countStatement;
  // from the count cache when one is set and still valid for the statement, or shared with the requests
  // waiting for the same count (see CountCache.h).
  std::int64_t count(std::string_view sql, const Params& params = {});
  // The same, always asking the database.
  std::int64_t uncachedCount(std::string_view sql, const Params& params = {});
  // Shared by the connections of one database; none (the default) counts every time.
  void setCountCache(std::shared_ptr<CountCache> cache) { countCache_ = std::move(cache); }

  // Transactions. SQLite's begins as BEGIN IMMEDIATE, so a transaction that reads and then writes cannot
  // fail half-way on a lock upgrade. Nesting is an error. Destroying or pooling a connection inside a
  // transaction rolls it back.
  void startTransaction();
  void commit();
  void rollback();
  bool inTransaction() const { return inTransaction_; }

  // The text the driver prepares for a statement (escapes translated, paging added when it applies,
  // parameters positional) and the name of each position. Exposed for tests and logs.
  PositionalSql finalText(std::string_view sql, Paging paging = {}) const;

  // A check that the session still works, with a round trip where the driver needs one (used by the pool
  // before reusing a connection that sat idle).
  virtual bool isAlive() = 0;
  // True once the session's state is unknown (lost server connection, a network time-out, a client-side
  // protocol error, a failed rollback); the pool then drops it.
  bool isBroken() const { return broken_; }

  // Prepared statements kept per connection, keyed by the final SQL text (least recently used dropped).
  void setStatementCacheCapacity(std::size_t capacity);
  virtual std::size_t cachedStatementCount() const = 0;

 protected:
  explicit Connection(Dialect dialect) : dialect_(dialect) {}

  // Runs a final positional statement with one value per '?', fetching all rows into `result` when it is
  // not null; returns the affected rows. `original` is the caller's text, for error messages.
  virtual std::int64_t run(const std::string& sql, const std::vector<const Value*>& values, Query* result) = 0;
  // The same statement run with each row handed to `visit` while it is read. By default through run()'s
  // fetched rows; a driver that can read a row at a time does so. `skip` and `max` cut the rows on this side
  // (max < 0: all) for statements whose dialect could not page them itself.
  virtual void runEach(const std::string& sql, const std::vector<const Value*>& values, const RowVisitor& visit,
                       std::int64_t skip, std::int64_t max);
  virtual void beginTransaction() = 0;
  virtual void commitTransaction() = 0;
  virtual void rollbackTransaction() = 0;
  // Drops the kept prepared statement of a final text, if any, so that its next run prepares it afresh.
  virtual void forgetPrepared(const std::string& sql) { (void)sql; }
  // The count statement as it is sent. A server that can keep a read statement's result until a table it
  // reads changes (MariaDB's query cache) is asked to keep the count there.
  virtual std::string keptCount(std::string counted) const { return counted; }

  void markBroken() { broken_ = true; }

  std::size_t cacheCapacity_ = 64;

 private:
  std::vector<const Value*> bindValues(const PositionalSql& positional, const Params& params) const;
  // The final positional text of open() and forEachRow(); `paged` false when the rows must be cut here.
  // Kept per statement and paging: a list sends the same few statements again and again.
  const PositionalSql& statementText(std::string_view sql, Paging& paging, bool& paged);
  // The final text of a statement; `paged` false when the dialect could not page it and the rows must be cut
  // on this side.
  PositionalSql makeFinalText(std::string_view sql, Paging paging, bool& paged) const;
  // Runs `run`, refusing every statement of a transaction the server has already rolled back, and noting
  // when a failure rolled it back.
  template <typename Run>
  auto refusingRolledBack(const std::string& sql, Run&& run);
  // `run`, refusing every statement of a transaction the server has already rolled back.
  std::int64_t runStatement(const std::string& sql, const std::vector<const Value*>& values, Query* result);

  Dialect dialect_;
  struct FinalText {
    PositionalSql positional;
    bool paged = false;
  };
  std::unordered_map<std::string, FinalText> finalTexts_;  // by caller's text and paging
  std::shared_ptr<CountCache> countCache_;
  StatementCheck statementCheck_ = nullptr;
  bool inTransaction_ = false;
  // The server rolled the open transaction back whole (a deadlock victim; on a Galera cluster, a transaction
  // another node's write aborted): the session is back in autocommit, so a statement run now would commit
  // on its own, apart from the rest. Until the caller rolls back, every statement and the commit fail.
  bool rolledBack_ = false;
  bool broken_ = false;
};

// Opens a connection of the definition's driver, without pooling (the configuration program's connection
// test uses this; the service goes through ConnectionPool). Throws DbError with the driver's message.
std::unique_ptr<Connection> connect(const ConnectionDefinition& definition);

// Rolls back on scope exit unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) { connection_.startTransaction(); }
  ~Transaction() {
    if (!done_) {
      try {
        connection_.rollback();
      } catch (...) {}
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    connection_.commit();
    done_ = true;
  }

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace platform::db
