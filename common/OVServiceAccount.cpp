#include "common/OVServiceAccount.h"

#include <unistd.h>

#include <cstdlib>

#include "common/vxIniFile.h"
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "platform/db/SqliteFile.h"
#include "platform/os/ServiceManager.h"

namespace fs = std::filesystem;

namespace {

// A name of this machine's account without the ".\\" that names the machine.
std::string_view WithoutThisMachine(std::string_view storedAccount) {
  return storedAccount.substr(0, 2) == ".\\" ? storedAccount.substr(2) : storedAccount;
}

}  // namespace

bool OVIsRootAccountName(std::string_view storedAccount) {
  const std::string name = AnsiLowerCase(std::string(WithoutThisMachine(storedAccount)));
  return name == "nt authority\\system" || name == "system" || name == "localsystem" || name == "root";
}

TOVServiceAccount OVServiceAccountFor(std::string_view storedAccount) {
  const std::string name = AnsiLowerCase(std::string(storedAccount));
  if (name.empty() || name == "nt authority\\localservice" || name == "nt authority\\networkservice")
    return {platform::os::ServiceAccountName(), true};
  if (OVIsRootAccountName(storedAccount)) return {};
  return {std::string(WithoutThisMachine(storedAccount)), false};
}

std::string OVServiceRunAccount(const std::string& iniFile) {
  TMemIniFile ini;
  try {
    if (!ini.LoadFromFile(iniFile)) return {};
  } catch (const EIniFileError&) {
    return {};
  }
  if (!ini.ValueExists("ServiceLogin", "Username") && ini.ReadString("general", "StateFolder", "").empty()) return {};
  return OVServiceAccountFor(ini.ReadString("ServiceLogin", "Username", "")).user;
}

bool OVMakeServiceLogFolder(const std::string& iniFile) {
  const fs::path folder = OVServiceLogFolder(iniFile);
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (!fs::create_directories(folder, ec)) return fs::is_directory(folder, ec);
  if (const std::string account = OVServiceRunAccount(iniFile); ::geteuid() == 0 && !account.empty()) {
    try {
      platform::os::HandOverToAccount({folder}, account);
    } catch (const std::exception&) {
      // Root's folder would keep the account's service from logging there: better none.
      fs::remove(folder, ec);
      return false;
    }
  }
  return true;
}

fs::path OVSQLiteDatabaseFile(const std::string& iniFile) {
  if (AnsiUpperCase(ReadIniFileValue(iniFile, "database", "DriverID", "").AsString()) != "SQLITE") return {};
  fs::path file = ReadIniFileValue(iniFile, "database", "Database", "ov.sqlite").AsString();
  return file.is_relative() ? fs::path(iniFile).parent_path() / file : file;
}

fs::path OVServiceStateFolder(const std::string& iniFile) {
  const std::string folder = ReadIniFileValue(iniFile, "general", "StateFolder", "").AsString();
  return folder.empty() ? fs::path(iniFile).parent_path() : fs::path(folder);
}

fs::path OVServiceLogFolder(const std::string& iniFile) {
  const std::string folder = ReadIniFileValue(iniFile, "general", "LogFolder", "").AsString();
  return folder.empty() ? fs::path(iniFile).parent_path() / "logs" : fs::path(folder);
}

fs::path OVTokenSecretFile(const std::string& iniFile) {
  return OVServiceStateFolder(iniFile) / fs::path(iniFile).filename().replace_extension(".jwtsecret");
}

TOVServiceFolders OVInstallFolders(const std::string& serviceName) {
  auto root = [](const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return fs::path(value && *value ? value : fallback);
  };
  return {root("OV_STATE_ROOT", "/var/lib") / serviceName, root("OV_LOG_ROOT", "/var/log") / serviceName};
}

std::vector<fs::path> OVServiceWrittenPaths(const std::string& iniFile) {
  std::vector<fs::path> paths{OVTokenSecretFile(iniFile), OVServiceLogFolder(iniFile)};
  if (const fs::path state = OVServiceStateFolder(iniFile); state != fs::path(iniFile).parent_path())
    paths.push_back(state);
  if (fs::path database = OVSQLiteDatabaseFile(iniFile); !database.empty()) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) paths.push_back(database.string() + suffix);
  }
  return paths;
}

