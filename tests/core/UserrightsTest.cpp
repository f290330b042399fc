// The rights table and the rights checks, on a real database with the product's schema.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/db/Error.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "tests/support/DatabaseTest.h"

using ovtest::Exec;
using ovtest::Key;

TEST(UserrightsTable, HoldsEachKnownRightOnceAsAnUpperCaseBracedGuid) {
  std::set<std::string_view> seen;
  for (auto right : UserrightGuids) {
    EXPECT_TRUE(seen.insert(right).second) << "twice: " << right;
    ASSERT_EQ(right.size(), 38u) << right;
    EXPECT_EQ(right.front(), '{');
    EXPECT_EQ(right.back(), '}');
    for (char c : right) EXPECT_FALSE(c >= 'a' && c <= 'z') << right;
  }
  EXPECT_EQ(UserrightGuids.front(), "{A894C07D-2741-4709-9FBE-A256DFC8F11E}");
  EXPECT_EQ(UserrightGuids[45], "{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}");
  EXPECT_EQ(UserrightGuids.back(), "{D9970138-EB61-4684-88FF-DB4A877A4411}");
  // Every right a check or an implication names is a known right.
  for (const auto& pair : ImpliedUserrights) {
    EXPECT_TRUE(seen.count(pair.asked)) << pair.asked;
    EXPECT_TRUE(seen.count(pair.impliedBy)) << pair.impliedBy;
  }
  for (auto right : UsersVisibilityRights) EXPECT_TRUE(seen.count(right));
  EXPECT_FALSE(seen.count(Userright::AdministratorsGroup));
}

TEST(UserrightsTable, ImpliedRightsFollowViewEditAddOneStep) {
  EXPECT_EQ(ImpliedUserright(Userright::ClientsView), Userright::ClientsEdit);
  EXPECT_EQ(ImpliedUserright(Userright::ClientsEdit), Userright::ClientsAdd);
  EXPECT_EQ(ImpliedUserright(Userright::ClientsAdd), "");
  EXPECT_EQ(ImpliedUserright("{8e8b55ed-2e21-4c03-923d-adf737765737}"), Userright::ClientsEdit);

  TOVRightCondition condition;
  AddRightCondition(condition, Userright::NotesView);
  AddRightCondition(condition, "");
  AddRightCondition(condition, Userright::Reports);
  EXPECT_EQ(condition.text, "ugr.right_nr = :RIGHT0 or ugr.right_nr = :RIGHT1 or ugr.right_nr = :RIGHT2");
  EXPECT_EQ(condition.values,
            (std::vector<std::string>{std::string(Userright::NotesView), std::string(Userright::NotesEdit),
                                      std::string(Userright::Reports)}));
}

namespace {

const std::string kAdder = Key('A', 1);         // group "adders": clients add, reports
const std::string kAdminFlag = Key('A', 2);     // users.admin = 1, no groups
const std::string kAdminGroup = Key('A', 3);    // member of the administrators group only
const std::string kDeletedUser = Key('A', 4);   // soft-deleted, member of "adders"
const std::string kLeftGroup = Key('A', 5);     // membership of "adders" soft-deleted
const std::string kRevoked = Key('A', 6);       // member of "revoked" whose only grant is soft-deleted
const std::string kNobody = Key('A', 7);        // no groups
const std::string kDeletedAdmin = Key('A', 8);  // admin = 1 but soft-deleted
const std::string kAdders = Key('B', 1);
const std::string kRevokedGroup = Key('B', 2);

class UserrightsChecks : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    ovtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    auto user = [&](const std::string& nr, int admin, bool deleted) {
      Exec(*db_,
           "insert into users (user_nr, shortcut, admin, active, loginmode, storniert) values (:NR, :SC, :ADMIN, 1, 3, "
           ":DEL)",
           {{"NR", nr},
            {"SC", nr.substr(30, 7)},
            {"ADMIN", admin},
            {"DEL", deleted ? platform::db::Value(platform::db::DateTime{2024, 1, 1}) : platform::db::Value::null()}});
    };
    user(kAdder, 0, false);
    user(kAdminFlag, 1, false);
    user(kAdminGroup, 0, false);
    user(kDeletedUser, 0, true);
    user(kLeftGroup, 0, false);
    user(kRevoked, 0, false);
    user(kNobody, 0, false);
    user(kDeletedAdmin, 1, true);
    int row = 0;
    auto member = [&](const std::string& userNr, const std::string& group, bool deleted) {
      Exec(*db_,
           "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr, storniert) values (:NR, :U, :G, :DEL)",
           {{"NR", Key('C', ++row)},
            {"U", userNr},
            {"G", group},
            {"DEL", deleted ? platform::db::Value(platform::db::DateTime{2024, 1, 1}) : platform::db::Value::null()}});
    };
    member(kAdder, kAdders, false);
    member(kAdminGroup, std::string(Userright::AdministratorsGroup), false);
    member(kDeletedUser, kAdders, false);
    member(kLeftGroup, kAdders, true);
    member(kRevoked, kRevokedGroup, false);
    auto grant = [&](const std::string& group, std::string_view right, bool deleted) {
      Exec(*db_,
           "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr, storniert) values (:NR, :G, :R, "
           ":DEL)",
           {{"NR", Key('D', ++row)},
            {"G", group},
            {"R", std::string(right)},
            {"DEL", deleted ? platform::db::Value(platform::db::DateTime{2024, 1, 1}) : platform::db::Value::null()}});
    };
    grant(kAdders, Userright::ClientsAdd, false);
    grant(kAdders, Userright::Reports, false);
    grant(kRevokedGroup, Userright::ClientsAdd, true);
  }
};

