/*
 * Hosts the service: TOVCloudServer reads the command line and the settings file, builds and
 * starts the HTTP server and the status thread, and takes them down again. ServiceStart runs a
 * fixed order (file rights, start settings, database check, report settings, server, status),
 * calls TearDown when any step throws, and only then deletes report files left by earlier runs.
 * TearDown serves the stop, a failed start and the destructor alike. Before a start,
 * RefuseUnsafeSettingsFile and RunAsServiceAccount return a non-empty failure text, also written
 * to the event log, when the start must not go on. The first instance constructed registers itself
 * in a process-wide pointer that OVCloudServer() returns.
 */
#include "server/host/OVCloudServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/os/Process.h"
#include "platform/os/ServiceManager.h"
#include "server/host/OVJWTSecret.h"
#include "common/OVServiceAccount.h"
#include "common/OVServiceSettings.h"
#include "server/host/OVServiceIni.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVExportGate.h"
#include "server/core/OVLog.h"
#include "server/core/vxServiceFuncs.h"
#include "common/vxFiles.h"
#include "common/vxIniFile.h"
#include "common/vxString.h"
#include "server/core/OVSysConfig.h"
#include "server/reports/OVFuncsFR.h"
#include "server/status/OVStatusService.h"
#include "platform/base/Text.h"

namespace fs = std::filesystem;

namespace {

// Set by the constructor only while it is null, so a second instance never replaces the first, and
// cleared by the destructor only while it still holds that instance.
std::atomic<TOVCloudServer*> theServer{nullptr};

// At most n characters (code points), never cutting a UTF-8 sequence.
std::string CutText(const std::string& text, std::size_t n) {
  // Counts lead bytes only (those not of the form 10xxxxxx); on reaching the lead byte of
  // character n+1 the text is cut just before it. Example, "äbc" (C3 A4 62 63) with n = 2: the
  // lead bytes at 0 and 2 bring the count to 2, the one at 3 cuts, giving "äb". With n = 0 any
  // non-empty text gives "".
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == n) return text.substr(0, i);
      ++count;
    }
  }
  // The text has at most n characters, so it is returned whole.
  return text;
}

// Takes from `path` every right that `allowed` does not give (a missing file, and a link, which chmod would follow,
// are left alone); logs what changed and what could not be changed.
void LimitFileMode(const fs::path& path, mode_t allowed, const std::function<void(const std::string&)>& log) {
  struct stat info {};
  // lstat rather than stat, so a link is seen as a link and skipped instead of having its target
  // changed.
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
  // Keeps the permission bits together with setuid, setgid and sticky, so these can be taken away
  // too.
  const mode_t mode = info.st_mode & 07777;
  // Rights are only ever removed, never added. Example: 0664 with allowed 0640 gives 0664 & ~0640
  // = 0024, so the mode becomes 0664 & 0640 = 0640; a file at 0600 has nothing to lose and is
  // neither changed nor logged.
  if ((mode & ~allowed) == 0) return;
  // Eight bytes hold the at most four octal digits of a 12-bit mode and the terminator.
  char from[8], to[8];
  std::snprintf(from, sizeof from, "%04o", static_cast<unsigned>(mode));
  std::snprintf(to, sizeof to, "%04o", static_cast<unsigned>(mode & allowed));
  if (::chmod(path.c_str(), mode & allowed) == 0) {
    log("  Rights of \"" + path.string() + "\" limited from " + from + " to " + to);
  } else {
    log("  WARNING: cannot limit the rights of \"" + path.string() + "\" to " + to + ": " + std::strerror(errno));
  }
}

}  // namespace

// nullptr while no instance is registered.
TOVCloudServer* OVCloudServer() { return theServer.load(); }

