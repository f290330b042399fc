// The login through the real HTTP server: the JWT middleware asks TCustomAuth, which checks against a real
// database. One row per login outcome with status, application code, exact message, journal rows and
// lastlogin; the lock-out on the test clock; the token's claims read back by an independent JWT library
// (PyJWT); which controllers need a login; parallel logins of one user, where only wrong passwords count and
// checks under way hold the tries left; a locked-out login answered without a password check, the password
// checks' gate answering busy, and the bound on the journal rows of one address's refusals.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/vxSettings.h"
#include "platform/db/ConnectionPool.h"
#include "platform/web/JwtMiddleware.h"
#include "platform/web/WebEngine.h"
#include "server/host/CustomAuth.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVLog.h"
#include "server/core/OVPasswordGate.h"
#include "tests/support/ServiceStack.h"

using ovtest::Exec;
using ovtest::Key;
using Json = nlohmann::ordered_json;
using Answer = ovtest::HttpAnswer;

namespace login_test {

// The signing secret of the service stack; PyJwtClaims hands it to PyJWT, so a token only decodes
// there when it was signed with this same secret.
const std::string kSecret = ovtest::ServiceStackTest::kSecret;
const std::string kWebUser = Key('A', 1);   // WEBUSER, staff number 1234, bcrypt "secret1", login mode 3
const std::string kLegacy = Key('A', 2);    // LEGACY, no first name, MD5 "old pass", login mode 4
const std::string kDesktop = Key('A', 3);   // DESKTOP, login mode 2
const std::string kInactive = Key('A', 4);  // INACTIVE
const std::string kAdmin = Key('A', 5);     // OVADMIN with the factory password "factory1"
const std::string kNoStaff = Key('A', 6);   // staff number -1 ("none"): never found by number
const std::string kShort777 = Key('A', 7);  // short name "777"
const std::string kStaff777 = Key('A', 8);  // staff number 777
const std::string kWorkgroup = Key('D', 1);

// The token's claims as PyJWT reads them (HS512, issuer "Orvella"); "ERROR ..." when it refuses the token.
std::string PyJwtClaims(const std::string& token) {
  const std::string script =
      "import json, sys, jwt\n"
      "try:\n"
      "    print(json.dumps(jwt.decode(sys.argv[1], sys.argv[2], algorithms=['HS512'], issuer='Orvella')))\n"
      "except Exception as e:\n"
      "    print('ERROR', type(e).__name__, e)\n";
  // The shell that popen starts expands the variable inside double quotes, so the multi-line
  // script arrives as one argument without being quoted in the command; the token and the secret
  // become sys.argv[1] and sys.argv[2].
  const std::string command = "/usr/bin/python3 -c \"$OV_PYJWT_SCRIPT\" '" + token + "' '" + kSecret + "'";
  // The variable must be set before popen, because the child shell inherits the environment as it
  // stands at that moment.
  setenv("OV_PYJWT_SCRIPT", script.c_str(), 1);
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "ERROR popen";
  // fgets reads at most 4095 characters per call, so longer output is appended chunk by chunk
  // until end of file.
  std::array<char, 4096> chunk{};
  while (fgets(chunk.data(), chunk.size(), pipe)) output += chunk.data();
  // The exit status is not looked at; only the printed text decides the result.
  pclose(pipe);
  return output;
}

// A protected resource, and the two controllers that anybody may call.
class TProbeController : public platform::web::WebController {
 public:
  void Get() {
    // One JSON object with the single field "user".
    Json answer;
    answer["user"] = OVGetUserNr(&Context());
    Render(answer);
  }
};

// One row of restapilog, reduced to what the outcome table compares: its error code (empty on a
// successful login) and whether user_nr is set.
struct JournalRow {
  std::optional<int> code;
  bool withUser;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of rows.
  friend bool operator==(const JournalRow&, const JournalRow&) = default;
};
// Prints a row as, for example, "(5, user)" or "(null, -)", so gtest can show a mismatching
// journal readably.
std::ostream& operator<<(std::ostream& out, const JournalRow& row) {
  return out << "(" << (row.code ? std::to_string(*row.code) : "null") << (row.withUser ? ", user" : ", -") << ")";
}

class LoginOverHttp : public ovtest::ServiceStackTest {
 protected:
  void SetUp() override {
    pin_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 6, 11, 10, 30));
    ovtest::ServiceStackTest::SetUp();
  }

  void TearDown() override {
    // The handler and the clock pin are released only after the base teardown, in reverse order of
    // their creation.
    ovtest::ServiceStackTest::TearDown();
    auth_.reset();
    pin_.reset();
  }

  std::string Settings() const override {
    // Authorization is on, the administrator's factory password is set, and API keys are off,
    // although a key is configured for the cases that switch them on.
    return "[general]\nuseauthorization=1\nadminfactorypassword=factory1\n"
           "[readonly]\nuseapikey=0\napikey={B0000000-0000-4000-8000-00000000AB1E}\n";
  }

  // Seeds the users of the outcome table before the engine is built.
  void Seed() override { SeedUsers(); }

  // The probe controllers behind the login handler, which takes its connections from a pooled definition of
  // the test's own through its connection factory.
  std::shared_ptr<platform::web::WebEngine> BuildEngine() override {
    const std::string name = RegisterConnection();
    // The handler is kept in auth_ as well, so WhichControllersNeedALogin can call its OnRequest
    // directly.
    auth_ = MakeAuth(gate_);
    using platform::web::Action;
    using platform::web::RegisterController;
    std::vector<platform::web::ControllerRegistration> controllers;
    controllers.push_back(RegisterController<TProbeController>(
        "Controller.Clients.TClientsController", "/api/clients",
        {{platform::web::kGet, "", "GetClients", Action(&TProbeController::Get)}}));
    controllers.push_back(
        RegisterController<TProbeController>("Controller.System.TSystemController", "/api/system",
                                             {{platform::web::kGet, "", "GetSystem", Action(&TProbeController::Get)}}));
    controllers.push_back(
        RegisterController<TProbeController>("Controller.Website.TWebSiteController", "/_status",
                                             {{platform::web::kGet, "", "Status", Action(&TProbeController::Get)}}));
    // Every probe route answers through TProbeController::Get; only the registered class name
    // differs.
    return EngineWithLogin(std::move(controllers), auth_);
  }

  // The login handler on this test's database, its password checks through `gate`.
  std::shared_ptr<TCustomAuth> MakeAuth(TOVPasswordGate& gate) {
    if (connectionName_.empty()) connectionName_ = RegisterConnection();
    return std::make_shared<TCustomAuth>(
        ini_.string(),
        [name = connectionName_] {
          auto dm = std::make_shared<TdmMain>(name);
          return std::shared_ptr<platform::db::Connection>(dm, &dm->Connection());
        },
        std::string(), &gate);
  }

  // A user whose stored bcrypt hash has the given cost: a check of its password takes 2^cost rounds (cost 11,
  // the production's, about 0.1 s; every step up doubles it).
  void AddUserWithCost(const std::string& nr, const std::string& shortcut, int cost) {
    // In the bcrypt string format, the two characters at offsets 4 and 5 (after "$2x$") hold the
    // cost, which this step overwrites without hashing again.
    std::string hash = OVHashPasswordBcrypt("slow1", nr);
    // Three bytes: two digits and the terminator that snprintf writes; "%02d" turns 17 into "17"
    // and 9 into "09".
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", cost);
    hash.replace(4, 2, digits);
    Exec(*db_,
         "insert into users (user_nr, firstname, lastname, shortcut, password, persnr, loginmode, active, admin,"
         " securitylevel, mainworkgroup_nr) values (:NR, 'Slow', 'Lastname', :SC, :PW, 0, 3, 1, 0, 7, :WG)",
         {{"NR", nr}, {"SC", shortcut}, {"PW", hash}, {"WG", kWorkgroup}});
  }

  void SeedUsers() {
    using platform::db::Value;
    // The columns follow the argument order; persnr is taken as a Value so that it can be null, as
    // for the legacy user.
    auto user = [&](const std::string& nr, const std::string& shortcut, Value persnr, const std::string& firstname,
                    const std::string& password, int loginmode, int active, int admin) {
      Exec(*db_,
           "insert into users (user_nr, firstname, lastname, shortcut, password, persnr, loginmode, active, admin,"
           " securitylevel, mainworkgroup_nr) values (:NR, :FN, :LN, :SC, :PW, :PERSNR, :LM, :ACT, :ADM, 7, :WG)",
           {{"NR", nr},
            {"FN", firstname.empty() ? Value::null(platform::db::FieldType::Text) : Value(firstname)},
            {"LN", "Lastname"},
            {"SC", shortcut},
            {"PW", password},
            {"PERSNR", persnr},
            {"LM", loginmode},
            {"ACT", active},
            {"ADM", admin},
            {"WG", kWorkgroup}});
    };
    // Arguments after the hash: login mode, active flag, admin flag; so INACTIVE has active 0 and
    // only OVADMIN has admin 1.
    user(kWebUser, "WEBUSER", Value(1234), "Web", OVHashPassword("secret1", kWebUser), 3, 1, 0);
    user(kLegacy, "LEGACY", Value::null(), "", OVHashPasswordMD5("old pass", kLegacy), 4, 1, 0);
    user(kDesktop, "DESKTOP", Value(55), "Desk", OVHashPassword("desk1", kDesktop), 2, 1, 0);
    user(kInactive, "INACTIVE", Value(56), "In", OVHashPassword("inact1", kInactive), 3, 0, 0);
    user(kAdmin, "OVADMIN", Value(57), "Admin", OVHashPassword("factory1", kAdmin), 3, 1, 1);
    user(kNoStaff, "NOSTAFF", Value(-1), "No", OVHashPassword("anything", kNoStaff), 3, 1, 0);
    user(kShort777, "777", Value(58), "Short", OVHashPassword("short777", kShort777), 3, 1, 0);
    // STAFF has the same password as the short name "777", so in the case at that name the
    // password cannot decide which user logs in; only the lastlogin check can.
    user(kStaff777, "STAFF", Value(777), "Staff", OVHashPassword("short777", kStaff777), 3, 1, 0);
    // The workgroup mode read back as the "ovworkgroupmode" claim "2".
    Exec(*db_, "update {id system} set workgroupmode = 2");
  }

  Answer Login(const std::string& name, const std::string& password, std::optional<std::string> apikey = {}) {
    std::vector<std::pair<std::string, std::string>> headers{{"jwtusername", name}, {"jwtpassword", password}};
    // The apikey header is only added when a key is given, so the case "API keys on, no header"
    // sends none at all.
    if (apikey) headers.emplace_back("apikey", *apikey);
    return Call("POST", "/api/login", {}, {}, headers);
  }

  // The journal in time order; within one moment, rows with a user come before rows without, so
  // the two rows of one wrong password always compare as {5, user} then {5, -}.
  std::vector<JournalRow> Journal() {
    std::vector<JournalRow> rows;
    platform::db::Query query = db_->open(
        "select errorcode, user_nr from restapilog order by date_created, case when user_nr is null then 1 else 0 end");
    for (; !query.eof(); query.next()) {
      JournalRow row;
      // A null errorcode stays empty, which is how a successful login's row looks.
      if (!query.value(0).isNull()) row.code = static_cast<int>(query.value(0).asInt());
      row.withUser = !query.value(1).isNull();
      rows.push_back(row);
    }
    return rows;
  }

  // The lastlogin time and the logging computer joined with a blank, or "" when no login set it.
  std::string LastLogin(const std::string& userNr) {
    platform::db::Query query =
        db_->open("select lastlogin, logincomputer from users where user_nr = :U", {{"U", userNr}});
    if (query.value(0).isNull()) return "";
    return query.value(0).asDateTime().toString() + " " + query.value(1).asText();
  }

  // Keeps the test clock pinned for the whole test; tests move it on through clock().advance.
  std::unique_ptr<TOVClockPin> pin_;
  // One check at a time and room for all that wait, whatever the machine's cores: what a test sends at once
  // is decided by the lock-out alone.
  TOVPasswordGate gate_{1, 32, std::chrono::seconds(10)};
  // Registered on the first MakeAuth and shared by every handler of the test.
  std::string connectionName_;
  // The handler behind the stack's server.
  std::shared_ptr<TCustomAuth> auth_;
};