std::vector<TOVServiceReadFile> OVServiceReadFiles(const std::string& iniFile) {
  const fs::path folder = fs::path(iniFile).parent_path();
  std::vector<TOVServiceReadFile> files;
  for (auto [key, secret] : {std::pair{"SCERT", false}, std::pair{"ROOTCERT", false}, std::pair{"RSAKEY", true}}) {
    const fs::path name = ReadIniFileValue(iniFile, "SSL", key, "").AsString();
    if (name.empty()) continue;
    files.push_back({name.is_relative() ? folder / name : name, secret});
  }
  return files;
}

void OVGrantServiceReadFiles(const std::string& iniFile, const std::string& account) {
  if (account.empty()) return;
  for (const TOVServiceReadFile& file : OVServiceReadFiles(iniFile))
    platform::os::GrantReadToAccount(file.path, account, file.secret);
}

namespace {

// A file moves within a file system by name, else by a copy beside its new place renamed into it, so that no
// reader ever finds half of it there; its rights go with it.
void MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return;
  const fs::path copy = to.parent_path() / ("." + to.filename().string() + ".moving");
  fs::copy_file(from, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::status(from).permissions());
  fs::rename(copy, to);
  fs::remove(from);
}

bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(folder));
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::vector<fs::path> OVServiceWritableFolders(const std::string& iniFile, const std::string& serviceName) {
  const TOVServiceFolders folders = OVInstallFolders(serviceName);
  std::vector<fs::path> paths{folders.state, folders.logs};
  const fs::path database = OVSQLiteDatabaseFile(iniFile);
  if (!database.empty() && !Inside(database, fs::path(iniFile).parent_path()) &&
      database.parent_path() != folders.state)
    paths.push_back(database.parent_path());
  return paths;
}

fs::path OVDatabaseAnInstallMoves(const std::string& iniFile, const std::string& account) {
  if (account.empty()) return {};
  const fs::path database = OVSQLiteDatabaseFile(iniFile);
  return !database.empty() && Inside(database, fs::path(iniFile).parent_path()) ? database : fs::path();
}

void OVRefuseMovingADatabaseInUse(const std::string& iniFile, const std::string& account) {
  const fs::path database = OVDatabaseAnInstallMoves(iniFile, account);
  if (database.empty() || !platform::db::SqliteDatabaseInUse(database)) return;
  throw platform::os::ServiceError("The database " + database.string() +
                                   " is open in another program (a service started from this folder?): stop the "
                                   "service first, then install again.");
}

void OVHandOverServiceFiles(const std::string& iniFile, const std::string& account, const std::string& serviceName,
                            const std::function<void()>& prepare) {
  if (account.empty()) return;
  OVRefuseMovingADatabaseInUse(iniFile, account);
  const fs::path folder = fs::path(iniFile).parent_path();
  const TOVServiceFolders folders = OVInstallFolders(serviceName);
  const fs::path oldSecret = OVTokenSecretFile(iniFile);
  fs::create_directories(folders.state);
  fs::create_directories(folders.logs);
  WriteIniFileValue(iniFile, "general", "StateFolder", TVariant(folders.state.string()));
  WriteIniFileValue(iniFile, "general", "LogFolder", TVariant(folders.logs.string()));
  // What the service wrote beside its program so far goes to its folders.
  if (const fs::path secret = OVTokenSecretFile(iniFile); secret != oldSecret && fs::exists(oldSecret)) {
    if (!fs::exists(secret))
      MoveFile(oldSecret, secret);
    else
      fs::remove(oldSecret);
  }
  if (const fs::path database = OVDatabaseAnInstallMoves(iniFile, account); !database.empty()) {
    const fs::path moved = folders.state / database.filename();
    if (fs::exists(moved))
      throw platform::os::ServiceError("Cannot move the database " + database.string() + " to " + moved.string() +
                                       ": a file of that name is there");
    if (fs::exists(database)) platform::db::MoveSqliteDatabase(database, moved);
    WriteIniFileValue(iniFile, "database", "Database", TVariant(moved.string()));
  }
  if (prepare) prepare();
  platform::os::HandOverToAccount(OVServiceWrittenPaths(iniFile), account);
  platform::os::CloseFolderToAccount(folder, account);
  // The ini (it holds the database password) is read through the account's group, never by all others.
  platform::os::GrantReadToAccount(iniFile, account, true);
  OVGrantServiceReadFiles(iniFile, account);
}