// Accepts "-name" or "--name" in any case, with the value in the same argument ("-name:x",
// "-name=x", "-namex") or in the next one ("-name x") unless that starts with '-'. Only the first
// such switch counts: "-name" with no usable value ends the search with "", as does "-name:".
std::string OVFindNameSwitch(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // "/" is not a switch prefix here: on Linux "/name..." is a path.
    if (platform::startsWithNoCase(argument, "--"))
      argument = argument.substr(2);
    else if (platform::startsWithNoCase(argument, "-"))
      argument = argument.substr(1);
    else
      continue;
    if (!platform::startsWithNoCase(argument, "name")) continue;
    std::string rest = argument.substr(4);
    if (!rest.empty()) {
      if (rest[0] == ':' || rest[0] == '=') rest = rest.substr(1);
      return rest;
    }
    if (i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-') return arguments[i + 1];
    return "";
  }
  return "";
}

// Strips any run of leading '-' and '/', so "INSTALL", "--install" and "/Install" all match
// "install".
bool OVIsCommandWord(std::string_view argument, std::string_view word) {
  while (!argument.empty() && (argument.front() == '-' || argument.front() == '/')) argument.remove_prefix(1);
  return platform::equalsNoCase(argument, word);
}

// Returns the first argument that is none of the known words or switches, or "" when every
// argument is known, for the caller to reject the command line.
std::string OVFindUnknownSwitch(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    std::string bare = word;
    while (!bare.empty() && (bare[0] == '-' || bare[0] == '/')) bare.erase(0, 1);
    if (OVIsCommandWord(word, "INSTALL") || OVIsCommandWord(word, "UNINSTALL") || OVIsCommandWord(word, "SILENT"))
      continue;
    if (OVIsCommandWord(word, "SETPASSWORD")) {
      // At the end of the list this moves past it and the loop simply ends.
      ++i;  // the login name, whatever it looks like
      continue;
    }
    // Unlike the command words, the name switch needs a leading '-': "/name" and a bare "name"
    // come back as unknown.
    if (word.size() > 1 && word[0] == '-' && platform::startsWithNoCase(bare, "name")) {
      // "-name" takes the next argument as its value unless that is a switch itself.
      if (bare.size() == 4 && i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-') ++i;
      continue;
    }
    return word;
  }
  return "";
}

// The help text for an unknown switch; the switch forms it lists match what OVFindNameSwitch and
// OVFindUnknownSwitch accept.
std::string OVUsageText(const std::string& programName) {
  return "Usage: " + programName +
         " [-name <service name>] [INSTALL | UNINSTALL | SETPASSWORD <login name>] [SILENT]\n"
         "  without INSTALL or UNINSTALL the service runs in the foreground until SIGTERM or SIGINT\n"
         "  -name <service name>  the service's name (default: [general] Servicename of the ini file)\n"
         "  INSTALL               writes the service's systemd unit\n"
         "  UNINSTALL             removes the service's systemd unit\n"
         "  SILENT                no messages for INSTALL and UNINSTALL\n"
         "  SETPASSWORD <login name>\n"
         "                        gives the user a new password, read from standard input; the user\n"
         "                        chooses his own at the next login\n";
}

// Without a program file in the options, the running module's own file is used; the ini file is
// derived from it, and a missing address source falls back to the system's.
TOVCloudServer::TOVCloudServer(TOVCloudServerOptions options)
    : options_(std::move(options)), eventLog_("OVCloudServer", options_.eventSink) {
  programFile_ = options_.programFile.empty() ? OVGetModuleFileName() : options_.programFile;
  programFolder_ = fs::path(programFile_).parent_path().string();
  iniFile_ = OVIniFilenameFor(programFile_);
  if (!options_.addresses) options_.addresses = std::make_shared<TSystemAddressSource>();
  TOVCloudServer* expected = nullptr;
  theServer.compare_exchange_strong(expected, this);
}

TOVCloudServer::~TOVCloudServer() {
  // Stops everything before unregistering, so OVCloudServer() keeps returning this instance while
  // its server and status thread wind down.
  TearDown();
  TOVCloudServer* expected = this;
  theServer.compare_exchange_strong(expected, nullptr);
}

