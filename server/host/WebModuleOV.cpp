/*
 * Builds the service's one web engine from the settings file: WebModuleCreate reads every setting
 * into the public fields, takes the static-file and session options from ConfigureEngine, then
 * adds the REST controllers, the optional status website, the middleware chain and the JSON-RPC
 * controller before storing the engine in FMVC. Token issuing and checking are split between
 * SetupJWTClaims, which the JWT middleware calls back into, and TokenChecks, shared by that
 * middleware and by the verifier CallerOf returns. BuildServiceLogger installs one process-wide
 * framework logger that later calls reuse. WebModuleDestroy, also run by the destructor, drops the
 * module's own reference to the engine.
 */
#include "server/host/WebModuleOV.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/web/CompressionMiddleware.h"
#include "platform/web/CorsMiddleware.h"
#include "platform/web/JwtMiddleware.h"
#include "platform/web/SessionStore.h"
#include "common/OVServiceAccount.h"
#include "common/OVServiceSettings.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVLog.h"
#include "server/core/OVStringListSerializer.h"
#include "server/host/OVRotatingLogFile.h"
#include "server/host/OVServiceIni.h"
#include "server/host/CustomAuth.h"
#include "server/jsonrpc/Controller.JSONRPC.h"
#include "server/rest/Controller.Routes.h"
#include "server/status/Controller.Website.h"
#include "server/status/OVStatusMiddleware.h"
#include "server/status/OVStatusService.h"
#include "server/status/WebSessionMemory.h"

namespace web = platform::web;

TWebModuleOV::TWebModuleOV(std::string iniFile, std::string programFolder, std::string jwtSecret)
    : iniFile_(std::move(iniFile)), programFolder_(std::move(programFolder)), jwtSecret_(std::move(jwtSecret)) {}

// Only the module's reference is released; any other shared_ptr to the engine keeps it alive.
TWebModuleOV::~TWebModuleOV() { WebModuleDestroy(); }

// A negative unit counts as days, and units other than hours and days leave the number as minutes.
// Example: 2 in ovexpHours gives 120; 0, or usejwtexpiration false, gives 525600 (365 days). The
// product is a long long, so no int count can overflow.
long long TWebModuleOV::TokenLifetimeMinutes(bool usejwtexpiration, int jwtexpiresafter, int jwtexpiresafterunit) {
  long long minutes = jwtexpiresafter;
  if (jwtexpiresafterunit < 0) jwtexpiresafterunit = ovexpDays;
  if (jwtexpiresafterunit == ovexpHours)
    minutes *= 60;
  else if (jwtexpiresafterunit == ovexpDays)
    minutes *= 1440;
  if (!usejwtexpiration || minutes <= 0) return 365LL * 1440;
  return minutes;
}

