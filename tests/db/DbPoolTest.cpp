// Connection definitions, the pool, and what the SQLite file promises: a writer killed in the middle of a
// transaction leaves no half-written rows behind.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/TestDatabase.h"
#include "platform/db/ConnectionPool.h"
#include "platform/db/Drivers.h"
#include "platform/db/Error.h"

using namespace platform::db;
using ovdbtest::Backend;
using ovdbtest::TestDatabase;

namespace {

TEST(ConnectionDefinition, FromParameterLines) {
  struct Case {
    const char* text;
    const char* driver;
    const char* database;
    const char* server;
    const char* user;
    const char* password;
    int port;
  };
  const Case cases[] = {
      {"DriverID=MSSQL\nDatabase=ov\nServer=db\\SQLEXPRESS\nUser_Name=sa\nPassword=a;b=c\nOSAuthent=No\nPooled=true",
       "MSSQL", "ov", "db\\SQLEXPRESS", "sa", "a;b=c", 0},
      {"DriverID=MySQL; Database=ov; Server=127.0.0.1; User_Name=u; Password=p; Port=3307; Pooled=true", "MySQL", "ov",
       "127.0.0.1", "u", "p", 3307},
      {"Pooled=true", "", "", "", "", "", 0},
      {"driverid=SQLITE\r\ndatabase=/tmp/x y.db\r\n", "SQLITE", "/tmp/x y.db", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConnectionDefinition d = ConnectionDefinition::fromParameters("OVCONNECTION", c.text);
    EXPECT_EQ(d.name, "OVCONNECTION");
    EXPECT_EQ(d.driver, c.driver);
    EXPECT_EQ(d.database, c.database);
    EXPECT_EQ(d.server, c.server);
    EXPECT_EQ(d.user, c.user);
    EXPECT_EQ(d.password, c.password);
    EXPECT_EQ(d.port, c.port);
  }
  ConnectionDefinition extra = ConnectionDefinition::fromParameters("X", "DriverID=MSSQL\nODBCDriver=FreeTDS 2");
  EXPECT_EQ(extra.option("odbcdriver"), "FreeTDS 2");
  EXPECT_EQ(extra.networkTimeout, std::chrono::seconds(30));  // the default
  struct Timeout {
    const char* text;
    int seconds;
  };
  for (const Timeout& t :
       {Timeout{"NetworkTimeout=5", 5}, Timeout{"networktimeout = 120", 120}, Timeout{"NetworkTimeout=0", 30},
        Timeout{"NetworkTimeout=-3", 30}, Timeout{"NetworkTimeout=soon", 30}}) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(ConnectionDefinition::fromParameters("X", t.text).networkTimeout, std::chrono::seconds(t.seconds));
  }
}

TEST(ConnectionDefinition, OdbcConnectionStringCarriesEncryptionAndMars) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"DriverID=MSSQL\nServer=db\nDatabase=ov\nUser_Name=sa\nPassword=p;w",
       "DRIVER={FreeTDS};SERVER={db};PORT=1433;DATABASE={ov};UID={sa};PWD={p;w};TDS_Version=7.4;ClientCharset=UTF-8"},
      {"DriverID=MSSQL\nServer=db\\SQLEXPRESS\nDatabase=ov\nEncrypt=Yes\nMARS=Yes",
       "DRIVER={FreeTDS};SERVER={db\\SQLEXPRESS};DATABASE={ov};UID={};PWD={};TDS_Version=7.4;ClientCharset=UTF-8;"
       "Encryption=require;MARS_Connection=Yes"},
      {"DriverID=MSSQL\nServer=db\nEncrypt=No\nMARS=No",
       "DRIVER={FreeTDS};SERVER={db};PORT=1433;DATABASE={};UID={};PWD={};TDS_Version=7.4;ClientCharset=UTF-8"},
      {"DriverID=MSSQL\nConnectionString=DSN=x\nEncrypt=Yes", "DSN=x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detail::odbcConnectionString(ConnectionDefinition::fromParameters("X", c.text)), c.expected) << c.text;
}

