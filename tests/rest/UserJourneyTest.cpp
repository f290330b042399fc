// A user's account from its first day to the day his rights are taken away, through the real server as an
// administrator and the user drive it: the administrator creates the account with a first password and puts
// it into user groups, the user logs in and records time live, and the administrator takes his rights away
// again (admin flag, security level, user group), each change showing on the user's next request with the
// token he was given before it.
#include <cctype>
#include <functional>
#include <set>

#include "server/domain/Service.Users.h"
#include "server/jsonrpc/Controller.JSONRPC.h"
#include "tests/rest/RestTestSupport.h"
#include "tests/support/Passwords.h"

namespace user_journey_test {

using resttest::Answer;
using resttest::Json;
using resttest::Key;

const std::string kDefaultGroup(kOVDefaultUsergroupNr);
const std::string kRecordingGroup = Key('B', 21);  // live recording, time records, every client's list
const std::string kClientSecret = Key('C', 21);    // security level 5

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::set<std::string> Groups(const Json& user) {
  std::set<std::string> groups;
  for (const auto& group : user.value("usergroups", Json::array())) groups.insert(Upper(group.get<std::string>()));
  return groups;
}

class UserJourney : public resttest::RestAndRpcServerTest {
 protected:
  void Seed() override {
    RestServerTest::Seed();
    ovtest::Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Erfassung')",
                 {{"G", kRecordingGroup}});
    int n = 40;
    for (std::string_view right : {Userright::TimesStartFirst, Userright::TimesStartSecond, Userright::TimesView,
                                   Userright::TimesEdit, Userright::ClientsView, Userright::ClientsSeeAll}) {
      ovtest::Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
                   {{"K", Key('9', ++n)}, {"G", kRecordingGroup}, {"R", std::string(right)}});
    }
    // Users are assigned to team projects.
    ovtest::Exec(*db_, "update projects set teamproject = 1 where project_nr = :P", {{"P", resttest::kProjectAlpha}});
    ovtest::Exec(*db_,
                 "insert into clients (client_nr, clientname, clientid, active, securitylevel)"
                 " values (:C, 'Geheim', 21, 1, 5)",
                 {{"C", kClientSecret}});
  }

  // A login that may fail: the status and the message.
  Answer TryLogin(const std::string& name, const std::string& password) {
    return Call("POST", "/api/login", {}, {}, {{"jwtusername", name}, {"jwtpassword", password}});
  }

  // The administrator's change of the user: his record as GET answers it, with `change` applied, sent back.
  void Change(const std::string& admin, const std::string& key, const std::function<void(Json&)>& change) {
    Json user = Get("/api/users/" + key, admin).json;
    ASSERT_TRUE(user.is_object());
    change(user);
    const Answer answer = Call("PUT", "/api/users/" + key, admin, user.dump());
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json.value("message", ""), "User Updated");
  }
};