// A log function in the options takes every line instead of the service log.
void TOVCloudServer::Log(const std::string& text) const {
  if (options_.log)
    options_.log(text);
  else
    OVLog(text);
}

// An empty result means the settings file is accepted; otherwise the refusal, with its "\r" turned
// into "\n" and prefixed according to whether a start is under way, is logged and returned.
std::string TOVCloudServer::RefuseUnsafeSettingsFile(const std::vector<std::string>& arguments, bool starting) {
  const std::string refusal = SettingsFileRefusal(iniFile_);
  if (refusal.empty()) return {};
  return RefuseBeforeStart(arguments, (starting ? "Error starting OVCloudServer: " : "OVCloudService: ") +
                                          ReplaceExact(refusal, "\r", "\n"));
}

// The event source takes the -name value only when it is a valid service name; otherwise the
// source set earlier stays. The failure text is returned so that callers can pass it straight on.
std::string TOVCloudServer::RefuseBeforeStart(const std::vector<std::string>& arguments, const std::string& failure) {
  if (const std::string name = OVFindNameSwitch(arguments); platform::os::IsValidServiceName(name))
    eventLog_.setSource(name);
  eventLog_.error(failure);
  return failure;
}

std::string TOVCloudServer::RunAsServiceAccount(const std::vector<std::string>& arguments) {
  // Only a process running as root switches accounts; any other, and a root process whose ini
  // names no account, goes on unchanged with an empty result.
  if (::geteuid() != 0) return {};
  const std::string account = OVServiceRunAccount(iniFile_);
  if (account.empty()) return {};
  try {
    // Every setting is read from the ini after the switch: one the account cannot read would leave them all at
    // their defaults, and the start would end, if at all, with a reason that names something else.
    if (const int error = platform::os::AccountReadError(account, iniFile_); error != 0) {
      return RefuseBeforeStart(arguments, "Error starting OVCloudServer: The account \"" + account +
                                              "\" cannot read the settings file \"" + iniFile_ +
                                              "\": " + std::strerror(error));
    }
    platform::os::BecomeAccount(account);
    return {};
  } catch (const std::exception& e) {
    return RefuseBeforeStart(arguments, std::string("Error starting OVCloudServer: ") + e.what());
  }
}

// A -name switch wins over the ini's Servicename and leaves Servicetitle as it was; the display
// name gets the name in parentheses, quoted only when it came from the ini.
void TOVCloudServer::ServiceCreate(const std::vector<std::string>& arguments) {
  std::string name = OVFindNameSwitch(arguments);
  if (!name.empty()) {
    Servicename = name;
    DisplayName += "(" + name + ")";
  } else {
    TOVServiceSettings settings(TOVSettingsReader::Service, programFolder_);
    settings.Load(iniFile_);
    Servicename = settings.Text(TOVSetting::General_Servicename);
    Servicetitle = settings.Text(TOVSetting::General_Servicetitle);
    DisplayName += "(\"" + Servicename + "\")";
  }
  // The name becomes part of file names (unit file, shared memory, lock files).
  if (!platform::os::IsValidServiceName(Servicename)) {
    throw std::invalid_argument("Invalid service name \"" + Servicename +
                                "\": use 1 to 64 of A-Z, a-z, 0-9, '_', '.', '-', not starting with '.'");
  }
  // The event source is set only once the name has passed the check, because an invalid one throws
  // first.
  eventLog_.setSource(Servicename);
  Log("OVCloudService: Create(\"" + Servicename + "\")");
}

