// Journeys through the real service (REST and JSON-RPC over HTTP with the real login, on SQLite and MariaDB)
// over records that the default lists leave out but their users must still reach: a task of the pool from its
// creation to the time booked on it, a project archived by the time-recording program (reached, but booked on no
// more), and a task handed on to a colleague. Beside them what a time record may name as its task.
#include <functional>
#include <set>
#include <tuple>

#include "server/jsonrpc/Controller.JSONRPC.h"
#include "platform/base/Text.h"
#include "tests/rest/RestTestSupport.h"

namespace reach_journey_test {

using resttest::Answer;
using resttest::Json;
using resttest::kAdmin;
using resttest::kAnna;
using resttest::kBert;
using resttest::kClientBeta;
using resttest::Key;
using resttest::kProjectAlpha;
using resttest::kProjectAlphaSub;
using resttest::kProjectGamma;
using resttest::kTask1;
using resttest::kTask2;

const std::string kMarker(kOVEmptyGuid);
const std::string kTaskGroup = Key('B', 31);  // tasks with the pool, projects, live recording

class ReachJourney : public resttest::RestAndRpcServerTest {
 protected:
  // ANNA and BERT work with tasks and the task pool, record time live and keep history and project items,
  // beside their time-record rights.
  void Seed() override {
    RestServerTest::Seed();
    ovtest::Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Aufgaben')", {{"G", kTaskGroup}});
    int n = 60;
    for (std::string_view right :
         {Userright::TasksView, Userright::TasksEdit, Userright::TasksAdd, Userright::TasksSeePool,
          Userright::ProjectsView, Userright::TimesStartFirst, Userright::TimesStartSecond, Userright::HistoryView,
          Userright::HistoryEdit, Userright::HistoryAdd, Userright::ProjectitemsView, Userright::ProjectitemsEdit,
          Userright::ProjectitemsAdd}) {
      ovtest::Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
                   {{"K", Key('9', ++n)}, {"G", kTaskGroup}, {"R", std::string(right)}});
    }
    for (const std::string& member : {kAnna, kBert}) {
      ovtest::Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
                   {{"K", Key('9', ++n)}, {"U", member}, {"G", kTaskGroup}});
    }
  }

  // The key a create answered in its "Location".
  static std::string CreatedKey(const Answer& created) {
    const std::string location = created.header("Location");
    return location.substr(location.rfind('/') + 1);
  }

  // A finished time record of `minutes` from 08:00 of the day, in the user's name.
  static Json Record(const std::string& user, const std::string& project, const std::string& task, int day, int minutes,
                     const std::string& comment) {
    const std::string date = "2026-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    // Up to four hours: the record ends the same morning.
    const int till = 8 * 60 + minutes % 240;
    const std::string tillText = "T" + std::string(till / 60 < 10 ? "0" : "") + std::to_string(till / 60) + ":" +
                                 std::string(till % 60 < 10 ? "0" : "") + std::to_string(till % 60) + ":00";
    return {{"project_nr", project},       {"user_nr", user},   {"todo_nr", task}, {"fromtime", date + "T08:00:00"},
            {"tilltime", date + tillText}, {"comment", comment}};
  }

  // The keys of the rows of a list answer, upper-cased.
  static std::set<std::string> Keys(const Answer& list, const std::string& field) {
    std::set<std::string> keys;
    if (!list.json.is_array()) return keys;
    for (const auto& row : list.json)
      if (row.is_object() && row.contains(field)) keys.insert(platform::upperAscii(row[field].get<std::string>()));
    return keys;
  }
};

