// The web module: reads its settings once, builds the one web engine of the service (controllers,
// middleware chain, static files, sessions) and the framework log. The engine is built at service
// start and shared read-only by every request; changed settings take effect at the next start.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/Jwt.h"
#include "platform/web/WebEngine.h"
#include "server/core/OVIncludes.h"  // TOVJWTExpiresUnit

namespace spdlog {
class logger;
}

// The "iss" claim of the service's tokens; a token naming another issuer is refused.
inline constexpr const char* kOVJWTIssuer = "Orvella";

class TWebModuleOV {
 public:
  // iniFile: the service's settings; programFolder: where "www" and "logs" lie; jwtSecret: the token
  // signing secret (OVLoadJWTSecret), never logged.
  TWebModuleOV(std::string iniFile, std::string programFolder, std::string jwtSecret);
  ~TWebModuleOV();

  // Reads the settings and builds the engine (FMVC). Throws when the engine cannot be built.
  void WebModuleCreate();
  void WebModuleDestroy();

  // The engine's configuration: static files from `documentroot` when `usewebserver` (none otherwise) with
  // "index.html" as the fallback resource, and web sessions kept in memory. The other keys of the original
  // engine configuration are how this engine always answers: JSON in UTF-8 by default, 404 for an unknown
  // action, no server signature, no view templates.
  platform::web::WebEngineOptions ConfigureEngine() const;
  // Issuer, not-before (now - 5 min), issued-at (now), expiry (now + lifetime).
  void SetupJWTClaims(platform::web::JwtClaims& claims) const;
  // The checks of a token on every route: the service's issuer, exp, nbf and iat with 300 s of leeway.
  static platform::web::JwtVerifyOptions TokenChecks();
  // The caller a request counts for in the share of the workers (HttpServerOptions::callerOf): "user " and his
  // key ("ovuser_nr") for a token that passes TokenChecks under this module's secret, so that every token of a
  // user counts as one caller; empty (its client address) for any other request. Never blocks: a token's
  // signature is checked once and kept. Serves after the module is gone.
  std::function<std::string(const platform::web::WebRequest&)> CallerOf() const;
  // The token lifetime in minutes; 365 days when expiry is off or the lifetime is not positive.
  static long long TokenLifetimeMinutes(bool usejwtexpiration, int jwtexpiresafter, int jwtexpiresafterunit);

  std::shared_ptr<platform::web::WebEngine> FMVC;

  // Settings, in the order they are read.
  std::string Servicename = "OVCloudServer";
  std::string ip;
  bool uselogger = true;
  bool usejwtexpiration = true;
  int jwtexpiresafter = 1;  // minutes after WebModuleCreate
  int jwtexpiresafterunit = ovexpDays;
  bool useauthorization = true;
  bool usecors = true;
  bool usecompression = true;
  bool usehtmlstatus = true;
  bool usewebserver = true;
  std::string documentroot;
  std::string corsorigin = "*";

 private:
  std::string iniFile_;
  std::string programFolder_;
  std::string jwtSecret_;
};

// The framework log: "<log folder>/<program>.framework.log", 10 backups of 1000 KB ("<program>.framework.1.log" the
// newest), every level; warnings and errors also on standard error. The file is opened (and, after each rotation,
// made anew) without following a link, readable by its owner's group at most. One that cannot be opened leaves
// the log to standard error and says so once (OVReportFileLogOff). Installed as spdlog's default logger by the
// first call in a process; later calls return the installed one.
std::shared_ptr<spdlog::logger> BuildServiceLogger(const std::string& logFolder, const std::string& programName);
