// SQLite driver: one database file, WAL journal, a busy timeout so that concurrent writers wait instead of
// failing, and date-times stored as "yyyy-mm-dd hh:nn:ss" text.
//
// The write-ahead log is bounded on disk. SQLite's own checkpoint after a commit never waits: while readers
// come and go without a pause (many clients at once), it cannot copy the last frames back and the log is never
// started again, so it grows with every commit. Here a commit that finds the log past kWalCheckpointBytes runs
// a checkpoint that waits for the readers of older frames (at most kWalCheckpointWaitMs) and then empties the
// log; new readers meanwhile read the database file, so the wait ends as soon as the reads under way have.
// `journal_size_limit` cuts the file back whenever the log starts again after a checkpoint of SQLite's own.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/base/TextCase.h"
#include "platform/db/Drivers.h"
#include "platform/db/Error.h"
#include "platform/db/StatementCache.h"

namespace platform::db::detail {

namespace sqlite {

// ISO 8601 week number of a date given as text (or a Julian day number); NULL for anything else.
void isoWeek(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::optional<DateTime> date;
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    date = DateTime::parse(text ? text : "");
  }
  if (!date) {
    sqlite3_result_null(ctx);
    return;
  }
  // Days from civil (proleptic Gregorian), then the ISO week of the Thursday of the date's week.
  auto daysFromCivil = [](int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
  };
  const int days = daysFromCivil(date->year, date->month, date->day);
  const int isoDay = ((days % 7) + 7 + 3) % 7 + 1;  // 1970-01-01 was a Thursday: 1 = Monday … 7 = Sunday
  const int thursday = days - isoDay + 4;
  // Year of that Thursday: compare with 1 January of the date's year, the year before and after.
  int year = date->year;
  if (thursday < daysFromCivil(year, 1, 1))
    --year;
  else if (thursday >= daysFromCivil(year + 1, 1, 1))
    ++year;
  sqlite3_result_int(ctx, (thursday - daysFromCivil(year, 1, 1)) / 7 + 1);
}

// Upper case, lower case or case folding of a UTF-8 text by Unicode's tables (SQLite's own upper(), lower()
// and LIKE change ASCII letters only).
template <platform::TextCase To>
void caseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  // Called once per row and column a search reads: one buffer per thread, which SQLite copies from.
  thread_local std::string out;
  platform::changeCase(std::string_view(text ? text : "", static_cast<std::size_t>(n)), To, out);
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

struct Prepared {
  std::unique_ptr<sqlite3_stmt, StatementDeleter> statement;
  bool readOnly = false;
  std::vector<Field> fields;        // names and declared kinds
  std::vector<char> typeFromValue;  // no declared type: take the kind from the first value
};

FieldType declaredType(const char* decl) {
  if (!decl || !*decl) return FieldType::Unknown;
  std::string t;
  for (const char* p = decl; *p; ++p) t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
  auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
  if (has("BOOL") || t == "BIT") return FieldType::Boolean;
  if (has("DATE") || has("TIME")) return FieldType::DateTime;
  if (has("INT")) return FieldType::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT") || has("GUID")) return FieldType::Text;
  if (has("BLOB") || has("BINARY")) return FieldType::Blob;
  if (has("REAL") || has("FLOA") || has("DOUB") || has("NUM") || has("DEC") || has("MONEY") || has("CURRENCY"))
    return FieldType::Float;
  return FieldType::Unknown;
}

// "yyyy-mm-dd hh:nn:ss" exactly: the stored date-time form, recognised in columns without a declared type
// (max(fromtime) and the like).
bool looksLikeDateTime(const unsigned char* t, int n) {
  if (n != 19) return false;
  static const char pattern[] = "dddd-dd-dd dd:dd:dd";
  for (int i = 0; i < 19; ++i) {
    if (pattern[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != static_cast<unsigned char>(pattern[i])) return false;
  }
  return true;
}

// The log's size at which a commit waits for a checkpoint, and the file size the log is cut back to.
constexpr std::int64_t kWalCheckpointBytes = 16 * 1024 * 1024;
constexpr std::int64_t kJournalSizeLimit = 16 * 1024 * 1024;
// The longest a commit waits for the readers of older frames (the writers of the database wait as long).
constexpr int kWalCheckpointWaitMs = 2000;
// Pages in the log at which SQLite's own checkpoint (which does not wait) runs.
constexpr int kWalAutoCheckpointPages = 1000;

class Connection final : public db::Connection {
 public:
  explicit Connection(const ConnectionDefinition& def) : db::Connection(Dialect::SQLite) {
    if (def.database.empty()) throw DbError("No SQLite database file given");
    int rc = sqlite3_open_v2(
        def.database.c_str(), &db_,
        SQLITE_OPEN_READWRITE | (def.createDatabase ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close_v2(db_);
      db_ = nullptr;
      // A file removed or renamed while the program runs (an install moved it) must not come back as an empty
      // database at the old name: the caller learns that it is gone.
      std::error_code ec;
      if ((rc & 0xff) == SQLITE_CANTOPEN && !std::filesystem::exists(def.database, ec) && !ec)
        throw DbError("The SQLite database \"" + def.database + "\" does not exist", {}, rc);
      throw DbError(message + " (" + def.database + ")", {}, rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    int busy = 10000;
    try {
      busy = std::stoi(def.option("BusyTimeout", "10000"));
    } catch (...) {}
    sqlite3_busy_timeout(db_, busy);
    busyTimeoutMs_ = busy;
    std::string fk = def.option("ForeignKeys", "false");
    try {
      exec(def.database == ":memory:" ? "PRAGMA journal_mode=MEMORY" : "PRAGMA journal_mode=WAL");
      // NORMAL keeps every committed transaction across a crash of the process; only a power loss may lose
      // the last ones (never corrupts).
      exec("PRAGMA synchronous=NORMAL");
      exec(std::string("PRAGMA foreign_keys=") + (fk == "true" || fk == "1" || fk == "on" ? "ON" : "OFF"));
      exec("PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit));
      pageBytes_ = std::max<std::int64_t>(pragmaNumber("PRAGMA page_size"), 512);
    } catch (...) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw;
    }
    sqlite3_wal_hook(db_, &Connection::afterCommit, this);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db_, "ov_isoweek", 1, flags, nullptr, isoWeek, nullptr, nullptr, nullptr);
    using platform::TextCase;
    sqlite3_create_function_v2(db_, "ov_upper", 1, flags, nullptr, caseFunction<TextCase::Upper>, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db_, "ov_lower", 1, flags, nullptr, caseFunction<TextCase::Lower>, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db_, "ov_fold", 1, flags, nullptr, caseFunction<TextCase::Fold>, nullptr, nullptr,
                               nullptr);
  }

  ~Connection() override {
    if (inTransaction()) {
      try {
        rollback();
      } catch (...) {}
    }
    cache_.clear();
    sqlite3_close_v2(db_);
  }

  bool isAlive() override { return db_ != nullptr; }
  std::size_t cachedStatementCount() const override { return cache_.size(); }

 protected:
  std::int64_t run(const std::string& sql, const std::vector<const Value*>& values, Query* result) override {
    Prepared& p = prepare(sql);
    sqlite3_stmt* st = p.statement.get();
    const ResetOnExit reset{st};
    bindAll(st, values, sql);

    const int columns = static_cast<int>(p.fields.size());
    std::vector<std::vector<Value>> rows;
    std::vector<Field> fields = p.fields;
    std::vector<char> open = p.typeFromValue;
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(sql, rc);
      if (!result) continue;
      std::vector<Value>& row = rows.emplace_back();
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c)
        row.push_back(read(st, c, fields[static_cast<std::size_t>(c)], open[static_cast<std::size_t>(c)]));
    }
    if (result) *result = Query(std::move(fields), std::move(rows));
    return p.readOnly ? 0 : sqlite3_changes64(db_);
  }

  void runEach(const std::string& sql, const std::vector<const Value*>& values, const RowVisitor& visit,
               std::int64_t skip, std::int64_t max) override {
    Prepared& p = prepare(sql);
    sqlite3_stmt* st = p.statement.get();
    const ResetOnExit reset{st};
    bindAll(st, values, sql);

    const std::size_t columns = p.fields.size();
    std::vector<Field> fields = p.fields;
    std::vector<char> open = p.typeFromValue;
    // One row of values for every row: its texts keep their storage from row to row.
    std::vector<Value> row(columns);
    for (std::int64_t index = 0; max < 0 || index < skip + max; ++index) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(sql, rc);
      for (std::size_t c = 0; c < columns; ++c) readInto(st, static_cast<int>(c), fields[c], open[c], row[c]);
      if (index >= skip) visit(fields, row);
    }
  }

  void beginTransaction() override { exec("BEGIN IMMEDIATE"); }
  void commitTransaction() override { exec("COMMIT"); }
  void rollbackTransaction() override {
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
  }

 private:
  [[noreturn]] void fail(const std::string& sql, int rc) { throw DbError(sqlite3_errmsg(db_), sql, rc); }

  std::int64_t pragmaNumber(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) != SQLITE_OK) fail(sql, sqlite3_errcode(db_));
    const std::unique_ptr<sqlite3_stmt, StatementDeleter> statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : 0;
  }

  // Runs after every commit in WAL mode with the pages now in the log (SQLite's own checkpoint is this hook's
  // default, which this one replaces).
  static int afterCommit(void* self, sqlite3* db, const char* name, int pages) {
    static_cast<Connection*>(self)->checkpointIfDue(db, name, pages);
    return SQLITE_OK;
  }

  void checkpointIfDue(sqlite3* db, const char* name, int pages) {
    const std::int64_t logBytes = static_cast<std::int64_t>(pages) * (pageBytes_ + 24);
    // After a waiting checkpoint that did not finish (a long read held old frames), the next waits only once
    // the log has grown by as much again, so that the writers are not held at every commit.
    if (logBytes < kWalCheckpointBytes) retryAtBytes_ = 0;
    if (logBytes >= kWalCheckpointBytes && logBytes >= retryAtBytes_) {
      sqlite3_busy_timeout(db, std::min(busyTimeoutMs_, kWalCheckpointWaitMs));
      const int rc = sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      sqlite3_busy_timeout(db, busyTimeoutMs_);
      retryAtBytes_ = rc == SQLITE_OK ? 0 : logBytes + kWalCheckpointBytes;
    } else if (pages >= kWalAutoCheckpointPages) {
      sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
  }

  void exec(const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw DbError(message, sql, rc);
    }
  }

  Prepared& prepare(const std::string& sql) {
    if (Prepared* p = cache_.find(sql)) return *p;
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc =
        sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    if (rc != SQLITE_OK) fail(sql, rc);
    Prepared p;
    p.statement.reset(raw);
    if (!raw) throw DbError("Empty statement", sql);
    while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
    if (tail && *tail && *tail != ';') throw DbError("Only one statement at a time can be run", sql);
    p.readOnly = sqlite3_stmt_readonly(raw) != 0;
    int columns = sqlite3_column_count(raw);
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(raw, c);
      FieldType type = declaredType(sqlite3_column_decltype(raw, c));
      p.fields.push_back(Field{name ? name : "", type});
      p.typeFromValue.push_back(type == FieldType::Unknown);
    }
    return cache_.insert(sql, std::move(p), cacheCapacity_);
  }

  // Resets a statement when its run ends: ends its read transaction at once and drops pointers to the
  // caller's values.
  struct ResetOnExit {
    sqlite3_stmt* st;
    ~ResetOnExit() {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  };

  static void bindAll(sqlite3_stmt* st, const std::vector<const Value*>& values, const std::string& sql) {
    if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(st))
      throw DbError("Statement expects " + std::to_string(sqlite3_bind_parameter_count(st)) + " parameters, got " +
                        std::to_string(values.size()),
                    sql);
    for (std::size_t i = 0; i < values.size(); ++i) bind(st, static_cast<int>(i) + 1, *values[i], sql);
  }

  static void bind(sqlite3_stmt* st, int index, const Value& v, const std::string& sql) {
    int rc = SQLITE_OK;
    if (v.isNull())
      rc = sqlite3_bind_null(st, index);
    else
      switch (v.type()) {
        case FieldType::Integer: rc = sqlite3_bind_int64(st, index, v.asInt()); break;
        case FieldType::Float: rc = sqlite3_bind_double(st, index, v.asFloat()); break;
        case FieldType::Boolean: rc = sqlite3_bind_int(st, index, v.asBool() ? 1 : 0); break;
        case FieldType::DateTime: {
          std::string text = v.asDateTime().toString();
          rc = sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
          break;
        }
        case FieldType::Blob: {
          std::string_view b = v.bytes();
          rc = sqlite3_bind_blob64(st, index, b.empty() ? "" : b.data(), b.size(), SQLITE_STATIC);
          break;
        }
        case FieldType::Text:
        case FieldType::Unknown: {
          std::string_view t = v.bytes();
          rc = sqlite3_bind_text64(st, index, t.empty() ? "" : t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
          break;
        }
      }
    if (rc != SQLITE_OK) throw DbError(sqlite3_errstr(rc), sql, rc);
  }

  static Value read(sqlite3_stmt* st, int c, Field& field, char& typeOpen) {
    Value value;
    readInto(st, c, field, typeOpen, value);
    return value;
  }

  // The column's value into `value`, reusing its text or blob storage.
  static void readInto(sqlite3_stmt* st, int c, Field& field, char& typeOpen, Value& value) {
    const int storage = sqlite3_column_type(st, c);
    if (storage == SQLITE_NULL) {
      value = Value::null(field.type);
      return;
    }
    if (typeOpen) {
      typeOpen = false;
      switch (storage) {
        case SQLITE_INTEGER: field.type = FieldType::Integer; break;
        case SQLITE_FLOAT: field.type = FieldType::Float; break;
        case SQLITE_BLOB: field.type = FieldType::Blob; break;
        default:
          field.type = looksLikeDateTime(sqlite3_column_text(st, c), sqlite3_column_bytes(st, c)) ? FieldType::DateTime
                                                                                                  : FieldType::Text;
      }
    }
    auto blob = [&] {
      const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, c));
      value.setBlob(b, static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
    };
    switch (field.type) {
      case FieldType::Boolean:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
          value = Value(sqlite3_column_int64(st, c) != 0);
          return;
        }
        break;
      case FieldType::DateTime:
        if (storage == SQLITE_TEXT) {
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          if (auto d = DateTime::parse(std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))))) {
            value = Value(*d);
            return;
          }
        }
        break;
      case FieldType::Float:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
          value = Value(sqlite3_column_double(st, c));
          return;
        }
        break;
      case FieldType::Blob:
        if (storage == SQLITE_BLOB || storage == SQLITE_TEXT) return blob();
        break;
      default: break;
    }
    switch (storage) {
      case SQLITE_INTEGER: value = Value(static_cast<std::int64_t>(sqlite3_column_int64(st, c))); return;
      case SQLITE_FLOAT: value = Value(sqlite3_column_double(st, c)); return;
      case SQLITE_BLOB: return blob();
      default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        value.setText(std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
      }
    }
  }

  sqlite3* db_ = nullptr;
  StatementCache<Prepared> cache_;
  int busyTimeoutMs_ = 10000;
  std::int64_t pageBytes_ = 4096;
  // The log's size from which the next waiting checkpoint is tried (0: from kWalCheckpointBytes on).
  std::int64_t retryAtBytes_ = 0;
};

}  // namespace sqlite

std::unique_ptr<Connection> openSqlite(const ConnectionDefinition& definition) {
  return std::make_unique<sqlite::Connection>(definition);
}

}  // namespace platform::db::detail
