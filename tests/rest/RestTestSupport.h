// The REST tests' world: the service stack (ovtest::ServiceStackTest) serving the controllers a test names behind
// the real login, and a small seeded team: an administrator, two time-recording users, one user without rights,
// clients, projects, tasks and assignments.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/core/OVExportGate.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "server/jsonrpc/Controller.JSONRPC.h"
#include "server/rest/Controller.Routes.h"
#include "tests/support/ServiceStack.h"

namespace resttest {

// The service's exports bounded to `slots` at once with `queue` waiting while it lives; the default bounds again
// after.
struct ExportSlotsForTest {
  ExportSlotsForTest(std::size_t slots, std::size_t queue) { TOVExportGate::Configure(slots, queue); }
  ~ExportSlotsForTest() {
    const std::size_t slots = TOVExportGate::DefaultSlots();
    TOVExportGate::Configure(slots, TOVExportGate::DefaultQueue(slots));
  }
};

using Json = nlohmann::ordered_json;
using Answer = ovtest::HttpAnswer;
using ovtest::Exec;
using ovtest::Key;

inline const std::string kAdmin = Key('A', 1);  // ADMIN / admin1, users.admin = 1
inline const std::string kAnna = Key('A', 2);   // ANNA / anna1, time-recording group
inline const std::string kBert = Key('A', 3);   // BERT / bert1, time-recording group
inline const std::string kNori = Key('A', 4);   // NORI / nori1, no rights at all
inline const std::string kGroup = Key('B', 1);  // user group with the four time-record rights
inline const std::string kClientAcme = Key('C', 1);
inline const std::string kClientBeta = Key('C', 2);
inline const std::string kProjectAlpha = Key('E', 1);      // main project of Acme, billing mode 1
inline const std::string kProjectGamma = Key('E', 2);      // main project of Beta, billing mode 0, state 5
inline const std::string kProjectAlphaSub = Key('E', 3);   // subproject of Alpha, billing mode 2
inline const std::string kProjectNoAccount = Key('E', 4);  // no time account
inline const std::string kProjectType = Key('F', 1);       // project type of Gamma
inline const std::string kTask1 = Key('D', 1);             // tasks of Alpha
inline const std::string kTask2 = Key('D', 2);

// The registrations of every REST controller of the route table.
inline std::vector<platform::web::ControllerRegistration> AllRestControllers() {
  std::vector<platform::web::ControllerRegistration> registrations;
  for (const auto& row : OVRestControllerTable()) registrations.push_back(row.registration);
  return registrations;
}

// The REST server of one test.
class RestServerTest : public ovtest::ServiceStackTest {
 protected:
  // Controllers the test serves.
  virtual std::vector<platform::web::ControllerRegistration> Controllers() = 0;

  std::shared_ptr<platform::web::WebEngine> BuildEngine() override { return EngineWithLogin(Controllers()); }

  // Minutes of the user's assignment, the project and the task.
  std::int64_t AssignmentMinutes(const std::string& user, const std::string& project) {
    return db_
        ->open("select minutesneeded from userprojects where user_nr = :U and project_nr = :P and storniert is null",
               {{"U", user}, {"P", project}})
        .value(0)
        .asInt();
  }
  std::int64_t ProjectMinutes(const std::string& project) {
    return db_->open("select minutesneeded from projects where project_nr = :P", {{"P", project}}).value(0).asInt();
  }
  std::int64_t TaskMinutes(const std::string& task) {
    return db_->open("select minutesneeded from todo where todo_nr = :T", {{"T", task}}).value(0).asInt();
  }

