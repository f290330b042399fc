#include "common/vxServiceControl.h"

#include "common/OVServiceAccount.h"
#include "common/vxString.h"
#include "common/vxTranslate.h"

#include "platform/os/ServiceManager.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <mutex>

// The configuration program shows these texts.
constexpr TTextContext kServiceControlTexts{"vxServiceControl"};

namespace {

std::mutex managerLock;
std::shared_ptr<platform::os::ServiceManager> currentManager;
std::function<void()> waitBegin;
std::function<void()> waitEnd;

// Holds the wait cursor for a scope.
struct WaitCursorScope {
  WaitCursorScope() {
    if (waitBegin) waitBegin();
  }
  ~WaitCursorScope() {
    if (waitEnd) waitEnd();
  }
};

std::string Unquoted(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

int StateCode(platform::os::ServiceState state) {
  using platform::os::ServiceState;
  switch (state) {
    case ServiceState::NotInstalled: return SERVICE_STATE_UNKNOWN;
    case ServiceState::Stopped:
    case ServiceState::Failed: return SERVICE_STOPPED;
    case ServiceState::Starting: return SERVICE_START_PENDING;
    case ServiceState::Running: return SERVICE_RUNNING;
  }
  return SERVICE_STATE_UNKNOWN;
}

}  // namespace

void SetServiceControlManager(std::shared_ptr<platform::os::ServiceManager> manager) {
  std::lock_guard lock(managerLock);
  currentManager = std::move(manager);
}

std::shared_ptr<platform::os::ServiceManager> ServiceControlManager() {
  std::lock_guard lock(managerLock);
  if (!currentManager) currentManager = platform::os::CreateServiceManager();
  return currentManager;
}

void SetServiceWaitCursorHooks(std::function<void()> begin, std::function<void()> end) {
  waitBegin = std::move(begin);
  waitEnd = std::move(end);
}

bool IsLocalMachineName(const std::string& machine) {
  std::string name = machine;
  while (name.rfind("\\\\", 0) == 0) name.erase(0, 1);
  if (!name.empty() && name[0] == '\\') name.erase(0, 1);
  if (name.empty() || name == "." || AnsiLowerCase(name) == "localhost") return true;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return false;
  std::string own = AnsiLowerCase(host);
  std::string wanted = AnsiLowerCase(name);
  // The short name matches too ("box" for "box.example.org").
  return wanted == own || wanted == own.substr(0, own.find('.'));
}

int GetWindowsServiceState(const std::string& machine, const std::string& serviceName) {
  if (!IsLocalMachineName(machine) || !platform::os::IsValidServiceName(serviceName)) return SERVICE_STATE_UNKNOWN;
  try {
    return StateCode(ServiceControlManager()->query(serviceName).state);
  } catch (const std::exception&) {
    return SERVICE_STATE_UNKNOWN;
  }
}

bool StartWindowsService(const std::string& machine, const std::string& serviceName, int timeoutSeconds,
                         std::string* failureReason) {
  if (failureReason) failureReason->clear();
  if (!IsLocalMachineName(machine))
    throw EServiceControlError(
        WithArgs(kServiceControlTexts("Der Dienst auf dem Computer \"%1\" kann nicht erreicht werden."), {machine}));
  if (!platform::os::IsValidServiceName(serviceName))
    throw EServiceControlError(WithArgs(kServiceControlTexts("Der Dienstname \"%1\" ist ungültig."), {serviceName}));
  int seconds = std::clamp(timeoutSeconds, 1, 59);
  auto manager = ServiceControlManager();
  try {
    platform::os::ServiceStatus status = manager->query(serviceName);
    if (status.state == platform::os::ServiceState::NotInstalled)
      throw EServiceControlError(kServiceControlTexts("Der angegebene Dienst ist kein installierter Dienst."));
    if (status.state == platform::os::ServiceState::Running) return true;
    manager->start(serviceName, std::chrono::seconds(seconds));
    return true;
  } catch (const platform::os::ServiceStartFailed& e) {
    if (failureReason) *failureReason = e.output();
    return false;
  } catch (const platform::os::ServiceError& e) {
    // A start raced with another one: the service runs, which is what was asked for.
    if (manager->query(serviceName).state == platform::os::ServiceState::Running) return true;
    throw EServiceControlError(e.what());
  } catch (const std::filesystem::filesystem_error& e) {
    throw EServiceControlError(e.what());
  }
}

bool StopWindowsService(const std::string& machine, const std::string& serviceName) {
  WaitCursorScope cursor;
  if (!IsLocalMachineName(machine) || !platform::os::IsValidServiceName(serviceName)) return false;
  try {
    auto manager = ServiceControlManager();
    if (manager->query(serviceName).state == platform::os::ServiceState::NotInstalled) return false;
    manager->stop(serviceName);
    return StateCode(manager->query(serviceName).state) == SERVICE_STOPPED;
  } catch (const std::exception&) {
    return false;
  }
}

bool CreateWindowsService(const std::string& machine, const std::string& programPath, const std::string& serviceName,
                          int startType, const std::string& password, const std::string& account,
                          const std::string& displayName) {
  (void)password;
  if (!IsLocalMachineName(machine) || !platform::os::IsValidServiceName(serviceName)) return false;
  platform::os::ServiceDefinition definition;
  definition.name = serviceName;
  definition.executable = Unquoted(programPath);
  // The manager tells the program its name, as the original service manager does.
  definition.arguments = {"-name", serviceName};
  definition.description = displayName;
  definition.autoStart = startType == SERVICE_AUTO_START;
  std::string user = account;
  if (user.rfind(".\\", 0) == 0) user.erase(0, 2);
  if (user.empty() || OVIsRootAccountName(user)) {
    user.clear();
  } else if (user == platform::os::ServiceAccountName()) {
    definition.systemAccount = true;  // the manager makes it when it is missing
  } else if (::getpwnam(user.c_str()) == nullptr) {
    return false;
  }
  definition.user = user;
  // An account other than root writes only in the folders its install makes (OVHandOverServiceFiles).
  if (!user.empty() && user != "root") {
    const std::filesystem::path program = definition.executable;
    const std::string ini = (program.parent_path() / (AnsiLowerCase(program.stem().string()) + ".ini")).string();
    definition.writablePaths = OVServiceWritableFolders(ini, serviceName);
  }
  try {
    ServiceControlManager()->create(definition);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool SetWindowsServiceDescription(const std::string& machine, const std::string& serviceName,
                                  const std::string& description) {
  if (!IsLocalMachineName(machine) || !platform::os::IsValidServiceName(serviceName)) return false;
  try {
    return ServiceControlManager()->setDescription(serviceName, description);
  } catch (const std::exception&) {
    return false;
  }
}

bool DeleteWindowsService(const std::string& machine, const std::string& serviceName) {
  if (!IsLocalMachineName(machine) || !platform::os::IsValidServiceName(serviceName)) return false;
  try {
    ServiceControlManager()->remove(serviceName);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