// A login sent from another loopback address than 127.0.0.1 (the server listens there).
Answer LoginFrom(const std::string& source, unsigned short port, const std::string& name, const std::string& password) {
  // The socket is bound to the given source address before connecting, so the server sees a client
  // address other than the usual one.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  // A 30 s receive timeout bounds each recv, so a server that never answers cannot hang the test.
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // Left empty when bind, connect or send fails; the empty text is then handed to ParseRawAnswer
  // as it is.
  std::string raw;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0) {
    // "Connection: close" makes the server end the connection after its answer, so reading until
    // recv returns 0 collects the whole answer.
    const std::string request = "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\njwtusername: " + name +
                                "\r\njwtpassword: " + password + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; nothing is read
    // unless the whole request went out in one send.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return ovtest::ParseRawAnswer(raw);
}

// One row of the outcome table: what is sent, whether API keys are on, and what must come back and
// be journalled.
struct LoginCase {
  const char* what;
  std::string name, password;
  std::optional<std::string> apikey;
  bool apikeysOn;
  int status;
  std::optional<int> code;
  std::string message;
  std::vector<JournalRow> journal;
  std::string loggedUser;  // whose lastlogin changes; empty: nobody's
};

TEST_P(LoginOverHttp, EachOutcomeWithCodeMessageJournalAndLastLogin) {
  // The key configured in Settings, sent in the one case that has to pass the key check.
  const std::string key = "{B0000000-0000-4000-8000-00000000AB1E}";
  // A successful login journals a single row with no error code and with the user.
  const JournalRow success{std::nullopt, true};
  const std::vector<LoginCase> cases = {
      {"unknown user", "Ghost", "x", {}, false, 500, 1, "User \"Ghost\" not found", {{1, false}}, ""},
      {"a staff number of -1 never finds anybody",
       "-1",
       "anything",
       {},
       false,
       500,
       1,
       "User \"-1\" not found",
       {{1, false}},
       ""},
      {"login mode 2, even with the right password",
       "desktop",
       "desk1",
       {},
       false,
       500,
       2,
       "User \"desktop\" is not permitted to login as a web user",
       {{2, false}},
       ""},
      {"not active: the stored short name",
       "inactive",
       "inact1",
       {},
       false,
       500,
       3,
       "User \"INACTIVE\" is not active",
       {{3, false}},
       ""},
      {"administrative user with the factory password",
       "ovadmin",
       "factory1",
       {},
       false,
       500,
       4,
       "Administrative user \"OVADMIN\" is not allowed to login with default password",
       {{4, false}},
       ""},
      {"administrative user with the factory password stored, another password sent: refused before the password",
       "ovadmin",
       "guess",
       {},
       false,
       500,
       4,
       "Administrative user \"OVADMIN\" is not allowed to login with default password",
       {{4, false}},
       ""},
      {"wrong password",
       "webuser",
       "nope",
       {},
       false,
       500,
       5,
       "Wrong password for user \"webuser\". 2 more tries left. ",
       {{5, true}, {5, false}},
       ""},
      {"API keys on, no header", "webuser", "secret1", {}, true, 500, 6, "Wrong apikey: \"\"", {{6, false}}, ""},
      {"API keys on, wrong key (not echoed)",
       "webuser",
       "secret1",
       std::string("my-key"),
       true,
       500,
       6,
       "Wrong apikey: \"******\"",
       {{6, false}},
       ""},
      {"API keys on, right key", "webuser", "secret1", key, true, 200, {}, "", {success}, kWebUser},
      {"bcrypt password, short name in lower case", "webuser", "secret1", {}, false, 200, {}, "", {success}, kWebUser},
      {"legacy MD5 password, URL-encoded", "LeGaCy", "old%20pass", {}, false, 200, {}, "", {success}, kLegacy},
      {"by staff number", "1234", "secret1", {}, false, 200, {}, "", {success}, kWebUser},
      {"a short name wins over a staff number", "777", "short777", {}, false, 200, {}, "", {success}, kShort777},
  };
  // The cases share one server and one database, so each case starts from an empty journal and no
  // lastlogin.
  for (const auto& c : cases) {
    Exec(*db_, "delete from restapilog");
    Exec(*db_, "update users set lastlogin = null, logincomputer = null");
    // The settings file is written between requests; the API key check follows it from case to
    // case.
    WriteIniFileValue(ini_.string(), "readonly", "useapikey", c.apikeysOn ? 1 : 0);
    const Answer answer = Login(c.name, c.password, c.apikey);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.json.dump();
    if (c.code) {
      EXPECT_EQ(answer.json.value("apperrorcode", 0), *c.code) << c.what;
      EXPECT_EQ(answer.json.value("message", std::string()), c.message) << c.what;
      // A refusal never carries a token.
      EXPECT_FALSE(answer.json.contains("token")) << c.what;
    } else {
      EXPECT_TRUE(answer.json.contains("token")) << c.what << ": " << answer.json.dump();
    }
    EXPECT_EQ(Journal(), c.journal) << c.what;
    for (const std::string& user : {kWebUser, kLegacy, kAdmin, kShort777, kStaff777}) {
      // Each logged-in case has to show the pinned moment and "Webbrowser"; every other listed
      // user keeps no lastlogin.
      EXPECT_EQ(LastLogin(user), user == c.loggedUser ? "2025-06-11 10:30:00 Webbrowser" : "") << c.what;
    }
  }
  // API keys go off again for the checks that follow.
  WriteIniFileValue(ini_.string(), "readonly", "useapikey", 0);

  // An empty name or an empty password is refused with 401 and this message, not with an
  // application code.
  for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{{"", "x"}, {"webuser", ""}}) {
    const Answer answer = Login(name, password);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.json.value("message", std::string()), "Username and password Required");
  }

  // With the factory-password check switched off the administrative user logs in.
  WriteIniFileValue(ini_.string(), "general", "adminfactorypassword", "");
  // With the factory-password setting cleared, the same password that case 5 refused now logs in.
  EXPECT_EQ(Login("OVADMIN", "factory1").status, 200);
}

