// The words "INSTALL", "UNINSTALL" and "SILENT" on the command line: install the service as a systemd unit
// (enabled, so it starts at boot) or stop, disable and remove it. The unit folder is /etc/systemd/system
// unless $OV_SYSTEMD_UNIT_DIR names another (tests use a temporary folder); systemctl is told only when
// systemd runs and the folder is its own, or it is the program $OV_SYSTEMCTL names (tests record the calls).
// Where systemd does not manage the machine, the service is registered with our supervisor instead
// (OVInstallsForSupervisor), as the configuration program registers it there.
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

// The unit's definition: the program with " -name <Servicename>", the service's description, the account of
// [ServiceLogin] Username as the configuration program stores it (the built-in service accounts: the dedicated
// system account, made when missing), and the right to bind ports below 1024 when the settings ask for one.
platform::os::ServiceDefinition OVServiceDefinition(const TOVCloudServer& server);

// Whether systemctl is told of what an install or uninstall does (see above); when it is not, nothing is enabled,
// started, stopped or disabled, and the messages say so.
bool OVSystemctlReached();

// The runner for systemctl as the header says.
platform::os::CommandRunner OVSystemctlRunner();

// Whether INSTALL and UNINSTALL use our supervisor (its definitions in platform::os::DefaultSupervisorFolder, where
// the configuration program finds and starts the service) instead of a systemd unit: where systemd does not
// manage the machine and neither $OV_SYSTEMD_UNIT_DIR nor $OV_SYSTEMCTL asks for a unit.
bool OVInstallsForSupervisor();

// Runs the action; returns the process exit code. Messages go to standard output unless silent. An install
// (OVInstallService) first checks everything it needs and refuses with 1, changing nothing, when anything is
// missing or in use (a running copy of the service, its port, its database); then it makes the account, hands it
// what the service writes and lets it read the files named in [SSL] (OVHandOverServiceFiles), after making the
// token secret, and registers the service. A step that fails undoes those before it and ends with 1.
int OVRunInstallAction(TOVCloudServer& server, TOVInstallAction action, bool silent);
