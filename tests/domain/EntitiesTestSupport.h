// Shared set-up of the projects, tasks and users tests: a fresh database per test (SQLite; MariaDB too when
// tests/mariadb.sh exported OV_TEST_MARIADB_*), a data module on it, seeded users with rights through their
// own user groups, and contexts of logged users.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/db/ConnectionPool.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/Passwords.h"

namespace entitytest {

using ovtest::Exec;
using ovtest::Key;
using Keys = std::set<std::string>;

class EntitiesTest : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    ovtest::LowerBcryptCost();
    pin_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 6, 11, 10, 30));
    ovtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    connection_ = RegisterConnection();
    dm_ = std::make_unique<TdmMain>(connection_);
  }
  void TearDown() override {
    dm_.reset();
    ovtest::DatabaseTest::TearDown();
    pin_.reset();
  }

  void User(const std::string& nr, const std::string& shortcut, const std::string& firstname = "First",
            const std::string& lastname = "Last", int persnr = 0, int active = 1,
            const std::string& mainWorkgroup = std::string(kOVEmptyGuid)) {
    Exec(*db_,
         "insert into users (user_nr, shortcut, firstname, lastname, persnr, active, admin, loginmode, securitylevel,"
         " mainworkgroup_nr) values (:NR, :SC, :FN, :LN, :PN, :ACT, 0, 3, 0, :WG)",
         {{"NR", nr},
          {"SC", shortcut},
          {"FN", firstname},
          {"LN", lastname},
          {"PN", persnr},
          {"ACT", active},
          {"WG", mainWorkgroup}});
  }

  // Gives the user the rights through a user group of his own.
  void Grant(const std::string& user, std::initializer_list<std::string_view> rights) {
    const std::string group = Key('9', ++rows_);
    Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'G')", {{"G", group}});
    Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
         {{"K", Key('8', ++rows_)}, {"U", user}, {"G", group}});
    for (std::string_view right : rights) {
      Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", Key('7', ++rows_)}, {"G", group}, {"R", std::string(right)}});
    }
  }

  void Member(const std::string& user, const std::string& workgroup) {
    Exec(*db_, "insert into workgroupusers (workgroupuser_nr, workgroup_nr, user_nr) values (:K, :W, :U)",
         {{"K", Key('6', ++rows_)}, {"W", workgroup}, {"U", user}});
  }
  void Assign(const std::string& user, const std::string& project, int favourite = 0) {
    Exec(*db_,
         "insert into userprojects (userproject_nr, user_nr, project_nr, favouritecounter) values (:K, :U, :P, :F)",
         {{"K", Key('5', ++rows_)}, {"U", user}, {"P", project}, {"F", favourite}});
  }
  void WorkgroupProject(const std::string& workgroup, const std::string& project) {
    Exec(*db_, "insert into workgroupprojects (workgroupproject_nr, workgroup_nr, project_nr) values (:K, :W, :P)",
         {{"K", Key('4', ++rows_)}, {"W", workgroup}, {"P", project}});
  }

  // The texts of one column of every row.
  static Keys Column(const platform::db::Query& query, std::string_view field) {
    Keys keys;
    const int index = query.fieldIndex(field);
    EXPECT_GE(index, 0) << "no field " << field;
    if (index < 0) return keys;
    for (const auto& row : query.rows()) keys.insert(row[static_cast<std::size_t>(index)].asText());
    return keys;
  }
  std::string Text(const std::string& sql, const platform::db::Params& params = {}) {
    platform::db::Query query = db_->open(sql, params);
    return query.eof() || query.value(0).isNull() ? "<null>" : query.value(0).asText();
  }
  std::int64_t Number(const std::string& sql, const platform::db::Params& params = {}) {
    platform::db::Query query = db_->open(sql, params);
    return query.eof() || query.value(0).isNull() ? -1 : query.value(0).asInt();
  }

  std::unique_ptr<TOVClockPin> pin_;
  std::string connection_;  // the pooled name of the test's database
  std::unique_ptr<TdmMain> dm_;
  int rows_ = 0;
};

}  // namespace entitytest