TEST_P(LoginOverHttp, ThreeWrongPasswordsLockTheUserOutForThirtySeconds) {
  // An old journal row goes at the next successful login; a recent one stays.
  Exec(*db_, "insert into restapilog (restapilog_nr, date_created, type, errorcode) values (:K, :D, 0, 1)",
       {{"K", Key('B', 1)}, {"D", platform::db::DateTime{2025, 5, 1, 12}}});
  Exec(*db_, "insert into restapilog (restapilog_nr, date_created, type, errorcode) values (:K, :D, 0, 1)",
       {{"K", Key('B', 2)}, {"D", platform::db::DateTime{2025, 5, 20, 12}}});
  // The failures fall at 0, 1 and 2 s, because the clock moves on 1 s after each, and the tries
  // left count 2, 1, 0.
  for (int left : {2, 1, 0}) {
    const Answer answer = Login("webuser", "wrong");
    EXPECT_EQ(answer.json.value("apperrorcode", 0), 5);
    EXPECT_EQ(answer.json.value("message", std::string()),
              "Wrong password for user \"webuser\". " + std::to_string(left) + " more tries left. ");
    pin_->clock().advance(std::chrono::seconds(1));
  }
  const Answer locked = Login("webuser", "secret1");
  EXPECT_EQ(locked.status, 500);
  EXPECT_EQ(locked.json.value("apperrorcode", 0), 7);
  EXPECT_EQ(locked.json.value("message", std::string()),
            "Too many login failures (3) for user \"webuser\". Please wait 30 seconds. ");
  EXPECT_EQ(LastLogin(kWebUser), "");
  // Each wrong password journals two rows, one with the user and one without: three of each. The
  // lock-out refusal journals a single row with code 7.
  EXPECT_EQ(db_->count("select * from restapilog where errorcode = 5 and user_nr is not null"), 3);
  EXPECT_EQ(db_->count("select * from restapilog where errorcode = 5 and user_nr is null"), 3);
  EXPECT_EQ(db_->count("select * from restapilog where errorcode = 7"), 1);

  // Failures at 0, 1 and 2 s. At 29 s all three are in the window; at 31 s only one is left.
  pin_->clock().advance(std::chrono::seconds(26));
  // 3 s plus 26 s: the first failure is 29 s old, so all three are still inside the 30 s window.
  EXPECT_EQ(Login("webuser", "secret1").json.value("apperrorcode", 0), 7) << "29 s after the first failure";
  // Two more seconds make the first failure 31 s old; only two failures are left in the window,
  // too few for a lock-out.
  pin_->clock().advance(std::chrono::seconds(2));
  const Answer again = Login("webuser", "secret1");
  EXPECT_EQ(again.status, 200) << again.json.dump();
  EXPECT_EQ(db_->count("select * from restapilog where restapilog_nr = :K", {{"K", Key('B', 1)}}), 0);
  EXPECT_EQ(db_->count("select * from restapilog where restapilog_nr = :K", {{"K", Key('B', 2)}}), 1);
}

