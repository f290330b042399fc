// Shared set-up of the rights, visibility and login tests: a real database with the product's schema
// (a SQLite file in a temporary folder; MariaDB too when the test script exported OV_TEST_MARIADB_*), rows
// put in with bound values, and web contexts of logged users as the token would fill them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/DatabaseSetup.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionDefinition.h"
#include "platform/web/WebContext.h"

namespace authtest {

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The database kinds these tests run on here.
inline std::vector<std::string> DatabaseKinds() {
  std::vector<std::string> kinds{"SQLITE"};
  if (!Env("OV_TEST_MARIADB_DATABASE").empty()) kinds.push_back("MYSQL");
  return kinds;
}

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("ovauth-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The definition of a fresh database of the given kind. MariaDB tests share the one test database, so
// the schema is replaced each time.
inline platform::db::ConnectionDefinition Definition(const std::string& kind, const TempFolder& folder,
                                                     const std::string& name = "OVAUTHTEST") {
  platform::db::ConnectionDefinition definition;
  definition.name = name;
  definition.driver = kind;
  if (kind == "SQLITE") {
    definition.database = (folder.path() / "ov.sqlite").string();
  } else {
    definition.database = Env("OV_TEST_MARIADB_DATABASE");
    definition.server = Env("OV_TEST_MARIADB_HOST");
    if (!Env("OV_TEST_MARIADB_PORT").empty()) definition.port = std::stoi(Env("OV_TEST_MARIADB_PORT"));
    definition.user = Env("OV_TEST_MARIADB_USER");
    definition.password = Env("OV_TEST_MARIADB_PASSWORD");
    if (!Env("OV_TEST_MARIADB_SOCKET").empty()) definition.options["Socket"] = Env("OV_TEST_MARIADB_SOCKET");
  }
  return definition;
}

// Opens the database and lays down the schema with its seed rows.
inline std::unique_ptr<platform::db::Connection> CreateDatabase(const platform::db::ConnectionDefinition& definition) {
  auto connection = platform::db::connect(definition);
  schema::CreateSchema(*connection, true);
  return connection;
}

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

// Deterministic test keys: "{00000000-0000-0000-0000-0000000000NN}" with a letter for readability.
inline std::string Key(char kind, int number) {
  char text[40];
  std::snprintf(text, sizeof text, "{%c0000000-0000-4000-8000-%012d}", kind, number);
  return text;
}

}  // namespace authtest
