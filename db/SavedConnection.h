// The database connection that the [database] section of a settings file describes, read the same way by the
// service and by the configuration program:
//   "MSSQL": DriverID, Database (default "ov"), Server, User_Name, Password (unscrambled), OSAuthent=No;
//   "MYSQL": DriverID, Database (default "ov"), Server, User_Name, Password, Port (default "3306");
//   "SQLITE": DriverID, Database (the file; default "ov.sqlite"; a relative path counts from the settings
//   file's folder);
//   any other kind, also none: no parameters.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/db/ConnectionDefinition.h"

struct TOVSavedConnection {
  std::string kind;  // the upper-case DriverID; empty when none is configured
  // In the order above. Kept apart from the parameter text, so that a password holding ";" or a line break
  // cannot change the other parameters.
  std::vector<std::pair<std::string, std::string>> parameters;
  platform::db::ConnectionDefinition definition;
  std::string description;  // "MSSQL; Server: s; DB: d", "MYSQL; …; Port: p", "SQLITE; DB: file"; empty for none
  std::string readError;    // why the settings file could not be read; empty when it was
};

TOVSavedConnection OVReadSavedConnection(const std::string& iniFileName);

// "Key=Value" of every parameter, joined by `separator`, then "Pooled=true" when `pooled`; with
// `hidePassword` the password's characters are stars, so that it never reaches a log.
std::string OVJoinConnectionParameters(const TOVSavedConnection& saved, bool pooled, const char* separator,
                                       bool hidePassword);
