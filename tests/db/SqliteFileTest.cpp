// A SQLite database as its files: a connection never makes one (a file missing at its name is an error, also
// when it was removed or renamed under a running program), whether some connection has it open, and a move that
// takes it whole, with what only its write-ahead log held.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionPool.h"
#include "platform/db/Error.h"
#include "platform/db/SqliteFile.h"
#include "tests/support/TempFolder.h"

using namespace platform::db;
namespace fs = std::filesystem;

namespace {

ConnectionDefinition Sqlite(const fs::path& file, bool create = false) {
  ConnectionDefinition definition;
  definition.name = "SQLITEFILE";
  definition.driver = "SQLITE";
  definition.database = file.string();
  definition.createDatabase = create;
  return definition;
}

// A database with `rows` rows in table "bookings".
void MakeDatabase(const fs::path& file, int rows) {
  auto c = connect(Sqlite(file, true));
  c->execute("create table bookings (id INTEGER primary key, comment TEXT)");
  for (int i = 0; i < rows; ++i)
    c->execute("insert into bookings (comment) values (:c)", {{"c", "row " + std::to_string(i)}});
}

// A process of its own that runs `work` on a connection to the database, then keeps it open until it is killed:
// the service started by hand from the program folder.
class OtherProcess {
 public:
  OtherProcess(const fs::path& file, const std::function<void(Connection&)>& work = {}) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      char done = 0;
      std::unique_ptr<Connection> c;
      try {
        c = connect(Sqlite(file));
        c->count("select id from bookings");
        if (work) work(*c);
        done = 1;
      } catch (...) {}
      if (::write(ready[1], &done, 1) != 1) ::_exit(2);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (::read(ready[0], &ready_, 1) != 1) ready_ = 0;
    ::close(ready[0]);
  }
  ~OtherProcess() { Kill(); }
  bool Ready() const { return ready_ == 1; }
  // SIGKILL: whatever it held stays on disk as it was, its write-ahead log and the log's index among it.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  char ready_ = 0;
};

unsigned Mode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

}  // namespace

