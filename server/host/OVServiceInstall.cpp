#include "server/host/OVServiceInstall.h"

#include <cstdlib>
#include <iostream>

#include "server/host/OVCloudServer.h"
#include "server/host/OVJWTSecret.h"
#include "common/OVServiceAccount.h"
#include "common/OVServiceSettings.h"

namespace fs = std::filesystem;

TOVInstallAction OVFindInstallSwitch(const std::vector<std::string>& arguments, bool& silent) {
  TOVInstallAction action = TOVInstallAction::None;
  silent = false;
  for (const std::string& word : arguments) {
    if (OVIsCommandWord(word, "INSTALL"))
      action = TOVInstallAction::Install;
    else if (OVIsCommandWord(word, "UNINSTALL"))
      action = TOVInstallAction::Uninstall;
    else if (OVIsCommandWord(word, "SILENT"))
      silent = true;
  }
  return action;
}

fs::path OVSystemdUnitFolder() {
  if (const char* folder = std::getenv("OV_SYSTEMD_UNIT_DIR"); folder && *folder) return folder;
  return "/etc/systemd/system";
}

bool OVSystemctlReached() {
  if (const char* program = std::getenv("OV_SYSTEMCTL"); program && *program) return true;
  return platform::os::IsSystemdRunning() && !std::getenv("OV_SYSTEMD_UNIT_DIR");
}

platform::os::CommandRunner OVSystemctlRunner() {
  if (const char* program = std::getenv("OV_SYSTEMCTL"); program && *program) {
    return [program = std::string(program)](const std::vector<std::string>& argv, std::string* output) {
      std::vector<std::string> replaced = argv;
      replaced[0] = program;
      return platform::os::RunCommand(replaced, output);
    };
  }
  if (OVSystemctlReached()) return platform::os::DefaultCommandRunner();
  // systemd does not run here, or the folder is not its own: there is no one to tell.
  return [](const std::vector<std::string>&, std::string*) { return 0; };
}

platform::os::ServiceDefinition OVServiceDefinition(const TOVCloudServer& server) {
  platform::os::ServiceDefinition d;
  d.name = server.Servicename;
  d.description = "Liefert die Daten aus der OVCloud des Orvella.";
  d.executable = server.ProgramFile();
  d.arguments = {"-name", server.Servicename};
  d.workingDirectory = server.ProgramFolder();
  TOVServiceSettings login(TOVSettingsReader::Config, server.ProgramFolder());
  login.Load(server.IniFilename());
  const TOVServiceAccount account = OVServiceAccountFor(login.Text(TOVSetting::ServiceLogin_Username));
  d.user = account.user;
  d.systemAccount = account.systemAccount;
  TOVServiceSettings settings(TOVSettingsReader::Service, server.ProgramFolder());
  settings.Load(server.IniFilename());
  if (!d.user.empty() && d.user != "root") d.writablePaths = OVServiceWritableFolders(server.IniFilename(), d.name);
  d.bindPrivilegedPorts = settings.Integer(TOVSetting::Connection_Port) < 1024 ||
                          settings.Integer(TOVSetting::Connection_useport443) == 1 ||
                          settings.Integer(TOVSetting::Connection_useport80) == 1;
  return d;
}

namespace {

// The service's folders are made and its token secret made in them; then everything the service writes becomes
// its account's, the program folder is closed to it and what it reads (ini, certificate, key) readable to it.
void HandOverServiceFiles(const TOVCloudServer& server, const std::string& account) {
  const std::string& ini = server.IniFilename();
  OVHandOverServiceFiles(ini, account, server.Servicename, [&] {
    if (fs::exists(ini)) OVLoadJWTSecret(ini);
  });
}

}  // namespace

int OVRunInstallAction(TOVCloudServer& server, TOVInstallAction action, bool silent) {
  // The same manager the configuration program installs through: the unit is enabled on install, and
  // stopped and disabled before it is removed.
  platform::os::SystemdServiceManager manager(OVSystemdUnitFolder(), OVSystemctlRunner());
  const bool told = OVSystemctlReached();
  try {
    platform::os::CheckServiceName(server.Servicename);
    if (action == TOVInstallAction::Install) {
      const platform::os::ServiceDefinition definition = OVServiceDefinition(server);
      OVRefuseMovingADatabaseInUse(server.IniFilename(), definition.user);
      manager.create(definition);
      if (!definition.user.empty()) HandOverServiceFiles(server, definition.user);
      server.ServiceAfterInstall();
      if (!silent) {
        const std::string unit = (OVSystemdUnitFolder() / (server.Servicename + ".service")).string();
        const std::string account = " (account " + (definition.user.empty() ? "root" : definition.user) + ")";
        if (told) {
          std::cout << "The service " << server.Servicename << " was installed and enabled: " << unit << account
                    << "\n";
        } else {
          std::cout << "The unit file of the service " << server.Servicename << " was written: " << unit << account
                    << ".\nsystemd does not manage this machine (or the unit folder is not its own): the service was "
                       "neither enabled nor started and does not start at boot. Start it with the configuration "
                       "program or run the program in the foreground.\n";
        }
      }
    } else if (action == TOVInstallAction::Uninstall) {
      const bool installed = fs::exists(OVSystemdUnitFolder() / (server.Servicename + ".service"));
      if (installed) manager.remove(server.Servicename);
      server.ServiceAfterUninstall();
      if (!silent) {
        if (!installed)
          std::cout << "The service " << server.Servicename << " was not installed.\n";
        else if (told)
          std::cout << "The service " << server.Servicename << " was stopped, disabled and uninstalled.\n";
        else
          std::cout << "The unit file of the service " << server.Servicename
                    << " was removed. systemd does not manage this machine (or the unit folder is not its own): "
                       "nothing was stopped or disabled.\n";
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "OVCloudService: " << e.what() << "\n";
    return 1;
  }
}