struct AnyOfCase {
  const char* what;
  std::string user;
  std::vector<std::string> rights;
  bool expected;
};

}  // namespace

TEST_P(UserrightsChecks, AnyOfCheckFollowsGroupsImpliedRightsAdministratorsAndAdminFlag) {
  const std::string add(Userright::ClientsAdd), edit(Userright::ClientsEdit), view(Userright::ClientsView);
  const std::vector<AnyOfCase> cases = {
      {"granted right", kAdder, {add}, true},
      {"edit implied by add (one step)", kAdder, {edit}, true},
      {"view needs two steps from add", kAdder, {view}, false},
      {"any one of several", kAdder, {std::string(Userright::TasksAdd), std::string(Userright::Reports)}, true},
      {"right not granted", kAdder, {std::string(Userright::TasksAdd)}, false},
      {"admin flag", kAdminFlag, {std::string(Userright::UsersDelete)}, true},
      {"administrators group", kAdminGroup, {std::string(Userright::UsersDelete)}, true},
      {"soft-deleted user", kDeletedUser, {add}, false},
      {"soft-deleted membership", kLeftGroup, {add}, false},
      {"soft-deleted grant", kRevoked, {add}, false},
      {"soft-deleted admin", kDeletedAdmin, {add}, false},
      {"no groups", kNobody, {add}, false},
      // Kept as the product has it: a list of only empty rights asks for "any right at all".
      {"only empty rights, user with some right", kAdder, {"", ""}, true},
      {"only empty rights, user without rights", kNobody, {""}, false},
      {"a quote in the right is a value, not SQL", kAdder, {"x' or '1'='1"}, false},
  };
  for (const auto& c : cases) {
    auto context = ovtest::LoggedIn(c.user);
    EXPECT_EQ(HasUserrights(*db_, context.get(), c.rights), c.expected) << c.what;
    EXPECT_EQ(CheckUserrights(*db_, context.get(), c.rights, "", false), c.expected) << c.what;
    // The same with the user named explicitly by a caller without a session.
    EXPECT_EQ(HasUserrights(*db_, nullptr, c.rights, c.user), c.expected) << c.what;
    if (!c.expected) {
      try {
        CheckUserrights(*db_, context.get(), c.rights);
        ADD_FAILURE() << c.what << ": no error raised";
      } catch (const EServiceRefused& e) {
        EXPECT_STREQ(e.what(), "You dont have the neccessary access rights for this operation.") << c.what;
      }
    }
  }
}

TEST_P(UserrightsChecks, SingleCheckCountsOnlyGroupGrants) {
  auto check = [&](const std::string& user, std::string_view right) {
    auto context = ovtest::LoggedIn(user);
    return CheckUserright(*db_, context.get(), right, "", false);
  };
  EXPECT_TRUE(check(kAdder, Userright::ClientsAdd));
  EXPECT_FALSE(check(kAdder, Userright::ClientsEdit)) << "no implied rights";
  EXPECT_FALSE(check(kAdminGroup, Userright::ClientsAdd)) << "administrators group does not count here";
  EXPECT_FALSE(check(kAdminFlag, Userright::ClientsAdd)) << "admin flag does not count here";
  EXPECT_TRUE(check(kDeletedUser, Userright::ClientsAdd)) << "the single check does not read users";
  EXPECT_FALSE(check(kLeftGroup, Userright::ClientsAdd));
  EXPECT_FALSE(check(kRevoked, Userright::ClientsAdd));

  auto context = ovtest::LoggedIn(kNobody);
  try {
    CheckUserright(*db_, context.get(), Userright::Reports);
    ADD_FAILURE() << "no error raised";
  } catch (const EServiceRefused& e) {
    EXPECT_EQ(std::string(e.what()), "You dont have the neccessary access rights for this operation. right_nr: " +
                                         std::string(Userright::Reports));
  }
  try {
    CheckUserright(*db_, context.get(), "");
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "CheckUserright: Right_nr missing");
  }
}