// Only a program that builds a database asks for a new file. Any other connection to a name with no file there
// fails with the error the service's start gives, and leaves no file behind: also when the file was there when
// the program started and was removed or renamed since, as an install beside a running service did, where every
// connection the pool opened afterwards made a new, empty database and the lists answered "no such table".
TEST(SqliteFile, AConnectionNeverMakesTheDatabase) {
  ovtest::TempFolder temp;
  const fs::path file = temp / "ov.sqlite";
  MakeDatabase(file, 3);
  struct Row {
    const char* what;
    std::function<void()> change;
  } rows[] = {
      {"never there", [&] { fs::remove(file); }},
      {"removed", [&] { fs::remove(file); }},
      {"renamed", [&] { fs::rename(file, temp / "moved.sqlite"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!fs::exists(file)) MakeDatabase(file, 3);
    // A connection from before the change, as the running service's pool holds them.
    auto before = connect(Sqlite(file));
    EXPECT_EQ(before->count("select id from bookings"), 3);
    row.change();
    for (const char* suffix : kSqliteCompanionSuffixes) fs::remove(file.string() + suffix);
    try {
      connect(Sqlite(file));
      ADD_FAILURE() << "a connection to a missing file opened";
    } catch (const DbError& e) {
      EXPECT_EQ(std::string(e.what()), "The SQLite database \"" + file.string() + "\" does not exist");
    }
    EXPECT_FALSE(fs::exists(file));
    before.reset();
    fs::remove(temp / "moved.sqlite");
  }

  // Through the pool, as the service opens them: the second connection, opened after the rename, fails.
  MakeDatabase(file, 3);
  ConnectionDefinition pooled = Sqlite(file);
  pooled.name = "SQLITEFILE_POOL";
  ConnectionPool::instance().addDefinition(pooled);
  {
    PooledConnection first = ConnectionPool::instance().acquire(pooled.name);
    fs::rename(file, temp / "moved.sqlite");
    EXPECT_THROW(ConnectionPool::instance().acquire(pooled.name), DbError);
    EXPECT_FALSE(fs::exists(file));
  }
  ConnectionPool::instance().removeDefinition(pooled.name);

  // Made where asked for; memory databases need no file.
  EXPECT_EQ(connect(Sqlite(temp / "new.sqlite", true))->execute("create table t (n int)"), 0);
  EXPECT_TRUE(fs::exists(temp / "new.sqlite"));
  EXPECT_EQ(connect(Sqlite(":memory:"))->execute("create table t (n int)"), 0);
}

// SQLite's own locks tell whether the database is open: in another process, in this one, or nowhere.
TEST(SqliteFile, InUseWhileAnyConnectionHasItOpen) {
  ovtest::TempFolder temp;
  const fs::path file = temp / "ov.sqlite";
  MakeDatabase(file, 3);
  EXPECT_FALSE(SqliteDatabaseInUse(file));
  {
    OtherProcess other(file);
    ASSERT_TRUE(other.Ready());
    EXPECT_TRUE(SqliteDatabaseInUse(file));
    EXPECT_TRUE(SqliteDatabaseInUse(file)) << "the check itself must not release the other's locks";
  }
  {
    auto own = connect(Sqlite(file));
    EXPECT_TRUE(SqliteDatabaseInUse(file));
    // And the check took nothing from this process's own connection.
    EXPECT_EQ(own->execute("insert into bookings (comment) values ('after the check')"), 1);
  }
  EXPECT_FALSE(SqliteDatabaseInUse(file));
  EXPECT_FALSE(SqliteDatabaseInUse(temp / "missing.sqlite"));
  EXPECT_FALSE(fs::exists(temp / "missing.sqlite"));
}

// A move takes the database whole: the rows only its write-ahead log held (its last writer was killed before a
// checkpoint) are in the moved file, which stands alone in WAL mode with the rights of the old one; nothing of
// the old one remains. A database in use, or a name already taken, is refused with everything left as it was.
TEST(SqliteFile, AMoveTakesTheDatabaseWhole) {
  ovtest::TempFolder temp, target;
  const fs::path file = temp / "ov.sqlite";
  MakeDatabase(file, 3);
  ::chmod(file.c_str(), 0604);
  {
    OtherProcess writer(file, [](Connection& c) {
      for (int i = 0; i < 5; ++i) c.execute("insert into bookings (comment) values ('in the log only')");
    });
    ASSERT_TRUE(writer.Ready());

    // In use: refused, nothing copied, nothing removed.
    const fs::path moved = target / "ov.sqlite";
    try {
      MoveSqliteDatabase(file, moved);
      ADD_FAILURE() << "a database in use was moved";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find("is in use"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_TRUE(fs::exists(file));
    writer.Kill();
  }
  ASSERT_TRUE(fs::exists(file.string() + "-wal"));
  ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);

  // A name that is taken: refused, both left as they were.
  fs::create_directories(target / "taken");
  ovtest::TempFolder::WriteFile(target / "taken" / "ov.sqlite", "someone else's");
  EXPECT_THROW(MoveSqliteDatabase(file, target / "taken" / "ov.sqlite"), DbError);
  EXPECT_EQ(ovtest::TempFolder::ReadFile(target / "taken" / "ov.sqlite"), "someone else's");
  EXPECT_TRUE(fs::exists(file));

  const fs::path moved = target / "ov.sqlite";
  MoveSqliteDatabase(file, moved);
  EXPECT_FALSE(fs::exists(file));
  for (const char* suffix : kSqliteCompanionSuffixes) {
    EXPECT_FALSE(fs::exists(file.string() + suffix)) << suffix;
    EXPECT_FALSE(fs::exists(moved.string() + suffix)) << suffix;
  }
  EXPECT_EQ(Mode(moved), 0604u);
  auto c = connect(Sqlite(moved));
  EXPECT_EQ(c->open("PRAGMA integrity_check")[0].asText(), "ok");
  EXPECT_EQ(c->open("PRAGMA journal_mode")[0].asText(), "wal");
  EXPECT_EQ(c->count("select id from bookings"), 8);
  EXPECT_EQ(c->count("select id from bookings where comment = 'in the log only'"), 5);
}