// Clears the three values first, so nothing from an earlier start survives. Relies on
// config.DocumentRoot, which ReadStartSettings sets before calling this.
void TOVCloudServer::ReadWebClientConfiguration(const TOVServiceSettings& settings) {
  config.ApiUrl.clear();
  config.useApiKey = false;
  config.ApiKey.clear();
  const std::string file = GetServerConfigFileName(config.DocumentRoot);
  Log("  Searching for config file: " + file);
  TOVServerConfig read;
  nlohmann::ordered_json members;
  const TOVServerConfigState state = ReadServerConfig(config.DocumentRoot, read, members);
  // Without a config file the service settings stand in; a file that is found but yields no data
  // leaves the values cleared.
  if (state == TOVServerConfigState::Missing) {
    Log("  ERROR: config file not found or can not be read: " + file);
    config.ApiUrl = CutText(settings.Text(TOVSetting::Readonly_apiurl), 255);
    config.useApiKey = settings.Boolean(TOVSetting::Readonly_useapikey);
    if (config.useApiKey) config.ApiKey = settings.Text(TOVSetting::Readonly_apikey);
  } else {
    Log("    Config file found: " + file);
    Log("    Config file read: " + file);
    if (state == TOVServerConfigState::Read) {
      // The key itself never reaches the log: as many stars as it has characters.
      if (auto key = members.find("apikey"); key != members.end())
        *key = std::string((key->is_string() ? key->get<std::string>() : key->dump()).size(), '*');
      // The replace handler turns invalid UTF-8 in the file into replacement characters instead of
      // throwing while building the log line.
      Log("    Config data found: " + members.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
      config.ApiUrl = CutText(read.ApiUrl, 255);
      config.useApiKey = read.UseApiKey;
      if (config.useApiKey) config.ApiKey = read.ApiKey;
    } else {
      Log("  ERROR: config data not found: " + file);
    }
  }
  Log("    config.apiurl = \"" + config.ApiUrl + "\"");
}

void TOVCloudServer::BuildServer(const TOVServiceSettings& serviceSettings) {
  TOVServerSettings settings = OVReadServerSettings(serviceSettings, programFolder_);
  // Extra ports given in the options override whatever the settings say.
  settings.tlsExtraPort = options_.tlsExtraPort;
  settings.plainExtraPort = options_.plainExtraPort;
  settings.extraPortAddress = options_.extraPortAddress;
  auto log = [this](const std::string& text) { Log(text); };
  if (settings.sslActive) {
    Log("  SSL = \"Active\"");
    config.SSLPassword = settings.sslPassword;
    Log("  Initializing SSL");
  }
  bindings_ = OVFinishBindings(OVSetupBindings(settings, *options_.addresses, log), settings);
  // 0 and any value of 100 or above both mean no per-caller share.
  Log("  share of the request workers per caller = " +
      (settings.callerSharePercent == 0 || settings.callerSharePercent >= 100
           ? std::string("none")
           : std::to_string(settings.callerSharePercent) + " %"));
  bool exposed = false;
  // rfind(..., 0) == 0 is a prefix test: any binding whose address does not start with "127."
  // counts as reachable from other machines.
  for (const auto& binding : bindings_) exposed = exposed || binding.address.rfind("127.", 0) != 0;
  if (!settings.sslActive && exposed) {
    Log("  WARNING: TLS is off and the service listens beyond this machine; logins and tokens travel in clear text");
  }

  // The web module gets the JWT secret from the ini; the engine is captured by value in every
  // handler, so each handler keeps it alive for as long as the server holds that handler.
  WebModule = std::make_unique<TWebModuleOV>(iniFile_, programFolder_, OVLoadJWTSecret(iniFile_));
  WebModule->WebModuleCreate();
  std::shared_ptr<platform::web::WebEngine> engine = WebModule->FMVC;
  LServer = OVBuildHttpServer(
      bindings_, settings, [engine](platform::web::WebContext& context) { engine->Handle(context); },
      [engine](platform::web::WebContext& context) { return engine->CheckBeforeBody(context); },
      [engine](const platform::web::WebRequest& request) { return engine->AnswersWithoutBlocking(request); },
      WebModule->CallerOf());
  LServer->Start();
  // Set only after Start returns, so a server that failed to start never reports TLS.
  LIOHandleSSL = settings.sslActive;
  if (settings.sslActive) Log("  Initializing SSL: OK");
}

// Stops the server first, waiting up to `grace` for requests under way, so that no request is
// still running when the status thread ends and the web module is destroyed. Returns false when
// the server reports requests it cut off. Members already reset are skipped, so repeated calls
// stop nothing twice.
bool TOVCloudServer::TearDown(std::chrono::milliseconds grace) {
  bool answeredAll = true;
  if (LServer) {
    answeredAll = LServer->Stop(grace);
    LServer.reset();
  }
  LIOHandleSSL = false;
  OVStatusStop();  // asks the status thread to end and waits; safe when none runs
  OVStatusClose();
  if (WebModule) {
    WebModule->WebModuleDestroy();
    WebModule.reset();
  }
  return answeredAll;
}

// Runs after a successful start, so the report folder set by SetupReportSettings is known; an
// empty folder setting means beside the program.
void TOVCloudServer::DeleteOldReports(std::filesystem::file_time_type startedAt) {
  DeleteFilesByMask(programFolder_, "report*.pdf", 1, "");
  // The service's own report files ("report" and six letters or digits, then the format's extension) that a
  // process ended before its answers went left behind (kill -9, a power cut): each holds a whole list. Files
  // made after this start belong to requests of this run and stay.
  const std::string folder =
      OVGetReportSettings().reportFolder.empty() ? programFolder_ : OVGetReportSettings().reportFolder;
  // With an error code a missing or unreadable folder yields no entries instead of throwing.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // Example: "reportA1b2C3.xlsx" has 17 characters, 12 plus the five of ".xlsx", and six
    // alphanumerics after "report", so it matches; "report1.pdf" is too short and is kept.
    const bool ours = name.rfind("report", 0) == 0 && name.size() == 12 + extension.size() &&
                      std::all_of(name.begin() + 6, name.begin() + 12, alnum) &&
                      (extension == ".pdf" || extension == ".xlsx" || extension == ".ods" || extension == ".csv" ||
                       extension == ".xls");
    // Errors on one entry only skip that entry; the loop goes on.
    std::error_code entryError;
    if (!ours || !entry.is_regular_file(entryError) || entry.last_write_time(entryError) >= startedAt) continue;
    if (fs::remove(entry.path(), entryError)) Log("  Removed a report file left behind: " + entry.path().string());
  }
}

