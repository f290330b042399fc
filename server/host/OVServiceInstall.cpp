#include "server/host/OVServiceInstall.h"

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>

#include "server/host/OVCloudServer.h"
#include "common/OVServiceSettings.h"

namespace fs = std::filesystem;

TOVInstallAction OVFindInstallSwitch(const std::vector<std::string>& arguments, bool& silent) {
  TOVInstallAction action = TOVInstallAction::None;
  silent = false;
  for (std::string word : arguments) {
    while (!word.empty() && (word[0] == '-' || word[0] == '/')) word.erase(0, 1);
    if (strcasecmp(word.c_str(), "INSTALL") == 0) action = TOVInstallAction::Install;
    else if (strcasecmp(word.c_str(), "UNINSTALL") == 0) action = TOVInstallAction::Uninstall;
    else if (strcasecmp(word.c_str(), "SILENT") == 0) silent = true;
  }
  return action;
}

fs::path OVSystemdUnitFolder() {
  if (const char* folder = std::getenv("OV_SYSTEMD_UNIT_DIR"); folder && *folder) return folder;
  return "/etc/systemd/system";
}

platform::os::ServiceDefinition OVServiceDefinition(const TOVCloudServer& server) {
  platform::os::ServiceDefinition d;
  d.name = server.Servicename;
  d.description = "Liefert die Daten aus der OVCloud des Orvella.";
  d.executable = server.ProgramFile();
  d.arguments = {"-name", server.Servicename};
  d.workingDirectory = server.ProgramFolder();
  struct stat info {};
  if (::stat(server.ProgramFolder().c_str(), &info) == 0 && info.st_uid != 0) {
    if (passwd* owner = ::getpwuid(info.st_uid)) d.user = owner->pw_name;
  }
  TOVServiceSettings settings(TOVSettingsReader::Service, server.ProgramFolder());
  settings.Load(server.IniFilename());
  d.bindPrivilegedPorts = settings.Integer(TOVSetting::Connection_Port) < 1024 ||
                          settings.Integer(TOVSetting::Connection_useport443) == 1 ||
                          settings.Integer(TOVSetting::Connection_useport80) == 1;
  return d;
}

int OVRunInstallAction(TOVCloudServer& server, TOVInstallAction action, bool silent) {
  fs::path folder = OVSystemdUnitFolder();
  bool reload = platform::os::IsSystemdRunning() && !std::getenv("OV_SYSTEMD_UNIT_DIR");
  try {
    if (action == TOVInstallAction::Install) {
      fs::path unit = platform::os::WriteSystemdUnit(folder, OVServiceDefinition(server));
      if (reload) platform::os::RunCommand({"systemctl", "daemon-reload"}, nullptr);
      server.ServiceAfterInstall();
      if (!silent) std::cout << "The service " << server.Servicename << " was installed: " << unit.string() << "\n";
    } else if (action == TOVInstallAction::Uninstall) {
      bool removed = platform::os::RemoveSystemdUnit(folder, server.Servicename);
      if (reload && removed) platform::os::RunCommand({"systemctl", "daemon-reload"}, nullptr);
      server.ServiceAfterUninstall();
      if (!silent) {
        std::cout << (removed ? "The service " + server.Servicename + " was uninstalled.\n"
                              : "The service " + server.Servicename + " was not installed.\n");
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "OVCloudService: " << e.what() << "\n";
    return 1;
  }
}
