// The users service on seeded data, on SQLite and MariaDB: add (forced defaults, default group, the initial
// password as a salted hash that then logs in through the login handler, unique login names, no admin flag
// from a non-admin), update (never the password, the membership diff, no self-made administrators), the
// self read, delete refusals, the list with its filters and visibility, that no answer carries a hash, and the
// password an administrator sets outside any request under the password rules of the system record.
#include "server/domain/Service.Users.h"

#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

#include "common/vxSettings.h"
#include "server/host/CustomAuth.h"
#include "server/core/OVUserrights.h"
#include "tests/domain/EntitiesTestSupport.h"

using namespace entitytest;

namespace users_service_test {

const std::string kAdmin = Key('A', 1);   // admin session
const std::string kEditor = Key('A', 2);  // add and edit users, sees all users
const std::string kPlain = Key('A', 3);   // no rights
const std::string kMaier = Key('A', 4);
const std::string kGone = Key('A', 5);  // inactive
// The list leaves this user out unless showovadmin is set.
const std::string kOvAdmin(kOVAdminUserNr);
// Four groups for the membership diff: A stays, B is revived, C is removed and D is added.
const std::string kGA = Key('B', 1), kGB = Key('B', 2), kGC = Key('B', 3), kGD = Key('B', 4);
// The one project; only kMaier is assigned to it.
const std::string kProject = Key('E', 1);

class UsersService : public EntitiesTest {
 protected:
  // Seeds six users, the editor's rights, four groups and one project with kMaier on it, before
  // each test.
  void SetUp() override {
    EntitiesTest::SetUp();
    if (IsSkipped()) return;
    User(kAdmin, "ADMIN", "Ada", "Zed", 1);
    User(kEditor, "EDITOR", "Ed", "Itor", 2);
    User(kPlain, "PLAIN", "Pia", "Lain", 3);
    // kMaier's 1234 is what the list's personnel-number case finds by the text "1234".
    User(kMaier, "MAI", "Tom", "Maier", 1234);
    // The extra 0 makes kGone inactive; no list case shows him, yet his login name still blocks a
    // new user.
    User(kGone, "GONE", "Gon", "Maiden", 5, 0);
    User(kOvAdmin, "OVADMIN", "Ov", "Admin", 6);
    Grant(kEditor, {Userright::UsersAdd, Userright::UsersEdit, Userright::UsersView, Userright::UsersSeeAll});
    for (const auto& g : {kGA, kGB, kGC, kGD})
      Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'G')", {{"G", g}});
    // The project names itself as its parent.
    Exec(*db_, "insert into projects (project_nr, parent_project_nr, projectname) values (:P, :P, 'P')",
         {{"P", kProject}});
    // The delete test checks that this assignment stays live after kMaier is deleted.
    Assign(kMaier, kProject);
  }

  // Makes a new service bound to `context` on each call; the context must outlive it.
  std::unique_ptr<TUsersService> Service(platform::web::WebContext* context) {
    auto service = std::make_unique<TUsersService>(dm_.get());
    service->SetContext(context);
    return service;
  }
  // Fails when the dumped JSON holds the word "password" or the "$2a$" prefix of a bcrypt hash,
  // whatever field it is in.
  static void ExpectNoHash(const nlohmann::ordered_json& json) {
    const std::string text = json.dump();
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
    EXPECT_EQ(text.find("$2a$"), std::string::npos) << text;
  }
};

