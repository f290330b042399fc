// An independent JSON-RPC 2.0 client (the npm library jayson, run by node) records time end to end against
// the real server. The client's packages are installed from the committed lock file when missing.
#include <cstdio>

#include "server/domain/OVFuncsDMS.h"
#include "tests/jsonrpc/JsonRpcTestServer.h"
#include "tests/support/TempFolder.h"

using namespace rpctest;

namespace {

std::string RunCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  status = ::pclose(pipe);
  return output;
}

class NodeClient : public JsonRpcServerTest {
 protected:
  // Whether node and the client library are ready; installs the library from the lock file when missing.
  bool ClientReady() {
    int status = 0;
    RunCommand("command -v node >/dev/null && command -v npm >/dev/null", status);
    if (status != 0) return false;
    // Tests of this suite run side by side: one installs under a lock, the others wait for it and find the
    // library there (npm ci first empties node_modules, which would pull it from under a running client).
    const std::string log = RunCommand("cd '" + folder_.string() +
                                           "' && flock .install.lock sh -c "
                                           "'test -d node_modules/jayson || npm ci --no-audit --no-fund' 2>&1",
                                       status);
    EXPECT_EQ(status, 0) << log;
    return status == 0;
  }

  // Runs a script of the client folder against the server; its standard output and error.
  std::string RunScriptOutput(const std::string& script, const std::string& environment, int& status) {
    return RunCommand("cd '" + folder_.string() + "' && OV_PORT=" + std::to_string(port_) + " " + environment +
                          " node " + script + " 2>&1",
                      status);
  }
  // The same for a script that must succeed; its output parsed.
  Json RunScript(const std::string& script, const std::string& environment) {
    int status = 0;
    const std::string output = RunScriptOutput(script, environment, status);
    EXPECT_EQ(status, 0) << output;
    const Json out = Json::parse(output, nullptr, false);
    EXPECT_TRUE(out.is_object()) << output;
    return out;
  }

  const std::filesystem::path folder_ = std::filesystem::path(OV_SOURCE_DIR) / "tests" / "jsonrpc" / "node";
};

}  // namespace

TEST_P(NodeClient, RecordsTimeEndToEnd) {
  if (!ClientReady()) GTEST_SKIP() << "node and npm are needed for the independent client";

  const std::string worker = Key('A', 1);
  const std::string client = Key('C', 1);
  const std::string project = Key('B', 1);
  AddUser(worker, "worker", "Walter", "Worker", {Userright::TimesStartFirst, Userright::TimesEdit});
  Exec("insert into clients (client_nr, clientname, clientid) values (:C, 'Kunde \"Nord\"', 3)", {{"C", client}});
  Exec(
      "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount, state, "
      "minutesneeded) values (:P, :C, :P, 'Website', '100', 1, 0, 0)",
      {{"P", project}, {"C", client}});
  Exec("insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
       {{"K", Key('7', 1)}, {"U", worker}, {"P", project}});
  const std::string token = Login("worker");
  ASSERT_FALSE(token.empty());
  SetNow("2025-04-01 12:00");

  int status = 0;
  const std::string output =
      RunCommand("cd '" + folder_.string() + "' && OV_PORT=" + std::to_string(port_) + " OV_TOKEN='" + token +
                     "' OV_PROJECT='" + project + "' OV_DAY=2025-04-01 node client.js 2>&1",
                 status);
  ASSERT_EQ(status, 0) << output;
  const Json out = Json::parse(output, nullptr, false);
  ASSERT_TRUE(out.is_object()) << output;
  const std::string key = out["start"]["times_nr"];
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(out["start"]["comment"], "first steps");
  EXPECT_EQ(out["start"]["clientname"], "Kunde \"Nord\"");
  EXPECT_EQ(out["active"]["times_nr"], key);
  EXPECT_EQ(out["paused"]["pausedsince"], "2025-04-01T08:30:00.000+02:00");
  EXPECT_EQ(out["resumed"]["minutespause"], 10);
  EXPECT_EQ(out["commented"]["comment"], "with \"quotes\" \\ and ü");
  EXPECT_EQ(out["stopped"]["minutesneeded"], 95);
  EXPECT_EQ(out["stopped"]["tilltime"], "2025-04-01T09:45:00.000+02:00");
  EXPECT_EQ(out["read"]["minutesneeded"], 95);
  EXPECT_EQ(out["read"]["pausedsince"], nullptr);
  EXPECT_EQ(out["unknown"]["code"], -32601);
  EXPECT_EQ(out["wrongType"]["code"], -32602);
  EXPECT_EQ(out["failure"]["code"], 0);
  EXPECT_EQ(out["failure"]["message"].get<std::string>().rfind("no active timestamp found for user: " + worker, 0), 0u);
  EXPECT_EQ(db_->open("select minutesneeded from projects where project_nr = :P", {{"P", project}}).value(0).asInt(),
            95);
}

