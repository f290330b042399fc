// An independent JSON-RPC 2.0 client (the npm library jayson, run by node) records time end to end against
// the real server. The client's packages are installed from the committed lock file when missing.
#include <cstdio>

#include "tests/jsonrpc/JsonRpcTestServer.h"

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

class NodeClient : public JsonRpcServerTest {};

}  // namespace

TEST_P(NodeClient, RecordsTimeEndToEnd) {
  const std::filesystem::path folder = std::filesystem::path(OV_SOURCE_DIR) / "tests" / "jsonrpc" / "node";
  int status = 0;
  RunCommand("command -v node >/dev/null && command -v npm >/dev/null", status);
  if (status != 0) GTEST_SKIP() << "node and npm are needed for the independent client";
  if (!std::filesystem::exists(folder / "node_modules" / "jayson")) {
    const std::string log = RunCommand("cd '" + folder.string() + "' && npm ci --no-audit --no-fund 2>&1", status);
    ASSERT_EQ(status, 0) << log;
  }

  const std::string worker = Key('A', 1);
  const std::string client = Key('C', 1);
  const std::string project = Key('B', 1);
  AddUser(worker, "worker", "Walter", "Worker", {Userright::TimesStartFirst, Userright::TimesEdit});
  Exec("insert into clients (client_nr, clientname, clientid) values (:C, 'Kunde \"Nord\"', 3)", {{"C", client}});
  Exec("insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, timeaccount, state, "
       "minutesneeded) values (:P, :C, :P, 'Website', '100', 1, 0, 0)",
       {{"P", project}, {"C", client}});
  Exec("insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
       {{"K", Key('7', 1)}, {"U", worker}, {"P", project}});
  const std::string token = Login("worker");
  ASSERT_FALSE(token.empty());
  SetNow("2025-04-01 12:00");

  const std::string output = RunCommand("cd '" + folder.string() + "' && OV_PORT=" + std::to_string(port_) +
                                            " OV_TOKEN='" + token + "' OV_PROJECT='" + project +
                                            "' OV_DAY=2025-04-01 node client.js 2>&1",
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
  EXPECT_EQ(db_->open("select minutesneeded from projects where project_nr = :P", {{"P", project}}).value(0).asInt(), 95);
}

INSTANTIATE_TEST_SUITE_P(Backends, NodeClient, ::testing::Values(ovdbtest::Backend::SQLite), ovdbtest::backendParamName);