TEST_P(UsersService, AddForcesDefaultsStoresTheSaltedHashAndTheNewUserLogsIn) {
  auto editor = ovtest::LoggedIn(kEditor);
  auto owned = Service(editor.get());
  TUsersService& service = *owned;
  TOVUser user;
  // The body asks for an inactive user, no password change, level 9, login mode 1, admin and a
  // password; the checks below show Add replaces each of these.
  OVUserFromJson(user,
                 nlohmann::ordered_json::parse(
                     R"({"firstname":"New","lastname":"Person","loginname":"newbie","active":false,)"
                     R"("changepwonlogin":false,"securitylevel":9,"loginmode":1,"admin":true,"password":"s3cret"})"));
  // The initial password is passed apart from the user, read from its own JSON.
  service.Add(user, OVInitialPasswordFromJson(nlohmann::ordered_json::parse(R"({"password":"s3cret"})")));
  // Add writes the new key back into `user`.
  ASSERT_TRUE(OVIsGuidSet(user.USER_NR));
  auto stored = service.GetByNR(user.USER_NR);
  EXPECT_TRUE(stored->Active);
  EXPECT_TRUE(stored->changepwonlogin);
  EXPECT_EQ(stored->securitylevel, 2);
  EXPECT_EQ(Number("select loginmode from users where user_nr = :U", {{"U", user.USER_NR}}), 3);
  EXPECT_FALSE(stored->Admin);  // only an admin session makes administrators
  // With no groups in the body, the user lands in the default group only.
  EXPECT_EQ(stored->usergroups, std::vector<std::string>{std::string(kOVDefaultUsergroupNr)});
  ExpectNoHash(OVUserToJson(*stored));
  const std::string hash = Text("select password from users where user_nr = :U", {{"U", user.USER_NR}});
  EXPECT_EQ(hash.substr(0, 4), "$2a$");
  // The stored hash matches the plaintext under the new user's key.
  EXPECT_TRUE(OVCheckPassword("s3cret", hash, user.USER_NR));

  // The login handler accepts the new account with its password and refuses a wrong one.
  const std::string ini =
      (std::filesystem::temp_directory_path() / ("ov-entities-" + std::to_string(::getpid()) + ".ini")).string();
  // The ini file, named by the process id so concurrent test processes do not write the same one,
  // gets an empty adminfactorypassword and useapikey off before the handler reads it.
  WriteIniFileValue(ini, "general", "adminfactorypassword", "");
  WriteIniFileValue(ini, "readonly", "useapikey", false);
  // Copied so the connection factory below keeps the name by value.
  const std::string name = connection_;
  TCustomAuth auth(ini, [name] {
    auto dm = std::make_shared<TdmMain>(name);
    // The aliasing constructor: the pointer is the data module's connection, while ownership is
    // shared with the data module, which lives as long as any copy.
    return std::shared_ptr<platform::db::Connection>(dm, &dm->Connection());
  });
  platform::web::WebContext context;
  std::vector<std::string> roles;
  std::map<std::string, std::string> session;
  bool valid = false;
  // The upper-case "NEWBIE" finds the account added as "newbie".
  auth.OnAuthentication(context, "NEWBIE", "s3cret", roles, valid, session);
  EXPECT_TRUE(valid);
  EXPECT_EQ(session["ovuser_nr"], user.USER_NR);
  // Reset so the next check sees only what the refused login leaves.
  valid = false;
  EXPECT_ANY_THROW(auth.OnAuthentication(context, "newbie", "wrong", roles, valid, session));
  EXPECT_FALSE(valid);
  std::filesystem::remove(ini);

  TOVUser nopass;
  nopass.firstname = "No";
  nopass.lastname = "Pass";
  nopass.loginname = "nopass";
  // Add without a password stores null, which Text prints as "<null>".
  service.Add(nopass);
  EXPECT_EQ(Text("select password from users where user_nr = :U", {{"U", nopass.USER_NR}}), "<null>");
}

TEST_P(UsersService, LoginNamesAreUniqueAmongLiveUsers) {
  auto editor = ovtest::LoggedIn(kEditor);
  auto owned = Service(editor.get());
  TUsersService& service = *owned;
  TOVUser twin;
  twin.firstname = "T";
  twin.lastname = "W";
  twin.loginname = "plain";  // PLAIN in another case
  EXPECT_THROW(
      try { service.Add(twin); } catch (const EServiceRefused& e) {
        EXPECT_STREQ(e.what(), "The login name \"plain\" is already in use");
        throw;
      },
      EServiceRefused);
  twin.loginname = "gone";  // an inactive user still holds his name
  EXPECT_THROW(service.Add(twin), EServiceRefused);
  // Marking the user deleted (storniert set) frees the name, which inactivity does not.
  Exec(*db_, "update users set storniert = '2025-01-01 00:00:00' where user_nr = :U", {{"U", kGone}});
  EXPECT_NO_THROW(service.Add(twin));  // a deleted user's name is free again
  auto maier = service.GetByNR(kMaier);
  // "Editor" clashes with "EDITOR": the uniqueness check ignores case.
  maier->loginname = "Editor";
  EXPECT_THROW(service.Update(*maier), EServiceRefused);
  maier->loginname = "MAI";  // keeping one's own name is no conflict
  EXPECT_NO_THROW(service.Update(*maier));
  // An unknown key is missing, whatever login name the body carries: the key is looked at first.
  TOVUser unknown;
  unknown.USER_NR = Key('5', 77);
  unknown.firstname = "Un";
  unknown.lastname = "Known";
  // A taken name and a free one both give "User not found".
  for (const char* name : {"Editor", "Neu"}) {
    unknown.loginname = name;
    try {
      service.Update(unknown);
      ADD_FAILURE() << name << ": updated";
    } catch (const EServiceMissing& e) {
      EXPECT_STREQ(e.what(), "User not found") << name;
    }
  }
}