void TOVCloudServer::LimitFileRights() {
  auto log = [this](const std::string& text) { Log(text); };
  if (const std::string database = OVDBSqliteFile(iniFile_); !database.empty()) {
    // The database file together with the "-wal" and "-shm" files beside it, each limited to 0640.
    for (const char* suffix : {"", "-wal", "-shm"}) LimitFileMode(database + suffix, 0640, log);
  }
  const fs::path logs = OVServiceLogFolder(iniFile_);
  LimitFileMode(logs, 0750, log);
  std::error_code ec;
  // Stops at the first error while listing; symlink_status keeps links inside the log folder out.
  for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (fs::is_regular_file(it->symlink_status(typeError))) LimitFileMode(it->path(), 0640, log);
  }
}

// Must run before ReadWebClientConfiguration, which reads the document root set here.
void TOVCloudServer::ReadStartSettings() {
  TOVServiceSettings settings(TOVSettingsReader::Service, programFolder_);
  settings.Load(iniFile_);
  CheckIPInterval = settings.Integer(TOVSetting::General_checkIPinterval);
  if (settings.Boolean(TOVSetting::Updatecheck_useupdatecheck)) {
    // Computed in long long so that large settings do not overflow before the clamp. Example,
    // interval 2: unit 0 gives 2 * 60 * 1440 = 172800, unit 1 gives 2 * 60 * 60 = 7200, any other
    // unit leaves 120.
    long long interval = static_cast<long long>(settings.Integer(TOVSetting::Updatecheck_updatecheckinterval)) * 60;
    int unit = settings.Integer(TOVSetting::Updatecheck_updatecheckunit);
    if (unit == 0)
      interval *= 1440;
    else if (unit == 1)
      interval *= 60;
    CheckUpdateInterval = static_cast<int>(std::clamp<long long>(interval, INT32_MIN, INT32_MAX));
  } else {
    CheckUpdateInterval = 0;
  }

  config.UseIntegratedWebserver = settings.Boolean(TOVSetting::General_UseWebserver);
  std::string www = (fs::path(programFolder_) / "www").string();
  // With the integrated webserver the root is always the "www" folder beside the program;
  // otherwise the setting, defaulting to that folder. Either way at most 255 characters.
  config.DocumentRoot =
      CutText(config.UseIntegratedWebserver ? www : settings.TextOr(TOVSetting::General_DocumentRoot, www), 255);
  Log("  documentroot = \"" + config.DocumentRoot + "\"");

  ReadWebClientConfiguration(settings);

  // At most 20 characters, whether set or found.
  config.IP = CutText(settings.Text(TOVSetting::Connection_IP), 20);
  // Loopback is left out: it would come first and crowd the real address out of the 20 characters.
  if (config.IP.empty()) config.IP = CutText(GetLocalIPAddress(true), 20);
  config.Port = settings.Integer(TOVSetting::Connection_Port);
  config.jwtexpiresafter = settings.Integer(TOVSetting::General_JWTExpiresAfter);
  config.useauthorization = settings.Boolean(TOVSetting::General_useauthorization);
  config.UseLogger = settings.Boolean(TOVSetting::General_UseLogger);
  config.UseSSL = settings.Boolean(TOVSetting::SSL_SSLActive);
  // A negative grace counts as none.
  StopGrace = std::chrono::seconds(std::max(0, settings.Integer(TOVSetting::Connection_StopGraceSeconds)));
  const int exports = settings.Integer(TOVSetting::Connection_ExportsAtOnce);
  // Zero or a negative setting means the gate's default number of slots; the queue is always the
  // default queue for that number.
  const std::size_t exportSlots = exports > 0 ? static_cast<std::size_t>(exports) : TOVExportGate::DefaultSlots();
  TOVExportGate::Configure(exportSlots, TOVExportGate::DefaultQueue(exportSlots));
  Log("  exports at once = " + std::to_string(exportSlots) + ", waiting at most " +
      std::to_string(TOVExportGate::DefaultQueue(exportSlots)));
  config.DatabaseInifile = iniFile_;
  config.DateTimeStarted = NowLocal();
  config.Database = OVDBGetConnectionDescription();
  config.REST_API_LEVEL = 1;
  Log("  IP = \"" + config.IP + ":" + std::to_string(config.Port) + "\"");
}

