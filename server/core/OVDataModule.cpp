#include "server/core/OVDataModule.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "db/SavedConnection.h"
#include "platform/db/Error.h"
#include "platform/db/SqliteFile.h"
#include "server/core/OVLog.h"
#include "server/core/OVTextLimits.h"
#include "server/core/OVUserrights.h"

namespace {

const std::string kSeparator(105, '=');
const char* const kNoConnection = "!! Keine Datenbankverbindung !!";

std::mutex gDescriptionMutex;
std::string gDescription = kNoConnection;

std::string ModuleIniFileName() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "ovcloudservice.ini";
  std::string name = exe.stem().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return (exe.parent_path() / (name + ".ini")).string();
}

// What [database] of the settings file says (empty name: the ini beside the program); a file that cannot be
// read gives no connection. With `log`, the file and a read error are logged.
TOVSavedConnection ReadDatabaseSettings(const std::string& iniFileName, bool log) {
  const std::string file = iniFileName.empty() ? ModuleIniFileName() : iniFileName;
  TOVSavedConnection saved = OVReadSavedConnection(file);
  if (log && !saved.readError.empty()) OVLog("  OVDBBuildConnectionString: " + saved.readError);
  if (log) OVLog("  OVDBBuildConnectionString: inifilename = " + file);
  if (saved.description.empty()) saved.description = kNoConnection;
  return saved;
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

// Every write of the service passes the bounds of the texts it stores, whichever path makes it; one of the
// users, their groups or rights makes the rights checked so far be asked again.
void CheckWrite(std::string_view sql, const platform::db::Params& params) {
  OVCheckWrittenTexts(sql, params);
  OVNoteRightsWrite(sql);
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string OVDBBuildConnectionString(const std::string& iniFileName, bool pooled) {
  const TOVSavedConnection s = ReadDatabaseSettings(iniFileName, true);
  SetDescription(s.description);
  OVLog("  OVDBBuildConnectionString: cs = " + OVJoinConnectionParameters(s, pooled, "; ", true));
  return OVJoinConnectionParameters(s, pooled, "\n", false);
}

std::string OVDBGetConnectionDescription() {
  std::lock_guard lock(gDescriptionMutex);
  return gDescription;
}

std::string OVDBSqliteFile(const std::string& iniFileName) {
  const TOVSavedConnection s = ReadDatabaseSettings(iniFileName, false);
  return s.kind == "SQLITE" ? s.definition.database : std::string();
}

void OVDBCheckDatabase(const std::string& iniFileName) {
  const TOVSavedConnection s = ReadDatabaseSettings(iniFileName, false);
  if (s.kind != "SQLITE") return;
  const std::string& file = s.definition.database;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status)) throw std::runtime_error("The SQLite database \"" + file + "\" does not exist");
  if (!std::filesystem::is_regular_file(status))
    throw std::runtime_error("The SQLite database \"" + file + "\" is not a file");
  // Checked now, not at the first booking: a database the service cannot write would let it start and answer
  // every write (a login writes its journal) with "attempt to write a readonly database".
  if (const std::string problem = platform::db::SqliteWriteProblem(file); !problem.empty())
    throw std::runtime_error(problem);
  bool empty = std::filesystem::file_size(file, ec) == 0 && !ec;
  if (!empty) {
    const auto connection = platform::db::connect(s.definition);
    empty = connection->open("select count(*) from sqlite_master where type = 'table'").value(0).asInt() == 0;
  }
  if (empty) throw std::runtime_error("The SQLite database \"" + file + "\" is empty: it holds no tables");
}

void OVDBSetupConnectionDef(const std::string& iniFileName) {
  OVLog(" ");
  OVLog(kSeparator);
  OVLog(" ");
  OVLog("Setup Database Connection: START ");
  try {
    OVDBBuildConnectionString(iniFileName, true);  // the description and the log lines
    TOVSavedConnection s = ReadDatabaseSettings(iniFileName, false);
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
      "dsClients",      "dsProjects",       "dsTasks",           "dsTimes",        "dsUsers",         "dsDocuments",
      "dsProjecttypes", "dsTodoCategories", "dsNoteCategories",  "dsUserfields",   "dsProjectstates", "dsTaskstates",
      "dsItemunits",    "dsItemCategories", "dsDocumentFolders", "dsContacts",     "dsNotes",         "dsHistory",
      "dsActivities",   "dsTextphrases",    "dsPricegroups",     "dsProjectitems", "dsCatalogItems",  "dsWorkgroups",
      "dsUsergroups",   "dsUsersettings",   "dsSystem",          "dsUserrights",   "dsReports"};
  return names;
}

const std::vector<std::string>& OVDataModuleUpdateObjectNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const std::string& query : OVDataModuleQueryNames())
      if (query != "dsSystem" && query != "dsUserrights" && query != "dsReports")
        list.push_back("upd" + query.substr(2));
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

void TdmMain::Open() {
  connection_ = platform::db::ConnectionPool::instance().acquire(definitionName_);
  connection_->setStatementCheck(&CheckWrite);
  OVKeepCheckedRights(*connection_, checkedRights_);
}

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