TEST_P(LoginOverHttp, ParallelGuessesForOneUserGetAtMostThreeTries) {
  const std::size_t checked = gate_.Entered();
  std::vector<std::future<Answer>> attempts;
  // Eight logins at once for one user; the gate's single slot makes them wait their turn one by
  // one.
  for (int i = 0; i < 8; ++i)
    attempts.push_back(std::async(std::launch::async, [this] { return Login("webuser", "wrong"); }));
  int wrong = 0, locked = 0;
  for (auto& attempt : attempts) {
    const int code = attempt.get().json.value("apperrorcode", 0);
    wrong += code == 5;
    locked += code == 7;
  }
  // Exactly three get a real check and code 5; the other five are refused as locked out, although
  // they were sent before any failure was journalled.
  EXPECT_EQ(wrong, 3);
  EXPECT_EQ(locked, 5);
  EXPECT_EQ(gate_.Entered() - checked, 3u) << "a password check beyond the tries left";
  EXPECT_EQ(db_->count("select * from restapilog where errorcode = 5 and user_nr is not null and type = 0"), 3);
  EXPECT_EQ(db_->count("select * from restapilog where type <> 0"), 0) << "a check left under way";
}

TEST_P(LoginOverHttp, RightPasswordsSentAtTheSameMomentAreNeverRefusedAsALockOut) {
  // Each round: a token, or busy when the turn does not come in time; never a refusal, never a failure row.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<Answer>> attempts;
    for (int i = 0; i < 16; ++i)
      attempts.push_back(std::async(std::launch::async, [this] { return Login("webuser", "secret1"); }));
    for (auto& attempt : attempts) {
      const Answer answer = attempt.get();
      if (answer.status == 503) {
        EXPECT_EQ(answer.json.value("message", std::string()), "Server busy, please retry later");
        continue;
      }
      EXPECT_EQ(answer.status, 200) << "round " << round << ": " << answer.body;
    }
  }
  // Right passwords never leave a failure row, however many arrive together.
  EXPECT_EQ(db_->count("select * from restapilog where errorcode is not null"), 0);
  EXPECT_EQ(db_->count("select * from restapilog where type <> 0"), 0) << "a check left under way";

  // Two wrong passwords leave one try: right ones sent together still all get in, one after another.
  for (int left : {2, 1})
    EXPECT_EQ(Login("webuser", "wrong").json.value("message", std::string()),
              "Wrong password for user \"webuser\". " + std::to_string(left) + " more tries left. ");
  std::vector<std::future<Answer>> attempts;
  // Four right passwords sent together all get in: a check under way holds a try only until it
  // ends, and a right password ends without a failure.
  for (int i = 0; i < 4; ++i)
    attempts.push_back(std::async(std::launch::async, [this] { return Login("webuser", "secret1"); }));
  for (auto& attempt : attempts) EXPECT_EQ(attempt.get().status, 200);
  EXPECT_EQ(db_->count("select * from restapilog where errorcode = 5 and user_nr is not null"), 2);
}

