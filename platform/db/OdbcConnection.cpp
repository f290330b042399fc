// ODBC driver (unixODBC): SQL Server through FreeTDS. Texts travel as UTF-16 (the wide API and SQL_C_WCHAR),
// so nothing depends on the driver's idea of the client character set; every parameter is bound with its
// SQL type, NULLs included.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/db/Drivers.h"
#include "platform/db/Error.h"
#include "platform/db/StatementCache.h"

namespace platform::db::detail {

namespace odbc {

using WString = std::basic_string<SQLWCHAR>;

// Decodes UTF-8 by hand into UTF-16 code units. No sequence yields more units than it has bytes,
// so reserving s.size() always covers the result. For example, "é" (C3 A9) has lead byte C3, which
// gives (0xC3 >> 5) == 6, so cp = 3 with one extra byte; then (3 << 6) | 0x29 = 0xE9.
WString toWide(std::string_view s) {
  WString out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80)
      cp = c, extra = 0;
    else if ((c >> 5) == 0x6)
      cp = c & 0x1F, extra = 1;
    else if ((c >> 4) == 0xE)
      cp = c & 0x0F, extra = 2;
    else if ((c >> 3) == 0x1E)
      cp = c & 0x07, extra = 3;
    else {
      // A stray continuation byte, or a lead byte of F8 or above, becomes U+FFFD and consumes only
      // that one byte.
      cp = 0xFFFD, extra = 0;
    }
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
      // A truncated or broken sequence yields a single U+FFFD. The break skips ++i, so the
      // offending byte is read again as the next lead byte.
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) >> 6) != 0x2) {
        cp = 0xFFFD;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    // Values above U+10FFFF, which F4 90 or F5 to F7 leads can produce, become U+FFFD, as do
    // encoded surrogate code points.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    // Splits into a surrogate pair. For U+1F600, cp - 0x10000 = 0xF600, so the high unit is 0xD800
    // + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<SQLWCHAR>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<SQLWCHAR>(cp));
    }
  }
  return out;
}

// n counts UTF-16 units, not bytes, and the input needs no terminator, so reserving n is only a
// lower bound for the output.
std::string toUtf8(const SQLWCHAR* w, std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = w[i];
    // Only a high surrogate followed directly by a low one is joined. A lone surrogate of either
    // kind falls to the next branch and becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // One to four UTF-8 bytes, chosen by range: below 0x80, below 0x800, below 0x10000, otherwise
    // four.
    if (cp < 0x80)
      out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// SQL_SUCCESS_WITH_INFO counts as success here. SQL_NO_DATA and the error codes do not, so callers
// that accept SQL_NO_DATA test for it separately.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The driver's diagnostic records of a handle, joined.
DbError diagnostics(SQLSMALLINT type, SQLHANDLE handle, const std::string& sql, const char* fallback) {
  std::string message, state;
  int code = 0;
  // At most five diagnostic records are read, stopping at the first one the driver does not
  // return. Only the first record supplies the SQLSTATE and the native code.
  for (SQLSMALLINT i = 1; i <= 5; ++i) {
    // Six units hold the five-character SQLSTATE plus its terminator, which is why exactly 5 units
    // are converted.
    SQLWCHAR sqlState[6] = {0};
    SQLINTEGER native = 0;
    SQLWCHAR text[1024];
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, i, sqlState, &native, text, 1024, &length);
    if (!ok(rc)) break;
    if (i == 1) {
      state = toUtf8(sqlState, 5);
      code = native;
    }
    if (!message.empty()) message += "; ";
    // The reported length can exceed what fit in the buffer when the message was truncated. The
    // clamp to 1023 keeps the read inside the buffer and off the terminator slot.
    message += toUtf8(text, static_cast<std::size_t>(std::min<SQLSMALLINT>(length, 1023)));
  }
  // The fallback text is used only when the driver supplied no record at all.
  if (message.empty()) message = fallback;
  return DbError(message, sql, code, state);
}

// ODBC connection-string values in braces, so ';' or '=' in a password cannot add attributes.
std::string braced(const std::string& v) {
  // A closing brace is doubled inside the braces, so "a}b;c" becomes "{a}}b;c}".
  std::string out = "{";
  for (char c : v) {
    out.push_back(c);
    if (c == '}') out.push_back('}');
  }
  return out + "}";
}

