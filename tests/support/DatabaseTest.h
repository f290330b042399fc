// A fresh database of its own per test with the product's schema (a SQLite file; MariaDB too when
// tests/mariadb.sh exported OV_TEST_MARIADB_*), registered in the connection pool under the names a test asks
// for; rows put in with bound values, and web contexts of logged users as the token fills them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/DatabaseSetup.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionPool.h"
#include "platform/web/WebContext.h"
#include "tests/support/Keys.h"
#include "tests/support/TestDatabase.h"

namespace ovtest {

// The database tests with the product's schema on the backend of the parameter.
class DatabaseTest : public ovdbtest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (!IsSkipped()) schema::CreateSchema(*db_, false);
  }
  void TearDown() override {
    for (const std::string& name : registered_) platform::db::ConnectionPool::instance().removeDefinition(name);
    registered_.clear();
    DriverTest::TearDown();
  }

  // The test's database as the pooled connection definition `name` (replacing one of that name), removed
  // again after the test. Without a name: a name of this test's own.
  std::string RegisterConnection(std::string name = {}) {
    if (name.empty()) name = "OVTEST" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    platform::db::ConnectionDefinition definition = database_->definition();
    definition.name = name;
    platform::db::ConnectionPool::instance().removeDefinition(name);
    platform::db::ConnectionPool::instance().addDefinition(definition);
    registered_.push_back(name);
    return name;
  }

 private:
  std::vector<std::string> registered_;
};

#define OV_INSTANTIATE_BACKENDS(Suite)                                                                                \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(ovdbtest::Backend::SQLite, ovdbtest::Backend::MariaDB), \
                           ovdbtest::backendParamName)

inline void Exec(platform::db::Connection& connection, const std::string& sql,
                 const platform::db::Params& params = {}) {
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

}  // namespace ovtest
