#include "db/SavedConnection.h"

#include <cstdlib>
#include <exception>
#include <filesystem>

#include "common/OVServiceAccount.h"
#include "common/vxIniFile.h"
#include "common/vxScrambler.h"
#include "platform/base/Text.h"

TOVSavedConnection OVReadSavedConnection(const std::string& iniFileName) {
  TOVSavedConnection s;
  TMemIniFile ini;
  try {
    ini.LoadFromFile(iniFileName);
  } catch (const std::exception& e) {
    s.readError = e.what();
  }
  auto read = [&ini](const char* key, const char* fallback) { return ini.ReadString("database", key, fallback); };
  const std::string driver = read("DriverID", "");
  s.kind = platform::upperAscii(driver);
  auto& def = s.definition;
  if (s.kind == "MSSQL" || s.kind == "MYSQL") {
    const bool mysql = s.kind == "MYSQL";
    def.driver = s.kind;
    def.database = read("Database", "ov");
    def.server = read("Server", "");
    def.user = read("Username", "");
    def.password = DecryptString(read("Password", ""));
    s.parameters = {{"DriverID", driver},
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
    const std::filesystem::path file = OVSQLiteDatabaseFile(iniFileName);
    def.driver = s.kind;
    def.database = file.string();
    s.parameters = {{"DriverID", driver}, {"Database", def.database}};
    s.description = s.kind + "; DB: " + def.database;
  }
  return s;
}

std::string OVJoinConnectionParameters(const TOVSavedConnection& saved, bool pooled, const char* separator,
                                       bool hidePassword) {
  std::string text;
  for (const auto& [key, value] : saved.parameters) {
    if (!text.empty()) text += separator;
    text += key + "=" + (hidePassword && key == "Password" ? std::string(value.size(), '*') : value);
  }
  if (pooled) text += std::string(text.empty() ? "" : separator) + "Pooled=true";
  return text;
}