// One result column: the name and mapped FieldType handed to Query, plus the driver's own SQL type
// code.
struct Column {
  Field field;
  SQLSMALLINT sqlType = 0;
  bool decimalText = false;  // DECIMAL/NUMERIC: fetched as text, read without the locale
};

// Frees a statement handle when the unique_ptr that owns it is destroyed.
struct StatementDeleter {
  void operator()(SQLHSTMT s) const { SQLFreeHandle(SQL_HANDLE_STMT, s); }
};

// Cached per SQL text. paramCount is -1 when the driver cannot tell it. columns stays empty and
// described stays false until the first execution calls describe().
struct Prepared {
  std::unique_ptr<void, StatementDeleter> statement;
  SQLSMALLINT paramCount = 0;
  bool described = false;
  std::vector<Column> columns;
};

// DECIMAL and NUMERIC map to Float, but read() fetches them as text because describe() sets
// decimalText. Any type not listed is read as text.
FieldType typeOf(SQLSMALLINT t) {
  switch (t) {
    case SQL_BIT: return FieldType::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return FieldType::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC: return FieldType::Float;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case SQL_DATE: return FieldType::DateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return FieldType::Blob;
    default: return FieldType::Text;
  }
}

}  // namespace odbc

// A ConnectionString option is returned unchanged. Otherwise the string is built from the
// definition, with every user-supplied value in braces.
std::string odbcConnectionString(const ConnectionDefinition& def) {
  std::string cs = def.option("ConnectionString");
  if (!cs.empty()) return cs;
  cs = "DRIVER=" + odbc::braced(def.option("ODBCDriver", "FreeTDS")) + ";SERVER=" + odbc::braced(def.server);
  // "host\instance" is resolved by the driver through the SQL Server Browser; a port only without it.
  if (def.server.find('\\') == std::string::npos) cs += ";PORT=" + std::to_string(def.port > 0 ? def.port : 1433);
  // The TDS_Version value is inserted without braces, and ClientCharset is fixed at UTF-8.
  cs += ";DATABASE=" + odbc::braced(def.database) + ";UID=" + odbc::braced(def.user) +
        ";PWD=" + odbc::braced(def.password) + ";TDS_Version=" + def.option("TDSVersion", "7.4") +
        ";ClientCharset=UTF-8";
  // Only these six spellings turn an option on; any other value, including an absent one, leaves
  // it off.
  auto yes = [&](const char* key) {
    const std::string v = def.option(key);
    return v == "Yes" || v == "yes" || v == "YES" || v == "True" || v == "true" || v == "1";
  };
  if (yes("Encrypt")) cs += ";Encryption=require";
  if (yes("MARS")) cs += ";MARS_Connection=Yes";
  return cs;
}