void TOVCloudServer::StartStatus() {
  TOVStatusSettings settings = OVReadStatusSettings(iniFile_);
  TOVStatusConfiguration s;
  // Copies the published part of config into the status configuration; the fields set below
  // complete it.
  static_cast<TOVPublishedConfiguration&>(s) = config;
  s.ServiceName = Servicename;
  // What the running server speaks, not the switch read as a Boolean (sslactive 2 is plain HTTP).
  s.UseSSL = LServer ? LIOHandleSSL : settings.UseSSL;
  s.Exename = programFile_;
  s.Version = GetVersionNumberText("", false);
  s.CheckIPInterval = CheckIPInterval;
  s.CheckUpdateInterval = CheckUpdateInterval;
  s.ExternalIPUrl = settings.ExternalIPUrl;
  s.UpdateUrl = settings.UpdateUrl;
  s.SharedMemoryGroup = settings.SharedMemoryGroup;
  OVStatusStart(std::move(s));
}

void TOVCloudServer::SetupReportSettings() {
  // Held by the report-option reader through its capture, so the in-memory copy loaded once here
  // stays alive after this returns.
  auto ini = std::make_shared<TMemIniFile>();
  try {
    ini->LoadFromFile(iniFile_);
  } catch (const EIniFileError&) {
    // An unreadable ini gives the built-in labels, as a missing one does.
  }
  TOVReportSettings settings;
  // Report files go to the folder the install made for what the service writes, else beside the program.
  settings.reportFolder = OVServiceStateFolder(iniFile_).string();
  settings.readReportOption = [ini](const std::string& key, const std::string& defaultValue) {
    return ini->ReadString("ReportOptions", key, defaultValue);
  };
  // Read at each call, so each report gets the system configuration of the moment.
  settings.addressLine = [] { return SysConfiguration().template_Addressline; };
  settings.addressBlock = [] { return SysConfiguration().template_AddressBlock; };
  OVSetReportSettings(std::move(settings));
}

