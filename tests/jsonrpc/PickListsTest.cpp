// Recent items, favourites and searches through the real server on a seeded month: order and limits,
// the 30-day window, the caller's own records and assignments, security levels, and the time-record
// visibility of the lists built from time records.
#include "server/core/OVUserrights.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"

using namespace rpctest;

namespace {

const std::string kWorker = Key('A', 1);
const std::string kColleague = Key('A', 2);
const std::string kAdmin = Key('A', 3);
const std::string kAlpha = Key('C', 1);
const std::string kBeta = Key('C', 2);
const std::string kGamma = Key('C', 3);
const std::string kSecret = Key('C', 4);
const std::string kWeb = Key('B', 1);      // Alpha's main project, the worker's favourite
const std::string kShop = Key('B', 2);     // Beta's main project
const std::string kShopApp = Key('B', 3);  // its sub-project
const std::string kOld = Key('B', 4);      // Gamma's, recorded on 31 days ago only
const std::string kHidden = Key('B', 5);   // the secret client's
const std::string kTask = Key('F', 1);
const std::string kDoneTask = Key('F', 2);
const std::string kOthersTask = Key('F', 3);
const std::string kDenied = "You dont have the neccessary access rights for this operation.";

Value At(int month, int day, int hour) { return Value(platform::db::DateTime{2025, month, day, hour, 0, 0}); }

class PickLists : public JsonRpcServerTest {
 protected:
  void SetUp() override {
    JsonRpcServerTest::SetUp();
    if (IsSkipped()) return;
    const std::vector<std::string_view> rights = {Userright::ClientsView, Userright::ProjectsView,
                                                  Userright::TasksView,   Userright::UsersView,
                                                  Userright::TimesView,   Userright::ProjectsEdit};
    AddUser(kWorker, "worker", "Walter", "Worker", rights);
    AddUser(kColleague, "colleague", "Clara", "Colleague", {});
    AddUser(kAdmin, "chief", "Anton", "Admin", {}, true);
    auto client = [&](const std::string& key, const char* name, int id, int level) {
      Exec("insert into clients (client_nr, clientname, clientid, active, securitylevel) values (:C, :N, :I, 1, :L)",
           {{"C", key}, {"N", std::string(name)}, {"I", id}, {"L", level}});
    };
    client(kAlpha, "Alpha 12", 5, 0);
    client(kBeta, "Beta", 12, 0);
    client(kGamma, "Gamma", 3, 0);
    client(kSecret, "Secret 12", 120, 5);
    auto project = [&](const std::string& key, const std::string& client, const std::string& parent, const char* name,
                       int favourite) {
      Exec(
          "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, state, "
          "timeaccount, addtimestampmode) values (:P, :C, :PP, :N, :N, 0, 1, 0)",
          {{"P", key}, {"C", client}, {"PP", parent}, {"N", std::string(name)}});
      Exec("insert into userprojects (userproject_nr, user_nr, project_nr, favouritecounter) values (:K, :U, :P, :F)",
           {{"K", OVNewGuid()}, {"U", kWorker}, {"P", key}, {"F", favourite}});
    };
    project(kWeb, kAlpha, kWeb, "Web", 1);
    project(kShop, kBeta, kShop, "Shop", 0);
    project(kShopApp, kBeta, kShop, "Shop App", 0);
    project(kOld, kGamma, kOld, "Old", 0);
    project(kHidden, kSecret, kHidden, "Hidden", 1);
    auto task = [&](const std::string& key, const std::string& project, const std::string& user, const char* text,
                    int state) {
      Exec(
          "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, todonumber, taskstate) "
          "values (:T, :P, :U, :U, :S, :N, :ST)",
          {{"T", key}, {"P", project}, {"U", user}, {"S", std::string(text)}, {"N", ++tasks_}, {"ST", state}});
    };
    task(kTask, kWeb, kWorker, "Design", 2);
    task(kDoneTask, kShopApp, kWorker, "Deploy", 6);
    task(kOthersTask, kWeb, kColleague, "Design review", 2);
    auto record = [&](const std::string& user, const std::string& project, const std::string& todo, Value from,
                      const char* location, double lat) {
      Exec(
          "insert into times (times_nr, user_nr, project_nr, todo_nr, fromtime, tilltime, itemdate, minutesneeded, "
          "location, gps_latitude_start, gps_longitude_start) values (:K, :U, :P, :T, :F, :F, :F, 30, :L, :LA, 9)",
          {{"K", Key('6', ++records_)},
           {"U", user},
           {"P", project},
           {"T", todo},
           {"F", from},
           {"L", std::string(location)},
           {"LA", lat}});
    };
    const std::string none(kOVEmptyGuid);
    record(kWorker, kWeb, kTask, At(3, 9, 10), "Hamburg", 53.5);
    record(kWorker, kShopApp, kDoneTask, At(3, 8, 10), "Hamburg Hafen", 53.4);
    record(kWorker, kShop, none, At(3, 7, 10), "", 0);
    record(kWorker, kOld, none, At(2, 7, 10), "Hameln", 52.1);  // 31 days ago: outside the window
    record(kWorker, kHidden, none, At(3, 9, 11), "", 0);        // above the worker's security level
    record(kColleague, kWeb, kOthersTask, At(3, 9, 12), "Hanau", 50.1);
    worker_ = Login("worker");
    colleague_ = Login("colleague");
    admin_ = Login("chief");
    ASSERT_FALSE(worker_.empty());
  }

