// The words "INSTALL", "UNINSTALL" and "SILENT" on the command line: write or remove the service's
// systemd unit. The unit folder is /etc/systemd/system unless $OV_SYSTEMD_UNIT_DIR names another
// (tests use a temporary folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/ServiceManager.h"

class TOVCloudServer;

enum class TOVInstallAction { None, Install, Uninstall };

// The action the words ask for (compared without regard to case, with or without "-" or "/" in front);
// silent is set by "SILENT".
TOVInstallAction OVFindInstallSwitch(const std::vector<std::string>& arguments, bool& silent);

std::filesystem::path OVSystemdUnitFolder();

// The unit's definition: the program with " -name <Servicename>", the service's description, the owner
// of the program folder as the account (the folder holds the ini, "logs" and "www", which the service
// writes), and the right to bind ports below 1024 when the settings ask for one.
platform::os::ServiceDefinition OVServiceDefinition(const TOVCloudServer& server);

// Runs the action; returns the process exit code. Messages go to standard output unless silent.
int OVRunInstallAction(TOVCloudServer& server, TOVInstallAction action, bool silent);
