#include "platform/db/SqliteFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/db/Error.h"

namespace fs = std::filesystem;

namespace platform::db {

// Named, not anonymous: the file is built beside the drivers in one unit.
namespace sqlite_files {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

struct Finalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

[[noreturn]] void Fail(const fs::path& file, const std::string& what, int rc) {
  throw DbError("The SQLite database \"" + file.string() + "\" " + what, {}, rc);
}

// A connection of our own, never one that makes the file. Waits for no lock: a lock another connection holds
// is an answer here, not a delay.
Handle Open(const fs::path& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Handle db(raw);
  if (rc != SQLITE_OK) {
    std::error_code ec;
    if (!fs::exists(file, ec)) Fail(file, "does not exist", rc);
    Fail(file, std::string("cannot be opened: ") + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)), rc);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 0);
  return db;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

bool Busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// Takes the database for this connection until it is closed: in exclusive locking mode, set before the first
// read, SQLite holds the exclusive lock of the database file from the first transaction on (a database in WAL
// mode then keeps its log's index in this process's memory, no "-shm" file). Every other connection holds or
// needs a lock that conflicts with it, so the attempt fails with SQLITE_BUSY while one has the database open,
// and a connection that opens it afterwards can read nothing until this one is closed. False when the database
// is in use.
bool TakeWhole(sqlite3* db, const fs::path& file) {
  int rc = Exec(db, "PRAGMA locking_mode=EXCLUSIVE");
  if (rc == SQLITE_OK) rc = Exec(db, "BEGIN EXCLUSIVE");
  if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
  if (rc == SQLITE_OK) return true;
  if (Busy(rc)) return false;
  Fail(file, std::string("cannot be locked: ") + sqlite3_errmsg(db), rc);
}

Statement Prepare(sqlite3* db, const std::string& sql, const fs::path& file) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK) Fail(file, std::string("cannot be read: ") + sqlite3_errmsg(db), rc);
  return statement;
}

// The tables of a database with their row counts, by name.
std::vector<std::pair<std::string, sqlite3_int64>> TableRows(sqlite3* db, const fs::path& file) {
  std::vector<std::pair<std::string, sqlite3_int64>> tables;
  Statement names = Prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", file);
  while (sqlite3_step(names.get()) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0)), 0);
  for (auto& [name, rows] : tables) {
    std::string quoted;
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    Statement count = Prepare(db, "SELECT count(*) FROM \"" + quoted + "\"", file);
    if (sqlite3_step(count.get()) != SQLITE_ROW) Fail(file, std::string("cannot be read: ") + sqlite3_errmsg(db), 0);
    rows = sqlite3_column_int64(count.get(), 0);
  }
  return tables;
}

void RemoveWithCompanions(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  for (const char* suffix : kSqliteCompanionSuffixes) fs::remove(file.string() + suffix, ec);
}

// Writes the file and the entry of its folder to the disk.
void MakeDurable(const fs::path& file) {
  for (const fs::path& path : {file, file.parent_path().empty() ? fs::path(".") : file.parent_path()}) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int error = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    if (error != 0) throw DbError("Cannot write \"" + path.string() + "\" to the disk: " + std::strerror(error));
  }
}

// The copy `to` checked against the database `source` holds: sound, and the same tables with as many rows.
// It is switched to WAL mode on the way, as the service keeps its database.
void CheckCopy(sqlite3* source, const fs::path& from, const fs::path& to) {
  const auto expected = TableRows(source, from);
  Handle copy = Open(to);
  if (Exec(copy.get(), "PRAGMA journal_mode=WAL") != SQLITE_OK)
    Fail(to, std::string("cannot be switched to WAL mode: ") + sqlite3_errmsg(copy.get()), 0);
  Statement check = Prepare(copy.get(), "PRAGMA integrity_check", to);
  const int rc = sqlite3_step(check.get());
  const std::string verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))
                                               : sqlite3_errmsg(copy.get());
  check.reset();
  if (verdict != "ok") Fail(to, "is not a sound copy of \"" + from.string() + "\": " + verdict, 0);
  if (TableRows(copy.get(), to) != expected) Fail(to, "does not hold every row of \"" + from.string() + "\"", 0);
}

}  // namespace sqlite_files

bool SqliteDatabaseInUse(const fs::path& file) {
  using namespace sqlite_files;
  std::error_code ec;
  if (!fs::exists(file, ec)) return false;
  Handle db = Open(file);
  return !TakeWhole(db.get(), file);
}

std::string SqliteWriteProblem(const fs::path& file) {
  auto account = [] {
    const passwd* user = ::getpwuid(::geteuid());
    return user ? std::string(user->pw_name) : std::to_string(::geteuid());
  };
  if (::access(file.c_str(), W_OK) != 0)
    return "The SQLite database \"" + file.string() + "\" is not writable by the account \"" + account() +
           "\": " + std::strerror(errno);
  std::error_code ec;
  const fs::path folder = fs::absolute(file, ec).parent_path();
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "The folder \"" + folder.string() + "\" of the SQLite database \"" + file.string() +
           "\" is not writable by the account \"" + account() + "\" (its journals are made there): " +
           std::strerror(errno);
  return {};
}

void MoveSqliteDatabase(const fs::path& from, const fs::path& to) {
  using namespace sqlite_files;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec)))
    throw DbError("Cannot move the SQLite database \"" + from.string() + "\" to \"" + to.string() +
                  "\": a file of that name is there");
  Handle source = Open(from);
  if (!TakeWhole(source.get(), from))
    throw DbError("The SQLite database \"" + from.string() + "\" is in use: stop the program that has it open first");
  try {
    Statement vacuum = Prepare(source.get(), "VACUUM INTO ?", from);
    sqlite3_bind_text(vacuum.get(), 1, to.c_str(), -1, SQLITE_TRANSIENT);
    if (const int rc = sqlite3_step(vacuum.get()); rc != SQLITE_DONE)
      Fail(from, "cannot be copied to \"" + to.string() + "\": " + sqlite3_errmsg(source.get()), rc);
    vacuum.reset();
    CheckCopy(source.get(), from, to);
    fs::permissions(to, fs::status(from).permissions());
    MakeDurable(to);
  } catch (...) {
    RemoveWithCompanions(to);
    throw;
  }
  // Removed while this connection still holds the database: no connection opened meanwhile can have used it.
  RemoveWithCompanions(from);
  source.reset();
}

}  // namespace platform::db