TEST_P(UsersService, UpdateNeverTouchesThePasswordAndOnlyAdminsChangeAdminOrGroups) {
  // Values Update must keep: a stored hash, the must-change mark and login mode 4.
  Exec(*db_, "update users set password = 'HASH', changepwonlogin = 1, loginmode = 4 where user_nr = :U",
       {{"U", kMaier}});
  auto editor = ovtest::LoggedIn(kEditor);
  auto owned = Service(editor.get());
  TUsersService& service = *owned;
  auto maier = service.GetByNR(kMaier);
  maier->Admin = true;
  maier->securitylevel = 9;
  maier->changepwonlogin = false;
  maier->loginmode = 1;
  maier->mainworkgroup_nr = Key('D', 1);
  maier->email = "tom@example.org";
  maier->usergroups = {kGA};
  // The editor is no admin: the password, mark and login mode stay, admin and level end at 0, the
  // main workgroup at the empty key, and no membership is written, while the e-mail changes.
  service.Update(*maier);
  EXPECT_EQ(Text("select password from users where user_nr = :U", {{"U", kMaier}}), "HASH");
  EXPECT_EQ(Number("select changepwonlogin from users where user_nr = :U", {{"U", kMaier}}), 1);
  EXPECT_EQ(Number("select loginmode from users where user_nr = :U", {{"U", kMaier}}), 4);
  EXPECT_EQ(Text("select mainworkgroup_nr from users where user_nr = :U", {{"U", kMaier}}), std::string(kOVEmptyGuid));
  EXPECT_EQ(Number("select admin from users where user_nr = :U", {{"U", kMaier}}), 0);
  EXPECT_EQ(Number("select securitylevel from users where user_nr = :U", {{"U", kMaier}}), 0);
  EXPECT_EQ(Text("select email from users where user_nr = :U", {{"U", kMaier}}), "tom@example.org");
  EXPECT_EQ(Number("select count(*) from userusergroups where user_nr = :U", {{"U", kMaier}}), 0);

  // The membership diff of an admin: A live stays, B removed is revived, C live is removed, D is added.
  Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
       {{"K", Key('3', 1)}, {"U", kMaier}, {"G", kGA}});
  Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr, storniert) values (:K, :U, :G, :D)",
       {{"K", Key('3', 2)}, {"U", kMaier}, {"G", kGB}, {"D", "2025-01-01 00:00:00"}});
  Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
       {{"K", Key('3', 3)}, {"U", kMaier}, {"G", kGC}});
  // The same service now runs under an admin session.
  auto admin = ovtest::LoggedIn(kAdmin, true);
  service.SetContext(admin.get());
  maier = service.GetByNR(kMaier);
  // kGB given twice counts once.
  maier->usergroups = {kGA, kGB, kGB, kGD};
  maier->Admin = true;
  service.Update(*maier);
  EXPECT_EQ(service.GetByNR(kMaier)->usergroups, (std::vector<std::string>{kGA, kGB, kGD}));
  // Rows: A kept, B's removed row revived, C's row marked removed but kept, and D new make 4 rows
  // for 3 live groups.
  EXPECT_EQ(Number("select count(*) from userusergroups where user_nr = :U", {{"U", kMaier}}), 4);
  EXPECT_EQ(Number("select admin from users where user_nr = :U", {{"U", kMaier}}), 1);
  maier->usergroups = {"' or 1=1"};
  // A group key that is no key makes Update throw.
  EXPECT_THROW(service.Update(*maier), EServiceInvalidParameter);
}

