#include "common/OVServiceAccount.h"

#include "common/vxSettings.h"
#include "common/vxString.h"
#include "platform/os/ServiceManager.h"

namespace fs = std::filesystem;

TOVServiceAccount OVServiceAccountFor(std::string_view storedAccount) {
  const std::string name = AnsiLowerCase(std::string(storedAccount));
  if (name.empty() || name == "nt authority\\localservice" || name == "nt authority\\networkservice")
    return {platform::os::ServiceAccountName(), true};
  if (name == "nt authority\\system") return {};
  return {std::string(storedAccount), false};
}

fs::path OVSQLiteDatabaseFile(const std::string& iniFile) {
  if (AnsiUpperCase(ReadIniFileValue(iniFile, "database", "DriverID", "").AsString()) != "SQLITE") return {};
  fs::path file = ReadIniFileValue(iniFile, "database", "Database", "ov.sqlite").AsString();
  return file.is_relative() ? fs::path(iniFile).parent_path() / file : file;
}

fs::path OVTokenSecretFile(const std::string& iniFile) { return fs::path(iniFile).replace_extension(".jwtsecret"); }

std::vector<fs::path> OVServiceWrittenPaths(const std::string& iniFile) {
  std::vector<fs::path> paths{iniFile, OVTokenSecretFile(iniFile), fs::path(iniFile).parent_path() / "logs"};
  if (fs::path database = OVSQLiteDatabaseFile(iniFile); !database.empty()) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) paths.push_back(database.string() + suffix);
  }
  return paths;
}
