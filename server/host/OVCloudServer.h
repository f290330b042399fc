// The service object: create (name switch), start (settings, document root, web-client configuration,
// server build, status thread), stop, and the install/uninstall of its systemd unit.
// One instance per process; OVCloudServer() reaches it for the units that need the running service.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/OVServiceSettings.h"
#include "platform/os/EventLog.h"
#include "platform/web/HttpServer.h"
#include "server/host/OVServerSetup.h"
#include "server/host/OVWebserverConfiguration.h"
#include "server/host/WebModuleOV.h"

// What tests change; production uses the defaults.
struct TOVCloudServerOptions {
  std::string programFile;                             // empty: OVGetModuleFileName()
  std::shared_ptr<IAddressSource> addresses;           // empty: the system's
  std::shared_ptr<platform::os::EventSink> eventSink;  // empty: the default sink (syslog)
  std::function<void(const std::string&)> log;         // empty: the file log (OVLog)
  unsigned short tlsExtraPort = 443;
  unsigned short plainExtraPort = 80;
  std::string extraPortAddress = "0.0.0.0";
};

class TOVCloudServer {
 public:
  explicit TOVCloudServer(TOVCloudServerOptions options = {});
  ~TOVCloudServer();
  TOVCloudServer(const TOVCloudServer&) = delete;
  TOVCloudServer& operator=(const TOVCloudServer&) = delete;

  // Run as root, the program acts on no settings file that another user may change, or that lies in a folder he
  // may change (SettingsFileRefusal): this gives the text it ends with, "Error starting OVCloudServer: " and the
  // refusal when `starting`, else the refusal alone, and writes it to the system log under the name of the
  // "-name" switch. Empty when the file may be used. Nothing of the file is read, the file log's switch and
  // folder among it, so the file log gets no line.
  std::string RefuseUnsafeSettingsFile(const std::vector<std::string>& arguments, bool starting);
  // Started by root, a service whose settings name an account (OVServiceRunAccount) runs as that account, as its
  // unit runs it: the process takes the account's groups, group and user (platform::os::BecomeAccount) before it
  // opens any file of the service, once it has made sure that the account can read the settings file (else it
  // ends: "… cannot read the settings file …"). Empty when it runs on (as the account, or as root when none is
  // named); else the text it ends with, "Error starting OVCloudServer: " and why, also written to the system log.
  std::string RunAsServiceAccount(const std::vector<std::string>& arguments);
  // Parses the "-name" switch ("-name X", "-name:X", "-nameX"; also "--name"), else reads the ini.
  // Throws std::invalid_argument for a name that cannot be a service name.
  void ServiceCreate(const std::vector<std::string>& arguments);
  // Never throws: a failure is logged and written to the event log, everything started is torn down, and
  // StartFailure() holds the text.
  void ServiceStart(bool& Started);
  // Stops gracefully: requests under way get StopGrace to finish and write their answers (StoppedGracefully
  // tells whether they all did), then the server closes.
  void ServiceStop(bool& Stopped);
  void ServiceShutdown() {}
  void ServiceAfterInstall();
  void ServiceAfterUninstall();
  // Steps of the start that only read: intervals, document root, web-client configuration, IP, port and
  // the switches of config. ServiceStart calls it; tests call it alone.
  void ReadStartSettings();

  // Bound ports of the running server in binding order (for tests and the start message).
  std::vector<unsigned short> BoundPorts() const;
  const std::vector<TOVBinding>& Bindings() const { return bindings_; }

  const std::string& ProgramFile() const { return programFile_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  const std::string& IniFilename() const { return iniFile_; }
  // "Error starting OVCloudServer: " and the reason, as logged, after a failed start; empty otherwise.
  const std::string& StartFailure() const { return startFailure_; }
  platform::os::EventLog& EventLog() { return eventLog_; }

  std::unique_ptr<platform::web::HttpServer> LServer;
  bool LIOHandleSSL = false;  // TLS is on for the running server
  std::unique_ptr<TWebModuleOV> WebModule;
  TWebserverConfiguration config;
  std::string Servicename = "OVCloudServer";
  std::string Servicetitle = "OVCloudServer";
  std::string DisplayName = "OVCloudServer";
  int CheckIPInterval = 0;
  int CheckUpdateInterval = 0;
  // How long a stop lets requests under way finish ([Connection] StopGraceSeconds, read at start).
  std::chrono::milliseconds StopGrace{std::chrono::seconds(10)};
  // After ServiceStop: every request under way when the stop came was answered within StopGrace.
  bool StoppedGracefully = true;

 private:
  // Writes the reason a process run before the start ends with to the system log, under the "-name" switch's name
  // when it gives a valid one (the ini's name is not read then), and returns it.
  std::string RefuseBeforeStart(const std::vector<std::string>& arguments, const std::string& failure);
  void Log(const std::string& text) const;
  void ReadWebClientConfiguration(const TOVServiceSettings& settings);
  void BuildServer(const TOVServiceSettings& settings);
  // Publishes the status of the started service (its config, name, intervals, program file, the TLS state of
  // the running server and the web module's compression switch, and the status settings of its ini).
  void StartStatus();
  // Stops the server (requests under way get `grace`), the status and the web module; false when the server
  // cut requests.
  bool TearDown(std::chrono::milliseconds grace = {});
  void DeleteOldReports(std::filesystem::file_time_type startedAt);
  // What the service writes is brought to the rights it makes it with, should it have been copied in or made
  // with more: its SQLite database and journals (0640) and its logs folder (0750) with the files in it (0640).
  // Rights are only taken away, never added.
  void LimitFileRights();
  // The report builder's settings from the ini, read once per start: the labels and texts of [ReportOptions],
  // and the address line and block of the system configuration.
  void SetupReportSettings();

  TOVCloudServerOptions options_;
  std::string programFile_, programFolder_, iniFile_;
  std::string startFailure_;
  platform::os::EventLog eventLog_;
  std::vector<TOVBinding> bindings_;
};

// The service object of this process, or nullptr before it exists.
TOVCloudServer* OVCloudServer();

// The switch value of "-name" in the arguments, or "" when absent or empty.
std::string OVFindNameSwitch(const std::vector<std::string>& arguments);

// Whether `argument` is the command word `word` ("INSTALL"): without regard to case, bare or with "-", "--" or "/"
// in front.
bool OVIsCommandWord(std::string_view argument, std::string_view word);

// The first argument the program does not understand ("" when all are known): the name switch with its value,
// INSTALL, UNINSTALL and SILENT (with "-", "--" or "/" in front or bare), and SETPASSWORD with its login name.
std::string OVFindUnknownSwitch(const std::vector<std::string>& arguments);
// What the program prints for an unknown switch (and for "--help"), before it exits without starting.
std::string OVUsageText(const std::string& programName);
