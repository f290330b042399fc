// The words "INSTALL", "UNINSTALL" and "SILENT" on the command line: install the service as a systemd unit
// (enabled, so it starts at boot) or stop, disable and remove it. The unit folder is /etc/systemd/system
// unless $OV_SYSTEMD_UNIT_DIR names another (tests use a temporary folder); systemctl is told only when
// systemd runs and the folder is its own, or it is the program $OV_SYSTEMCTL names (tests record the calls).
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

// Runs the action; returns the process exit code. Messages go to standard output unless silent. An install
// for an account other than root hands it what the service writes and lets it read the files named in [SSL]
// (OVHandOverServiceFiles), after making the token secret; it refuses with 1 before it changes anything while the
// database it would move is in use (OVRefuseMovingADatabaseInUse).
int OVRunInstallAction(TOVCloudServer& server, TOVInstallAction action, bool silent);
