// A world of users, workgroups, projects, clients and time records in which each workgroup visibility rule
// selects a known set of rows: shared by the tests of the workgroup conditions (server/core) and of the time
// records' visibility (server/domain). The clock stands on 2025-06-11 10:30.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "tests/support/DatabaseTest.h"
#include "tests/support/Keys.h"

namespace ovtest {

class WorkgroupWorld : public DatabaseTest {
 public:
  using Keys = std::set<std::string>;

  // Users: me (member of WG1, main WG1; in charge of P3; second in charge of WG2), mate (member of WG1, main
  // WG1; no visibility rights), other (member of WG2, main WG2), loner (no workgroup), chief (in charge of WG1),
  // ex-member (member of WG3, whose second-in-charge period, mine, ended yesterday) and future (member of WG4,
  // whose second-in-charge period, mine, starts tomorrow).
  static inline const std::string kMe = Key('A', 1), kMate = Key('A', 2), kOther = Key('A', 3), kLoner = Key('A', 4),
                                  kChief = Key('A', 6), kExMember = Key('A', 7), kFuture = Key('A', 8);
  // Workgroups
  static inline const std::string kWG1 = Key('D', 1), kWG2 = Key('D', 2), kWG3 = Key('D', 3), kWG4 = Key('D', 4);
  // Projects: P1 in WG1, P2 in WG2, P3 in charge of me, P4 subproject of P5 whose second in charge is me,
  // P6 in WG3 and WG4.
  static inline const std::string kP1 = Key('C', 1), kP2 = Key('C', 2), kP3 = Key('C', 3), kP4 = Key('C', 4),
                                  kP5 = Key('C', 5), kP6 = Key('C', 6);
  // Clients: K1 of P1, K2 of P2 (created in WG2), K3 created in WG1 without projects.
  static inline const std::string kK1 = Key('F', 1), kK2 = Key('F', 2), kK3 = Key('F', 3);
  // Time records
  static std::string T(int n) { return Key('E', n); }

  static inline const std::string kTimesStatement =
      "select t.times_nr from times t inner join projects p on p.project_nr = t.project_nr"
      " left join projects pp on pp.project_nr = p.parent_project_nr order by t.times_nr";

  static Keys TimeKeys(std::initializer_list<int> numbers) {
    Keys keys;
    for (int n : numbers) keys.insert(T(n));
    return keys;
  }

