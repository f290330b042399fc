#include "server/core/OVDataModule.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "common/OVServiceAccount.h"
#include "common/vxIniFile.h"
#include "common/vxScrambler.h"
#include "platform/db/Error.h"
#include "server/core/OVLog.h"

namespace {

const std::string kSeparator(105, '=');
const char* const kNoConnection = "!! Keine Datenbankverbindung !!";

std::mutex gDescriptionMutex;
std::string gDescription = kNoConnection;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string ModuleIniFileName() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "ovcloudservice.ini";
  std::string name = exe.stem().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return (exe.parent_path() / (name + ".ini")).string();
}

// What [database] says, with the password unscrambled. Kept apart from the parameter text so that a
// password holding ";" or a line break cannot change the other parameters.
struct DatabaseSettings {
  std::string iniFile;
  std::string kind;  // upper-case DriverID
  std::vector<std::pair<std::string, std::string>> parameters;
  platform::db::ConnectionDefinition definition;
  std::string description = kNoConnection;
};

DatabaseSettings ReadDatabaseSettings(const std::string& iniFileName) {
  DatabaseSettings s;
  s.iniFile = iniFileName.empty() ? ModuleIniFileName() : iniFileName;
  TMemIniFile ini;
  try {
    ini.LoadFromFile(s.iniFile);
  } catch (const std::exception& e) {
    OVLog(std::string("  OVDBBuildConnectionString: ") + e.what());
  }
  auto read = [&ini](const char* key, const char* fallback) { return ini.ReadString("database", key, fallback); };
  const std::string driver = read("DriverID", "");
  s.kind = Upper(driver);
  auto& def = s.definition;
  if (s.kind == "MSSQL" || s.kind == "MYSQL") {
    const bool mysql = s.kind == "MYSQL";
    def.driver = s.kind;
    def.database = read("Database", "ov");
    def.server = read("Server", "");
    def.user = read("Username", "");
    def.password = DecryptString(read("Password", ""));
    s.parameters = {{"DriverID", driver.empty() ? (mysql ? "MySQL" : "MSSQL") : driver},
                    {"Database", def.database},
                    {"Server", def.server},
                    {"User_Name", def.user},
                    {"Password", def.password}};
    if (mysql) {
      const std::string port = read("Port", "3306");
      def.port = std::atoi(port.c_str());
      s.parameters.emplace_back("Port", port);
      // Seconds a session may wait on the server (connect, send, each read) before it is given up.
      def.setNetworkTimeout(std::atoi(read("NetworkTimeout", "30").c_str()));
      s.description = s.kind + "; Server: " + def.server + "; DB: " + def.database + "; Port: " + port;
    } else {
      s.parameters.emplace_back("OSAuthent", "No");
      s.description = s.kind + "; Server: " + def.server + "; DB: " + def.database;
    }
  } else if (s.kind == "SQLITE") {
    const std::filesystem::path file = OVSQLiteDatabaseFile(s.iniFile);
    def.driver = s.kind;
    def.database = file.string();
    s.parameters = {{"DriverID", driver}, {"Database", def.database}};
    s.description = s.kind + "; DB: " + def.database;
  }
  return s;
}

std::string JoinParameters(const DatabaseSettings& s, bool pooled, const char* separator, bool hidePassword) {
  std::string text;
  for (const auto& [key, value] : s.parameters) {
    if (!text.empty()) text += separator;
    // The password never reaches a log, whatever characters it holds.
    text += key + "=" + (hidePassword && key == "Password" ? std::string(value.size(), '*') : value);
  }
  if (pooled) text += std::string(text.empty() ? "" : separator) + "Pooled=true";
  return text;
}

void SetDescription(const std::string& description) {
  std::lock_guard lock(gDescriptionMutex);
  gDescription = description;
}

