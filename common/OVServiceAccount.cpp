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

void OVHandOverServiceFiles(const std::string& iniFile, const std::string& account) {
  if (account.empty()) return;
  const fs::path folder = fs::path(iniFile).parent_path();
  fs::create_directories(folder / "logs");
  platform::os::HandOverToAccount(folder, OVServiceWrittenPaths(iniFile), account);
  OVGrantServiceReadFiles(iniFile, account);
}
