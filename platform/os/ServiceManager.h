// Service manager: create, delete, start, stop and query a service by name.
// Two backends share the interface: systemd (unit file + systemctl) where systemd runs, and our own
// supervisor (definitions in a state folder, pid files, SIGTERM stop, readiness on a notify socket)
// everywhere else. Both wait for the service's "READY=1" before a start counts as done.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/Process.h"

namespace platform::os {

class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The service was started but did not come up: it exited before reporting readiness, or the start time-out
// passed. Everything else a start raises is a fault of the manager (missing service, rights, files).
class ServiceStartFailed : public ServiceError {
 public:
  explicit ServiceStartFailed(const std::string& message, std::string output = {})
      : ServiceError(message), output_(std::move(output)) {}
  // What the service itself wrote while it failed to start (its own reason), as far as the manager keeps its
  // output: the end of it, at most a few kilobytes; empty when nothing was kept.
  const std::string& output() const { return output_; }

 private:
  std::string output_;
};

// Service names become file names: [A-Za-z0-9_.-], 1 to 64 characters, no leading ".".
bool IsValidServiceName(const std::string& name);
// Throws ServiceError with a clear text when the name is not valid.
void CheckServiceName(const std::string& name);

struct ServiceDefinition {
  std::string name;
  std::string description;
  std::filesystem::path executable;        // absolute path
  std::vector<std::string> arguments;      // after the program path
  std::filesystem::path workingDirectory;  // empty: the executable's folder
  std::string user;                        // account to run under; empty: the manager's own
  bool systemAccount = false;              // user is a dedicated system account, made by create() when missing
  bool bindPrivilegedPorts = false;        // ports below 1024 without root
  std::map<std::string, std::string> environment;
  // The folders the service writes where the rest of the system is read-only to it (systemd); empty: its working
  // directory.
  std::vector<std::filesystem::path> writablePaths;
  bool autoStart = true;  // started at boot where the manager can (systemd: enabled)
};

enum class ServiceState { NotInstalled, Stopped, Starting, Running, Failed };
const char* ServiceStateName(ServiceState state);

struct ServiceStatus {
  ServiceState state = ServiceState::NotInstalled;
  int pid = 0;                      // of the running service, else 0
  std::optional<int> lastExitCode;  // of the last run, when known (128 + signal for a signal)
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // Registers the service; replaces an earlier definition of a stopped service.
  virtual void create(const ServiceDefinition& definition) = 0;
  // Stops the service when it runs, then removes its definition. Removing an unknown service is an error.
  virtual void remove(const std::string& name) = 0;
  // Returns once the service reported readiness; throws ServiceStartFailed when it exited first or did not
  // report within the manager's start time-out.
  virtual void start(const std::string& name) = 0;
  // The same with a time-out of the caller's; backends without their own wait use start(name).
  virtual void start(const std::string& name, std::chrono::milliseconds timeout) {
    (void)timeout;
    start(name);
  }
  // Sends SIGTERM and waits for the exit (SIGKILL after the stop time-out). Stopping a stopped service does nothing.
  virtual void stop(const std::string& name) = 0;
  virtual ServiceStatus query(const std::string& name) = 0;
  // Replaces the registered description, also of a running service; false when the service is not installed.
  virtual bool setDescription(const std::string& name, const std::string& description) = 0;
};

// True when systemd manages this machine (it is PID 1 and its runtime folder exists).
bool IsSystemdRunning();

// The backend for this machine: systemd when it runs, else the supervisor with its default state folder
// ($OV_SUPERVISOR_DIR, else /var/lib/ovcloud/supervisor for root, else $XDG_STATE_HOME or ~/.local/state/ovcloud/supervisor).
std::unique_ptr<ServiceManager> CreateServiceManager();
std::filesystem::path DefaultSupervisorFolder();

// Whether a program listens on the TCP port of this machine (on any of its addresses, IPv4 or IPv6): a socket
// for every address cannot be bound to it. False also when the check cannot tell (no right to bind the port).
bool TcpPortInUse(unsigned short port);

// --- accounts ------------------------------------------------------------------------------------------

// The dedicated unprivileged account the built-in service accounts stand for: "ovcloud", or the one
// $OV_SERVICE_ACCOUNT names (tests use an account of their own).
std::string ServiceAccountName();

// Runs a program (no shell) and returns its exit code; output goes into *output when given (RunCommand).
using CommandRunner = std::function<int(const std::vector<std::string>& argv, std::string* output)>;
// RunCommand with its default time-out, as a CommandRunner.
CommandRunner DefaultCommandRunner();

// Makes the system account when it is missing: a system user with a group of its own, no home folder and no
// login shell. Throws ServiceError when it cannot be made.
void EnsureSystemAccount(const std::string& name, const CommandRunner& runner = DefaultCommandRunner());

// Removes a system account that EnsureSystemAccount made (an install taken back). Throws ServiceError when it
// cannot be removed.
void RemoveSystemAccount(const std::string& name, const CommandRunner& runner = DefaultCommandRunner());

// Lets the account read a file the service only reads (its certificate, its private key), following links to
// the file itself. Nothing changes when the account can read it already; otherwise the file keeps its owner and
// gets the account's group with group read (never group write). A `secret` (a private key) is never left to all
// others: it loses their rights, and the account reads it as its owner or through its group. A missing file is
// skipped. Throws ServiceError when the account is unknown, cannot reach the file's folder, or the file's group is
// another group that may read it (that group keeps it: the administrator adds the account to it).
void GrantReadToAccount(const std::filesystem::path& file, const std::string& account, bool secret);

// Gives the account what a service writes. Each of `written` (a folder with all it holds) becomes the account's
// with its group, files 0640 or tighter, folders 0750; a path that does not exist is skipped. Throws
// ServiceError for an unknown account or a change that fails.
void HandOverToAccount(const std::vector<std::filesystem::path>& written, const std::string& account);

// Leaves the account no way to write in `folder` (a program folder whose programs root runs): the folder and
// everything in it that the account owns goes to the folder's owner, write for a group of the account's and for
// all others is taken away, and so is the sticky bit of a folder. Links are changed, never followed. The account
// still reaches the folder: one it cannot search gets its group with read and search. Throws ServiceError for an
// unknown account or a change that fails.
void CloseFolderToAccount(const std::filesystem::path& folder, const std::string& account);

// --- systemd -------------------------------------------------------------------------------------------

// Quotes one word of an ExecStart line the way systemd reads it back ("\"", "\\", "%%", "$$").
std::string QuoteSystemdWord(const std::string& word);

// The text of "<name>.service" with Type=notify, so systemd waits for READY=1 as the supervisor does. The unit
// confines the service to what it needs: no new privileges, its own /tmp and devices, the system folders
// read-only except its working folder, no kernel or control-group changes, the usual system calls and address
// families only, and (unless it runs as root) no capabilities but the one for ports below 1024 when asked for.
std::string BuildSystemdUnit(const ServiceDefinition& definition);

// Writes the unit file into the folder (created when missing); returns its path. Mode 0644.
std::filesystem::path WriteSystemdUnit(const std::filesystem::path& unitFolder, const ServiceDefinition& definition);
// Replaces the Description= line of "<name>.service" in the folder; false when there is no such unit.
bool SetSystemdUnitDescription(const std::filesystem::path& unitFolder, const std::string& name,
                               const std::string& description);
// Removes "<name>.service" from the folder; false when there was none.
bool RemoveSystemdUnit(const std::filesystem::path& unitFolder, const std::string& name);

class SystemdServiceManager : public ServiceManager {
 public:
  explicit SystemdServiceManager(std::filesystem::path unitFolder = "/etc/systemd/system",
                                 CommandRunner runner = DefaultCommandRunner(),
                                 CommandRunner accountRunner = DefaultCommandRunner());
  void create(const ServiceDefinition& definition) override;
  void remove(const std::string& name) override;
  void start(const std::string& name) override;
  // Starts without blocking in systemctl and polls the state until it leaves "activating" or the time-out passes.
  void start(const std::string& name, std::chrono::milliseconds timeout) override;
  void stop(const std::string& name) override;
  ServiceStatus query(const std::string& name) override;
  bool setDescription(const std::string& name, const std::string& description) override;