TEST_P(UserJourney, AnAccountIsMadeUsedAndTakenBackThroughTheApi) {
  const std::string admin = Login("ADMIN", "admin1");
  ASSERT_FALSE(admin.empty());

  // The administrator creates the account with its first password.
  const Answer created = Call("POST", "/api/users", admin,
                              R"({"firstname":"Neu","lastname":"Nutzer","loginname":"neu","password":"Secret#123"})");
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json.value("message", ""), "User Created");
  const std::string location = created.header("Location");
  ASSERT_EQ(location.rfind("/api/users/", 0), 0u) << location;
  const std::string key = location.substr(std::string("/api/users/").size());
  const std::string stored = db_->open("select password from users where user_nr = :U", {{"U", key}}).value(0).asText();
  EXPECT_EQ(stored.substr(0, 4), "$2a$") << "stored as a salted hash, never in the clear";

  Json user = Get("/api/users/" + key, admin).json;
  EXPECT_EQ(user.value("changepwonlogin", false), true) << user.dump();
  EXPECT_EQ(Groups(user), std::set<std::string>{Upper(kDefaultGroup)}) << user.dump();
  EXPECT_EQ(user.dump().find("password"), std::string::npos) << user.dump();

  // ... makes him an administrator of level 5 in the recording group and assigns him to a project.
  Change(admin, key, [](Json& u) {
    u["admin"] = true;
    u["securitylevel"] = 5;
    u["usergroups"] = Json::array({kRecordingGroup, kDefaultGroup});
  });
  user = Get("/api/users/" + key, admin).json;
  EXPECT_EQ(Groups(user), (std::set<std::string>{Upper(kRecordingGroup), Upper(kDefaultGroup)})) << user.dump();
  EXPECT_EQ(user.value("securitylevel", 0), 5);
  const Json assigned = Rpc(admin, "ProjectAssignUser", Json::array({resttest::kProjectAlpha, key, false}));
  ASSERT_FALSE(assigned.contains("error")) << assigned.dump();

  // The user logs in with the password the administrator gave him and records an hour and a half.
  const std::string token = Login("neu", "Secret#123");
  ASSERT_FALSE(token.empty());
  const Json started = Rpc(
      token, "TimestampStart",
      Json::array({"2025-03-03T08:00:00", "Europe/Berlin", "", resttest::kProjectAlpha, "", "", "", "", "", -1, -1}));
  ASSERT_TRUE(started.contains("result")) << started.dump();
  const Json stopped = Rpc(token, "TimestampStop", Json::array({"2025-03-03T09:30:00", "", ""}));
  ASSERT_TRUE(stopped.contains("result")) << stopped.dump();
  EXPECT_EQ(stopped["result"].value("minutesneeded", 0), 90) << stopped.dump();
  EXPECT_EQ(AssignmentMinutes(key, resttest::kProjectAlpha), 90);
  const Answer record = Get("/api/times/" + stopped["result"].value("times_nr", std::string()), token);
  EXPECT_EQ(record.status, 200) << record.body;

  // What an administrator of level 5 may do with this token.
  const std::string anna = "/api/users/" + resttest::kAnna;
  Json annaRecord = Get(anna, admin).json;
  annaRecord["nickname"] = "by neu";
  EXPECT_EQ(Call("PUT", anna, token, annaRecord.dump()).status, 200);
  EXPECT_EQ(Get("/api/clients/" + kClientSecret, token).status, 200);

  // The admin flag goes: the same token may no longer change another user; level and groups still serve.
  Change(admin, key, [](Json& u) { u["admin"] = false; });
  annaRecord["nickname"] = "again by neu";
  const Answer refused = Call("PUT", anna, token, annaRecord.dump());
  EXPECT_EQ(refused.status, 500) << refused.body;
  EXPECT_NE(refused.body.find("You dont have the neccessary access rights"), std::string::npos) << refused.body;
  EXPECT_EQ(Get(anna, admin).json.value("nickname", ""), "by neu");
  EXPECT_EQ(Get("/api/clients/" + kClientSecret, token).status, 200);

  // The level goes down to 1: the client of level 5 is missing to him, in the list as by key.
  Change(admin, key, [](Json& u) { u["securitylevel"] = 1; });
  EXPECT_EQ(Get("/api/clients/" + kClientSecret, token).status, 404);
  const Answer clients = Get("/api/clients?pagesize=100&visibility=2", token);
  ASSERT_EQ(clients.status, 200) << clients.body;
  EXPECT_EQ(clients.body.find(kClientSecret), std::string::npos) << clients.body;
  EXPECT_NE(clients.body.find(resttest::kClientAcme), std::string::npos) << clients.body;

  // The recording group goes: no more time records, and no new start.
  Change(admin, key, [](Json& u) { u["usergroups"] = Json::array({kDefaultGroup}); });
  EXPECT_EQ(Get("/api/times", token).status, 500);
  const Json start = Rpc(
      token, "TimestampStart",
      Json::array({"2025-03-03T10:00:00", "Europe/Berlin", "", resttest::kProjectAlpha, "", "", "", "", "", -1, -1}));
  ASSERT_TRUE(start.contains("error")) << start.dump();
  EXPECT_NE(start["error"].value("message", "").find("access rights"), std::string::npos) << start.dump();

  // He still reads himself as he now is, and his password still serves; changing it ends the must-change mark
  // and the token of the old password: he logs in again with the new one.
  user = Get("/api/users/current", token).json;
  EXPECT_EQ(user.value("admin", true), false) << user.dump();
  EXPECT_EQ(user.value("securitylevel", 0), 1) << user.dump();
  EXPECT_EQ(Groups(user), std::set<std::string>{Upper(kDefaultGroup)}) << user.dump();
  ASSERT_FALSE(Rpc(token, "UserSetPasswordCurrentUser", Json::array({"Neu#456", "Secret#123"})).contains("error"));
  EXPECT_EQ(Get("/api/users/current", token).status, 401);
  EXPECT_EQ(TryLogin("neu", "Secret#123").status, 500);
  const std::string renewed = Login("neu", "Neu#456");
  ASSERT_FALSE(renewed.empty());
  EXPECT_EQ(Get("/api/users/current", renewed).json.value("changepwonlogin", true), false);
}