void TWebModuleOV::WebModuleCreate() {
  TOVServiceSettings settings(TOVSettingsReader::WebModule, programFolder_);
  settings.Load(iniFile_);
  Servicename = settings.Text(TOVSetting::General_Servicename);
  ip = settings.Text(TOVSetting::Connection_IP);
  uselogger = settings.Boolean(TOVSetting::General_UseLogger);
  usejwtexpiration = settings.Boolean(TOVSetting::General_UseJWTExpiration);
  // Kept local because it is a count in its unit; jwtexpiresafter holds minutes only after the
  // conversion below.
  int expiresAfter = settings.Integer(TOVSetting::General_JWTExpiresAfter);
  jwtexpiresafterunit = settings.JWTExpiresAfterUnit();
  useauthorization = settings.Boolean(TOVSetting::General_useauthorization);
  usecors = settings.Boolean(TOVSetting::General_usecors);
  usecompression = settings.Boolean(TOVSetting::General_usecompression);
  usehtmlstatus = settings.Boolean(TOVSetting::General_usehtmlstatus);
  usewebserver = settings.Boolean(TOVSetting::General_UseWebserver);
  std::string www = (std::filesystem::path(programFolder_) / "www").string();
  // With the built-in web server on, the DocumentRoot setting is ignored and www is always used;
  // with it off the setting is read, but ConfigureEngine then serves no static files.
  documentroot = usewebserver ? www : settings.TextOr(TOVSetting::General_DocumentRoot, www);
  corsorigin = settings.CorsOrigin();

  // Unlike TokenLifetimeMinutes, no default is applied here; SetupJWTClaims supplies 365 days when
  // expiry is off or this result is not positive.
  long long minutes = expiresAfter;
  if (jwtexpiresafterunit == ovexpHours)
    minutes *= 60;
  else if (jwtexpiresafterunit == ovexpDays)
    minutes *= 1440;
  // Clamped into int: 2,000,000 days is 2,880,000,000 minutes, stored as 2147483647, instead of
  // becoming a negative that SetupJWTClaims would read as not positive.
  jwtexpiresafter = static_cast<int>(std::clamp<long long>(minutes, INT32_MIN, INT32_MAX));

  web::WebEngineOptions options = ConfigureEngine();
  std::shared_ptr<spdlog::logger> logger;
  // BuildServiceLogger returns the first installed logger, so the folder and name given here count
  // only on the first call in the process.
  if (uselogger) logger = BuildServiceLogger(OVServiceLogFolder(iniFile_).string(), "OVCloudService");
  if (logger) {
    // A refused or malformed request (401, 404, 400) is the client's answer, not a fault of the service: it is
    // logged below the level that reaches standard error (the journal), which keeps to the service's faults.
    options.errorLog = [logger](int status, const std::string& message) {
      logger->log(status >= 500 ? spdlog::level::err : spdlog::level::info, "{} {}", status, message);
    };
  }
  auto engine = std::make_shared<web::WebEngine>(std::move(options));
  engine->RegisterTypeSerializer<std::vector<std::string>>("application/json", "UTF-8",
                                                           std::make_shared<TOVStringListSerializer>());

  // Counted for the readiness line only; the status website and JSON-RPC controllers are not
  // included.
  const std::size_t controllers = OVRestControllerTable().size();
  for (const auto& row : OVRestControllerTable()) engine->AddController(row.registration);
  if (usehtmlstatus) engine->AddController(TWebSiteController::Registration());

  // Middleware is added in this order: status, then CORS and compression when enabled, then JWT
  // last.
  engine->AddMiddleware(std::make_shared<TStatusMiddleware>());
  if (usecors) {
    web::CorsOptions cors;
    cors.allowedOrigin = corsorigin;
    cors.allowCredentials = true;
    cors.allowedMethods = "POST, GET, OPTIONS, PUT, DELETE";
    cors.exposedHeaders = "authentication, authorization, ov-total-count, apikey";
    cors.allowedHeaders =
        "Content-Type, Accept, jwtusername, jwtpassword, authentication, authorization, apikey, signaturefile";
    engine->AddMiddleware(std::make_shared<web::CorsMiddleware>(std::move(cors)));
  }
  if (usecompression) engine->AddMiddleware(std::make_shared<web::CompressionMiddleware>(1024));

  engine->AddController(JSONRPCControllerRegistration());

  web::JwtOptions jwt;
  jwt.secret = jwtSecret_;
  jwt.loginPath = "/api/login";
  // The same checks CallerOf applies, so a token accepted here also counts as its user there.
  jwt.verify = TokenChecks();
  // Captures this, so the module must outlive every login the engine serves.
  jwt.setupClaims = [this](web::JwtClaims& claims) { SetupJWTClaims(claims); };
  engine->AddMiddleware(std::make_shared<web::JwtMiddleware>(
      std::make_shared<TCustomAuth>(iniFile_, nullptr, jwtSecret_), std::move(jwt)));

  // Stored only once fully built; if any step above throws, FMVC keeps its previous value.
  FMVC = std::move(engine);
  if (logger) logger->info("Web engine of {} ready ({} controllers)", Servicename, controllers);
}

void TWebModuleOV::WebModuleDestroy() { FMVC.reset(); }

// The session timeout comes from the status settings of OVGetIniFilename(), not from iniFile_.
web::WebEngineOptions TWebModuleOV::ConfigureEngine() const {
  web::WebEngineOptions options;
  options.documentRoot = usewebserver ? documentroot : "";
  options.fallbackResource = "index.html";
  options.sessionStore = OVCreateMemorySessionStore(OVReadStatusSettings(OVGetIniFilename()).SessionTimeoutMinutes);
  return options;
}

