// The running service's settings as the start read them; the status record is filled from it.
#pragma once

#include <string>

#include "common/vxVariant.h"

struct TWebserverConfiguration {
  bool UseIntegratedWebserver = true;
  std::string DocumentRoot;
  std::string ApiUrl;
  bool useApiKey = false;
  std::string ApiKey;        // never logged
  std::string IP;
  int Port = 9000;
  int jwtexpiresafter = 60;
  bool useauthorization = true;
  bool UseLogger = false;
  bool UseSSL = false;
  std::string SSLPassword;   // of the TLS key, in memory only
  std::string DatabaseInifile;
  TDateTimeDays DateTimeStarted = 0;  // local time
  std::string Database;
  int REST_API_LEVEL = 0;
};