// The password of the create request is the one the login checks: decoded as the login decodes its header,
// never answered, and only a text. Without one the account exists but cannot log in yet.
TEST_P(UserJourney, TheFirstPasswordOfACreateIsTheOneTheLoginChecks) {
  const std::string admin = Login("ADMIN", "admin1");
  ASSERT_FALSE(admin.empty());
  struct Case {
    std::string name;
    std::string password;  // the member as JSON text; empty: none
    int status;
    std::string login;  // the password sent at the login
    bool logsIn;
  };
  const std::vector<Case> cases = {
      {"plain", R"("Secret#123")", 201, "Secret#123", true},
      {"encoded", R"("Plus%2BPercent%25")", 201, "Plus%2BPercent%25", true},
      {"none", "", 201, "anything", false},
      {"empty", R"("")", 201, "anything", false},
      {"number", "123456", 400, "123456", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = R"({"firstname":"Neu","lastname":")" + c.name + R"(","loginname":")" + c.name + "\"";
    if (!c.password.empty()) body += R"(,"password":)" + c.password;
    body += "}";
    const Answer created = Call("POST", "/api/users", admin, body);
    EXPECT_EQ(created.status, c.status) << created.body;
    const std::int64_t stored =
        db_->open("select count(*) from users where shortcut = :S", {{"S", c.name}}).value(0).asInt();
    EXPECT_EQ(stored, c.status == 201 ? 1 : 0);
    const Answer login = TryLogin(c.name, c.login);
    EXPECT_EQ(login.status, c.logsIn ? 200 : 500) << login.body;
  }
}

// Every path that sets a password through the APIs keeps the rules of the system record and answers their
// message: the first password of a create, the user's own change and the change his first login asks for. A
// refused password leaves what is stored, the must-change mark too. An update never sets the password: it is
// not refused for the one its body carries and leaves the stored one.
TEST_P(UserJourney, EveryPathThatSetsAPasswordKeepsTheRules) {
  ovtest::Exec(*db_, "update {id system} set settings = :S", {{"S", std::string(ovtest::kPasswordRulesSettings)}});
  ovtest::Exec(*db_, "update users set changepwonlogin = 0");
  ovtest::Exec(*db_, "update users set changepwonlogin = 1 where user_nr = :U", {{"U", resttest::kBert}});
  const std::string admin = Login("ADMIN", "admin1");
  const std::string anna = Login("ANNA", "anna1");
  const std::string bert = Login("BERT", "bert1");
  ASSERT_FALSE(admin.empty() || anna.empty() || bert.empty());

  // An answer's message; empty for a success.
  const auto refusal = [](const Answer& answer) {
    return answer.status / 100 == 2 ? std::string() : answer.json.value("message", answer.body);
  };
  const auto change = [&](const std::string& token, const std::string& password, const std::string& old) {
    const Json answer = Rpc(token, "UserSetPasswordCurrentUser", Json::array({password, old}));
    return answer.contains("error") ? answer["error"].value("message", answer.dump()) : std::string();
  };
  int created = 0;
  struct Path {
    const char* name;
    std::string login;  // whose password; empty: the user the path creates
    bool sets;
    std::function<std::string(const std::string& password)> set;  // the refusal; empty when accepted
  };
  const std::vector<Path> paths = {
      {"a new user's first password",
       {},
       true,
       [&](const std::string& password) {
         const Json body = {{"firstname", "Neu"},
                            {"lastname", "Nutzer"},
                            {"loginname", "neu" + std::to_string(++created)},
                            {"password", password}};
         return refusal(Call("POST", "/api/users", admin, body.dump()));
       }},
      {"the user's own change", "ANNA", true,
       [&](const std::string& password) { return change(anna, password, "anna1"); }},
      {"the change a first login asks for", "BERT", true,
       [&](const std::string& password) { return change(bert, password, "bert1"); }},
      {"an update of the user", "NORI", false,
       [&](const std::string& password) {
         Json user = Get("/api/users/" + resttest::kNori, admin).json;
         user["password"] = password;
         return refusal(Call("PUT", "/api/users/" + resttest::kNori, admin, user.dump()));
       }},
  };

  const auto loginOf = [&](const Path& path) {
    return path.login.empty() ? "neu" + std::to_string(created) : path.login;
  };
  // The stored password and must-change mark of the user with this login name.
  const auto stored = [&](const std::string& login) {
    const platform::db::Query row =
        db_->open("select password, changepwonlogin from users where shortcut = :S", {{"S", login}});
    if (row.eof()) return std::string("none");
    return (row.value(0).isNull() ? "<null>" : row.value(0).asText()) + " " + row.value(1).asText();
  };
  for (const Path& path : paths) {
    for (const ovtest::PasswordAttempt& attempt : ovtest::kPasswordAttempts) {
      SCOPED_TRACE(std::string(path.name) + ": " + attempt.password);
      const std::string before = stored(loginOf(path));
      const bool refused = path.sets && *attempt.refusal;
      EXPECT_EQ(path.set(attempt.password), refused ? attempt.refusal : "");
      if (!path.sets || refused) {
        EXPECT_EQ(stored(loginOf(path)), path.login.empty() ? "none" : before);
        continue;
      }
      // A new account must choose its own password at the first login; a change ends that.
      EXPECT_EQ(stored(loginOf(path)).substr(61), path.login.empty() ? "1" : "0");
      EXPECT_FALSE(Login(loginOf(path), attempt.password).empty());
    }
  }
  // The update kept the password it never sets.
  EXPECT_FALSE(Login("NORI", "nori1").empty());
}

OV_INSTANTIATE_BACKENDS(UserJourney);

}  // namespace user_journey_test