TEST_P(LoginOverHttp, ChecksUnderWayOfAProcessThatDiedHoldTheUsersTriesOnlyForTheWindow) {
  // Three checks of webuser journalled as under way 5 s ago by a process that never ended them.
  for (int i = 0; i < 3; ++i) {
    // Type 1 with code 5, 5 s before the pinned moment: three checks under way that nothing will
    // ever end.
    Exec(*db_,
         "insert into restapilog (restapilog_nr, user_nr, date_created, type, errorcode) values (:K, :U, :D, 1, 5)",
         {{"K", Key('B', 30 + i)}, {"U", kWebUser}, {"D", OVToDBDateTime(OVNow().addSeconds(-5))}});
  }
  // One slot, room for four waiting, a 300 ms wait; declared before the server, so the server goes
  // first when the test ends.
  TOVPasswordGate gate(1, 4, std::chrono::milliseconds(300));
  // No controllers: this server answers only the login.
  std::vector<platform::web::ControllerRegistration> none;
  ovtest::LoopbackServer server(EngineWithLogin(std::move(none), MakeAuth(gate)));
  auto login = [&](const std::string& password) {
    return ovtest::Call(server.port(), "POST", "/api/login", {}, {},
                        {{"jwtusername", "webuser"}, {"jwtpassword", password}});
  };
  // The three checks still hold all of webuser's tries, so the login is answered busy, without a
  // password check of its own.
  const Answer waited = login("secret1");
  EXPECT_EQ(waited.status, 503) << waited.body;
  EXPECT_EQ(waited.header("Retry-After"), "1");
  EXPECT_EQ(gate.Entered(), 0u) << "no password was checked";
  EXPECT_EQ(db_->count("select * from restapilog where user_nr = :U", {{"U", kWebUser}}), 3) << "nothing journalled";

  // 31 s after they began they hold nothing any more; they are no failures either.
  pin_->clock().advance(std::chrono::seconds(26));
  const Answer in = login("secret1");
  EXPECT_EQ(in.status, 200) << in.body;
  // Two tries left after this failure shows that the three stale rows counted as no failures.
  EXPECT_EQ(login("wrong").json.value("message", std::string()),
            "Wrong password for user \"webuser\". 2 more tries left. ");
}