TEST(ConnectionDefinition, WithoutDriverOpeningFailsClearly) {
  ConnectionDefinition d = ConnectionDefinition::fromParameters("OVCONNECTION", "Pooled=true");
  try {
    connect(d);
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("No database configured"), std::string::npos) << e.what();
  }
}

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    def_ = db_.definition();
    def_.name = "POOLTEST";
    def_.poolSize = 3;
    def_.acquireTimeout = std::chrono::milliseconds(300);
    ASSERT_TRUE(pool_.addDefinition(def_));
    db_.connect()->execute("create table t (n INTEGER primary key)");
  }

  TestDatabase db_{Backend::SQLite};
  ConnectionDefinition def_;
  ConnectionPool pool_;
};

TEST_F(Pool, DefinitionsAreAddedOnceAndFoundWithoutRegardToCase) {
  EXPECT_FALSE(pool_.addDefinition(def_));
  EXPECT_TRUE(pool_.hasDefinition("pooltest"));
  EXPECT_EQ(pool_.findDefinition("PoolTest")->poolSize, 3);
  EXPECT_THROW(pool_.acquire("NOSUCH"), DbError);
}

TEST_F(Pool, ReturnedConnectionsAreReusedAndOpenTransactionsRolledBack) {
  Connection* first = nullptr;
  {
    PooledConnection c = pool_.acquire("POOLTEST");
    first = c.get();
    c->startTransaction();
    c->execute("insert into t (n) values (1)");
  }  // back to the pool inside the transaction
  EXPECT_EQ(pool_.idleCount("POOLTEST"), 1u);
  PooledConnection again = pool_.acquire("POOLTEST");
  EXPECT_EQ(again.get(), first);
  EXPECT_FALSE(again->inTransaction());
  EXPECT_EQ(again->count("select n from t"), 0);
}

TEST_F(Pool, AnExhaustedPoolWaitsThenFailsWithAClearMessage) {
  std::vector<PooledConnection> held;
  for (int i = 0; i < 3; ++i) held.push_back(pool_.acquire("POOLTEST"));
  try {
    pool_.acquire("POOLTEST");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_NE(std::string(e.what()).find("No free connection"), std::string::npos);
  }
  // A connection given back while someone waits is handed to the waiter.
  std::thread giveBack([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.pop_back();
  });
  PooledConnection c = pool_.acquire("POOLTEST");
  EXPECT_TRUE(c);
  giveBack.join();
}