// The administrator puts a task into the pool of a project; the team member sees it in the pool, opens it,
// books on it, takes it and records time on it live; the totals follow every booking.
TEST_P(ReachJourney, APoolTaskIsOpenedTakenAndBooked) {
  const std::string admin = Login("ADMIN", "admin1");
  const std::string anna = Login("ANNA", "anna1");
  ASSERT_FALSE(admin.empty());
  ASSERT_FALSE(anna.empty());

  const Answer created =
      Call("POST", "/api/tasks", admin,
           Json{{"project_nr", kProjectAlpha}, {"text", "Pool für Team"}, {"user_nr", kMarker}}.dump());
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string pool = CreatedKey(created);
  EXPECT_EQ(
      platform::upperAscii(db_->open("select user_nr from todo where todo_nr = :T", {{"T", pool}}).value(0).asText()),
      platform::upperAscii(kMarker));

  // Listed in the pool, left out of the default list, and opened by key by both.
  EXPECT_EQ(Keys(Get("/api/tasks?project_nr=" + kProjectAlpha + "&taskpoolmode=1", anna), "todo_nr")
                .count(platform::upperAscii(pool)),
            1u);
  EXPECT_EQ(Keys(Get("/api/tasks?project_nr=" + kProjectAlpha, anna), "todo_nr").count(platform::upperAscii(pool)), 0u);
  for (const std::string& token : {anna, admin}) {
    const Answer opened = Get("/api/tasks/" + pool, token);
    ASSERT_EQ(opened.status, 200) << opened.body;
    EXPECT_EQ(opened.json.value("text", ""), "Pool für Team") << opened.body;
  }
  const std::int64_t assignment = AssignmentMinutes(kAnna, kProjectAlpha);

  // A time record on the pool task of her project is hers to write; live recording waits until she takes it.
  const Answer booked = Call("POST", "/api/times", anna, Record(kAnna, kProjectAlpha, pool, 2, 45, "Sichtung").dump());
  ASSERT_EQ(booked.status, 201) << booked.body;
  EXPECT_EQ(TaskMinutes(pool), 45);
  const Json untaken =
      Rpc(anna, "TimestampStart",
          Json::array({"2026-03-03T08:00:00", "Europe/Berlin", "", kProjectAlpha, pool, "", "", "", "", -1, -1}));
  ASSERT_TRUE(untaken.contains("error")) << untaken.dump();
  EXPECT_NE(untaken["error"].value("message", "").find("not assigned to user"), std::string::npos) << untaken.dump();

  const Json taken = Rpc(anna, "TaskSetUser", Json::array({pool, kAnna}));
  ASSERT_TRUE(taken.contains("result")) << taken.dump();
  EXPECT_EQ(
      platform::upperAscii(db_->open("select user_nr from todo where todo_nr = :T", {{"T", pool}}).value(0).asText()),
      platform::upperAscii(kAnna));
  EXPECT_EQ(Keys(Get("/api/tasks?project_nr=" + kProjectAlpha, anna), "todo_nr").count(platform::upperAscii(pool)), 1u);

  const Json started =
      Rpc(anna, "TimestampStart",
          Json::array({"2026-03-03T08:00:00", "Europe/Berlin", "", kProjectAlpha, pool, "", "", "", "", -1, -1}));
  ASSERT_TRUE(started.contains("result")) << started.dump();
  const Json stopped = Rpc(anna, "TimestampStop", Json::array({"2026-03-03T09:30:00", "", ""}));
  ASSERT_TRUE(stopped.contains("result")) << stopped.dump();
  EXPECT_EQ(stopped["result"].value("minutesneeded", 0), 90) << stopped.dump();

  EXPECT_EQ(TaskMinutes(pool), 45 + 90);
  EXPECT_EQ(AssignmentMinutes(kAnna, kProjectAlpha), assignment + 45 + 90);
  const Answer list = Get("/api/times?todo_nr=" + pool + "&pagesize=10", anna);
  EXPECT_EQ(Keys(list, "times_nr").size(), 2u) << list.body;

  // The administrator deletes the task: its records go with it, and it is missing from then on.
  const Answer deleted = Call("DELETE", "/api/tasks/" + pool, admin);
  EXPECT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(Get("/api/tasks/" + pool, admin).status, 404);
  EXPECT_TRUE(Keys(Get("/api/times?todo_nr=" + pool + "&pagesize=10", anna), "times_nr").empty());
}