TEST_P(LoginOverHttp, TokenClaimsAsAnIndependentLibraryReadsThem) {
  const Answer web = Login("webuser", "secret1");
  ASSERT_EQ(web.status, 200);
  // With exceptions off, PyJWT's "ERROR" text parses to a discarded value, which the next
  // assertion reports together with the raw output.
  const Json claims = Json::parse(PyJwtClaims(web.json["token"].get<std::string>()), nullptr, false);
  ASSERT_TRUE(claims.is_object()) << PyJwtClaims(web.json["token"].get<std::string>());
  EXPECT_EQ(claims["iss"], "Orvella");
  // The claim keeps the name as it was sent in the header, lower case, not the stored short name.
  EXPECT_EQ(claims["username"], "webuser") << "the header as sent";
  EXPECT_EQ(claims["roles"], "");
  EXPECT_EQ(claims["ovuser_nr"], kWebUser);
  // First name, a blank and last name: "Web" and "Lastname" as seeded.
  EXPECT_EQ(claims["ovusername"], "Web Lastname");
  EXPECT_EQ(claims["ovsecuritylevel"], "7");
  EXPECT_EQ(claims["ovisadmin"], "0");
  EXPECT_EQ(claims["ovmainworkgroup_nr"], kWorkgroup);
  EXPECT_EQ(claims["ovworkgroupmode"], "2");
  // The not-before claim lies at least 300 s before the issue time.
  EXPECT_LE(claims["nbf"].get<std::int64_t>(), claims["iat"].get<std::int64_t>() - 300);

  const Answer legacy = Login("legacy", "old pass");
  ASSERT_EQ(legacy.status, 200);
  const Json legacyClaims = Json::parse(PyJwtClaims(legacy.json["token"].get<std::string>()), nullptr, false);
  EXPECT_EQ(legacyClaims["ovusername"], " Lastname") << "no first name: a leading blank";

  // Clears the factory-password check so OVADMIN can get a token at all.
  WriteIniFileValue(ini_.string(), "general", "adminfactorypassword", "");
  const Answer admin = Login("OVADMIN", "factory1");
  ASSERT_EQ(admin.status, 200);
  EXPECT_EQ(Json::parse(PyJwtClaims(admin.json["token"].get<std::string>()))["ovisadmin"], "1");
  // Appending a character changes the signature; the output then has to start with "ERROR", which
  // rfind at offset 0 tests.
  EXPECT_NE(PyJwtClaims(web.json["token"].get<std::string>() + "x").rfind("ERROR", 0), std::string::npos)
      << "a changed signature is refused";

  // The token opens the protected resource as that user.
  const Answer clients =
      Call("GET", "/api/clients", {}, {}, {{"Authentication", "bearer " + web.json["token"].get<std::string>()}});
  EXPECT_EQ(clients.status, 200);
  // The probe answers with the user number from the context, so this proves the token made the
  // request run as webuser.
  EXPECT_EQ(clients.json["user"], kWebUser);
}