 private:
  void systemctl(const std::vector<std::string>& arguments);
  // The unit's journal since the time: what the service wrote while it failed; empty without a journal.
  std::string journalSince(const std::string& name, std::time_t since);
  std::filesystem::path unitFolder_;
  CommandRunner runner_;
  CommandRunner accountRunner_;  // makes a missing system account
};

// --- our own supervisor ----------------------------------------------------------------------------------

// Per service, in the state folder: "<name>.json" (definition), "<name>.pid" (running service),
// "<name>.supervisor.pid", "<name>.ready" (readiness seen), "<name>.exit" (exit code of the last run),
// "<name>.log" (the service's standard output and error).
class SupervisorServiceManager : public ServiceManager {
 public:
  struct Options {
    std::chrono::milliseconds startTimeout{30000};
    std::chrono::milliseconds stopTimeout{15000};
    CommandRunner accountRunner = DefaultCommandRunner();  // makes a missing system account
  };
  explicit SupervisorServiceManager(std::filesystem::path stateFolder);
  SupervisorServiceManager(std::filesystem::path stateFolder, Options options);

  void create(const ServiceDefinition& definition) override;
  void remove(const std::string& name) override;
  void start(const std::string& name) override;
  void start(const std::string& name, std::chrono::milliseconds timeout) override;
  void stop(const std::string& name) override;
  ServiceStatus query(const std::string& name) override;
  bool setDescription(const std::string& name, const std::string& description) override;

  std::optional<ServiceDefinition> definition(const std::string& name) const;
  std::filesystem::path logFile(const std::string& name) const;
  const std::filesystem::path& stateFolder() const { return folder_; }

 private:
  std::filesystem::path file(const std::string& name, const char* suffix) const;
  std::optional<int> runningPid(const std::string& name) const;
  void writeDefinition(const ServiceDefinition& definition);
  std::filesystem::path folder_;
  Options options_;
};

}  // namespace platform::os