TEST_P(UserrightsChecks, VisibilityShortcutsAskTheirOwnRights) {
  const std::string workgroupTimes(Userright::TimesSeeWorkgroupsInChargeByProject);
  Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:NR, :G, :R)",
       {{"NR", Key('E', 1)}, {"G", kAdders}, {"R", workgroupTimes}});
  auto adder = ovtest::LoggedIn(kAdder);
  EXPECT_FALSE(HasTasksVisibilityRight(*db_, adder.get()));
  EXPECT_FALSE(HasProjectitemsVisibilityRight(*db_, adder.get()));
  EXPECT_FALSE(HasClientsVisibilityRight(*db_, adder.get()));
  EXPECT_FALSE(HasProjectsVisibilityRight(*db_, adder.get()));
  EXPECT_FALSE(HasUsersVisibilityRight(*db_, adder.get()));
  auto admin = ovtest::LoggedIn(kAdminGroup);
  EXPECT_TRUE(HasUsersVisibilityRight(*db_, admin.get()));
}

// A request's data module asks each check once: what it read holds for the rest of the request, until a write
// of the users, groups, memberships or rights goes through a data module. An outcome read inside a transaction
// is not kept, as the transaction may be rolled back.
TEST_P(UserrightsChecks, ADataModuleAsksEachCheckOnceUntilARightsWrite) {
  const std::string definition = RegisterConnection();
  TdmMain dm(definition);
  platform::db::Connection& connection = dm.Connection();
  auto adder = ovtest::LoggedIn(kAdder);
  auto nobody = ovtest::LoggedIn(kNobody);
  const TOVRightList reports{std::string(Userright::Reports)};
  auto anyOf = [&](const std::unique_ptr<platform::web::WebContext>& context) {
    return HasUserrights(connection, context.get(), reports);
  };
  auto single = [&](const std::unique_ptr<platform::web::WebContext>& context) {
    return CheckUserright(connection, context.get(), Userright::Reports, "", false);
  };
  ASSERT_TRUE(anyOf(adder));
  ASSERT_TRUE(single(adder));
  ASSERT_FALSE(anyOf(nobody));

  // Revoked on a connection of no data module: the request keeps what it read, a new one reads anew.
  Exec(*db_, "update usergrouprights set storniert = :NOW where usergroup_nr = :G",
       {{"G", kAdders}, {"NOW", platform::db::Value(platform::db::DateTime{2024, 1, 1})}});
  EXPECT_TRUE(anyOf(adder));
  EXPECT_TRUE(single(adder));
  {
    TdmMain next(definition);
    EXPECT_FALSE(HasUserrights(next.Connection(), adder.get(), reports));
    EXPECT_FALSE(CheckUserright(next.Connection(), adder.get(), Userright::Reports, "", false));
  }
  // A write of another table keeps the outcomes; one naming a rights table, even changing no row, drops them.
  connection.execute("update times set comment = null where times_nr = 'none'");
  EXPECT_TRUE(anyOf(adder));
  connection.execute("update usergrouprights set storniert = storniert where usergroup_nr = 'none'");
  EXPECT_FALSE(anyOf(adder));
  EXPECT_FALSE(single(adder));
  EXPECT_THROW(CheckUserrights(connection, adder.get(), reports), EServiceRefused);

  // Made a member inside a transaction that is rolled back: the check inside sees the membership, the one
  // after the rollback does not.
  connection.startTransaction();
  connection.execute("insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:NR, :U, :G)",
                     {{"NR", Key('E', 2)}, {"U", kNobody}, {"G", std::string(Userright::AdministratorsGroup)}});
  EXPECT_TRUE(anyOf(nobody));
  connection.rollback();
  EXPECT_FALSE(anyOf(nobody));
}

OV_INSTANTIATE_BACKENDS(UserrightsChecks);

TEST(UserrightsAdminSession, PassesWithoutAskingTheDatabase) {
  // A database without any table: any statement would fail.
  ovdbtest::TestDatabase database(ovdbtest::Backend::SQLite);
  auto empty = database.connect();
  auto admin = ovtest::LoggedIn(Key('A', 9), true);
  EXPECT_TRUE(CheckUserright(*empty, admin.get(), Userright::UsersDelete));
  EXPECT_TRUE(CheckUserright(*empty, admin.get(), ""));
  EXPECT_TRUE(CheckUserrights(*empty, admin.get(), {Userright::UsersDelete}));
  EXPECT_TRUE(HasTasksVisibilityRight(*empty, admin.get()));
  auto plain = ovtest::LoggedIn(Key('A', 9), false);
  // Anyone else's rights are read from the database, which holds no tables here.
  EXPECT_THROW(CheckUserrights(*empty, plain.get(), {Userright::UsersDelete}), platform::db::DbError);
}