TEST_P(LoginOverHttp, WhichControllersNeedALogin) {
  struct Case {
    bool useauthorization;
    const char* controller;
    bool required;
  };
  // One context serves every case; only the controller name and the setting change.
  platform::web::WebContext context;
  for (const Case& c : std::initializer_list<Case>{{true, "Controller.Clients.TClientsController", true},
                                                   {true, "Controller.Times.TTimesController", true},
                                                   {true, "Controller.Website.TWebSiteController", false},
                                                   {true, "Controller.System.TSystemController", false},
                                                   {true, "MVCFramework.SysControllers.TMVCSystemController", false},
                                                   {false, "Controller.Clients.TClientsController", false},
                                                   {false, "Controller.System.TSystemController", false}}) {
    WriteIniFileValue(ini_.string(), "general", "useauthorization", c.useauthorization);
    // The flag starts at the opposite of the expected value, so the check only passes when
    // OnRequest has set it.
    bool required = !c.required;
    auth_->OnRequest(context, c.controller, "Action", required);
    EXPECT_EQ(required, c.required) << c.controller << " useauthorization=" << c.useauthorization;
  }

  // Through the server: read from the settings file at every request.
  WriteIniFileValue(ini_.string(), "general", "useauthorization", true);
  // No token on a controller that needs one: 401 before the controller runs.
  EXPECT_EQ(Call("GET", "/api/clients", {}, {}, {}).status, 401);
  EXPECT_EQ(Call("GET", "/api/system", {}, {}, {}).status, 200);
  EXPECT_EQ(Call("GET", "/_status", {}, {}, {}).status, 200);
  // A token that cannot be read counts as none.
  EXPECT_EQ(Call("GET", "/api/clients", {}, {}, {{"Authentication", "bearer not-a-token"}}).status, 401);
  WriteIniFileValue(ini_.string(), "general", "useauthorization", false);
  EXPECT_EQ(Call("GET", "/api/clients", {}, {}, {}).status, 200);
  EXPECT_EQ(Login("webuser", "secret1").status, 200) << "a login still works";
}