 protected:
  void SetUp() override {
    pin_ = std::make_unique<TOVClockPin>(TDateTime::fromParts(2025, 6, 11, 10, 30));
    DatabaseTest::SetUp();
    if (IsSkipped()) return;
    using platform::db::DateTime;
    using platform::db::Value;
    auto user = [&](const std::string& nr, const std::string& main) {
      Exec(*db_,
           "insert into users (user_nr, shortcut, active, loginmode, mainworkgroup_nr) values (:NR, :SC, 1, 3, :WG)",
           {{"NR", nr}, {"SC", nr.substr(30, 7)}, {"WG", main}});
    };
    user(kMe, kWG1);
    user(kMate, kWG1);
    user(kOther, kWG2);
    user(kLoner, std::string(kOVEmptyGuid));
    user(kChief, kWG1);
    user(kExMember, kWG3);
    user(kFuture, kWG4);
    auto workgroup = [&](const std::string& nr, const std::string& incharge, const std::string& second, Value from,
                         Value till) {
      Exec(*db_,
           "insert into workgroups (workgroup_nr, groupname, incharge_nr, secondincharge_nr, secondinchargeactive,"
           " date_secondinchargeactive_from, date_secondinchargeactive_till) values (:NR, :NR, :IC, :SIC, 1, :F, :T)",
           {{"NR", nr}, {"IC", incharge}, {"SIC", second}, {"F", from}, {"T", till}});
    };
    const std::string marker(kOVEmptyGuid);
    workgroup(kWG1, kChief, marker, Value::null(), Value::null());
    workgroup(kWG2, marker, kMe, DateTime{2025, 6, 10}, DateTime{2025, 6, 11});  // yesterday .. today
    workgroup(kWG3, marker, kMe, DateTime{2025, 6, 1}, DateTime{2025, 6, 10});   // ended yesterday
    workgroup(kWG4, marker, kMe, DateTime{2025, 6, 12}, Value::null());          // starts tomorrow
    int row = 0;
    auto member = [&](const std::string& userNr, const std::string& wg) {
      Exec(*db_, "insert into workgroupusers (workgroupuser_nr, workgroup_nr, user_nr) values (:NR, :WG, :U)",
           {{"NR", Key('B', ++row)}, {"WG", wg}, {"U", userNr}});
    };
    member(kMe, kWG1);
    member(kMate, kWG1);
    member(kOther, kWG2);
    member(kExMember, kWG3);
    member(kFuture, kWG4);
    // A cancelled membership never counts.
    Exec(*db_,
         "insert into workgroupusers (workgroupuser_nr, workgroup_nr, user_nr, storniert) values (:NR, :WG, :U, :DEL)",
         {{"NR", Key('B', ++row)}, {"WG", kWG1}, {"U", kLoner}, {"DEL", DateTime{2025, 1, 1}}});
    auto project = [&](const std::string& nr, const std::string& client, const std::string& parent,
                       const std::string& incharge, const std::string& second, const std::string& createdWg) {
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, user_nr, secondincharge_nr,"
           " created_workgroup_nr) values (:NR, :C, :PARENT, :NR, :U, :S, :WG)",
           {{"NR", nr}, {"C", client}, {"PARENT", parent}, {"U", incharge}, {"S", second}, {"WG", createdWg}});
    };
    project(kP1, kK1, kP1, kChief, marker, kWG1);
    project(kP2, kK2, kP2, marker, marker, kWG2);
    project(kP3, marker, kP3, kMe, marker, marker);
    project(kP4, marker, kP5, marker, marker, marker);
    project(kP5, marker, kP5, marker, kMe, marker);
    project(kP6, marker, kP6, marker, marker, kWG3);
    auto client = [&](const std::string& nr, const std::string& createdWg) {
      Exec(*db_, "insert into clients (client_nr, clientname, created_workgroup_nr) values (:NR, :NR, :WG)",
           {{"NR", nr}, {"WG", createdWg}});
    };
    client(kK1, marker);
    client(kK2, kWG2);
    client(kK3, kWG1);
    auto wgProject = [&](const std::string& wg, const std::string& p) {
      Exec(*db_, "insert into workgroupprojects (workgroupproject_nr, workgroup_nr, project_nr) values (:NR, :WG, :P)",
           {{"NR", Key('B', ++row)}, {"WG", wg}, {"P", p}});
    };
    wgProject(kWG1, kP1);
    wgProject(kWG2, kP2);
    wgProject(kWG3, kP6);
    wgProject(kWG4, kP6);
    auto assign = [&](const std::string& u, const std::string& p) {
      Exec(*db_, "insert into userprojects (userproject_nr, user_nr, project_nr) values (:NR, :U, :P)",
           {{"NR", Key('B', ++row)}, {"U", u}, {"P", p}});
    };
    assign(kMe, kP1);
    assign(kMate, kP1);
    assign(kMate, kP2);
    assign(kOther, kP2);
    assign(kOther, kP1);
    assign(kExMember, kP6);
    assign(kFuture, kP6);
    auto times = [&](int n, const std::string& u, const std::string& p) {
      Exec(*db_, "insert into times (times_nr, user_nr, project_nr, client_nr) values (:NR, :U, :P, :C)",
           {{"NR", T(n)}, {"U", u}, {"P", p}, {"C", marker}});
    };
    times(1, kMe, kP1);
    times(2, kMate, kP1);
    times(3, kMate, kP2);
    times(4, kOther, kP2);
    times(5, kOther, kP1);
    times(6, kLoner, kP3);
    times(7, kLoner, kP4);
    times(8, kExMember, kP6);
    times(9, kFuture, kP6);
    // The caller "me" holds every time-record and project visibility right through one group.
    Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:NR, :U, :G)",
         {{"NR", Key('B', ++row)}, {"U", kMe}, {"G", Key('B', 90)}});
    for (auto right : {Userright::TimesSeeOwnWorkgroups, Userright::TimesSeeAll, Userright::TimesSeeProjectsInCharge,
                       Userright::TimesSeeWorkgroupsInChargeByUser, Userright::TimesSeeWorkgroupsInChargeByProject})
      grant(right, row);
    grant(Userright::ProjectsSeeWorkgroupsInChargeByUser, row);
    grant(Userright::ProjectsSeeWorkgroupsInChargeByProject, row);
  }

  void grant(std::string_view right, int& row) {
    Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:NR, :G, :R)",
         {{"NR", Key('B', ++row)}, {"G", Key('B', 90)}, {"R", std::string(right)}});
  }

  // The first column of every row of the statement, run as the services run theirs.
  Keys Rows(const std::string& sql, const platform::web::WebContext* context) {
    platform::db::Query query = db_->open(OVExpandSQLMacros(sql, context));
    Keys keys;
    for (; !query.eof(); query.next()) keys.insert(query.value(0).asText());
    return keys;
  }

  std::unique_ptr<TOVClockPin> pin_;
};

}  // namespace ovtest