TEST_P(UsersService, EveryoneReadsHimselfOnlyAndNothingAnswersAHash) {
  // Every user gets the same hash, so a read that let it through would carry "$2a$".
  Exec(*db_, "update users set password = :H", {{"H", OVHashPassword("pw", kPlain)}});
  auto plain = ovtest::LoggedIn(kPlain);
  auto owned = Service(plain.get());
  TUsersService& service = *owned;
  auto self = service.GetByNR(kPlain);
  EXPECT_EQ(self->loginname, "PLAIN");
  ExpectNoHash(OVUserToJson(*self));
  // A user without rights reads nobody else; a forged key throws as well.
  EXPECT_THROW(service.GetByNR(kMaier), std::runtime_error);
  EXPECT_THROW(service.GetByNR("' or 1=1"), std::runtime_error);

  auto editor = ovtest::LoggedIn(kEditor);
  service.SetContext(editor.get());
  EXPECT_THROW(
      try { service.GetByNR(Key('A', 99)); } catch (const EServiceException& e) {
        // The editor may read every user, so an unknown key gives "User not found".
        EXPECT_STREQ(e.what(), "User not found");
        throw;
      },
      EServiceException);
  for (const auto& user : service.GetByName("mai")) ExpectNoHash(OVUserToJson(*user));
  TUsersServiceFilterParams all;
  all.visibility = ovvmAll;
  all.showovadmin = true;
  // Lists everyone, OVADMIN included, with the first four arguments left zero and empty.
  platform::db::Query list = service.GetAll({0, 0, "", ""}, all);
  EXPECT_FALSE(list.hasField("password"));
  // Every value of every row is checked, not only the columns the test names.
  for (const auto& row : list.rows())
    for (const auto& value : row) EXPECT_NE(value.asText().substr(0, 4), "$2a$");
}

TEST_P(UsersService, DeleteRefusesTheSystemUserAndTheCallersOwnAccount) {
  // The editor also gets the delete right, so the refusals below come from whom is deleted, not
  // from a missing right.
  Grant(kEditor, {Userright::UsersDelete});
  auto editor = ovtest::LoggedIn(kEditor);
  auto owned = Service(editor.get());
  TUsersService& service = *owned;
  TOVUser system, self;
  // The system user is addressed by kOVEmptyGuid.
  system.USER_NR = std::string(kOVEmptyGuid);
  self.USER_NR = kEditor;
  EXPECT_THROW(service.Delete(system), EServiceRefused);
  EXPECT_THROW(service.Delete(self), EServiceRefused);
  auto maier = service.GetByNR(kMaier);
  service.Delete(*maier);
  // Deleting marks the row removed instead of erasing it.
  EXPECT_EQ(Number("select count(*) from users where user_nr = :U and storniert is not null", {{"U", kMaier}}), 1);
  EXPECT_EQ(Number("select count(*) from userprojects where user_nr = :U and storniert is null", {{"U", kMaier}}), 1);
}

