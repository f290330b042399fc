// The connection definition from the settings file, the data module's creation and its queries.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/vxScrambler.h"
#include "platform/db/ConnectionPool.h"
#include "platform/db/Error.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVLog.h"
#include "tests/support/TestDatabase.h"

namespace {

// Gives each test its own temporary folder for the settings file and the log files, and clears the
// process-wide pool definitions afterwards so tests stay independent of their order.
class DataModule : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so two runs at once or two tests of
  // one run never share a file. Logging goes to folder_/logs so tests can read back what the code
  // under test wrote.
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("ovdm_test_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    OVSetLogFolder((folder_ / "logs").string());
    OVSetLogProgramName("test");
    OVSetLogging(true);
  }
  // Logging is switched off and its folder and program name cleared before remove_all, so the log
  // files are no longer in use when the folder is deleted.
  void TearDown() override {
    // The pool is the process's: what a test defined there must not reach the tests after it.
    for (const char* name : {kOVConnectionDefName, kUnreachableDefinition})
      platform::db::ConnectionPool::instance().removeDefinition(name);
    OVSetLogging(false);
    OVSetLogFolder("");
    OVSetLogProgramName("");
    std::filesystem::remove_all(folder_);
  }
  // Every call overwrites the same ovcloudservice.ini, so a loop over cases reuses one file. The
  // path is returned for the functions under test.
  std::string WriteIni(const std::string& text) {
    const std::string file = (folder_ / "ovcloudservice.ini").string();
    std::ofstream(file) << text;
    return file;
  }
  // Concatenates every file in the log folder in directory order. It returns an empty string if
  // nothing was logged yet, which is why the tests search with find instead of comparing whole
  // texts.
  std::string LogText() {
    std::string all;
    if (!std::filesystem::exists(folder_ / "logs")) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "logs")) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }
  std::filesystem::path folder_;
  // Pool definition name used only by the unreachable-server test. TearDown removes it together
  // with kOVConnectionDefName.
  static constexpr const char* kUnreachableDefinition = "UNREACHABLE_TEST";
};

