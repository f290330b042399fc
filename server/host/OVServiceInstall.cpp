#include "server/host/OVServiceInstall.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "server/host/OVCloudServer.h"
#include "server/host/OVJWTSecret.h"
#include "common/OVInstallSteps.h"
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

bool OVInstallsForSupervisor() {
  const char* units = std::getenv("OV_SYSTEMD_UNIT_DIR");
  const char* systemctl = std::getenv("OV_SYSTEMCTL");
  return !(units && *units) && !(systemctl && *systemctl) && !platform::os::IsSystemdRunning();
}

namespace {

std::string AccountText(const platform::os::ServiceDefinition& definition) {
  return " (account " + (definition.user.empty() ? std::string("root") : definition.user) + ")";
}

// Where no systemd is told, what does start the service.
std::string HowItStarts(const TOVCloudServer& server) {
  return "Run it in the foreground: \"" + server.ProgramFile() + "\" -name " + server.Servicename;
}

}  // namespace

int OVRunInstallAction(TOVCloudServer& server, TOVInstallAction action, bool silent) {
  // The manager the configuration program uses on this machine: systemd's, whose unit is enabled on install and
  // stopped and disabled before it is removed, or our supervisor's where systemd does not run.
  const bool supervisor = OVInstallsForSupervisor();
  std::unique_ptr<platform::os::ServiceManager> manager;
  std::filesystem::path registration;
  if (supervisor) {
    registration = platform::os::DefaultSupervisorFolder();
    manager = std::make_unique<platform::os::SupervisorServiceManager>(registration);
  } else {
    registration = OVSystemdUnitFolder();
    manager = std::make_unique<platform::os::SystemdServiceManager>(registration, OVSystemctlRunner());
  }
  const bool told = OVSystemctlReached();
  const std::string& name = server.Servicename;
  try {
    platform::os::CheckServiceName(name);
    if (action == TOVInstallAction::Install) {
      const platform::os::ServiceDefinition definition = OVServiceDefinition(server);
      const std::string& ini = server.IniFilename();
      TOVInstallSteps steps;
      OVInstallService(
          steps, ini, {definition.user, definition.systemAccount}, name, {registration},
          [&] {
            // The service program's own token secret, made in the state folder the ini names now.
            if (fs::exists(ini)) OVLoadJWTSecret(ini);
          },
          [&] { manager->create(definition); }, [&manager, name] { manager->remove(name); });
      steps.Keep();
      server.ServiceAfterInstall();
      if (!silent) {
        if (supervisor) {
          std::cout << "The service " << name << " was installed for the OV Cloud supervisor: "
                    << (registration / (name + ".json")).string() << AccountText(definition)
                    << ".\nsystemd does not manage this machine: the service does not start at boot. Start and stop it "
                       "with the configuration program (\"Starten\", \"Stoppen\").\n";
        } else if (told) {
          std::cout << "The service " << name << " was installed and enabled: "
                    << (registration / (name + ".service")).string() << AccountText(definition) << "\n";
        } else {
          std::cout << "The unit file of the service " << name << " was written: "
                    << (registration / (name + ".service")).string() << AccountText(definition)
                    << ".\nThe unit folder is not systemd's own: the service was neither enabled nor started and does "
                       "not start at boot. "
                    << HowItStarts(server) << "\n";
        }
      }
    } else if (action == TOVInstallAction::Uninstall) {
      const bool installed = supervisor ? manager->query(name).state != platform::os::ServiceState::NotInstalled
                                        : fs::exists(registration / (name + ".service"));
      if (installed) manager->remove(name);
      server.ServiceAfterUninstall();
      if (!silent) {
        if (!installed)
          std::cout << "The service " << name << " was not installed.\n";
        else if (supervisor)
          std::cout << "The service " << name << " was stopped and removed from the OV Cloud supervisor.\n";
        else if (told)
          std::cout << "The service " << name << " was stopped, disabled and uninstalled.\n";
        else
          std::cout << "The unit file of the service " << name
                    << " was removed. The unit folder is not systemd's own: nothing was stopped or disabled.\n";
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "OVCloudService: " << e.what() << "\n";
    return 1;
  }
}