TEST_P(UsersService, ListShowsExactlyTheRowsOfEachFilterAndVisibility) {
  using F = TUsersServiceFilterParams;
  // Each case starts from visibility all and changes only what it names.
  auto with = [](auto change) {
    F filter;
    filter.visibility = ovvmAll;
    change(filter);
    return filter;
  };
  struct Case {
    const char* name;
    std::string user;
    F filter;
    Keys expected;
  };
  const std::vector<Case> cases = {
      {"all active, no system user, no OVADMIN", kEditor, with([](F&) {}), {kAdmin, kEditor, kPlain, kMaier}},
      {"with OVADMIN", kEditor, with([](F& f) { f.showovadmin = true; }), {kAdmin, kEditor, kPlain, kMaier, kOvAdmin}},
      {"personnel number", kEditor, with([](F& f) { f.username = "1234"; }), {kMaier}},
      {"names", kEditor, with([](F& f) { f.username = "mai"; }), {kMaier}},
      {"in project", kEditor, with([&](F& f) { f.project_nr = kProject; }), {kMaier}},
      {"not in project", kEditor, with([&](F& f) { f.not_in_project_nr = kProject; }), {kAdmin, kEditor, kPlain}},
      {"no rights", kPlain, with([](F&) {}), {kPlain}},
      {"own visibility", kEditor, with([](F& f) { f.visibility = ovvmOwn; }), {kEditor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = ovtest::LoggedIn(c.user);
    auto owned = Service(context.get());
    TUsersService& service = *owned;
    // kPlain gets only the view right and still sees only himself.
    if (c.user == kPlain) {
      Grant(kPlain, {Userright::UsersView});
    }
    EXPECT_EQ(Column(service.GetAll({0, 0, "name", "desc"}, c.filter), "user_nr"), c.expected);
  }
}

TEST_P(UsersService, SetPasswordKeepsTheRulesAndMakesTheUserChooseANewOne) {
  Exec(*db_, "update users set changepwonlogin = 0 where user_nr = :U", {{"U", kMaier}});
  // The system record asks for at least 8 characters and complexity 2.
  Exec(*db_, "update {id system} set settings = :S",
       {{"S", std::string("[Config]\nPasswordMinimumLength=8\nPasswordComplexity=2\n")}});
  // No context: the service acts without a logged-in user.
  TUsersService service(dm_.get());  // no request: the administrator's step on the service's machine
  // "Short1" has 6 characters, under the 8 asked.
  EXPECT_THROW(service.SetPassword("mai", "Short1"), EServiceRefused);
  // "longenough1" has the length but, with no capital, not the complexity.
  EXPECT_THROW(service.SetPassword("mai", "longenough1"), EServiceRefused);
  EXPECT_EQ(Text("select password from users where user_nr = :U", {{"U", kMaier}}), "<null>");

  // "Mai" finds the login "MAI"; the call answers the user's key.
  EXPECT_EQ(service.SetPassword("Mai", "Longenough1"), kMaier);  // the login name in any case
  const std::string hash = Text("select password from users where user_nr = :U", {{"U", kMaier}});
  EXPECT_EQ(hash.substr(0, 4), "$2a$");
  EXPECT_TRUE(OVCheckPassword("Longenough1", hash, kMaier));
  // Set to 1 from the 0 written above: the user must choose a new password.
  EXPECT_EQ(Number("select changepwonlogin from users where user_nr = :U", {{"U", kMaier}}), 1);
  EXPECT_EQ(Text("select password from users where user_nr = :U", {{"U", kEditor}}), "<null>");

  Exec(*db_, "update users set storniert = :D where user_nr = :U",
       {{"D", platform::db::DateTime{2025, 1, 1}}, {"U", kPlain}});
  // A deleted user's login name, an unknown one and an empty one are all not found.
  for (const char* missing : {"plain", "nobody", ""}) {
    SCOPED_TRACE(missing);
    EXPECT_THROW(service.SetPassword(missing, "Longenough1"), EServiceNotFound);
  }
  EXPECT_EQ(Text("select password from users where user_nr = :U", {{"U", kPlain}}), "<null>");
}

// Every path that sets a password keeps the rules of the system record and answers their message: a new
// user's first password, the user's own change, the change a first login asks for and the administrator's
// step outside any request. A refused password changes no stored one and leaves the must-change mark.
TEST_P(UsersService, EveryPathThatSetsAPasswordKeepsTheRules) {
  Exec(*db_, "update {id system} set settings = :S", {{"S", std::string(ovtest::kPasswordRulesSettings)}});
  const std::string old = "Old#pass1";
  Exec(*db_, "update users set password = :H, changepwonlogin = 0 where user_nr = :U",
       {{"H", OVHashPassword(old, kMaier)}, {"U", kMaier}});
  Exec(*db_, "update users set password = :H, changepwonlogin = 1 where user_nr = :U",
       {{"H", OVHashPassword(old, kPlain)}, {"U", kPlain}});
  auto editor = ovtest::LoggedIn(kEditor);
  auto maier = ovtest::LoggedIn(kMaier);
  auto plain = ovtest::LoggedIn(kPlain);
  // Counts the new users, so each accepted first password gets a fresh login name.
  int added = 0;
  struct Path {
    const char* name;
    std::function<std::string(const std::string& password)> set;  // the key of the user whose password it is
  };
  const std::vector<Path> paths = {
      {"a new user's first password",
       [&](const std::string& password) {
         TOVUser user;
         user.firstname = "Neu";
         user.lastname = "Nutzer";
         user.loginname = "neu" + std::to_string(++added);
         Service(editor.get())->Add(user, password);
         return user.USER_NR;
       }},
      {"the user's own change",
       [&](const std::string& password) { return Service(maier.get())->ChangeOwnPassword(password, old); }},
      {"the change a first login asks for",
       [&](const std::string& password) { return Service(plain.get())->ChangeOwnPassword(password, old); }},
      {"the administrator's step",
       [&](const std::string& password) { return TUsersService(dm_.get()).SetPassword("EDITOR", password); }},
  };

  // Every user's stored password and must-change mark.
  const auto passwords = [&] {
    // Snapshot of every user's hash and must-change mark, keyed by user.
    std::map<std::string, std::string> stored;
    const platform::db::Query rows = db_->open("select user_nr, password, changepwonlogin from users");
    for (const auto& row : rows.rows())
      stored[row[0].asText()] = (row[1].isNull() ? "<null>" : row[1].asText()) + " " + row[2].asText();
    return stored;
  };
  for (const Path& path : paths) {
    for (const ovtest::PasswordAttempt& attempt : ovtest::kPasswordAttempts) {
      SCOPED_TRACE(std::string(path.name) + ": " + attempt.password);
      const auto before = passwords();
      // An attempt with a refusal text must be refused with exactly that message; an empty text
      // means it must be accepted.
      if (*attempt.refusal) {
        try {
          path.set(attempt.password);
          ADD_FAILURE() << "accepted";
        } catch (const EServiceRefused& e) {
          EXPECT_STREQ(e.what(), attempt.refusal);
        }
        // A refusal leaves every user's hash and mark as they were.
        EXPECT_EQ(passwords(), before);
        continue;
      }
      const std::string key = path.set(attempt.password);
      // An accepted password is stored as a hash that verifies under the key the path answered.
      EXPECT_TRUE(
          OVCheckPassword(attempt.password, Text("select password from users where user_nr = :U", {{"U", key}}), key));
    }
  }
  // The first login's change ends the must-change mark once it is made.
  EXPECT_EQ(Number("select changepwonlogin from users where user_nr = :U", {{"U", kPlain}}), 0);
}

// The rows step up the complexity: none needs only the length, low also wants a digit ("abcdefgh"
// fails), medium also a capital ("abcd1234" fails), high also a sign ("Abcd1234" fails,
// "Abcd-1234" passes).
TEST(PasswordRules, RefuseWhatTheSystemRecordAsksAgainst) {
  struct Row {
    const char* password;
    int minimumLength;
    TOVPasswordComplexity complexity;
    bool accepted;
  } rows[] = {
      {"", 0, ovpwcNone, false},  // an empty password never logs in
      {"abc", 4, ovpwcNone, false},       {"abcd", 4, ovpwcNone, true},
      {"äöüß", 4, ovpwcNone, true},  // characters, not bytes
      {"äöü", 4, ovpwcNone, false},       {"abcdefgh", 4, ovpwcLow, false},
      {"abcd1234", 4, ovpwcLow, true},    {"abcd1234", 4, ovpwcMedium, false},
      {"Abcd1234", 4, ovpwcMedium, true}, {"Abcd1234", 4, ovpwcHigh, false},
      {"Abcd-1234", 4, ovpwcHigh, true},  {"Ab-1", 8, ovpwcHigh, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.password);
    // An empty refusal text means the password is accepted.
    EXPECT_EQ(OVPasswordRulesRefusal(row.password, row.minimumLength, row.complexity).empty(), row.accepted);
  }
  EXPECT_EQ(OVPasswordRulesRefusal("abc", 8, ovpwcNone), "The password must have at least 8 characters.");
}

// A sort field names a column of the list with or without the alias of its table; the direction applies.
TEST_P(UsersService, ListSortsByTheColumnUnderItsTableAlias) {
  auto editor = ovtest::LoggedIn(kEditor);
  auto owned = Service(editor.get());
  TUsersServiceFilterParams filter;
  filter.visibility = ovvmAll;
  // Reads the last names in the order the list answers them, found by column name.
  const auto lastnames = [&](const std::string& field, const std::string& direction) {
    std::vector<std::string> names;
    const platform::db::Query query = owned->GetAll({0, 0, field, direction}, filter);
    for (const auto& row : query.rows())
      names.push_back(row[static_cast<std::size_t>(query.fieldIndex("lastname"))].asText());
    return names;
  };
  // Four rows: the inactive kGone and OVADMIN are not listed under this filter.
  const std::vector<std::string> ascending = {"Itor", "Lain", "Maier", "Zed"};
  const std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
  // With the alias "u", in any letter case, or without it.
  for (const char* field : {"lastname", "u.lastname", "U.LASTNAME"}) {
    EXPECT_EQ(lastnames(field, "asc"), ascending) << field;
    EXPECT_EQ(lastnames(field, "desc"), descending) << field;
  }
  // By the login name under the column it renames; a column the list does not return, or another alias,
  // leaves the default order (last name, first name).
  EXPECT_EQ(lastnames("u.shortcut", "desc"), (std::vector<std::string>{"Lain", "Maier", "Itor", "Zed"}));
  // The password column is not in the list, so the default order stays.
  EXPECT_EQ(lastnames("u.password", "asc"), ascending);
  EXPECT_EQ(lastnames("x.lastname", "asc"), ascending);
}

OV_INSTANTIATE_BACKENDS(UsersService);

}  // namespace users_service_test