// The file log written into a folder of its own while it lives; Take ends the logging and gives what was written.
class FileLogCapture {
 public:
  // A folder per process id under the temp folder, so parallel test processes do not mix their
  // logs.
  explicit FileLogCapture(const std::string& name)
      : folder_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    // The log folder and the logging switch are global, so only one capture should live at a time.
    OVSetLogFolder(folder_.string());
    OVSetLogging(true);
  }
  ~FileLogCapture() {
    // Logging goes off before the folder is removed; removal errors are ignored.
    OVSetLogging(false);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Take() {
    // Logging goes off first; then every file in the folder is appended, in whatever order the
    // directory lists them.
    OVSetLogging(false);
    std::string text;
    for (const auto& file : std::filesystem::directory_iterator(folder_)) {
      std::ifstream in(file.path());
      text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
  }

 private:
  std::filesystem::path folder_;
};

TEST_P(LoginOverHttp, TheFileLogNeverHoldsPasswordsOrKeys) {
  // A folder of its own for this test's log, removed when the capture ends.
  FileLogCapture log("ovauth-logs");
  WriteIniFileValue(ini_.string(), "readonly", "useapikey", 1);
  Login("webuser", "secret1", std::string("client-key-4711"));
  WriteIniFileValue(ini_.string(), "readonly", "useapikey", 0);
  Login("webuser", "typed-p4ssword");
  Login("webuser", "secret1");
  const std::string text = log.Take();
  EXPECT_NE(text.find("OnAuthentication: START"), std::string::npos) << text;
  // The refused key is masked with one asterisk per character: "client-key-4711" has 15.
  EXPECT_NE(text.find("  Wrong apikey: \"***************\""), std::string::npos) << text;
  EXPECT_NE(text.find("  User logged in: " + kWebUser), std::string::npos) << text;
  // Neither the sent key nor the passwords nor the configured key may appear anywhere in the log.
  for (const char* secret : {"client-key-4711", "typed-p4ssword", "secret1", "{B0000000-0000-4000-8000-00000000AB1E}"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_P(LoginOverHttp, ALockedOutLoginIsAnsweredWithoutCheckingThePassword) {
  // A check of this user's password takes some seconds (2^17 rounds): a login that made one would show.
  const std::string slow = Key('A', 20);
  AddUserWithCost(slow, "SLOW", 17);
  for (int i = 0; i < 3; ++i) {
    // Three failures at 5, 4 and 3 s before the pinned moment, all inside the window, so the user
    // is locked out already.
    Exec(*db_,
         "insert into restapilog (restapilog_nr, user_nr, date_created, type, errorcode) values (:K, :U, :D, 0, 5)",
         {{"K", Key('B', 10 + i)}, {"U", slow}, {"D", OVToDBDateTime(OVNow().addSeconds(-5 + i))}});
  }
  const auto started = std::chrono::steady_clock::now();
  const Answer locked = Login("slow", "slow1");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(locked.json.value("apperrorcode", 0), 7) << locked.body;
  EXPECT_EQ(locked.json.value("message", std::string()),
            "Too many login failures (3) for user \"slow\". Please wait 30 seconds. ");
  // Well below the 6.4 s one check would take, so the refusal cannot have waited for one.
  EXPECT_LT(took, std::chrono::seconds(2)) << "the refusal waited for a password check";
  EXPECT_EQ(db_->count("select * from restapilog where user_nr = :U", {{"U", slow}}), 3) << "no failure of its own";
}

TEST_P(LoginOverHttp, APasswordCheckThatFindsNoSlotIsAnsweredBusyAndCountsAsNoTry) {
  // A server of its own whose gate has one slot and no queue; its one slot is held by a slow check.
  TOVPasswordGate gate(1, 0, std::chrono::milliseconds(100));
  const std::string slow = Key('A', 21);
  // Cost 14 is 2^3 = 8 times the production cost, about 0.8 s, long enough to keep the slot held
  // while the second login arrives.
  AddUserWithCost(slow, "SLOW", 14);
  std::vector<platform::web::ControllerRegistration> none;
  ovtest::LoopbackServer server(EngineWithLogin(std::move(none), MakeAuth(gate)));
  auto login = [&](const std::string& name, const std::string& password) {
    return ovtest::Call(server.port(), "POST", "/api/login", {}, {},
                        {{"jwtusername", name}, {"jwtpassword", password}});
  };
  auto held = std::async(std::launch::async, [&] { return login("slow", "wrong"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits up to 20 s until the slow check has taken the slot, so the next login cannot get there
  // first.
  while (gate.Running() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(gate.Running(), 1u);

  const Answer busy = login("webuser", "secret1");
  EXPECT_EQ(busy.status, 503) << busy.body;
  EXPECT_EQ(busy.header("Retry-After"), "1");
  EXPECT_EQ(busy.json.value("message", std::string()), "Server busy, please retry later");
  EXPECT_EQ(held.get().json.value("apperrorcode", 0), 5) << "the slow check went on";
  EXPECT_EQ(db_->count("select * from restapilog where user_nr = :U", {{"U", kWebUser}}), 0)
      << "the busy answer journals no try of the user";
  EXPECT_EQ(login("webuser", "secret1").status, 200) << "the slot is free again";
}

TEST_P(LoginOverHttp, RefusalsOfOneAddressBeyondTheBoundLeaveNoRowsButTheLockOutStillCounts) {
  FileLogCapture log("ovauth-bound");
  // The journal's bound of refused logins per address and minute.
  const std::size_t bound = TLoginRefusalJournal::kDefaultPerMinute;
  // Twenty unknown names beyond the bound, all within one minute on the pinned clock.
  for (std::size_t i = 0; i < bound + 20; ++i)
    EXPECT_EQ(Login("Ghost" + std::to_string(i), "x").json.value("apperrorcode", 0), 1);
  // Every one is still refused as unknown, but only the first `bound` are journalled.
  EXPECT_EQ(db_->count("select * from restapilog where errorcode = 1"), static_cast<std::int64_t>(bound));

  // Every wrong password still counts towards the user's lock-out, with the answers of the journalled ones.
  for (int left : {2, 1, 0}) {
    const Answer answer = Login("webuser", "wrong");
    EXPECT_EQ(answer.json.value("message", std::string()),
              "Wrong password for user \"webuser\". " + std::to_string(left) + " more tries left. ");
  }
  // The three wrong passwords lock the user out, although the bound was reached before them.
  EXPECT_EQ(Login("webuser", "secret1").json.value("apperrorcode", 0), 7);
  // The journal still keeps each failure of a known user: three rows with webuser.
  EXPECT_EQ(db_->count("select * from restapilog where errorcode = 5 and user_nr = :U", {{"U", kWebUser}}), 3);
  // Rows without a user stay at the bound: the wrong passwords' rows without a user and the
  // lock-out refusal added none.
  EXPECT_EQ(db_->count("select * from restapilog where user_nr is null"), static_cast<std::int64_t>(bound));

  // Another address has its own bound: its one refusal is journalled.
  const Answer other = LoginFrom("127.0.0.2", port_, "Stranger", "x");
  EXPECT_EQ(other.json.value("message", std::string()), "User \"Stranger\" not found") << other.body;
  EXPECT_EQ(db_->count("select * from restapilog where errormessage = 'User \"Stranger\" not found'"), 1);

  const std::string text = log.Take();
  // The message names the address that reached the bound and the bound itself.
  const std::string said =
      "Refused logins from 127.0.0.1 beyond " + std::to_string(bound) + " a minute are not journaled";
  const std::size_t first = text.find(said);
  EXPECT_NE(first, std::string::npos) << text.substr(0, 2000);
  // Searching again past the first hit proves the notice is logged once, not once per dropped row.
  EXPECT_EQ(text.find(said, first + 1), std::string::npos) << "said once";
}

// Instantiates the LoginOverHttp tests through the backend macro.
OV_INSTANTIATE_BACKENDS(LoginOverHttp);

}  // namespace login_test