// A project the time-recording program archived, and one of a client set inactive, leave every list but are
// still opened, corrected and deleted by key, with their tasks and time records.
TEST_P(ReachJourney, AnArchivedProjectIsReachedByKey) {
  const std::string admin = Login("ADMIN", "admin1");
  const std::string anna = Login("ANNA", "anna1");
  ASSERT_FALSE(admin.empty());
  ASSERT_FALSE(anna.empty());

  const Answer task = Call("POST", "/api/tasks", admin,
                           Json{{"project_nr", kProjectAlphaSub}, {"text", "Abschluss"}, {"user_nr", kAnna}}.dump());
  ASSERT_EQ(task.status, 201) << task.body;
  const std::string taskKey = CreatedKey(task);
  const Answer before =
      Call("POST", "/api/times", anna, Record(kAnna, kProjectAlphaSub, taskKey, 2, 30, "Vorher").dump());
  ASSERT_EQ(before.status, 201) << before.body;
  const std::string beforeKey = CreatedKey(before);

  // Archived as the time-recording program does it, and the other client set inactive.
  ovtest::Exec(*db_, "update projects set archived = :D where project_nr = :P",
               {{"D", platform::db::DateTime{2026, 3, 3}}, {"P", kProjectAlphaSub}});
  ovtest::Exec(*db_, "update clients set active = 0 where client_nr = :C", {{"C", kClientBeta}});

  const Answer projects = Get("/api/projects?pagesize=100", admin);
  ASSERT_EQ(projects.status, 200) << projects.body;
  EXPECT_EQ(Keys(projects, "project_nr").count(platform::upperAscii(kProjectAlphaSub)), 0u)
      << "archived projects leave the list";
  EXPECT_EQ(Keys(projects, "project_nr").count(platform::upperAscii(kProjectGamma)), 0u)
      << "so do those of inactive clients";
  EXPECT_EQ(Get("/api/projects/" + kProjectGamma, admin).status, 200);
  EXPECT_EQ(Get("/api/projects/" + kProjectGamma, anna).status, 200);

  Answer project = Get("/api/projects/" + kProjectAlphaSub, admin);
  ASSERT_EQ(project.status, 200) << project.body;
  EXPECT_EQ(Get("/api/projects/" + kProjectAlphaSub, anna).status, 200);
  Json changed = project.json;
  changed["projectname"] = "Alpha Sub (abgeschlossen)";
  changed["user_nr"] = kAdmin;  // the seeded project has nobody in charge, which a change must name
  const Answer put = Call("PUT", "/api/projects/" + kProjectAlphaSub, admin, changed.dump());
  EXPECT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(Get("/api/projects/" + kProjectAlphaSub, admin).json.value("projectname", ""), "Alpha Sub (abgeschlossen)");
  EXPECT_FALSE(
      db_->open("select archived from projects where project_nr = :P", {{"P", kProjectAlphaSub}}).value(0).isNull())
      << "the change keeps the project archived";

  // Its task and its record are opened by key, and the record is corrected.
  EXPECT_EQ(Get("/api/tasks/" + taskKey, anna).status, 200);
  Answer record = Get("/api/times/" + beforeKey, anna);
  ASSERT_EQ(record.status, 200) << record.body;
  record.json["comment"] = "Vorher, korrigiert";
  EXPECT_EQ(Call("PUT", "/api/times/" + beforeKey, anna, record.json.dump()).status, 200);
  EXPECT_EQ(Get("/api/times/" + beforeKey, anna).json.value("comment", ""), "Vorher, korrigiert");
  EXPECT_EQ(TaskMinutes(taskKey), 30);

  // Deleted by key with what hangs on it.
  const Answer deleted = Call("DELETE", "/api/projects/" + kProjectAlphaSub, admin);
  EXPECT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_NE(Get("/api/projects/" + kProjectAlphaSub, admin).status, 200);
  EXPECT_EQ(Get("/api/times/" + beforeKey, anna).status, 404);
  EXPECT_EQ(Get("/api/tasks/" + taskKey, admin).status, 404);
}

