#include "common/OVServiceAccount.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "common/OVInstallSteps.h"
#include "common/OVServiceSettings.h"
#include "common/OVStatusRecord.h"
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

namespace {

// Why the account running this program cannot make or replace files in the folder, or in the nearest folder above
// it that is there (the install makes the missing ones); 0 when it can.
int FolderWriteError(fs::path folder) {
  std::error_code ec;
  while (!fs::exists(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

TOVInstallObstacle Obstacle(TOVInstallObstacle::Kind kind, std::string name, fs::path path, fs::path from, int number,
                            std::string detail) {
  return {kind, std::move(name), std::move(path), std::move(from), number, std::move(detail)};
}

// The uppermost of the folders up to `folder` that are missing; empty when `folder` is there.
fs::path UppermostMissing(const fs::path& folder) {
  std::error_code ec;
  fs::path missing;
  for (fs::path path = folder; path.has_relative_path() && !fs::exists(fs::symlink_status(path, ec));
       path = path.parent_path())
    missing = path;
  return missing;
}

// What gives the path back its owner, group and mode of now (nothing when it is missing now).
std::function<void()> OwnerAndModeRestorer(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return [path, info] {
    if (::lchown(path.c_str(), info.st_uid, info.st_gid) != 0 && errno != ENOENT)
      throw platform::os::ServiceError("Cannot give " + path.string() + " back its owner: " + std::strerror(errno));
    if (!S_ISLNK(info.st_mode) && ::chmod(path.c_str(), info.st_mode & 07777) != 0 && errno != ENOENT)
      throw platform::os::ServiceError("Cannot give " + path.string() + " back its rights: " + std::strerror(errno));
  };
}

}  // namespace

std::vector<TOVInstallObstacle> OVInstallObstacles(const std::string& iniFile, const TOVServiceAccount& account,
                                                   const std::string& serviceName,
                                                   const std::vector<fs::path>& registrationFolders) {
  using Kind = TOVInstallObstacle::Kind;
  std::vector<TOVInstallObstacle> found;
  std::error_code ec;
  // A running copy, also one that has opened no file yet: by its status lock, and by the port it listens on.
  if (const std::optional<int> process = OVRunningServiceProcess(serviceName))
    found.push_back(Obstacle(Kind::ServiceRunning, serviceName, {}, {}, *process, {}));
  TOVServiceSettings settings(TOVSettingsReader::Service, fs::path(iniFile).parent_path().string());
  settings.Load(iniFile);
  if (const int port = settings.Integer(TOVSetting::Connection_Port);
      port > 0 && port < 65536 && platform::os::TcpPortInUse(static_cast<unsigned short>(port)))
    found.push_back(Obstacle(Kind::PortInUse, {}, {}, {}, port, {}));
  const std::string& user = account.user;
  if (!user.empty() && ::getpwnam(user.c_str()) == nullptr && (!account.systemAccount || ::geteuid() != 0))
    found.push_back(Obstacle(Kind::NoAccount, user, {}, {}, 0, {}));
  if (const int error = FolderWriteError(fs::path(iniFile).parent_path()); error != 0)
    found.push_back(Obstacle(Kind::NotWritable, {}, fs::path(iniFile).parent_path(), {}, error, {}));
  for (const fs::path& folder : registrationFolders) {
    if (const int error = FolderWriteError(folder); error != 0) found.push_back(Obstacle(Kind::NotWritable, {}, folder, {}, error, {}));
  }
  if (user.empty()) return found;
  const TOVServiceFolders folders = OVInstallFolders(serviceName);
  for (const fs::path& folder : {folders.state, folders.logs}) {
    if (const int error = FolderWriteError(folder); error != 0) found.push_back(Obstacle(Kind::NotWritable, {}, folder, {}, error, {}));
  }
  // What moves into the state folder: never over a file that is there (an earlier install's database or secret).
  auto taken = [&](const fs::path& target, const fs::path& from) {
    if (fs::exists(fs::symlink_status(target, ec))) found.push_back(Obstacle(Kind::TargetTaken, {}, target, from, 0, {}));
  };
  if (const fs::path database = OVDatabaseAnInstallMoves(iniFile, user); !database.empty() && fs::exists(database, ec)) {
    try {
      if (platform::db::SqliteDatabaseInUse(database)) found.push_back(Obstacle(Kind::DatabaseInUse, {}, database, {}, 0, {}));
    } catch (const std::exception& e) {
      found.push_back(Obstacle(Kind::Unreadable, {}, database, {}, 0, e.what()));
    }
    const fs::path moved = folders.state / database.filename();
    taken(moved, database);
    for (const char* suffix : platform::db::kSqliteCompanionSuffixes) taken(moved.string() + suffix, database);
  }
  const fs::path secret = OVTokenSecretFile(iniFile), movedSecret = folders.state / secret.filename();
  if (movedSecret != secret && fs::exists(secret, ec)) {
    if (::access(secret.c_str(), R_OK) != 0) found.push_back(Obstacle(Kind::Unreadable, {}, secret, {}, errno, {}));
    taken(movedSecret, secret);
  }
  return found;
}

std::string OVInstallObstacleText(const TOVInstallObstacle& obstacle) {
  using Kind = TOVInstallObstacle::Kind;
  const std::string stopFirst = ": stop the service first, then install again.";
  const std::string reason = obstacle.detail.empty() ? std::strerror(obstacle.number) : obstacle.detail;
  switch (obstacle.kind) {
    case Kind::ServiceRunning:
      return "The service " + obstacle.name + " is running" +
             (obstacle.number > 0 ? " (process " + std::to_string(obstacle.number) + ")" : std::string()) + stopFirst;
    case Kind::PortInUse:
      return "The port " + std::to_string(obstacle.number) +
             " is in use (by the service, started by hand?)" + stopFirst;
    case Kind::DatabaseInUse:
      return "The database " + obstacle.path.string() + " is open in another program (a service started from this "
             "folder?)" + stopFirst;
    case Kind::NoAccount:
      return "The account " + obstacle.name + " does not exist: choose one that does ([ServiceLogin] Username) or "
             "make it first, then install again.";
    case Kind::TargetTaken:
      return "Cannot move " + obstacle.from.string() + " to " + obstacle.path.string() +
             ": a file of that name is there (left by an earlier install?); move it away, then install again.";
    case Kind::Unreadable: return "Cannot read " + obstacle.path.string() + ": " + reason;
    case Kind::NotWritable: return "Cannot write in " + obstacle.path.string() + ": " + reason;
  }
  return {};
}

void OVRefuseInstallObstacles(const std::vector<TOVInstallObstacle>& obstacles) {
  if (obstacles.empty()) return;
  std::string text;
  for (const TOVInstallObstacle& obstacle : obstacles) text += (text.empty() ? "" : "\n") + OVInstallObstacleText(obstacle);
  throw platform::os::ServiceError(text);
}

std::function<void()> OVFileRestorer(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return [file] { fs::remove(file); };
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw platform::os::ServiceError("Cannot read " + file.string());
  return [file, text = std::move(text), restore = OwnerAndModeRestorer(file)] {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw platform::os::ServiceError("Cannot write " + file.string() + " back");
    if (restore) restore();
  };
}

void OVHandOverServiceFiles(TOVInstallSteps& steps, const std::string& iniFile, const std::string& account,
                            const std::string& serviceName, const std::function<void()>& prepare) {
  if (account.empty()) return;
  const fs::path folder = fs::path(iniFile).parent_path();
  const TOVServiceFolders folders = OVInstallFolders(serviceName);
  const fs::path oldSecret = OVTokenSecretFile(iniFile);
  std::error_code ec;
  for (const fs::path& made : {folders.state, folders.logs}) {
    steps.Run("make the folder " + made.string(), [&] { fs::create_directories(made); },
              [uppermost = UppermostMissing(made)] {
                if (!uppermost.empty()) fs::remove_all(uppermost);
              });
  }
  steps.OnUndo(OVFileRestorer(iniFile));
  steps.Run("name the folders in " + iniFile, [&] {
    WriteIniFileValue(iniFile, "general", "StateFolder", TVariant(folders.state.string()));
    WriteIniFileValue(iniFile, "general", "LogFolder", TVariant(folders.logs.string()));
  });
  // What the service wrote beside its program so far goes to its folders.
  if (const fs::path secret = OVTokenSecretFile(iniFile); secret != oldSecret && fs::exists(oldSecret, ec)) {
    steps.Run(
        "move the token secret " + oldSecret.string() + " to " + secret.string(),
        [&] {
          if (fs::exists(fs::symlink_status(secret, ec)))
            throw platform::os::ServiceError("a file of that name is there");
          MoveFile(oldSecret, secret);
        },
        [=] { MoveFile(secret, oldSecret); });
  }
  if (const fs::path database = OVDatabaseAnInstallMoves(iniFile, account); !database.empty()) {
    const fs::path moved = folders.state / database.filename();
    const bool there = fs::exists(database, ec);
    steps.Run(
        "move the database " + database.string() + " to " + moved.string(),
        [&] {
          if (there) platform::db::MoveSqliteDatabase(database, moved);
          WriteIniFileValue(iniFile, "database", "Database", TVariant(moved.string()));
        },
        [=] {
          if (there) platform::db::MoveSqliteDatabase(moved, database);
        });
  }
  // The service program makes its token secret, or replaces one it cannot use: undone, the file is as it was.
  if (prepare) steps.Run("prepare the token secret", prepare, OVFileRestorer(OVTokenSecretFile(iniFile)));
  const std::vector<fs::path> written = OVServiceWrittenPaths(iniFile);
  std::vector<std::function<void()>> owners;
  for (const fs::path& path : written) {
    if (auto restore = OwnerAndModeRestorer(path)) owners.push_back(std::move(restore));
  }
  steps.Run("hand what the service writes to the account " + account,
            [&] { platform::os::HandOverToAccount(written, account); },
            [owners] {
              for (const auto& restore : owners) restore();
            });
  // Only takes rights away from the account: nothing to give back.
  steps.Run("close the program folder " + folder.string() + " to the account " + account,
            [&] { platform::os::CloseFolderToAccount(folder, account); });
  // The ini (it holds the database password) is read through the account's group, never by all others; the
  // restorer above gives it its owner and mode back.
  steps.Run("let the account " + account + " read " + iniFile,
            [&] { platform::os::GrantReadToAccount(iniFile, account, true); });
  for (const TOVServiceReadFile& file : OVServiceReadFiles(iniFile)) {
    const fs::path target = fs::weakly_canonical(file.path, ec);
    steps.Run("let the account " + account + " read " + file.path.string(),
              [&] { platform::os::GrantReadToAccount(file.path, account, file.secret); },
              OwnerAndModeRestorer(target));
  }
}

void OVInstallService(TOVInstallSteps& steps, const std::string& iniFile, const TOVServiceAccount& account,
                      const std::string& serviceName, const std::vector<fs::path>& registrationFolders,
                      const std::function<void()>& prepare, const std::function<void()>& registerService,
                      std::function<void()> unregisterService) {
  OVRefuseInstallObstacles(OVInstallObstacles(iniFile, account, serviceName, registrationFolders));
  const std::string& user = account.user;
  if (account.systemAccount && !user.empty() && ::getpwnam(user.c_str()) == nullptr) {
    steps.Run("make the account " + user, [&] { platform::os::EnsureSystemAccount(user); },
              [user] { platform::os::RemoveSystemAccount(user); });
  }
  OVHandOverServiceFiles(steps, iniFile, user, serviceName, prepare);
  steps.Run("register the service " + serviceName, registerService, std::move(unregisterService));
}
