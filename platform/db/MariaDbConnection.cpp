// MariaDB/MySQL driver over libmariadb: server-side prepared statements with real bound parameters, typed
// results, matched (not changed) rows as affected rows, utf8mb4.

#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/db/Drivers.h"
#include "platform/db/Error.h"
#include "platform/db/SqlText.h"
#include "platform/db/StatementCache.h"

namespace platform::db::detail {

namespace mariadb {

constexpr unsigned kBinaryCharset = 63;

// Whether the session can take another command after an error. A server error arrives as one error packet
// that ends the command, so the session stays in step. An error the client library raised itself (2000 to
// 2999: server gone, lost during a read, a read or write time-out, commands out of sync, out of memory)
// leaves unknown what the server has sent or still will send, so the session is closed instead. MariaDB's
// 1927 is a session an administrator killed.
bool leavesSessionUnknown(int code) { return (code >= 2000 && code < 3000) || code == 1927; }

struct StatementDeleter {
  void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};

// How a result column is fetched.
enum class Fetch { Integer, Boolean, Double, Decimal, DateTime, Text, Blob, Null };

struct Column {
  Field field;
  Fetch fetch = Fetch::Text;
  bool isUnsigned = false;
};

struct Prepared {
  std::unique_ptr<MYSQL_STMT, StatementDeleter> statement;
  unsigned long paramCount = 0;
  std::vector<Column> columns;
};

Column describe(const MYSQL_FIELD& f) {
  Column c;
  c.field.name = f.name ? f.name : "";
  c.isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
  switch (f.type) {
    case MYSQL_TYPE_TINY:
      // TINYINT(1) is the schema's Boolean, as the other dialects' BIT/BOOLEAN.
      if (f.length == 1) {
        c.fetch = Fetch::Boolean;
        c.field.type = FieldType::Boolean;
        break;
      }
      [[fallthrough]];
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
      c.fetch = Fetch::Integer;
      c.field.type = FieldType::Integer;
      break;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      c.fetch = Fetch::Double;
      c.field.type = FieldType::Float;
      break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      c.fetch = Fetch::Decimal;
      c.field.type = FieldType::Float;
      break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP2:
      c.fetch = Fetch::DateTime;
      c.field.type = FieldType::DateTime;
      break;
    case MYSQL_TYPE_NULL:
      c.fetch = Fetch::Null;
      c.field.type = FieldType::Unknown;
      break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_GEOMETRY:
      if (f.charsetnr == kBinaryCharset && (f.flags & BINARY_FLAG)) {
        c.fetch = Fetch::Blob;
        c.field.type = FieldType::Blob;
        break;
      }
      [[fallthrough]];
    default:  // TIME, ENUM, SET, JSON, BIT: as text
      c.fetch = Fetch::Text;
      c.field.type = FieldType::Text;
  }
  return c;
}

void libraryInit() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

class Connection final : public db::Connection {
 public:
  explicit Connection(const ConnectionDefinition& def) : db::Connection(Dialect::MySQL) {
    libraryInit();
    mysql_ = mysql_init(nullptr);
    if (!mysql_) throw DbError("Out of memory opening a MySQL connection");
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Without these the client waits on its socket for as long as the server stays silent.
    const unsigned timeout = static_cast<unsigned>(std::max<std::int64_t>(1, def.networkTimeout.count()));
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(mysql_, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    // The SQL scanner reads backslashes as plain characters (as SQL Server and SQLite do); the server must
    // read quotes the same way, or a '\' before a quote would shift where strings end.
    mysql_options(mysql_, MYSQL_INIT_COMMAND,
                  "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')");
    // A statement waits for a row lock at most this many seconds (the server's default is 50), then fails
    // with an error answer instead of holding the request.
    const std::string lockWait = "SET SESSION innodb_lock_wait_timeout = " +
                                 std::to_string(std::max(1, std::stoi(def.option("LockWaitTimeout", "10"))));
    mysql_options(mysql_, MYSQL_INIT_COMMAND, lockWait.c_str());
    const std::string socket = def.option("Socket");
    const char* host = def.server.empty() ? nullptr : def.server.c_str();
    if (!socket.empty()) host = nullptr;
    const unsigned port = def.port > 0 ? static_cast<unsigned>(def.port) : 3306;
    if (!mysql_real_connect(mysql_, host, def.user.c_str(), def.password.c_str(),
                            def.database.empty() ? nullptr : def.database.c_str(), port,
                            socket.empty() ? nullptr : socket.c_str(), CLIENT_FOUND_ROWS)) {
      std::string message = mysql_error(mysql_);
      int code = static_cast<int>(mysql_errno(mysql_));
      mysql_close(mysql_);
      mysql_ = nullptr;
      throw DbError(message, {}, code);
    }
    // On a Galera cluster a node applies what the others committed a moment later. Reads (1) and updates
    // and deletes (2) wait for it: a read right after a write through another node (another service
    // instance) would miss that write, and a change of a row the node has not caught up on yet would only
    // fail at commit, again and again while the node lags. Servers without Galera ignore the setting or do
    // not know it; either is fine.
    mysql_query(mysql_, "SET SESSION wsrep_sync_wait = 3");
    // MariaDB (and MySQL before 8.0) keeps a read statement's result until a table it reads changes when the
    // server's query cache is on (see db/README.md); MySQL 8 has none and refuses the keyword asking for it.
    keepsResults_ =
        std::strstr(mysql_get_server_info(mysql_), "MariaDB") != nullptr || mysql_get_server_version(mysql_) < 80000;
  }

  ~Connection() override {
    if (inTransaction() && !isBroken()) {
      try {
        rollback();
      } catch (...) {}
    }
    closeSession();
  }

  bool isAlive() override { return mysql_ && !isBroken() && mysql_ping(mysql_) == 0; }
  std::size_t cachedStatementCount() const override { return cache_.size(); }

 protected:
  std::int64_t run(const std::string& sql, const std::vector<const Value*>& values, Query* result) override {
    // Schema statements go as plain text: a Galera cluster replicates a trigger created through a prepared
    // statement with an empty body to the other nodes, where every write to its table then fails. They are
    // run once, so the statement cache gains nothing from them either.
    if (values.empty() && !result && isSchemaStatement(sql)) {
      query(sql.c_str());
      return static_cast<std::int64_t>(mysql_affected_rows(mysql_));
    }
    std::int64_t rows = 0;
    try {
      rows = runPrepared(sql, values, result);
    } catch (const DbError& error) {
      forgetFailed(sql);
      // Whatever the server called the failure, a transaction it no longer holds is gone whole.
      if (error.code() != DbError::kDeadlock && transactionEndedByServer()) throw EndedByServer(sql, error.what());
      throw;
    } catch (...) {
      forgetFailed(sql);
      throw;
    }
    // A transaction can end under a statement that still answers without an error: on a Galera cluster
    // another node's write aborts it while it sorts, say. A statement run after that would commit on its
    // own, apart from the rest of the transaction.
    if (transactionEndedByServer()) throw EndedByServer(sql, "");
    return rows;
  }

  void beginTransaction() override { query("START TRANSACTION"); }
  void commitTransaction() override { query("COMMIT"); }
  void rollbackTransaction() override { query("ROLLBACK"); }
  void forgetPrepared(const std::string& sql) override { cache_.erase(sql); }
  // Every writer's commit, on this server or (on a Galera cluster) applied from another node, drops the kept
  // results of the tables it changed, and a transaction never gets a result its own view would not give.
  std::string keptCount(std::string counted) const override {
    return keepsResults_ ? withSelectOption(counted, "SQL_CACHE") : counted;
  }

 private:
  // A statement whose execution failed part-way is not run again: the client library may still count on
  // the rest of a result that ended in an error (a deadlock reported after the column definitions, inside
  // store_result), and would first wait for those packets on its next execute. It is prepared afresh next
  // time. A session in an unknown state is closed whole.
  void forgetFailed(const std::string& sql) {
    if (isBroken())
      closeSession();
    else
      cache_.erase(sql);
  }

  // Inside a transaction of ours: whether the server has ended it (its status no longer says "in a
  // transaction"). No statement of ours ends one implicitly, so only a rollback the server decided does.
  bool transactionEndedByServer() {
    if (!inTransaction() || !mysql_) return false;
    unsigned status = 0;
    if (mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
    return (status & SERVER_STATUS_IN_TRANS) == 0;
  }

  // The error of a transaction the server rolled back: the deadlock's code, so that the caller runs the
  // transaction again as it would after a reported deadlock.
  static DbError EndedByServer(const std::string& sql, const std::string& reported) {
    std::string how = "the server ended the transaction";
    if (!reported.empty()) how += " (" + reported + ")";
    return DbError::TransactionRolledBack(sql, how);
  }

  std::int64_t runPrepared(const std::string& sql, const std::vector<const Value*>& values, Query* result) {
    Prepared& p = prepare(sql);
    MYSQL_STMT* st = p.statement.get();
    if (values.size() != p.paramCount)
      throw DbError(
          "Statement expects " + std::to_string(p.paramCount) + " parameters, got " + std::to_string(values.size()),
          sql);

    // Parameter buffers live until execute returns.
    std::vector<MYSQL_BIND> binds(values.size());
    std::vector<std::int64_t> ints(values.size());
    std::vector<double> doubles(values.size());
    std::vector<MYSQL_TIME> times(values.size());
    std::vector<unsigned long> lengths(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const Value& v = *values[i];
      MYSQL_BIND& b = binds[i];
      std::memset(&b, 0, sizeof b);
      if (v.isNull()) {
        b.buffer_type = MYSQL_TYPE_NULL;
        continue;
      }
      switch (v.type()) {
        case FieldType::Integer:
        case FieldType::Boolean:
          ints[i] = v.asInt();
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &ints[i];
          break;
        case FieldType::Float:
          doubles[i] = v.asFloat();
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &doubles[i];
          break;
        case FieldType::DateTime: {
          DateTime d = v.asDateTime();
          MYSQL_TIME& t = times[i];
          std::memset(&t, 0, sizeof t);
          t.year = static_cast<unsigned>(d.year);
          t.month = static_cast<unsigned>(d.month);
          t.day = static_cast<unsigned>(d.day);
          t.hour = static_cast<unsigned>(d.hour);
          t.minute = static_cast<unsigned>(d.minute);
          t.second = static_cast<unsigned>(d.second);  // whole seconds: DATETIME(0) would round .5 up
          t.time_type = MYSQL_TIMESTAMP_DATETIME;
          b.buffer_type = MYSQL_TYPE_DATETIME;
          b.buffer = &t;
          break;
        }
        case FieldType::Blob:
        case FieldType::Text:
        case FieldType::Unknown: {
          std::string_view bytes = v.bytes();
          lengths[i] = static_cast<unsigned long>(bytes.size());
          b.buffer_type = v.type() == FieldType::Blob ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
          b.buffer = const_cast<char*>(bytes.data());
          b.buffer_length = lengths[i];
          b.length = &lengths[i];
          break;
        }
      }
    }
    if (!binds.empty() && mysql_stmt_bind_param(st, binds.data())) fail(st, sql);
    if (mysql_stmt_execute(st)) fail(st, sql);

    if (p.columns.empty()) return static_cast<std::int64_t>(mysql_stmt_affected_rows(st));
    fetchAll(st, p, sql, result);
    return 0;
  }

  void fetchAll(MYSQL_STMT* st, Prepared& p, const std::string& sql, Query* result) {
    struct FreeResult {
      MYSQL_STMT* st;
      ~FreeResult() { mysql_stmt_free_result(st); }
    } freeResult{st};
    my_bool updateMax = 1;
    mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMax);
    if (mysql_stmt_store_result(st)) fail(st, sql);
    if (!result) return;

    // After store_result the longest value of each column is known: one buffer of that size each.
    MYSQL_RES* meta = mysql_stmt_result_metadata(st);
    if (!meta) fail(st, sql);
    struct FreeMeta {
      MYSQL_RES* r;
      ~FreeMeta() { mysql_free_result(r); }
    } freeMeta{meta};
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    // Described again from this execution's metadata: at prepare time a column made of a parameter
    // ("select ? as p") has no type yet.
    const std::size_t n = mysql_num_fields(meta);
    p.columns.clear();
    for (std::size_t c = 0; c < n; ++c) p.columns.push_back(describe(fields[c]));
    std::vector<MYSQL_BIND> binds(n);
    std::vector<std::int64_t> ints(n);
    std::vector<double> doubles(n);
    std::vector<MYSQL_TIME> times(n);
    std::vector<std::vector<char>> buffers(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n), errors(n);
    for (std::size_t c = 0; c < n; ++c) {
      MYSQL_BIND& b = binds[c];
      std::memset(&b, 0, sizeof b);
      b.is_null = &nulls[c];
      b.length = &lengths[c];
      b.error = &errors[c];
      switch (p.columns[c].fetch) {
        case Fetch::Integer:
        case Fetch::Boolean:
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &ints[c];
          b.is_unsigned = p.columns[c].isUnsigned;
          break;
        case Fetch::Double:
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &doubles[c];
          break;
        case Fetch::DateTime:
          b.buffer_type = MYSQL_TYPE_DATETIME;
          b.buffer = &times[c];
          break;
        default:
          buffers[c].resize(static_cast<std::size_t>(fields[c].max_length) + 1);
          b.buffer_type = p.columns[c].fetch == Fetch::Blob ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
          b.buffer = buffers[c].data();
          b.buffer_length = static_cast<unsigned long>(buffers[c].size());
      }
    }
    if (mysql_stmt_bind_result(st, binds.data())) fail(st, sql);

    std::vector<Field> outFields;
    outFields.reserve(n);
    for (const auto& c : p.columns) outFields.push_back(c.field);
    std::vector<std::vector<Value>> rows;
    rows.reserve(static_cast<std::size_t>(mysql_stmt_num_rows(st)));
    for (;;) {
      int rc = mysql_stmt_fetch(st);
      if (rc == MYSQL_NO_DATA) break;
      if (rc == 1) fail(st, sql);
      std::vector<Value>& row = rows.emplace_back();
      row.reserve(n);
      for (std::size_t c = 0; c < n; ++c) {
        const Column& col = p.columns[c];
        if (nulls[c]) {
          row.push_back(Value::null(col.field.type));
          continue;
        }
        if (rc == MYSQL_DATA_TRUNCATED && errors[c] && buffers[c].size() < lengths[c] + 1) {
          // A value longer than the reported maximum: read it whole.
          buffers[c].resize(lengths[c] + 1);
          MYSQL_BIND one = binds[c];
          one.buffer = buffers[c].data();
          one.buffer_length = static_cast<unsigned long>(buffers[c].size());
          if (mysql_stmt_fetch_column(st, &one, static_cast<unsigned>(c), 0)) fail(st, sql);
          binds[c].buffer = buffers[c].data();
          binds[c].buffer_length = one.buffer_length;
        }
        switch (col.fetch) {
          case Fetch::Integer: row.emplace_back(ints[c]); break;
          case Fetch::Boolean: row.emplace_back(ints[c] != 0); break;
          case Fetch::Double: row.emplace_back(doubles[c]); break;
          case Fetch::Decimal: {
            // DECIMAL arrives as text with "."; read it without the locale.
            double d = 0;
            std::from_chars(buffers[c].data(), buffers[c].data() + lengths[c], d);
            row.emplace_back(d);
            break;
          }
          case Fetch::DateTime: {
            const MYSQL_TIME& t = times[c];
            DateTime d{static_cast<int>(t.year),
                       static_cast<int>(t.month),
                       static_cast<int>(t.day),
                       static_cast<int>(t.hour),
                       static_cast<int>(t.minute),
                       static_cast<int>(t.second),
                       static_cast<int>(t.second_part / 1000)};
            // MySQL's zero date 0000-00-00 is no date: NULL.
            row.push_back(d.isValid() ? Value(d) : Value::null(FieldType::DateTime));
            break;
          }
          case Fetch::Blob: {
            const auto* b = reinterpret_cast<const std::uint8_t*>(buffers[c].data());
            row.emplace_back(Blob(b, b + lengths[c]));
            break;
          }
          case Fetch::Null: row.emplace_back(); break;
          case Fetch::Text: row.emplace_back(std::string(buffers[c].data(), lengths[c])); break;
        }
      }
    }
    if (mysql_stmt_errno(st)) fail(st, sql);
    *result = Query(std::move(outFields), std::move(rows));
  }

  // Marks the session broken when the error leaves it in an unknown state (run() then closes it, once the
  // statement's own clean-up has run). The pool drops a broken session.
  [[noreturn]] void fail(MYSQL_STMT* st, const std::string& sql) {
    const int code = static_cast<int>(mysql_stmt_errno(st));
    if (leavesSessionUnknown(code)) markBroken();
    throw DbError(mysql_stmt_error(st), sql, code, mysql_stmt_sqlstate(st));
  }

  static bool isSchemaStatement(const std::string& sql) {
    std::size_t at = sql.find_first_not_of(" \t\r\n");
    if (at == std::string::npos) return false;
    for (const char* verb : {"CREATE", "ALTER", "DROP"}) {
      const std::size_t n = std::strlen(verb);
      if (sql.size() - at > n && strncasecmp(sql.c_str() + at, verb, n) == 0 &&
          std::isspace(static_cast<unsigned char>(sql[at + n])))
        return true;
    }
    return false;
  }

  void query(const char* sql) {
    MYSQL* session = open(sql);
    if (mysql_query(session, sql)) {
      const int code = static_cast<int>(mysql_errno(session));
      DbError error(mysql_error(session), sql, code, mysql_sqlstate(session));
      if (leavesSessionUnknown(code)) {
        markBroken();
        closeSession();
      }
      throw error;
    }
  }

  // The open session; a closed one fails at once instead of reaching the client library.
  MYSQL* open(const std::string& sql) {
    if (!mysql_) throw DbError("The connection to the database server was closed after an error", sql, 2006, "HY000");
    return mysql_;
  }

  // Closes the socket before the statements are freed: the library then detaches them from the session, so
  // freeing one never reads from or writes to the server.
  void closeSession() {
    if (mysql_) mysql_close(mysql_);
    mysql_ = nullptr;
    cache_.clear();
  }

  Prepared& prepare(const std::string& sql) {
    if (Prepared* p = cache_.find(sql)) return *p;
    MYSQL* session = open(sql);
    Prepared p;
    p.statement.reset(mysql_stmt_init(session));
    if (!p.statement) throw DbError(mysql_error(session), sql, static_cast<int>(mysql_errno(session)));
    MYSQL_STMT* st = p.statement.get();
    if (mysql_stmt_prepare(st, sql.data(), static_cast<unsigned long>(sql.size()))) fail(st, sql);
    p.paramCount = mysql_stmt_param_count(st);
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(st)) {
      unsigned n = mysql_num_fields(meta);
      MYSQL_FIELD* fields = mysql_fetch_fields(meta);
      for (unsigned i = 0; i < n; ++i) p.columns.push_back(describe(fields[i]));
      mysql_free_result(meta);
    }
    return cache_.insert(sql, std::move(p), cacheCapacity_);
  }

  MYSQL* mysql_ = nullptr;
  StatementCache<Prepared> cache_;
  bool keepsResults_ = false;
};

}  // namespace mariadb

std::unique_ptr<Connection> openMariaDb(const ConnectionDefinition& definition) {
  return std::make_unique<mariadb::Connection>(definition);
}

}  // namespace platform::db::detail
