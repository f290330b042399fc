// Shared set-up of the rights, visibility, base-class and login tests: a fresh database of its own per test
// with the product's schema (a SQLite file; MariaDB too when tests/mariadb.sh exported OV_TEST_MARIADB_*),
// rows put in with bound values, and web contexts of logged users as the token fills them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "db/DatabaseSetup.h"
#include "platform/db/Connection.h"
#include "platform/web/WebContext.h"
#include "tests/db/DbTestBackends.h"

namespace authtest {

// Base of the tests that run once per database kind.
class DatabaseTest : public ::testing::TestWithParam<ovdbtest::Backend> {
 protected:
  void SetUp() override {
    if (GetParam() != ovdbtest::Backend::SQLite && !ovdbtest::mariaDbAvailable())
      GTEST_SKIP() << "OV_TEST_MARIADB_* not set: start a server with `eval $(tests/mariadb.sh start)`";
    database_ = std::make_unique<ovdbtest::TestDatabase>(GetParam());
    db_ = database_->connect();
    schema::CreateSchema(*db_, false);
  }
  void TearDown() override {
    db_.reset();
    database_.reset();
  }

  std::unique_ptr<ovdbtest::TestDatabase> database_;
  std::unique_ptr<platform::db::Connection> db_;
};

#define AUTH_INSTANTIATE(Suite)                                                                     \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                         \
                           ::testing::Values(ovdbtest::Backend::SQLite, ovdbtest::Backend::MariaDB), \
                           ovdbtest::backendParamName)

inline void Exec(platform::db::Connection& connection, const std::string& sql, const platform::db::Params& params = {}) {
  connection.execute(sql, params);
}

// A request of a logged user whose token carried these session values.
inline std::unique_ptr<platform::web::WebContext> LoggedIn(const std::string& userNr, bool admin = false,
                                                           int workgroupMode = 0,
                                                           const std::string& mainWorkgroupNr = {}) {
  auto context = std::make_unique<platform::web::WebContext>();
  auto& user = context->loggedUser();
  user.userName = "test";
  user.customData["ovuser_nr"] = userNr;
  user.customData["ovusername"] = "Test User";
  user.customData["ovsecuritylevel"] = "0";
  user.customData["ovisadmin"] = admin ? "1" : "0";
  user.customData["ovmainworkgroup_nr"] = mainWorkgroupNr;
  user.customData["ovworkgroupmode"] = std::to_string(workgroupMode);
  return context;
}

// Deterministic test keys "{K0000000-0000-4000-8000-0000000000NN}"; the kind is a hexadecimal letter that
// tells the tables apart when a test fails.
inline std::string Key(char kind, int number) {
  char text[48];
  std::snprintf(text, sizeof text, "{%c0000000-0000-4000-8000-%012d}", kind, number);
  return text;
}

}  // namespace authtest