  void Seed() override {
    using platform::db::Value;
    auto user = [&](const std::string& nr, const std::string& shortcut, const std::string& password, int admin) {
      Exec(*db_,
           "insert into users (user_nr, firstname, lastname, shortcut, password, persnr, loginmode, active, admin,"
           " securitylevel) values (:NR, :FN, 'Tester', :SC, :PW, 1, 3, 1, :ADM, 0)",
           {{"NR", nr}, {"FN", shortcut}, {"SC", shortcut}, {"PW", OVHashPassword(password, nr)}, {"ADM", admin}});
    };
    user(kAdmin, "ADMIN", "admin1", 1);
    user(kAnna, "ANNA", "anna1", 0);
    user(kBert, "BERT", "bert1", 0);
    user(kNori, "NORI", "nori1", 0);
    Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Zeiten')", {{"G", kGroup}});
    int n = 0;
    for (std::string_view right : {Userright::TimesView, Userright::TimesEdit, Userright::TimesAdd,
                                   Userright::TimesDelete, Userright::ClientsView}) {
      Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", Key('9', ++n)}, {"G", kGroup}, {"R", std::string(right)}});
    }
    for (const std::string& member : {kAnna, kBert}) {
      Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
           {{"K", Key('8', ++n)}, {"U", member}, {"G", kGroup}});
    }
    Exec(*db_, "insert into clients (client_nr, clientname, clientid, active) values (:C, 'Acme', 1, 1)",
         {{"C", kClientAcme}});
    Exec(*db_, "insert into clients (client_nr, clientname, clientid, active) values (:C, 'Beta', 12, 1)",
         {{"C", kClientBeta}});
    Exec(*db_, "insert into projecttypes (projecttype_nr, typename) values (:T, 'Extern')", {{"T", kProjectType}});
    auto project = [&](const std::string& nr, const std::string& client, const std::string& parent, const char* name,
                       int accountmode, int state, int timeaccount, const std::string& type) {
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projecttype_nr, accountmode,"
           " state, timeaccount, minutesneeded) values (:P, :C, :PP, :N, :T, :AM, :S, :TA, 1000)",
           {{"P", nr},
            {"C", client},
            {"PP", parent},
            {"N", name},
            {"T", type},
            {"AM", accountmode},
            {"S", state},
            {"TA", timeaccount}});
    };
    const std::string marker(kOVEmptyGuid);
    project(kProjectAlpha, kClientAcme, kProjectAlpha, "Alpha", 1, 0, 1, marker);
    project(kProjectGamma, kClientBeta, kProjectGamma, "Gamma", 0, 5, 1, kProjectType);
    project(kProjectAlphaSub, kClientAcme, kProjectAlpha, "Alpha Sub", 2, 0, 1, marker);
    project(kProjectNoAccount, kClientAcme, kProjectNoAccount, "No Account", 0, 0, 0, marker);
    for (const std::string& task : {kTask1, kTask2}) {
      Exec(*db_,
           "insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, todonumber,"
           " minutesneeded) values (:T, :P, :U, :U, :M, 'Task', 1, 500)",
           {{"T", task}, {"P", kProjectAlpha}, {"U", kAnna}, {"M", marker}});
    }
    const std::vector<std::pair<std::string, std::string>> assignments = {
        {kAnna, kProjectAlpha},     {kAnna, kProjectGamma}, {kAnna, kProjectAlphaSub},
        {kAnna, kProjectNoAccount}, {kBert, kProjectAlpha}, {kBert, kProjectGamma}};
    for (const auto& [u, p] : assignments) {
      Exec(*db_,
           "insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 100)",
           {{"K", Key('7', ++n)}, {"U", u}, {"P", p}});
    }
  }
};

// The REST server with JSON-RPC beside it, for journeys that book live as a client does.
class RestAndRpcServerTest : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override {
    auto controllers = AllRestControllers();
    controllers.push_back(JSONRPCControllerRegistration());
    return controllers;
  }

  // The answer of a JSON-RPC call: its "result", or its "error".
  Json Rpc(const std::string& token, const std::string& method, const Json& params) {
    const Json request = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 1}};
    const Answer answer = Call("POST", "/api/jsonrpc", token, request.dump());
    EXPECT_EQ(answer.status, 200) << method << ": " << answer.body;
    return answer.json;
  }
};

// A body with the keys of the seeded rows put in for their names: {acme}, {alpha}, {admin}, {anna} and {marker}
// (the empty marker).
inline std::string Filled(std::string text) {
  const std::vector<std::pair<std::string, std::string>> keys = {{"{acme}", kClientAcme},
                                                                 {"{alpha}", kProjectAlpha},
                                                                 {"{admin}", kAdmin},
                                                                 {"{anna}", kAnna},
                                                                 {"{marker}", std::string(kOVEmptyGuid)}};
  for (const auto& [name, value] : keys)
    for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  return text;
}

// Lower-case text, for keys sent the way the web clients send them.
inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace resttest