  // One column of a table answer.
  static std::vector<std::string> Column(const Json& table, const char* field) {
    std::vector<std::string> values;
    if (!table.is_array()) return {"not a table: " + table.dump()};
    for (const Json& row : table) values.push_back(row.value(field, std::string()));
    return values;
  }

  using Names = std::vector<std::string>;
  std::string worker_, colleague_, admin_;
  int tasks_ = 0, records_ = 0;
};

TEST_P(PickLists, RecentItemsOfTheLast30Days) {
  struct Case {
    const char* method;
    Json params;
    const char* field;
    Names names;
  } cases[] = {
      {"GetRecentClients", {"", 5}, "clientname", {"Alpha 12", "Beta"}},
      {"GetRecentClients", {kWorker, 1}, "clientname", {"Alpha 12"}},
      {"GetRecentClients", {"", 0}, "clientname", {"Alpha 12"}},  // a limit below 1 counts as 1
      {"GetRecentClients", {"", -3}, "clientname", {"Alpha 12"}},
      {"GetRecentProjects", {"", 10}, "projectname", {"Web", "Shop App", "Shop"}},
      {"GetRecentTasks", {"", 10}, "subject", {"Design"}},  // no done tasks, no records without a task
  };
  for (const auto& c : cases) EXPECT_EQ(Column(Answer(worker_, c.method, c.params), c.field), c.names) << c.method;
  const Json project = Answer(worker_, "GetRecentProjects", {"", 1})[0];
  EXPECT_EQ(project, (Json{{"client_nr", kAlpha},
                           {"parent_project_nr", kWeb},
                           {"project_nr", kWeb},
                           {"clientname", "Alpha 12"},
                           {"mainprojectname", "Web"},
                           {"projectname", "Web"},
                           {"clientid", 5},
                           {"mainprojectnumber", "Web"},
                           {"projectnumber", "Web"},
                           {"timeaccount", 1},
                           {"projectstate", 0},
                           {"addtimestampmode", 0}}));
  // The administrator passes the security levels.
  EXPECT_EQ(Column(Answer(admin_, "GetRecentClients", {kWorker, 5}), "clientname"),
            (Names{"Secret 12", "Alpha 12", "Beta"}));
}

TEST_P(PickLists, RecentItemsFailures) {
  const AnswerCase cases[] = {
      {"nothing found", worker_, "GetRecentTasks", {kAdmin, 5}, "error: No recent tasks found for user: " + kAdmin},
      // The colleague's records are not the worker's to see: as if there were none.
      {"another user's records",
       worker_,
       "GetRecentClients",
       {kColleague, 5},
       "error: No recent clients found for user: " + kColleague},
      {"malformed user", worker_, "GetRecentClients", {"x", 5}, "error: Parameter \"user_nr\" is not valid. \"x\""},
      {"no rights", colleague_, "GetRecentTasks", {"", 5}, "error: " + kDenied},
      {"user checked before rights",
       colleague_,
       "GetRecentTasks",
       {"x", 5},
       "error: Parameter \"user_nr\" is not valid. \"x\""},
  };
  ExpectAnswers(cases);
  EXPECT_EQ(Column(Answer(admin_, "GetRecentClients", {kColleague, 5}), "clientname"), (Names{"Alpha 12"}));
  // Whoever may see all time records sees the colleague's; whoever may see users, his favourites.
  AddUser(Key('A', 4), "lead", "Lena", "Lead",
          {Userright::ClientsView, Userright::TimesSeeAll, Userright::UsersView, Userright::UsersSeeAll});
  const std::string lead = Login("lead");
  EXPECT_EQ(Column(Answer(lead, "GetRecentClients", {kColleague, 5}), "clientname"), (Names{"Alpha 12"}));
  EXPECT_EQ(Answer(lead, "GetFavoriteProjectsCount", {kWorker}), "1");
  // GetRecentProjects tells its parameter failures by code.
  const Json error = Call(worker_, "GetRecentProjects", {"x", 5})["error"];
  EXPECT_EQ(error.value("code", 0), 1);
  EXPECT_EQ(error.value("message", ""), "Parameter \"user_nr\" is not valid. \"x\"");
}

TEST_P(PickLists, Favourites) {
  EXPECT_EQ(Column(Answer(worker_, "GetFavoriteProjects", {"", 10}), "projectname"), (Names{"Web"}));
  EXPECT_EQ(Column(Answer(admin_, "GetFavoriteProjects", {kWorker, 10}), "projectname"), (Names{"Web", "Hidden"}));
  EXPECT_EQ(Answer(worker_, "GetFavoriteProjectsCount", {kWorker}), "1");
  EXPECT_EQ(Answer(worker_, "GetFavoriteProjectsCount", {""}), "error: Parameter \"user_nr\" missing.");
  EXPECT_EQ(Answer(worker_, "GetFavoriteProjectsCount", {"x"}), "error: Parameter \"user_nr\" is not valid. \"x\"");
  // Another user's marks only for those who may see users: the colleague may not.
  EXPECT_EQ(Answer(colleague_, "GetFavoriteProjectsCount", {kWorker}), "0");
  EXPECT_EQ(Answer(colleague_, "UserClearFavorites", Json::array()), "error: " + kDenied);

  EXPECT_EQ(Answer(worker_, "UserClearFavorites", Json::array()), "");
  EXPECT_EQ(Answer(worker_, "GetFavoriteProjectsCount", {kWorker}), "0");
  EXPECT_EQ(Answer(worker_, "GetFavoriteProjects", {"", 10}), "error: No favorite projects found for user: " + kWorker);
  EXPECT_EQ(db_->open("select count(*) from userprojects where favouritecounter <> 0").value(0).asInt(), 0);
}

TEST_P(PickLists, Searches) {
  struct Case {
    const char* what;
    std::string token, method;
    Json params;
    const char* field;
    Names names;
  } cases[] = {
      {"client name or number", worker_, "SearchClients", {"12", 10}, "clientname", {"Alpha 12", "Beta"}},
      {"negative number: names only", worker_, "SearchClients", {"-1", 10}, "clientname", {}},
      {"client limit", worker_, "SearchClients", {"a", 0}, "clientname", {"Alpha 12"}},
      {"admin: levels pass, assignments still count", admin_, "SearchClients", {"12", 10}, "clientname", {}},
      {"assigned projects",
       worker_,
       "SearchProjects",
       {"Sh", "", "", false, false, 10},
       "projectname",
       {"Shop", "Shop App"}},
      {"main projects only",
       worker_,
       "SearchProjects",
       {"", "", "", true, false, 10},
       "projectname",
       {"Web", "Shop", "Old"}},
      {"sub-projects of one",
       worker_,
       "SearchProjects",
       {"", "", kShop, false, false, 10},
       "projectname",
       {"Shop App"}},
      {"projects of one client",
       worker_,
       "SearchProjects",
       {"", kBeta, "", false, true, 10},
       "projectname",
       {"Shop", "Shop App"}},
      {"own tasks only", worker_, "SearchTasks", {"Des", "", false, 10}, "subject", {"Design"}},
      {"tasks of a project", worker_, "SearchTasks", {"", kShopApp, false, 10}, "subject", {"Deploy"}},
      {"users by name", worker_, "SearchUser", {"Wal", 10}, "lastname", {"Worker"}},
      {"users by last name", worker_, "SearchUser", {"ll", 10}, "firstname", {"Clara"}},
      {"own locations", worker_, "SearchLocation", {"Ha", 10}, "locationname", {"Hamburg", "Hamburg Hafen", "Hameln"}},
      {"location limit", worker_, "SearchLocation", {"Ha", 1}, "locationname", {"Hamburg"}},
      {"every location for the admin",
       admin_,
       "SearchLocation",
       {"Ha", 10},
       "locationname",
       {"Hanau", "Hamburg", "Hamburg Hafen", "Hameln"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Column(Answer(c.token, c.method, c.params), c.field), c.names) << c.what;
  const Json location = Answer(worker_, "SearchLocation", {"Hamburg", 1});
  EXPECT_EQ(location, (Json::array({{{"locationname", "Hamburg"}, {"lat", 53.5}, {"lng", 9.0}}})));
  const Json user = Answer(worker_, "SearchUser", {"Walter", 1});
  EXPECT_EQ(user, (Json::array({{{"user_nr", kWorker},
                                 {"username", "worker"},
                                 {"firstname", "Walter"},
                                 {"lastname", "Worker"},
                                 {"persnr", 1}}})));
  for (const char* method : {"SearchClients", "SearchUser", "SearchLocation"})
    EXPECT_EQ(Answer(colleague_, method, {"a", 5}), "error: " + kDenied) << method;
}

// The keys of the lists' rows in their order: clients read the rows by position.
TEST_P(PickLists, ListsKeepTheOrderOfTheirKeys) {
  const std::string projects =
      "client_nr parent_project_nr project_nr clientname mainprojectname projectname clientid mainprojectnumber "
      "projectnumber timeaccount projectstate addtimestampmode";
  const std::string tasks =
      "client_nr parent_project_nr project_nr todo_nr clientname mainprojectname projectname subject clientid "
      "mainprojectnumber projectnumber tasknumber";
  struct Case {
    const char* method;
    Json params;
    std::string keys;  // the first row's keys, separated by spaces
  } cases[] = {
      {"GetRecentProjects", {"", 10}, projects},   {"GetRecentTasks", {"", 10}, tasks},
      {"GetFavoriteProjects", {"", 10}, projects}, {"SearchProjects", {"", "", "", false, false, 10}, projects},
      {"SearchTasks", {"", "", false, 10}, tasks},
  };
  for (const auto& c : cases) {
    const Json rows = Answer(worker_, c.method, c.params);
    ASSERT_TRUE(rows.is_array() && !rows.empty()) << c.method << ": " << rows.dump();
    std::string keys;
    for (const auto& [key, value] : rows[0].items()) keys += (keys.empty() ? "" : " ") + key;
    EXPECT_EQ(keys, c.keys) << c.method;
  }
}

}  // namespace

OV_INSTANTIATE_BACKENDS(PickLists);