// Nothing new is booked onto an archived project, nor onto a subproject of an archived main project, on any path
// that writes a time record, a history entry or a project item, new or moved there by a change: the answer names
// the project as archived and nothing is stored. An open project takes them all; what was stored on the archived
// projects before stays correctable.
TEST_P(ReachJourney, NothingNewIsBookedOntoAnArchivedProject) {
  const std::string anna = Login("ANNA", "anna1");
  ASSERT_FALSE(anna.empty());
  const std::string archive = Key('E', 11), below = Key('E', 12);
  int n = 80;
  for (const auto& [project, parent, name] :
       {std::tuple{archive, archive, "Archiv"}, std::tuple{below, archive, "Archiv Sub"}}) {
    ovtest::Exec(*db_,
                 "insert into projects (project_nr, client_nr, parent_project_nr, projectname, state, timeaccount,"
                 " minutesneeded) values (:P, :C, :PP, :N, 0, 1, 1000)",
                 {{"P", project}, {"C", resttest::kClientAcme}, {"PP", parent}, {"N", std::string(name)}});
    ovtest::Exec(*db_, "insert into userprojects (userproject_nr, user_nr, project_nr) values (:K, :U, :P)",
                 {{"K", Key('9', ++n)}, {"U", kAnna}, {"P", project}});
  }

  // Bodies of her new records on a project.
  int day = 0;
  auto time = [&](const std::string& project) { return Record(kAnna, project, kMarker, ++day, 30, "Neu"); };
  auto history = [](const std::string& project) {
    return Json{{"project_nr", project}, {"user_nr", kAnna}, {"text", "Neu"}};
  };
  auto item = [](const std::string& project) {
    return Json{{"project_nr", project},     {"user_nr", kAnna},       {"projectitemname", "Neu"},  {"quantity", 1},
                {"catalogitem_nr", kMarker}, {"itemunit_nr", kMarker}, {"itemcategory_nr", kMarker}};
  };
  struct Route {
    std::string path, table, text;  // `text`: a field of free text
    std::function<Json(const std::string&)> body;
  };
  const Route times{"/api/times", "times", "comment", time}, entries{"/api/history", "history", "text", history},
      items{"/api/projectitems", "projectitems", "projectitemname", item};
  auto stored = [&](const Route& route, const std::string& project) {
    const Answer created = Call("POST", route.path, anna, route.body(project).dump());
    EXPECT_EQ(created.status, 201) << route.path << ": " << created.body;
    return CreatedKey(created);
  };
  // A record of hers read by key and written back with `change` applied.
  auto rewritten = [&](const Route& route, const std::string& key, const std::function<void(Json&)>& change) {
    Json record = Get(route.path + "/" + key, anna).json;
    change(record);
    return Call("PUT", route.path + "/" + key, anna, record.dump());
  };

  // Stored before the main project is archived.
  const std::string oldRecord = stored(times, archive), oldEntry = stored(entries, below),
                    oldItem = stored(items, below);
  ovtest::Exec(*db_, "update projects set archived = :D where project_nr = :P",
               {{"D", platform::db::DateTime{2026, 3, 3}}, {"P", archive}});

  // A path writes onto the project; the answer's status and its message ("" when it stored).
  struct Path {
    std::string what;
    const Route* route;  // what it writes
    std::function<std::pair<int, std::string>(const std::string& project)> write;
  };
  auto rest = [](const Answer& answer) {
    return std::pair{answer.status, answer.status < 300 ? std::string() : answer.json.value("message", answer.body)};
  };
  auto created = [&](const Route& route) {
    return [&, written = &route](const std::string& project) {
      return rest(Call("POST", written->path, anna, written->body(project).dump()));
    };
  };
  auto moved = [&](const Route& route) {
    return [&, written = &route](const std::string& project) {
      const std::string key = stored(*written, kProjectAlpha);
      return rest(rewritten(*written, key, [&](Json& record) { record["project_nr"] = project; }));
    };
  };
  int hour = 10;
  auto started = [&](const std::string& project) {
    const Json answer = Rpc(anna, "TimestampStart",
                            Json::array({"2026-03-20T" + std::to_string(++hour) + ":00:00", "Europe/Berlin", "",
                                         project, "", "", "", "", "", -1, -1}));
    return std::pair{answer.contains("result") ? 201 : 400,
                     answer.contains("error") ? answer["error"].value("message", answer.dump()) : std::string()};
  };
  const std::vector<Path> paths = {
      {"REST new time record", &times, created(times)},       {"REST time record moved", &times, moved(times)},
      {"JSON-RPC TimestampStart", &times, started},           {"REST new history entry", &entries, created(entries)},
      {"REST history entry moved", &entries, moved(entries)}, {"REST new project item", &items, created(items)},
      {"REST project item moved", &items, moved(items)},
  };
  struct Target {
    std::string what, project, archivedName;  // "": open
  };
  const std::vector<Target> targets = {
      {"archived main project", archive, "Acme -> Archiv"},
      {"subproject of an archived main project", below, "Acme -> Archiv -> Archiv Sub"},
      {"open project", kProjectAlphaSub, ""}};
  auto live = [&](const std::string& table, const std::string& project) {
    return db_->open("select count(*) from " + table + " where project_nr = :P and storniert is null", {{"P", project}})
        .value(0)
        .asInt();
  };
  for (const Path& path : paths) {
    for (const Target& target : targets) {
      SCOPED_TRACE(path.what + " onto the " + target.what);
      const std::int64_t records = live(path.route->table, target.project), minutes = ProjectMinutes(target.project);
      const auto [status, message] = path.write(target.project);
      if (target.archivedName.empty()) {
        EXPECT_LT(status, 300) << message;
        EXPECT_EQ(live(path.route->table, target.project), records + 1);
        continue;
      }
      EXPECT_EQ(status, 400);
      EXPECT_EQ(message, "Project was archived: \"" + target.archivedName + "\" (" + target.project + ")");
      EXPECT_EQ(live(path.route->table, target.project), records) << "nothing is stored there";
      EXPECT_EQ(ProjectMinutes(target.project), minutes) << "nor booked";
    }
  }

  // What was stored there before is corrected on its project.
  for (const auto& [route, key] : {std::pair{&times, oldRecord}, {&entries, oldEntry}, {&items, oldItem}}) {
    SCOPED_TRACE(route->path);
    const Answer put = rewritten(*route, key, [&](Json& record) { record[route->text] = "korrigiert"; });
    EXPECT_EQ(put.status, 200) << put.body;
    EXPECT_EQ(Get(route->path + "/" + key, anna).json.value(route->text, ""), "korrigiert");
  }
}