// Example: 8 hours gives jwtexpiresafter 480, so exp is now plus 28800 s; nbf lies 300 s before
// iat, the same margin as TokenChecks' leeway.
void TWebModuleOV::SetupJWTClaims(web::JwtClaims& claims) const {
  std::int64_t now = web::JwtClaims::Now();
  claims.issuer = kOVJWTIssuer;
  claims.notBefore = now - 5 * 60;
  claims.issuedAt = now;
  long long minutes = (usejwtexpiration && jwtexpiresafter > 0) ? jwtexpiresafter : 365LL * 1440;
  claims.expirationTime = now + minutes * 60;
}

// Static, so the middleware and CallerOf's verifier build identical rules from one place.
web::JwtVerifyOptions TWebModuleOV::TokenChecks() {
  web::JwtVerifyOptions verify;
  verify.leewaySeconds = 300;
  verify.checkExpiration = verify.checkNotBefore = verify.checkIssuedAt = true;
  verify.issuer = kOVJWTIssuer;
  return verify;
}

// The returned function holds copies of the secret, header name and checks plus its own shared
// decode cache, and captures no this, which lets it outlive the module. It yields "user <nr>" only
// for a decoded token whose kOVSessionUserNr claim is a non-empty string.
std::function<std::string(const web::WebRequest&)> TWebModuleOV::CallerOf() const {
  // A cache of its own: the middleware's is private to it, and the I/O threads ask before any middleware runs.
  auto tokens = std::make_shared<web::JwtVerifiedTokens>();
  return [tokens, secret = jwtSecret_, header = web::JwtOptions().tokenHeader,
          checks = TokenChecks()](const web::WebRequest& request) {
    const std::string token = web::BearerToken(request, header);
    if (token.empty()) return std::string();
    try {
      // Any WebException from decoding or checking falls through to the empty answer below.
      const web::JwtClaims claims = tokens->Decode(token, secret, checks);
      auto user = claims.custom.find(kOVSessionUserNr);
      if (user != claims.custom.end() && user->is_string() && !user->get<std::string>().empty())
        return "user " + user->get<std::string>();
    } catch (const web::WebException&) {
      // a token that does not serve: the request counts by its address
    }
    return std::string();
  };
}

// Function-local statics under a mutex make the first call win: concurrent callers wait, and later
// ones get the same logger whatever folder or name they pass.
std::shared_ptr<spdlog::logger> BuildServiceLogger(const std::string& logFolder, const std::string& programName) {
  static std::mutex mutex;
  static std::shared_ptr<spdlog::logger> installed;
  std::lock_guard lock(mutex);
  if (installed) return installed;
  const std::filesystem::path folder = logFolder;
  std::error_code ec;
  // Errors are ignored here; a folder that could not be made shows up as a file that cannot be
  // opened.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path path = folder / (programName + ".framework.log");
  auto file = std::make_shared<TOVRotatingLogFile>(path, 1000 * 1024, 10);
  auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  // Standard error takes warnings and above, while the logger passes trace, so the file gets every
  // level.
  console->set_level(spdlog::level::warn);
  std::vector<spdlog::sink_ptr> sinks{console};
  if (file->IsOpen()) {
    // The file sink goes first in the list, ahead of standard error.
    sinks.insert(sinks.begin(), file);
  } else {
    OVReportFileLogOff(TOVFileLog::Framework, "cannot open \"" + path.string() + "\" for writing: " + std::strerror(file->OpenError()));
  }
  auto logger = std::make_shared<spdlog::logger>(programName, sinks.begin(), sinks.end());
  // time stamp, thread id and level left-aligned in 8 places, message, tag
  logger->set_pattern("%Y-%m-%d %H:%M:%S:%e [TID %-8t][%-8l] %v [%n]");
  logger->set_level(spdlog::level::trace);
  // Flushing after every message means a crash loses no written line, at the cost of one write per
  // entry.
  logger->flush_on(spdlog::level::trace);
  // As the default logger it also receives spdlog's free logging functions.
  spdlog::set_default_logger(logger);
  installed = logger;
  return installed;
}