namespace odbc {

// Owns one ODBC environment handle and one connection handle. Each SQL text is prepared once and
// kept in cache_, and run() binds, executes and fetches through that cached statement.
class Connection final : public db::Connection {
 public:
  // The order matters: the ODBC 3 version must be set on the environment before the connection
  // handle is allocated, and the login time-out before connecting. Each failure frees whatever
  // handles exist so far.
  Connection(const ConnectionDefinition& def, Dialect dialect) : db::Connection(dialect) {
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
      throw DbError("Cannot allocate an ODBC environment");
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
      SQLFreeHandle(SQL_HANDLE_ENV, env_);
      throw DbError("Cannot allocate an ODBC connection");
    }
    // A connection's own login time-out (the desktop program's connection tests give one), else ten seconds.
    const long loginTimeout = std::max(1L, std::strtol(def.option("LoginTimeout", "10").c_str(), nullptr, 10));
    // strtol yields 0 for text that is not a number, and std::max then raises it to one second.
    SQLSetConnectAttr(dbc_, SQL_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(loginTimeout), 0);
    const std::string cs = odbcConnectionString(def);
    WString wide = toWide(cs);
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    // NOPROMPT keeps the driver from asking for anything. The completed connection string it
    // writes to out is not used.
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()), out, 1024,
                                     &outLength, SQL_DRIVER_NOPROMPT);
    if (!ok(rc)) {
      // The diagnostics are read before the handles are freed, because freeing a handle discards
      // its records.
      DbError error = diagnostics(SQL_HANDLE_DBC, dbc_, {}, "ODBC connection failed");
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
      SQLFreeHandle(SQL_HANDLE_ENV, env_);
      throw error;
    }
    // Set before the MySQL session setup, so that close() on failure also disconnects.
    connected_ = true;
    try {
      // NO_BACKSLASH_ESCAPES makes a backslash an ordinary character in MySQL string literals.
      if (dialect == Dialect::MySQL)
        direct("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')");
    } catch (...) {
      close();
      throw;
    }
  }

  // An open transaction is rolled back, and any error from that is swallowed so the destructor
  // cannot throw.
  ~Connection() override {
    if (inTransaction()) {
      try {
        rollback();
      } catch (...) {}
    }
    close();
  }

  // The broken flag is checked first, then the driver's dead-connection attribute. If the driver
  // cannot answer, the connection is assumed alive.
  bool isAlive() override {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (isBroken()) return false;
    if (ok(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return dead == SQL_CD_FALSE;
    return true;
  }
  std::size_t cachedStatementCount() const override { return cache_.size(); }

 protected:
  // Returns the affected row count for statements without a result set, and 0 for queries. Rows
  // are stored only when result is non-null; otherwise they are fetched and dropped.
  std::int64_t run(const std::string& sql, const std::vector<const Value*>& values, Query* result) override {
    Prepared& p = prepare(sql);
    SQLHSTMT st = p.statement.get();
    // On every exit, exceptions included, the cursor is closed and the parameter bindings are
    // reset, so the cached handle is ready for its next run.
    struct Close {
      SQLHSTMT st;
      ~Close() {
        SQLFreeStmt(st, SQL_CLOSE);
        SQLFreeStmt(st, SQL_RESET_PARAMS);
      }
    } close{st};
    // The count is checked only when the driver reported one; -1 skips the check.
    if (p.paramCount >= 0 && static_cast<SQLSMALLINT>(values.size()) != p.paramCount)
      throw DbError(
          "Statement expects " + std::to_string(p.paramCount) + " parameters, got " + std::to_string(values.size()),
          sql);

    // One buffer of each kind per parameter. The vectors are never resized after binding, so the
    // addresses handed to SQLBindParameter stay valid through SQLExecute.
    const std::size_t n = values.size();
    std::vector<SQLLEN> indicators(n);
    std::vector<std::int64_t> ints(n);
    std::vector<double> doubles(n);
    std::vector<unsigned char> bits(n);
    std::vector<SQL_TIMESTAMP_STRUCT> times(n);
    std::vector<WString> texts(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Value& v = *values[i];
      const SQLUSMALLINT index = static_cast<SQLUSMALLINT>(i + 1);
      // These defaults serve Text and Unknown. A NULL still binds with its own type's SQL type and
      // a null buffer.
      SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
      SQLULEN size = 1;
      SQLPOINTER buffer = nullptr;
      SQLLEN bufferLength = 0;
      switch (v.type()) {
        case FieldType::Integer:
          // Column size 19 is the digit count of BIGINT; the double case below uses 15.
          cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, size = 19;
          if (!v.isNull()) ints[i] = v.asInt(), buffer = &ints[i];
          break;
        case FieldType::Float:
          cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, size = 15;
          if (!v.isNull()) doubles[i] = v.asFloat(), buffer = &doubles[i];
          break;
        case FieldType::Boolean:
          cType = SQL_C_BIT, sqlType = SQL_BIT, size = 1;
          if (!v.isNull()) bits[i] = v.asBool() ? 1 : 0, buffer = &bits[i];
          break;
        case FieldType::DateTime:
          cType = SQL_C_TYPE_TIMESTAMP, sqlType = SQL_TYPE_TIMESTAMP, size = 19;
          if (!v.isNull()) {
            DateTime d = v.asDateTime();
            // The fraction field is bound as zero, so a timestamp is sent to whole seconds.
            times[i] = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(d.year),
                                            static_cast<SQLUSMALLINT>(d.month),
                                            static_cast<SQLUSMALLINT>(d.day),
                                            static_cast<SQLUSMALLINT>(d.hour),
                                            static_cast<SQLUSMALLINT>(d.minute),
                                            static_cast<SQLUSMALLINT>(d.second),
                                            0};
            buffer = &times[i];
            bufferLength = sizeof(SQL_TIMESTAMP_STRUCT);
          }
          break;
        case FieldType::Blob: {
          cType = SQL_C_BINARY, sqlType = SQL_VARBINARY;
          if (!v.isNull()) {
            std::string_view bytes = v.bytes();
            // An empty blob binds with column size 1 and a pointer to a literal of length 0, so it
            // arrives as zero bytes rather than NULL.
            size = bytes.empty() ? 1 : bytes.size();
            buffer = const_cast<char*>(bytes.empty() ? "" : bytes.data());
            bufferLength = static_cast<SQLLEN>(bytes.size());
            indicators[i] = bufferLength;
          }
          // Above 8000 bytes the parameter is sent as a long binary type.
          if (size > 8000) sqlType = SQL_LONGVARBINARY;
          break;
        }
        case FieldType::Text:
        case FieldType::Unknown:
          if (!v.isNull()) {
            texts[i] = toWide(v.bytes());
            // The column size counts UTF-16 units while bufferLength counts bytes; for "ab" that
            // is size 2 and length 4. Above 4000 units the parameter becomes a long text type.
            size = texts[i].empty() ? 1 : texts[i].size();
            buffer = texts[i].data();
            bufferLength = static_cast<SQLLEN>(texts[i].size() * sizeof(SQLWCHAR));
            indicators[i] = bufferLength;
          }
          if (size > 4000) sqlType = SQL_WLONGVARCHAR;
          break;
      }
      // NULL gets SQL_NULL_DATA. Fixed-size types get 0, which the driver ignores. Text and binary
      // keep the byte length set above.
      if (v.isNull())
        indicators[i] = SQL_NULL_DATA;
      else if (cType != SQL_C_WCHAR && cType != SQL_C_BINARY)
        indicators[i] = 0;
      SQLRETURN rc = SQLBindParameter(st, index, SQL_PARAM_INPUT, cType, sqlType, size, digits, buffer, bufferLength,
                                      &indicators[i]);
      if (!ok(rc)) throw fail(st, sql);
    }

    SQLRETURN rc = SQLExecute(st);
    // SQL_NO_DATA from execution, such as a statement that touched no row, is not treated as an
    // error.
    if (!ok(rc) && rc != SQL_NO_DATA) throw fail(st, sql);
    // Columns are described once per cached statement, after its first execution.
    if (!p.described) describe(p, sql);
    if (p.columns.empty()) {
      SQLLEN count = 0;
      // After SQL_NO_DATA the count stays 0 without asking the driver. A negative count, meaning
      // unknown, is reported as 0.
      if (rc != SQL_NO_DATA && !ok(SQLRowCount(st, &count))) throw fail(st, sql);
      return count < 0 ? 0 : static_cast<std::int64_t>(count);
    }
    std::vector<std::vector<Value>> rows;
    for (;;) {
      rc = SQLFetch(st);
      if (rc == SQL_NO_DATA) break;
      if (!ok(rc)) throw fail(st, sql);
      if (!result) continue;
      std::vector<Value>& row = rows.emplace_back();
      row.reserve(p.columns.size());
      // Columns are read in ascending order 1..n, one SQLGetData call per column per row.
      for (std::size_t c = 0; c < p.columns.size(); ++c)
        row.push_back(read(st, static_cast<SQLUSMALLINT>(c + 1), p.columns[c], sql));
    }
    if (result) {
      std::vector<Field> fields;
      for (const auto& c : p.columns) fields.push_back(c.field);
      *result = Query(std::move(fields), std::move(rows));
    }
    return 0;
  }

  // Transactions run by switching autocommit off; endTransaction switches it back on.
  void beginTransaction() override {
    if (!ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
      throw diagnostics(SQL_HANDLE_DBC, dbc_, "BEGIN", "Cannot start a transaction");
  }
  void commitTransaction() override { endTransaction(SQL_COMMIT); }
  void rollbackTransaction() override { endTransaction(SQL_ROLLBACK); }

 private:
  void endTransaction(SQLSMALLINT kind) {
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, kind);
    if (!ok(rc))
      throw diagnostics(SQL_HANDLE_DBC, dbc_, kind == SQL_COMMIT ? "COMMIT" : "ROLLBACK", "Transaction failed");
    // Autocommit is restored only after SQLEndTran succeeds, because a failure throws before this
    // line.
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }

  // The cache is cleared first, so statement handles are freed before their connection. The
  // handles are nulled, so a second call frees nothing twice.
  void close() {
    cache_.clear();
    if (connected_) SQLDisconnect(dbc_);
    connected_ = false;
    if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    dbc_ = env_ = nullptr;
  }

  // Builds the error from the statement's diagnostics. An "08" SQLSTATE marks the connection
  // broken, which isAlive() then reports.
  DbError fail(SQLHSTMT st, const std::string& sql) {
    DbError error = diagnostics(SQL_HANDLE_STMT, st, sql, "ODBC statement failed");
    // SQLSTATE class 08: the connection is gone.
    if (error.sqlState().rfind("08", 0) == 0) markBroken();
    return error;
  }

  // Runs a one-off statement without caching it; owner frees the handle on every exit.
  void direct(const std::string& sql) {
    SQLHSTMT st = nullptr;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st)))
      throw diagnostics(SQL_HANDLE_DBC, dbc_, sql, "Cannot allocate a statement");
    std::unique_ptr<void, StatementDeleter> owner(st);
    WString wide = toWide(sql);
    SQLRETURN rc = SQLExecDirectW(st, wide.data(), static_cast<SQLINTEGER>(wide.size()));
    if (!ok(rc) && rc != SQL_NO_DATA) throw fail(st, sql);
  }

  // Looks up by exact SQL text. On a miss the new handle is owned by Prepared before anything can
  // throw, so a failed prepare frees it and nothing is cached.
  Prepared& prepare(const std::string& sql) {
    if (Prepared* p = cache_.find(sql)) return *p;
    SQLHSTMT st = nullptr;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st)))
      throw diagnostics(SQL_HANDLE_DBC, dbc_, sql, "Cannot allocate a statement");
    Prepared p;
    p.statement.reset(st);
    // Escapes are already translated; the driver must not look for its own in the text (GUID literals in
    // braces, for one).
    SQLSetStmtAttr(st, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
    WString wide = toWide(sql);
    if (!ok(SQLPrepareW(st, wide.data(), static_cast<SQLINTEGER>(wide.size())))) throw fail(st, sql);
    // -1 when the driver cannot tell before execution.
    if (!ok(SQLNumParams(st, &p.paramCount))) p.paramCount = -1;
    return cache_.insert(sql, std::move(p), cacheCapacity_);
  }

  // Reads the result-column metadata; SQLNumResultCols gives 0 for statements that return no rows.
  void describe(Prepared& p, const std::string& sql) {
    SQLHSTMT st = p.statement.get();
    SQLSMALLINT count = 0;
    if (!ok(SQLNumResultCols(st, &count))) throw fail(st, sql);
    p.columns.clear();
    for (SQLSMALLINT c = 1; c <= count; ++c) {
      SQLWCHAR name[256];
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!ok(SQLDescribeColW(st, static_cast<SQLUSMALLINT>(c), name, 256, &nameLength, &type, &size, &digits,
                              &nullable)))
        throw fail(st, sql);
      Column col;
      // The reported length can be the full name length even when the name was cut to 255 units,
      // hence the clamp.
      col.field.name = toUtf8(name, static_cast<std::size_t>(std::min<SQLSMALLINT>(nameLength, 255)));
      col.sqlType = type;
      col.field.type = typeOf(type);
      // Drivers convert decimals to double with the process's locale (MariaDB's reads "2.5" as 2 under a
      // German one): take the digits and convert them here.
      col.decimalText = type == SQL_DECIMAL || type == SQL_NUMERIC;
      p.columns.push_back(std::move(col));
    }
    p.described = true;
  }

  // Reads long data in pieces until the driver says it is done.
  template <class Unit>
  bool readPieces(SQLHSTMT st, SQLUSMALLINT c, SQLSMALLINT cType, std::vector<Unit>& out, const std::string& sql) {
    // Returns false for NULL and true otherwise, with out holding the whole value.
    out.clear();
    Unit buffer[8192 / sizeof(Unit)];
    // For text the driver ends each piece with a terminator, so a full 8192-byte piece carries
    // 8190 bytes. A 10000-unit text therefore arrives as 4095 + 4095 + 1810 units, the last call
    // returning SQL_SUCCESS.
    const SQLLEN terminator = cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN rc = SQLGetData(st, c, cType, buffer, sizeof buffer, &indicator);
      // SQL_NO_DATA means nothing is left to read, so the value gathered so far is complete.
      if (rc == SQL_NO_DATA) return true;
      if (!ok(rc)) throw fail(st, sql);
      if (indicator == SQL_NULL_DATA) return false;
      std::size_t got;
      // With SQL_NO_TOTAL the remaining length is unknown, so the piece is taken as a full buffer.
      if (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(sizeof buffer) - terminator)
        got = (sizeof buffer - static_cast<std::size_t>(terminator)) / sizeof(Unit);
      else
        got = static_cast<std::size_t>(indicator) / sizeof(Unit);
      out.insert(out.end(), buffer, buffer + got);
      if (rc == SQL_SUCCESS) return true;
    }
  }

  // Fetches one column of the current row, choosing the C type from the mapped FieldType.
  Value read(SQLHSTMT st, SQLUSMALLINT c, const Column& column, const std::string& sql) {
    SQLLEN indicator = 0;
    const FieldType type = column.field.type;
    if (column.decimalText) {
      std::vector<SQLWCHAR> wide;
      if (!readPieces(st, c, SQL_C_WCHAR, wide, sql)) return Value::null(type);
      std::string text = toUtf8(wide.data(), wide.size());
      double d = 0;
      // std::from_chars always parses with a '.' point, whatever the locale, so "2.50" gives 2.5.
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
      if (ec != std::errc()) throw DbError("'" + text + "' is not a valid decimal value", sql);
      return Value(d);
    }
    switch (type) {
      case FieldType::Integer:
      case FieldType::Boolean: {
        std::int64_t v = 0;
        // Boolean columns are fetched as integers, and any nonzero value reads as true.
        if (!ok(SQLGetData(st, c, SQL_C_SBIGINT, &v, sizeof v, &indicator))) throw fail(st, sql);
        if (indicator == SQL_NULL_DATA) return Value::null(type);
        return type == FieldType::Boolean ? Value(v != 0) : Value(v);
      }
      case FieldType::Float: {
        double v = 0;
        if (!ok(SQLGetData(st, c, SQL_C_DOUBLE, &v, sizeof v, &indicator))) throw fail(st, sql);
        if (indicator == SQL_NULL_DATA) return Value::null(type);
        return Value(v);
      }
      case FieldType::DateTime: {
        SQL_TIMESTAMP_STRUCT t{};
        if (!ok(SQLGetData(st, c, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator))) throw fail(st, sql);
        if (indicator == SQL_NULL_DATA) return Value::null(type);
        // The ODBC fraction is in nanoseconds, so dividing by 1000000 keeps milliseconds:
        // 123456789 becomes 123. When isValid() is false the value reads as NULL.
        DateTime d{t.year, t.month, t.day, t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000000)};
        return d.isValid() ? Value(d) : Value::null(type);
      }
      case FieldType::Blob: {
        std::vector<std::uint8_t> bytes;
        if (!readPieces(st, c, SQL_C_BINARY, bytes, sql)) return Value::null(type);
        return Value(std::move(bytes));
      }
      default: {
        std::vector<SQLWCHAR> wide;
        // Covers Text, Unknown and any other mapped type; a NULL here is always typed Text.
        if (!readPieces(st, c, SQL_C_WCHAR, wide, sql)) return Value::null(FieldType::Text);
        return Value(toUtf8(wide.data(), wide.size()));
      }
    }
  }

  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool connected_ = false;
  // Prepared statements keyed by SQL text, cleared in close() before the connection goes.
  StatementCache<Prepared> cache_;
};

}  // namespace odbc

// The Dialect option is compared case-insensitively: "mysql" in any case selects MySQL, and every
// other value selects MSSQL.
std::unique_ptr<Connection> openOdbc(const ConnectionDefinition& definition) {
  std::string dialect = definition.option("Dialect", "MSSQL");
  for (char& ch : dialect) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return std::make_unique<odbc::Connection>(definition, dialect == "MYSQL" ? Dialect::MySQL : Dialect::MSSQL);
}

}  // namespace platform::db::detail