// A task handed on to a colleague: the records already on it stay their user's to correct, and the colleague
// books on it from then on.
TEST_P(ReachJourney, ATaskHandedToAColleagueKeepsItsRecordsCorrectable) {
  const std::string admin = Login("ADMIN", "admin1");
  const std::string anna = Login("ANNA", "anna1");
  const std::string bert = Login("BERT", "bert1");
  ASSERT_FALSE(admin.empty() || anna.empty() || bert.empty());

  const Answer mine =
      Call("POST", "/api/times", anna, Record(kAnna, kProjectAlpha, kTask1, 2, 60, "Erster Tag").dump());
  ASSERT_EQ(mine.status, 201) << mine.body;
  const std::string key = CreatedKey(mine);
  ASSERT_TRUE(Rpc(admin, "TaskSetUser", Json::array({kTask1, kBert})).contains("result"));

  // Every record of her newest page, sent back as read with a new comment, is stored.
  const Answer page = Get("/api/times?pagesize=20", anna);
  ASSERT_EQ(page.status, 200) << page.body;
  ASSERT_TRUE(page.json.is_array() && !page.json.empty()) << page.body;
  for (Json row : page.json) {
    const std::string times_nr = row.value("times_nr", "");
    row["comment"] = "korrigiert";
    const Answer put = Call("PUT", "/api/times/" + times_nr, anna, row.dump());
    EXPECT_EQ(put.status, 200) << times_nr << ": " << put.body;
  }
  EXPECT_EQ(Get("/api/times/" + key, anna).json.value("comment", ""), "korrigiert");
  EXPECT_EQ(platform::upperAscii(Get("/api/times/" + key, anna).json.value("todo_nr", "")),
            platform::upperAscii(kTask1));

  // The colleague records time on it live; the task's total takes both.
  const Json started =
      Rpc(bert, "TimestampStart",
          Json::array({"2026-03-05T08:00:00", "Europe/Berlin", "", kProjectAlpha, kTask1, "", "", "", "", -1, -1}));
  ASSERT_TRUE(started.contains("result")) << started.dump();
  const Json stopped = Rpc(bert, "TimestampStop", Json::array({"2026-03-05T08:45:00", "", ""}));
  ASSERT_TRUE(stopped.contains("result")) << stopped.dump();
  EXPECT_EQ(TaskMinutes(kTask1), 500 + 60 + 45);

  // She sees the task no more: a new record on it answers as for a missing task; the administrator, who sees
  // it, still books a record of hers on her colleague's task.
  const Answer refused =
      Call("POST", "/api/times", anna, Record(kAnna, kProjectAlpha, kTask1, 6, 30, "Nachtrag").dump());
  EXPECT_EQ(refused.status, 500) << refused.body;
  EXPECT_NE(refused.body.find("task not found"), std::string::npos) << refused.body;
  EXPECT_EQ(Call("POST", "/api/times", admin, Record(kAnna, kProjectAlpha, kTask1, 6, 30, "Nachtrag").dump()).status,
            201);
}