// Each case writes a fresh settings file, then checks the parameter lines and the short
// description. The expectations show several rules. The driver text is echoed as written. A
// missing Database becomes ov. The scrambled password comes back in clear. MySQL gets Port=3306
// unless one is given. A missing or unsupported driver yields only Pooled=true. A relative SQLite
// file is placed in the settings file's folder.
TEST_F(DataModule, ParameterLinesAndDescriptionFollowTheDatabaseKind) {
  // The password holds a ';' so the log check can prove that no fragment after that separator
  // leaks into the log.
  const std::string scrambled = EncryptString("se;cret");
  struct Case {
    std::string ini;
    std::string lines;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"[database]\nDriverID=MSSQL\nServer=db\\SQLEXPRESS\nDatabase=zeit\nUsername=sa\nPassword=" + scrambled,
       "DriverID=MSSQL\nDatabase=zeit\nServer=db\\SQLEXPRESS\nUser_Name=sa\nPassword=se;cret\nOSAuthent=No\nPooled="
       "true",
       "MSSQL; Server: db\\SQLEXPRESS; DB: zeit"},
      {"[database]\nDriverID=mssql\nServer=db",
       "DriverID=mssql\nDatabase=ov\nServer=db\nUser_Name=\nPassword=\nOSAuthent=No\nPooled=true",
       "MSSQL; Server: db; DB: ov"},
      {"[database]\nDriverID=MySQL\nServer=127.0.0.1\nUsername=ov",
       "DriverID=MySQL\nDatabase=ov\nServer=127.0.0.1\nUser_Name=ov\nPassword=\nPort=3306\nPooled=true",
       "MYSQL; Server: 127.0.0.1; DB: ov; Port: 3306"},
      {"[database]\nDriverID=MYSQL\nServer=h\nPort=3307\nDatabase=x",
       "DriverID=MYSQL\nDatabase=x\nServer=h\nUser_Name=\nPassword=\nPort=3307\nPooled=true",
       "MYSQL; Server: h; DB: x; Port: 3307"},
      {"[general]\nuselogger=1\n", "Pooled=true", "!! Keine Datenbankverbindung !!"},
      {"[database]\nDriverID=MSAcc\nDatabase=x.mdb", "Pooled=true", "!! Keine Datenbankverbindung !!"},
      {"[database]\nDriverID=SQLITE\nDatabase=demo.sqlite",
       "DriverID=SQLITE\nDatabase=" + (folder_ / "demo.sqlite").string() + "\nPooled=true",
       "SQLITE; DB: " + (folder_ / "demo.sqlite").string()},
  };
  // The description is read right after each build, so it must reflect the most recent
  // OVDBBuildConnectionString call.
  for (const Case& c : cases) {
    const std::string file = WriteIni(c.ini);
    EXPECT_EQ(OVDBBuildConnectionString(file, true), c.lines) << c.ini;
    EXPECT_EQ(OVDBGetConnectionDescription(), c.description) << c.ini;
  }
  // With the second argument false, no Pooled line is produced.
  EXPECT_EQ(OVDBBuildConnectionString(WriteIni("[database]\nDriverID=MySQL"), false).find("Pooled"), std::string::npos);
  // The log shows the lines joined with "; " and never the password, not even a part after its ";".
  const std::string log = LogText();
  // The password is masked with one asterisk per character: "se;cret" has seven characters and
  // shows as seven asterisks.
  EXPECT_NE(log.find("  OVDBBuildConnectionString: cs = DriverID=MSSQL; Database=zeit; Server=db\\SQLEXPRESS; "
                     "User_Name=sa; Password=*******; OSAuthent=No; Pooled=true"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("cret"), std::string::npos);
  EXPECT_NE(log.find("  OVDBBuildConnectionString: inifilename = "), std::string::npos);
}

// One process, one definition: the second set-up adds nothing; a data module lends a working connection and
// the queries and update objects are found by name.
TEST_F(DataModule, SetUpOnceThenModulesWorkOnThePool) {
  const std::string file = WriteIni("[database]\nDriverID=SQLITE\nDatabase=data.sqlite\n");
  std::ofstream(folder_ / "data.sqlite");  // the service's connections open a database, never make one
  OVDBSetupConnectionDef(file);
  // A second setup with another driver must leave the first definition in place, as the driver
  // check below shows.
  OVDBSetupConnectionDef(WriteIni("[database]\nDriverID=MYSQL\nServer=elsewhere\n"));
  const auto definition = platform::db::ConnectionPool::instance().findDefinition(kOVConnectionDefName);
  ASSERT_TRUE(definition.has_value());
  EXPECT_EQ(definition->driver, "SQLITE");

  {
    // The block limits dm's life, so the later module "again" proves the table lives in the
    // database file and not in one module.
    TdmMain dm;
    EXPECT_TRUE(dm.Connected());
    dm.Connection().execute("create table t (n int)");
    dm.Connection().execute("insert into t values (1)");
    // Known query names give a dataset that starts inactive even after its SQL is set. An unknown
    // name throws invalid_argument.
    TOVDataset& clients = dm.Dataset("dsClients");
    clients.SQL = "select n from t";
    EXPECT_FALSE(clients.Active);
    EXPECT_THROW(dm.Dataset("dsNoSuchThing"), std::invalid_argument);
    // A known update object name raises logic_error until OVRegisterUpdateObject has stored its
    // statements. After that, the stored insert text is returned.
    EXPECT_THROW(dm.UpdateObject("updClients"), std::logic_error);
    OVRegisterUpdateObject("updClients", {"insert into t values (:NEW_n)", "update t set n = :NEW_n", "delete from t"});
    EXPECT_EQ(dm.UpdateObject("updClients").InsertSQL, "insert into t values (:NEW_n)");
    // Registering updSystem with an empty set of statements is refused with invalid_argument.
    EXPECT_THROW(OVRegisterUpdateObject("updSystem", {}), std::invalid_argument);
  }
  // The query and update-object name lists are fixed at 29 and 26 entries. Adding or removing a
  // name must update these counts.
  EXPECT_EQ(OVDataModuleQueryNames().size(), 29u);
  EXPECT_EQ(OVDataModuleUpdateObjectNames().size(), 26u);
  TdmMain again;
  EXPECT_EQ(again.Connection().open("select count(*) from t").value(0).asInt(), 1);

  const std::string log = LogText();
  // The log's separator line is 105 '=' characters after the prefix ": ".
  const std::string separator(105, '=');
  EXPECT_NE(log.find(": " + separator + "\n"), std::string::npos);
  EXPECT_NE(log.find(": Setup Database Connection: START \n"), std::string::npos);
  EXPECT_NE(log.find(": Setup Database Connection: END \n"), std::string::npos);
  EXPECT_NE(log.find("  FDManager.AddConnectionDef('OVCONNECTION', 'SQLITE', ... )"), std::string::npos);
  EXPECT_NE(log.find("  OK: FDManager.ConnectionDefs.FindConnectionDef(PRIVATE_CONN_DEF_NAME) FOUND"),
            std::string::npos);
  EXPECT_NE(log.find(": DataModuleCreate: START\n"), std::string::npos);
  EXPECT_NE(log.find(":   Connection.Connected: OK\n"), std::string::npos);
  // AddConnectionDef only once.
  EXPECT_EQ(log.find("AddConnectionDef"), log.rfind("AddConnectionDef"));
}

