// Service control for the configuration program: query, create, start, stop and delete the service through the
// service manager of platform/os (systemd where it runs, else our own supervisor). The numbers and results are those
// the configuration program's buttons and status display expect.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::os {
class ServiceManager;
}

// Service states; 0 means the state could not be read (also: no such service).
enum TServiceStateCode : int {
  SERVICE_STATE_UNKNOWN = 0,
  SERVICE_STOPPED = 1,
  SERVICE_START_PENDING = 2,
  SERVICE_STOP_PENDING = 3,
  SERVICE_RUNNING = 4,
  SERVICE_CONTINUE_PENDING = 5,
  SERVICE_PAUSE_PENDING = 6,
  SERVICE_PAUSED = 7,
};

// Start types of CreateWindowsService: automatic (enabled at boot), on demand, disabled.
enum TServiceStartType : int { SERVICE_AUTO_START = 2, SERVICE_DEMAND_START = 3, SERVICE_DISABLED = 4 };

// A start that could not be asked for (unknown service, missing rights, remote machine): the message is the
// manager's own, shown to the user by the caller.
class EServiceControlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The manager the functions below use; by default the one of this machine (platform::os::CreateServiceManager).
void SetServiceControlManager(std::shared_ptr<platform::os::ServiceManager> manager);
std::shared_ptr<platform::os::ServiceManager> ServiceControlManager();

// Called around a stop (the desktop program shows the wait cursor); empty functions by default.
void SetServiceWaitCursorHooks(std::function<void()> begin, std::function<void()> end);

// Only the local machine is reachable: an empty name, ".", "localhost" or this computer's name.
bool IsLocalMachineName(const std::string& machine);

int GetWindowsServiceState(const std::string& machine, const std::string& serviceName);
// True when the service runs (also when it ran already); false when it exited or stayed starting past the time-out
// (whole seconds, 1 to 59), with what the service itself wrote meanwhile in *failureReason (empty when the manager
// kept nothing). Throws EServiceControlError for every other failure.
bool StartWindowsService(const std::string& machine, const std::string& serviceName, int timeoutSeconds,
                         std::string* failureReason = nullptr);
// True when the service is stopped at the end (also when it was stopped already). Never throws.
bool StopWindowsService(const std::string& machine, const std::string& serviceName);
// Registers the program (a path, quoted or not) under the name. The account: empty, "LocalSystem" or
// ".\LocalSystem" runs it as the manager's own account; the dedicated service account
// (platform::os::ServiceAccountName) is made when missing; any other name runs it as that local user, which
// must exist.
// The password is never stored: the manager switches accounts without one. Never throws.
bool CreateWindowsService(const std::string& machine, const std::string& programPath, const std::string& serviceName,
                          int startType, const std::string& password, const std::string& account,
                          const std::string& displayName);
// Sets the text the service manager shows for the service (also while it runs); false when it is not installed or
// the manager refused. Never throws.
bool SetWindowsServiceDescription(const std::string& machine, const std::string& serviceName,
                                  const std::string& description);
// Removes the registration (a running service is stopped first). Never throws.
bool DeleteWindowsService(const std::string& machine, const std::string& serviceName);