TEST_F(Pool, ManyThreadsShareAFewConnections) {
  def_.name = "WIDE";
  def_.poolSize = 4;
  def_.acquireTimeout = std::chrono::seconds(60);
  ASSERT_TRUE(pool_.addDefinition(def_));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        try {
          PooledConnection c = pool_.acquire("WIDE");
          Transaction tx(*c);
          c->execute("insert into t (n) values (:n)", {{"n", t * 1000 + i}});
          if (c->count("select n from t where n = :n", {{"n", t * 1000 + i}}) != 1) ++failures;
          tx.commit();
        } catch (const std::exception& e) {
          ++failures;
          ADD_FAILURE() << e.what();
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_LE(pool_.idleCount("WIDE"), 4u);
  EXPECT_EQ(db_.connect()->count("select n from t"), 16 * 25);
}

// A session the server killed fails its next statement with the server's message; the pool then drops it
// and the next request gets a working connection.
TEST(ServerPool, AKilledSessionIsDroppedNotLentAgain) {
  if (ovdbtest::SkipWithoutMariaDb()) return;
  TestDatabase db(Backend::MariaDB);
  ConnectionPool pool;
  ConnectionDefinition def = db.definition();
  def.name = "SERVER";
  def.poolSize = 2;
  pool.addDefinition(def);
  std::int64_t victim = 0;
  {
    PooledConnection c = pool.acquire("SERVER");
    victim = c->open("select connection_id() as id")["id"].asInt();
    db.connect()->execute("KILL " + std::to_string(victim));
    EXPECT_THROW(c->open("select 1 as one"), DbError);
    EXPECT_TRUE(c->isBroken());
  }
  EXPECT_EQ(pool.idleCount("SERVER"), 0u);
  PooledConnection fresh = pool.acquire("SERVER");
  EXPECT_NE(fresh->open("select connection_id() as id")["id"].asInt(), victim);
}

// A locking read the server answers with a deadlock after it has sent the column definitions, so that the
// error arrives while the rows are read. The same statement, run again on the same session after the
// rollback, answers at once (it used to wait for the rest of the failed result, forever).
TEST(ServerSession, AStatementThatLostADeadlockRunsAgainOnTheSameSession) {
  if (ovdbtest::SkipWithoutMariaDb()) return;
  TestDatabase db(Backend::MariaDB);
  ConnectionDefinition def = db.definition();
  def.networkTimeout = std::chrono::seconds(10);  // a regression fails here instead of hanging the run
  auto setup = connect(def);
  setup->execute("create table t (n INTEGER primary key, v INTEGER not null) engine=InnoDB");
  for (int n = 1; n <= 9; ++n) setup->execute("insert into t (n, v) values (:n, 0)", {{"n", n}});
  // A range, not a key lookup: a lookup reads its row while the statement is planned, before any column
  // definition is sent, and the deadlock would end the execute itself.
  const std::string lockingRead = "select max(v) + 1 as next from t where n >= :n and n < :n + 1 for update";

  auto heavy = connect(def);  // changes more rows, so the server picks the other one as the victim
  auto victim = connect(def);
  for (auto* c : {heavy.get(), victim.get()}) c->execute("SET SESSION innodb_lock_wait_timeout = 20");
  const std::int64_t heavyId = heavy->open("select connection_id() as id")["id"].asInt();
  EXPECT_EQ(victim->open(lockingRead, {{"n", 9}})["next"].asInt(), 1);  // prepared and cached

  heavy->startTransaction();
  // One row at a time: on a table this small the server may scan it whole and lock every row.
  for (int n : {1, 3, 4, 5, 6, 7, 8}) heavy->execute("update t set v = v + 1 where n = :n", {{"n", n}});
  victim->startTransaction();
  victim->execute("update t set v = v + 1 where n = :n", {{"n", 2}});
  std::thread waiter([&] {
    try {
      heavy->open(lockingRead, {{"n", 2}});  // waits for the victim's row 2
      heavy->commit();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  });
  // The waiter's session stays in its command for as long as it waits for the lock.
  const Params waiting{{"ID", heavyId}};
  for (int i = 0;
       i < 400 && setup->count("select id from information_schema.processlist where id = :ID and command = 'Execute'",
                               waiting) == 0;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const std::size_t cached = victim->cachedStatementCount();
  try {
    victim->open(lockingRead, {{"n", 1}});  // closes the cycle
    ADD_FAILURE() << "no deadlock";
  } catch (const DbError& e) {
    EXPECT_EQ(e.code(), 1213) << e.what();
  }
  victim->rollback();
  waiter.join();
  EXPECT_FALSE(victim->isBroken());
  EXPECT_EQ(victim->cachedStatementCount(), cached - 1);  // the failed statement is prepared afresh

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(victim->open(lockingRead, {{"n", 1}})["next"].asInt(), 2);
  EXPECT_EQ(victim->open(lockingRead, {{"n", 2}})["next"].asInt(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// The server can end a transaction under a statement that still answers without an error (on a Galera
// cluster, another node's write aborts it while it sorts). A rollback run as a statement stands in for that
// here. The statement fails as a deadlock, the rest of the transaction is refused instead of committing row
// by row, and the session serves the next transaction.
TEST(ServerSession, AfterTheServerEndedTheTransactionNothingMoreOfItCommits) {
  if (ovdbtest::SkipWithoutMariaDb()) return;
  TestDatabase db(Backend::MariaDB);
  auto c = connect(db.definition());
  c->execute("create table t (n INTEGER primary key) engine=InnoDB");
  auto expectDeadlock = [](const std::function<void()>& statement, const char* what) {
    try {
      statement();
      ADD_FAILURE() << what << ": no error";
    } catch (const DbError& e) {
      EXPECT_EQ(e.code(), 1213) << what << ": " << e.what();
    }
  };
  c->startTransaction();
  c->execute("insert into t (n) values (1)");
  expectDeadlock([&] { c->execute("rollback"); }, "the statement the transaction ended under");
  expectDeadlock([&] { c->execute("insert into t (n) values (2)"); }, "a later statement");
  expectDeadlock([&] { c->commit(); }, "the commit");
  c->rollback();
  EXPECT_EQ(c->count("select n from t"), 0);
  EXPECT_FALSE(c->isBroken());

  // Reads in a transaction keep it; the next transaction commits as usual.
  c->startTransaction();
  EXPECT_EQ(c->count("select n from t"), 0);
  c->execute("insert into t (n) values (3)");
  c->commit();
  EXPECT_EQ(c->count("select n from t where n = 3"), 1);
}

// A server that stays silent longer than the network time-out: the request fails with the client's
// message, the session is broken, and the pool opens a fresh one for the next request.
TEST(ServerPool, ASessionPastItsNetworkTimeoutIsDropped) {
  if (ovdbtest::SkipWithoutMariaDb()) return;
  TestDatabase db(Backend::MariaDB);
  ConnectionPool pool;
  ConnectionDefinition def = db.definition();
  def.name = "SLOW";
  def.poolSize = 1;
  def.networkTimeout = std::chrono::seconds(1);
  pool.addDefinition(def);
  std::int64_t first = 0;
  {
    PooledConnection c = pool.acquire("SLOW");
    first = c->open("select connection_id() as id")["id"].asInt();
    const auto started = std::chrono::steady_clock::now();
    try {
      c->open("select sleep(4) as s");
      ADD_FAILURE() << "the read did not time out";
    } catch (const DbError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_TRUE(c->isBroken());
    EXPECT_THROW(c->open("select 1 as one"), DbError);  // at once, not after another time-out
  }
  EXPECT_EQ(pool.idleCount("SLOW"), 0u);
  PooledConnection fresh = pool.acquire("SLOW");
  EXPECT_NE(fresh->open("select connection_id() as id")["id"].asInt(), first);
}

// The SQL Server path through FreeTDS: no server runs here, so this shows that the driver is reached and that
// a refused connection comes back as a DbError with the driver's message (not a crash or a hang).
TEST(SqlServerOdbc, ARefusedConnectionIsAClearError) {
  int port = 0;
  {
    // A loopback port nobody listens on.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    close(fd);
  }
  ConnectionDefinition def = ConnectionDefinition::fromParameters(
      "OVCONNECTION", "DriverID=MSSQL\nDatabase=ov\nServer=127.0.0.1\nUser_Name=sa\nPassword=x;DATABASE=master}\n");
  def.port = port;
  auto started = std::chrono::steady_clock::now();
  try {
    connect(def);
    FAIL() << "connected to a closed port";
  } catch (const DbError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
    EXPECT_EQ(std::string(e.what()).find("x;DATABASE"), std::string::npos);  // the password is not echoed
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(SqliteFile, UsesWalJournalWithABoundOnItsFile) {
  TestDatabase db(Backend::SQLite);
  auto c = db.connect();
  EXPECT_EQ(c->open("PRAGMA journal_mode")[0].asText(), "wal");
  EXPECT_EQ(c->open("PRAGMA journal_size_limit")[0].asInt(), 16 * 1024 * 1024);
}

// Readers that never pause (a crowd of clients) keep SQLite's own checkpoint from ever finishing, and the log
// from ever starting again: without a checkpoint that waits for them, every commit makes the -wal file larger.
// The writers rewrite the same rows (about 1 MB a commit), so that the database itself stays small.
TEST(SqliteFile, TheLogStaysBoundedWhileReadersNeverPauseAndWritersCommit) {
  TestDatabase db(Backend::SQLite);
  constexpr int kRows = 64;
  constexpr std::int64_t kRowBytes = 16 * 1024;
  constexpr std::int64_t kToWrite = 128 * 1024 * 1024;
  {
    auto c = db.connect();
    c->execute("create table rows (id INTEGER primary key, payload BLOB)");
    for (int i = 0; i < kRows; ++i) c->execute("insert into rows (id, payload) values (:I, zeroblob(1))", {{"I", i}});
  }
  const std::filesystem::path wal = db.definition().database + "-wal";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::atomic<bool> stop{false}, failed{false};
  std::atomic<std::int64_t> written{0}, reads{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < 8; ++r) {
    threads.emplace_back([&] {
      try {
        auto c = db.connect();
        while (!stop) {
          c->open("select max(id), length(payload) from rows where id = 7");
          ++reads;
        }
      } catch (const std::exception&) {
        failed = true;
      }
    });
  }
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      try {
        auto c = db.connect();
        for (int round = 0; !stop; ++round) {
          const Value payload = Value::blob(std::string(kRowBytes, static_cast<char>('a' + (round + w) % 26)));
          Transaction tx(*c);
          for (int i = 0; i < kRows; ++i)
            c->execute("update rows set payload = :P where id = :I", {{"P", payload}, {"I", i}});
          tx.commit();
          written += kRows * kRowBytes;
        }
      } catch (const std::exception&) {
        failed = true;
      }
    });
  }
  std::uintmax_t largest = 0;
  while (written < kToWrite && std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(wal, ec);
    if (!ec) largest = std::max(largest, size);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_FALSE(failed);
  // The test means something only when the writers wrote well past the bound.
  ASSERT_GE(written, kToWrite * 3 / 4) << reads << " reads, largest -wal file " << largest;
  EXPECT_LE(largest, 64u * 1024 * 1024) << "largest -wal file; " << written << " bytes written, " << reads << " reads";
  EXPECT_LE(std::filesystem::file_size(db.definition().database), 4u * 1024 * 1024);
}

TEST(SqliteFile, AWriterKilledInTheMiddleOfATransactionLeavesNoHalfWrittenRows) {
  TestDatabase db(Backend::SQLite);
  {
    auto c = db.connect();
    c->execute("create table orders (id INTEGER primary key, batch INTEGER not null, payload TEXT)");
    Transaction tx(*c);
    for (int i = 0; i < 100; ++i)
      c->execute("insert into orders (batch, payload) values (1, :p)", {{"p", std::string(200, 'a')}});
    tx.commit();
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer: a second batch, never committed; tells the parent once half of it is written.
    close(ready[0]);
    try {
      auto c = db.connect();
      c->startTransaction();
      for (int i = 0; i < 5000; ++i) {
        c->execute("insert into orders (batch, payload) values (2, :p)", {{"p", std::string(200, 'b')}});
        if (i == 2500) {
          char x = 1;
          if (write(ready[1], &x, 1) != 1) _exit(2);
          for (;;) pause();
        }
      }
    } catch (...) {}
    _exit(1);
  }
  close(ready[1]);
  char x = 0;
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  auto c = db.connect();
  EXPECT_EQ(c->open("PRAGMA integrity_check")[0].asText(), "ok");
  EXPECT_EQ(c->count("select id from orders where batch = 1"), 100);
  EXPECT_EQ(c->count("select id from orders where batch = 2"), 0);
  // And the file takes writes again (no lock left behind).
  EXPECT_EQ(c->execute("insert into orders (batch) values (3)"), 1);
}

}  // namespace