// A server that does not answer: the module is created all the same, its first use raises the database's
// message, and the log holds the error and the connection data with the password hidden.
TEST_F(DataModule, UnreachableServerFailsOnFirstUseNotOnCreation) {
  // The definition is added straight to the pool, bypassing the settings file. Port 1 makes the
  // connection attempt fail.
  platform::db::ConnectionDefinition definition;
  definition.name = kUnreachableDefinition;
  definition.driver = "MYSQL";
  definition.server = "127.0.0.1";
  definition.port = 1;  // nothing listens on port 1
  definition.user = "ov";
  definition.password = "topsecret";
  definition.database = "ov";
  definition.acquireTimeout = std::chrono::milliseconds(2000);
  platform::db::ConnectionPool::instance().addDefinition(definition);

  std::unique_ptr<TdmMain> dm;
  // Construction must not throw even though connecting fails. The failure shows only as
  // Connected() false and as DbError on the first Connection() call.
  ASSERT_NO_THROW(dm = std::make_unique<TdmMain>(kUnreachableDefinition));
  EXPECT_FALSE(dm->Connected());
  EXPECT_THROW(dm->Connection(), platform::db::DbError);
  const std::string log = LogText();
  EXPECT_NE(log.find("  DataModuleCreate: ERROR = "), std::string::npos) << log;
  // "topsecret" has nine characters and shows as nine asterisks, the same length-keeping mask as
  // in the parameter-lines test.
  EXPECT_NE(log.find("  DataModuleCreate: CS = DriverID=MYSQL; Database=ov; Server=127.0.0.1; User_Name=ov; "
                     "Password=*********; Port=1; Pooled=true"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("topsecret"), std::string::npos);

  // A name with no definition still creates a module. It stays unconnected and logs a NOT FOUND
  // line naming the definition.
  TdmMain missing("NO_SUCH_DEFINITION");
  EXPECT_FALSE(missing.Connected());
  EXPECT_NE(LogText().find("  ERROR: FDManager.ConnectionDefs.FindConnectionDef('NO_SUCH_DEFINITION') NOT FOUND!"),
            std::string::npos);
}

}  // namespace
