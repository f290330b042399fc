#pragma once
// The database backends the driver tests run on: a SQLite file in a temporary folder always; MariaDB
// (libmariadb) and ODBC (MariaDB's ODBC driver through unixODBC) when tests/mariadb.sh exported
// OV_TEST_MARIADB_*. Each test gets a fresh database of its own, so tests run in parallel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/db/Connection.h"

namespace ovdbtest {

enum class Backend { SQLite, MariaDB, Odbc };

inline const char* backendName(Backend b) {
  switch (b) {
    case Backend::SQLite: return "SQLite";
    case Backend::MariaDB: return "MariaDB";
    case Backend::Odbc: return "OdbcMariaDB";
  }
  return "?";
}

// Names the backend in test names and messages ("… # GetParam() = MariaDB").
inline void PrintTo(Backend b, std::ostream* os) { *os << backendName(b); }

inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

inline bool mariaDbAvailable() { return !env("OV_TEST_MARIADB_USER").empty(); }

// Skips the running test, saying why, when no MariaDB server was started for the run; true when it did. In a
// test body or SetUp: `if (ovdbtest::SkipWithoutMariaDb()) return;`. scripts/run-tests.sh always starts one.
inline bool SkipWithoutMariaDb() {
  if (mariaDbAvailable()) return false;
  [] {
    GTEST_SKIP() << "no MariaDB server for this run (OV_TEST_MARIADB_* not set): start one with "
                    "`eval \"$(tests/mariadb.sh start)\"`, as scripts/run-tests.sh does";
  }();
  return true;
}

// Owns the per-test database: a SQLite file in a temporary folder, or a MariaDB database dropped at the end.
class TestDatabase {
 public:
  explicit TestDatabase(Backend backend) : backend_(backend) {
    static std::atomic<int> counter{0};
    std::string unique = std::to_string(::getpid()) + "_" + std::to_string(counter++);
    if (backend == Backend::SQLite) {
      // A folder of its own even where a killed run of a process with the same id left one behind.
      std::string pattern = (std::filesystem::temp_directory_path() / ("ovdb_test_" + unique + "_XXXXXX")).string();
      if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for the test database");
      dir_ = pattern;
      definition_.name = "TEST";
      definition_.driver = "SQLITE";
      definition_.database = (dir_ / "test.db").string();
      definition_.createDatabase = true;
      return;
    }
    name_ = "ovdbt_" + unique;
    platform::db::ConnectionDefinition admin = mariaDbDefinition("");
    auto c = platform::db::connect(admin);
    c->execute("DROP DATABASE IF EXISTS " + name_);  // left by a killed run of a process with the same id
    c->execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    definition_ = backend == Backend::MariaDB ? mariaDbDefinition(name_) : odbcDefinition(name_);
  }

  ~TestDatabase() {
    if (backend_ == Backend::SQLite) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    } else {
      try {
        platform::db::connect(mariaDbDefinition(""))->execute("DROP DATABASE IF EXISTS " + name_);
      } catch (...) {}
    }
  }

  const platform::db::ConnectionDefinition& definition() const { return definition_; }
  std::unique_ptr<platform::db::Connection> connect() const { return platform::db::connect(definition_); }
  const std::filesystem::path& folder() const { return dir_; }

  static platform::db::ConnectionDefinition mariaDbDefinition(const std::string& database) {
    platform::db::ConnectionDefinition d;
    d.name = "TEST";
    d.driver = "MYSQL";
    d.server = env("OV_TEST_MARIADB_HOST");
    d.port = std::atoi(env("OV_TEST_MARIADB_PORT").c_str());
    d.user = env("OV_TEST_MARIADB_USER");
    d.password = env("OV_TEST_MARIADB_PASSWORD");
    d.database = database;
    if (!env("OV_TEST_MARIADB_SOCKET").empty()) d.options["Socket"] = env("OV_TEST_MARIADB_SOCKET");
    return d;
  }

  static platform::db::ConnectionDefinition odbcDefinition(const std::string& database) {
    platform::db::ConnectionDefinition d;
    d.name = "TEST";
    d.driver = "MSSQL";
    d.database = database;
    d.options["Dialect"] = "MYSQL";
    d.options["ConnectionString"] = "DRIVER={" + env("OV_TEST_ODBC_DRIVER") +
                                    "};SERVER=" + env("OV_TEST_MARIADB_HOST") + ";PORT=" + env("OV_TEST_MARIADB_PORT") +
                                    ";DATABASE=" + database + ";UID=" + env("OV_TEST_MARIADB_USER") + ";PWD={" +
                                    env("OV_TEST_MARIADB_PASSWORD") + "};OPTION=2";  // 2: found rows
    return d;
  }

 private:
  Backend backend_;
  std::filesystem::path dir_;
  std::string name_;
  platform::db::ConnectionDefinition definition_;
};

// The one base of the tests that run once per database kind: a fresh database of the test's own on the
// backend of the parameter (instantiate with OVDB_INSTANTIATE or OV_INSTANTIATE_BACKENDS); the server backends
// skip, saying why, where no server was started for the run.
class DriverTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() != Backend::SQLite && SkipWithoutMariaDb()) return;
    if (GetParam() == Backend::Odbc && env("OV_TEST_ODBC_DRIVER").empty())
      GTEST_SKIP() << "no MariaDB ODBC driver installed: tests/mariadb.sh set no OV_TEST_ODBC_DRIVER";
    database_ = std::make_unique<TestDatabase>(GetParam());
    db_ = database_->connect();
  }
  void TearDown() override {
    db_.reset();
    database_.reset();
  }

  platform::db::Connection& conn() { return *db_; }
  TestDatabase& db() { return *database_; }

  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<platform::db::Connection> db_;
};

inline std::string backendParamName(const ::testing::TestParamInfo<Backend>& info) { return backendName(info.param); }

#define OVDB_INSTANTIATE(Suite)                                                                          \
  INSTANTIATE_TEST_SUITE_P(                                                                              \
      Backends, Suite,                                                                                   \
      ::testing::Values(ovdbtest::Backend::SQLite, ovdbtest::Backend::MariaDB, ovdbtest::Backend::Odbc), \
      ovdbtest::backendParamName)

}  // namespace ovdbtest