// Update objects registered by the entity units.
std::mutex gUpdateMutex;
std::map<std::string, TOVUpdateObject, std::less<>>& UpdateObjects() {
  static std::map<std::string, TOVUpdateObject, std::less<>> objects;
  return objects;
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string OVDBBuildConnectionString(const std::string& iniFileName, bool pooled) {
  const DatabaseSettings s = ReadDatabaseSettings(iniFileName);
  SetDescription(s.description);
  OVLog("  OVDBBuildConnectionString: inifilename = " + s.iniFile);
  OVLog("  OVDBBuildConnectionString: cs = " + JoinParameters(s, pooled, "; ", true));
  return JoinParameters(s, pooled, "\n", false);
}

std::string OVDBGetConnectionDescription() {
  std::lock_guard lock(gDescriptionMutex);
  return gDescription;
}

void OVDBSetupConnectionDef(const std::string& iniFileName) {
  OVLog(" ");
  OVLog(kSeparator);
  OVLog(" ");
  OVLog("Setup Database Connection: START ");
  try {
    OVDBBuildConnectionString(iniFileName, true);  // the description and the log lines
    DatabaseSettings s = ReadDatabaseSettings(iniFileName);
    platform::db::ConnectionPool& pool = platform::db::ConnectionPool::instance();
    if (!pool.hasDefinition(kOVConnectionDefName)) {
      OVLog(std::string("  FDManager.AddConnectionDef('") + kOVConnectionDefName + "', '" + s.definition.driver +
            "', ... )");
      s.definition.name = kOVConnectionDefName;
      pool.addDefinition(s.definition);
    }
    if (pool.hasDefinition(kOVConnectionDefName))
      OVLog("  OK: FDManager.ConnectionDefs.FindConnectionDef(PRIVATE_CONN_DEF_NAME) FOUND");
    else
      OVLog("  ERROR: FDManager.ConnectionDefs.FindConnectionDef(PRIVATE_CONN_DEF_NAME) NICHT FOUND!");
  } catch (...) {
    OVLog("Setup Database Connection: END ");
    throw;
  }
  OVLog("Setup Database Connection: END ");
}

const std::vector<std::string>& OVDataModuleQueryNames() {
  static const std::vector<std::string> names = {
      "dsClients",       "dsProjects",     "dsTasks",           "dsTimes",          "dsUsers",
      "dsDocuments",     "dsProjecttypes", "dsTodoCategories",  "dsNoteCategories", "dsUserfields",
      "dsProjectstates", "dsTaskstates",   "dsItemunits",       "dsItemCategories", "dsDocumentFolders",
      "dsContacts",      "dsNotes",        "dsHistory",         "dsActivities",     "dsTextphrases",
      "dsPricegroups",   "dsProjectitems", "dsCatalogItems",    "dsWorkgroups",     "dsUsergroups",
      "dsUsersettings",  "dsSystem",       "dsUserrights",      "dsReports"};
  return names;
}

const std::vector<std::string>& OVDataModuleUpdateObjectNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const std::string& query : OVDataModuleQueryNames())
      if (query != "dsSystem" && query != "dsUserrights" && query != "dsReports") list.push_back("upd" + query.substr(2));
    return list;
  }();
  return names;
}

void OVRegisterUpdateObject(std::string_view name, TOVUpdateObject statements) {
  if (!Contains(OVDataModuleUpdateObjectNames(), name))
    throw std::invalid_argument("Unknown update object: " + std::string(name));
  std::lock_guard lock(gUpdateMutex);
  UpdateObjects()[std::string(name)] = std::move(statements);
}

TdmMain::TdmMain() : TdmMain(kOVConnectionDefName) {}

TdmMain::TdmMain(std::string definitionName) : definitionName_(std::move(definitionName)) {
  OVLog(" ");
  OVLog(kSeparator);
  OVLog(" ");
  OVLog("DataModuleCreate: START");
  platform::db::ConnectionPool& pool = platform::db::ConnectionPool::instance();
  try {
    if (pool.hasDefinition(definitionName_)) {
      Open();
      OVLog("  Connection.Connected: OK");
    } else {
      OVLog("  ERROR: FDManager.ConnectionDefs.FindConnectionDef('" + definitionName_ + "') NOT FOUND!");
    }
  } catch (const std::exception& e) {
    OVLog(std::string("  DataModuleCreate: ERROR = ") + e.what());
    if (const auto def = pool.findDefinition(definitionName_)) {
      std::string cs = "DriverID=" + def->driver + "; Database=" + def->database + "; Server=" + def->server +
                       "; User_Name=" + def->user + "; Password=" + std::string(def->password.size(), '*');
      if (def->port != 0) cs += "; Port=" + std::to_string(def->port);
      OVLog("  DataModuleCreate: CS = " + cs + "; Pooled=true");
    }
  }
  OVLog("DataModuleCreate: END");
  OVLog("");
}

TdmMain::~TdmMain() = default;

void TdmMain::Open() { connection_ = platform::db::ConnectionPool::instance().acquire(definitionName_); }

platform::db::Connection& TdmMain::Connection() {
  if (!connection_) Open();
  return *connection_;
}

TOVDataset& TdmMain::Dataset(std::string_view name) {
  if (!Contains(OVDataModuleQueryNames(), name)) throw std::invalid_argument("Unknown query: " + std::string(name));
  auto it = datasets_.find(name);
  if (it == datasets_.end()) it = datasets_.emplace(std::string(name), TOVDataset()).first;
  return it->second;
}

const TOVUpdateObject& TdmMain::UpdateObject(std::string_view name) const {
  if (!Contains(OVDataModuleUpdateObjectNames(), name))
    throw std::invalid_argument("Unknown update object: " + std::string(name));
  std::lock_guard lock(gUpdateMutex);
  const auto it = UpdateObjects().find(name);
  if (it == UpdateObjects().end()) throw std::logic_error("Update object " + std::string(name) + " has no statements");
  return it->second;
}
