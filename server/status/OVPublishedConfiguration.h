// The service's settings as its start read them and as the status record shows them: one struct that the
// service object's configuration (TWebserverConfiguration) and the status configuration (TOVStatusConfiguration)
// both extend, so that starting the status hands them over in one assignment.
#pragma once

#include <cstdint>
#include <string>

struct TOVPublishedConfiguration {
  std::string IP;  // configured address, else the local IPv4 addresses joined by CR LF
  int Port = 0;
  std::string DocumentRoot;
  bool UseIntegratedWebserver = true;
  bool useauthorization = true;
  bool UseLogger = false;
  bool UseSSL = false;  // TLS is on: [SSL] sslactive read as the integer 1
  std::string DatabaseInifile;
  std::string Database;
  std::string ApiUrl;
  std::string ApiKey;  // never logged
  bool useApiKey = false;
  std::int32_t REST_API_LEVEL = 1;
  double DateTimeStarted = 0;  // local time, days from 1899-12-30
};