void TOVCloudServer::ServiceStart(bool& Started) {
  Log(" ");
  Log("OVCloudService: Start(\"" + Servicename + "\")");
  // Started stays false on every failure path; only the end of this method sets it.
  Started = false;
  startFailure_.clear();
  // Taken before any step, so every report file this run writes is newer and survives
  // DeleteOldReports.
  const fs::file_time_type startedAt = fs::file_time_type::clock::now();
  try {
    LimitFileRights();
    ReadStartSettings();
    OVDBCheckDatabase(iniFile_);
    SetupReportSettings();
    TOVServiceSettings settings(TOVSettingsReader::Service, programFolder_);
    settings.Load(iniFile_);
    BuildServer(settings);
    StartStatus();

    Log("OVCloudService: Started successfully");
    eventLog_.information("OVCloudService started successfully");
  } catch (const std::exception& e) {
    // What was started must not outlive a start reported as failed: listeners, threads, the mapping.
    TearDown();
    startFailure_ = std::string("Error starting OVCloudServer: ") + e.what();
    Log(startFailure_);
    eventLog_.error(startFailure_);
    return;
  }
  // Report files of earlier runs only take room: failing to delete them does not fail the start, but is logged.
  try {
    DeleteOldReports(startedAt);
  } catch (const std::exception& e) {
    Log(std::string("OVCloudService: old report files not deleted: ") + e.what());
  } catch (...) {
    Log("OVCloudService: old report files not deleted: unknown error");
  }
  Started = true;
}

void TOVCloudServer::ServiceStop(bool& Stopped) {
  Log("OVCloudService: Stop(\"" + Servicename + "\")");
  // The stop is always reported as done, even when TearDown throws; the error then goes only to
  // the event log.
  Stopped = true;
  try {
    // Remembers whether every request under way was answered within StopGrace.
    StoppedGracefully = TearDown(StopGrace);
    if (!StoppedGracefully) {
      const std::string cut =
          "Requests still under way " + std::to_string(StopGrace.count() / 1000) + " s after the stop were cut off";
      Log("OVCloudService: " + cut);
      eventLog_.warning(cut);
    }
    eventLog_.information("OVCloudService stopped successfully");
  } catch (const std::exception& e) {
    eventLog_.error(std::string("Error stopping OVCloudServer: ") + e.what());
  }
}

void TOVCloudServer::ServiceAfterInstall() { Log("OVCloudService: AfterInstall. Name = \"" + Servicename + "\""); }

void TOVCloudServer::ServiceAfterUninstall() { Log("OVCloudService: AfterUninstall. Name = \"" + Servicename + "\""); }

std::vector<unsigned short> TOVCloudServer::BoundPorts() const {
  // Empty while no server is built, for example before a start or after TearDown.
  return LServer ? LServer->BoundPorts() : std::vector<unsigned short>{};
}