// What a time record may name as its task, written new or changed, and a new record under a used key.
TEST_P(ReachJourney, TimeRecordsNameTasksOfTheirProject) {
  const std::string admin = Login("ADMIN", "admin1");
  const std::string anna = Login("ANNA", "anna1");
  ASSERT_FALSE(admin.empty() || anna.empty());
  const std::string gammaTask = Key('D', 31);
  ovtest::Exec(*db_,
               "insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, todonumber)"
               " values (:T, :P, :U, :U, :M, 'Gamma-Aufgabe', 31)",
               {{"T", gammaTask}, {"P", kProjectGamma}, {"U", kAnna}, {"M", kMarker}});
  struct Case {
    std::string what, project, task;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"her task of the project", kProjectAlpha, kTask2, 201, ""},
      {"no task", kProjectAlpha, kMarker, 201, ""},
      {"her task of another project", kProjectAlpha, gammaTask, 500, "is not a task of project"},
      {"a missing task", kProjectAlpha, Key('D', 99), 500, "task not found"},
      {"a project key as task", kProjectAlpha, kProjectAlpha, 500, "task not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer added = Call("POST", "/api/times", anna, Record(kAnna, c.project, c.task, 9, 30, c.what).dump());
    EXPECT_EQ(added.status, c.status) << added.body;
    if (!c.message.empty()) {
      EXPECT_NE(added.body.find(c.message), std::string::npos) << added.body;
    }
  }
  // A change to a task of another project is refused the same way, and the record stays as it was.
  const Answer own = Call("POST", "/api/times", anna, Record(kAnna, kProjectAlpha, kTask2, 10, 30, "Eigen").dump());
  ASSERT_EQ(own.status, 201) << own.body;
  const std::string key = CreatedKey(own);
  Json moved = Get("/api/times/" + key, anna).json;
  moved["todo_nr"] = gammaTask;
  const Answer put = Call("PUT", "/api/times/" + key, anna, moved.dump());
  EXPECT_EQ(put.status, 500) << put.body;
  EXPECT_NE(put.body.find("is not a task of project"), std::string::npos) << put.body;
  EXPECT_EQ(platform::upperAscii(Get("/api/times/" + key, anna).json.value("todo_nr", "")),
            platform::upperAscii(kTask2));

  // The key of a deleted record does not make a new one: the answer says so, not the database's constraint.
  ASSERT_EQ(Call("DELETE", "/api/times/" + key, anna).status, 200);
  Json again = Record(kAnna, kProjectAlpha, kTask2, 10, 30, "Wieder");
  again["times_nr"] = key;
  const Answer reused = Call("POST", "/api/times", anna, again.dump());
  EXPECT_EQ(reused.status, 500) << reused.body;
  EXPECT_EQ(reused.json.value("message", ""), OVKeyInUseText(key)) << reused.body;
  EXPECT_EQ(reused.body.find("UNIQUE"), std::string::npos) << reused.body;
  EXPECT_EQ(reused.body.find("Duplicate"), std::string::npos) << reused.body;
}

OV_INSTANTIATE_BACKENDS(ReachJourney);

}  // namespace reach_journey_test