class NodeSample : public NodeClient {
 protected:
  const std::string worker = Key('A', 1);
  const std::string client = Key('C', 1);
  const std::string project = Key('B', 1);
  const std::string task = Key('F', 1);

  // A worker with the given rights on one project with one task and one time record; his token.
  std::string SampleData(const std::vector<std::string_view>& rights) {
    AddUser(worker, "worker", "Walter", "Worker", rights);
    Exec("insert into clients (client_nr, clientname, clientid) values (:C, 'Kunde', 3)", {{"C", client}});
    Exec(
        "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount, "
        "state) "
        "values (:P, :C, :P, 'Website', '100', 1, 0)",
        {{"P", project}, {"C", client}});
    Exec("insert into userprojects (userproject_nr, user_nr, project_nr) values (:K, :U, :P)",
         {{"K", Key('7', 1)}, {"U", worker}, {"P", project}});
    Exec(
        "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, comment, todonumber) "
        "values (:T, :P, :U, :U, 'Offer', 'Zeile \"1\"', 1)",
        {{"T", task}, {"P", project}, {"U", worker}});
    Exec(
        "insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, itemdate, location, gps_latitude_start, "
        "gps_longitude_start) values (:K, :U, :P, :F, :F, :F, 'Büro', 48.25, 11.5)",
        {{"K", Key('6', 1)}, {"U", worker}, {"P", project}, {"F", Value(platform::db::DateTime{2025, 3, 9, 9, 0, 0})}});
    return Login("worker");
  }
  std::string Environment(const std::string& token) const {
    return "OV_TOKEN='" + token + "' OV_PROJECT='" + project + "' OV_TASK='" + task + "'";
  }
};

TEST_P(NodeSample, SampleOfTheListTaskAndDocumentMethods) {
  if (!ClientReady()) GTEST_SKIP() << "node and npm are needed for the independent client";
  const std::string token =
      SampleData({Userright::TasksEdit, Userright::TasksView, Userright::ProjectsView, Userright::ClientsView,
                  Userright::TimesView, Userright::DocumentsView, Userright::DocumentsAdd});
  ASSERT_FALSE(token.empty());
  ovtest::TempFolder store;
  OVSetDocumentStoreSettings({store.Path(), kDMSMaxUploadSize});

  const Json out = RunScript("sample.js", Environment(token));
  OVSetDocumentStoreSettings({});
  EXPECT_EQ(Json::parse(out.value("priority", "{}")), (Json{{"todo_nr", task}, {"priority", 1}}));
  EXPECT_EQ(Json::parse(out.value("subject", "{}")), (Json{{"todo_nr", task}, {"subject", "Angebot \"neu\""}}));
  EXPECT_EQ(out["content"], "Zeile \"1\"");
  EXPECT_EQ(out["chart"], Json::array());
  EXPECT_EQ(out["projects"].size(), 1u);
  EXPECT_EQ(out["projects"][0]["projectname"], "Website");
  EXPECT_EQ(out["tasks"][0]["subject"], "Angebot \"neu\"");
  EXPECT_EQ(out["recent"], Json::array({{{"client_nr", client}, {"clientname", "Kunde"}, {"clientid", 3}}}));
  EXPECT_EQ(out["locations"], Json::array({{{"locationname", "Büro"}, {"lat", 48.25}, {"lng", 11.5}}}));
  EXPECT_EQ(out["added"]["size"], 5);
  EXPECT_EQ(out["document"],
            (Json{{"filename", "hello.txt"}, {"filesize", 5}, {"filetype", ".txt"}, {"content", "aGVsbG8="}}));
  EXPECT_EQ(out["missingKey"]["message"], "Parameter \"todo_nr\" missing.");
}

// A call the service refuses (here: adding a document without the right to) ends the sample with the method
// and the service's own error, instead of a result read from an error answer.
TEST_P(NodeSample, ARefusedCallEndsTheSampleWithItsError) {
  if (!ClientReady()) GTEST_SKIP() << "node and npm are needed for the independent client";
  const std::string token = SampleData({Userright::TasksEdit, Userright::TasksView, Userright::ProjectsView,
                                        Userright::ClientsView, Userright::TimesView, Userright::DocumentsView});
  ASSERT_FALSE(token.empty());
  ovtest::TempFolder store;
  OVSetDocumentStoreSettings({store.Path(), kDMSMaxUploadSize});
  int status = 0;
  const std::string output = RunScriptOutput("sample.js", Environment(token), status);
  OVSetDocumentStoreSettings({});
  EXPECT_NE(status, 0) << output;
  EXPECT_EQ(output.rfind("DocumentAddFile answered the error ", 0), 0u) << output;
  EXPECT_EQ(output.find("SyntaxError"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Backends, NodeClient, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);
INSTANTIATE_TEST_SUITE_P(Backends, NodeSample, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);
