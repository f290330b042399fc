// OVCloudService: runs in the foreground under systemd or our supervisor. It reports readiness with
// READY=1 on $NOTIFY_SOCKET only after a successful start, exits 1 after a failed one (its reason on standard
// error), and stops gracefully on SIGTERM or SIGINT: exit code 0 when every request under way was answered within
// the grace period, 1 when the stop had to cut some. With SETPASSWORD it only gives a user a new password
// (OVSetPassword.h) and ends.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Memory.h"
#include "common/OVServiceAccount.h"
#include "common/OVServiceSettings.h"
#include "platform/os/ServiceNotify.h"
#include "platform/os/TempFiles.h"
#include "common/vxSettings.h"
#include "server/core/OVDataModule.h"
#include "server/host/OVServiceTexts.h"
#include "server/core/OVLog.h"
#include "server/core/OVSysConfig.h"
#include "server/domain/OVFuncsDMS.h"
#include "server/host/OVCloudServer.h"
#include "server/host/OVServiceInstall.h"
#include "server/host/OVSetPassword.h"
#include "server/host/OVServerSetup.h"

namespace {

// How long a stop waits beyond the grace period for handlers its end cut off (they notice their connection is
// gone only when they answer) and for the rest of the shutdown.
constexpr auto kStopMargin = std::chrono::seconds(3);

// Runs `stop`, which tells whether every request under way was answered. When it has not returned within
// `limit`, the process ends without it: the temporary files of the answers that will not be sent are removed, and
// the exit code says that the stop was forced. Nothing is lost that way: every change runs in one transaction,
// which the database rolls back when its connection ends.
bool StopWithin(std::chrono::milliseconds limit, const std::function<bool()>& stop) {
  std::mutex mutex;
  std::condition_variable done;
  bool stopped = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (done.wait_for(lock, limit, [&] { return stopped; })) return;
    const std::string text = "OVCloudService: requests still running " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                             " s after the stop signal; ending without them";
    OVLog(text);
    std::cerr << text << "\n";
    platform::os::RemoveAllTempFiles();
    std::_Exit(1);
  });
  const bool graceful = stop();
  {
    std::lock_guard lock(mutex);
    stopped = true;
  }
  done.notify_one();
  watchdog.join();
  return graceful;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread exists, so every thread inherits the mask and only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  platform::os::setupAllocatorForServing();
  // The database, its journals and the logs hold password hashes and user data: never for everyone to read,
  // whichever way the service was started.
  ::umask(::umask(0) | 027);

  // Everything the program prints is English, also what the helpers it shares with the desktop program say.
  OVUseServiceTexts();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const std::string unknown = OVFindUnknownSwitch(arguments); !unknown.empty()) {
    const bool help = unknown == "--help" || unknown == "-help" || unknown == "-h" || unknown == "-?";
    if (!help) std::cerr << "OVCloudService: unknown switch \"" << unknown << "\"\n";
    (help ? std::cout : std::cerr) << OVUsageText(argc > 0 ? argv[0] : "OVCloudService");
    return help ? 0 : 2;
  }
  try {
    TOVCloudServer server;
    const std::string& ini = server.IniFilename();
    const std::optional<std::string> login = OVFindSetPasswordSwitch(arguments);
    bool silent = false;
    const TOVInstallAction action = OVFindInstallSwitch(arguments, silent);
    const bool command = login || action != TOVInstallAction::None;
    if (const std::string refused = server.RefuseUnsafeSettingsFile(arguments, !command); !refused.empty()) {
      std::cerr << refused << "\n";
      return 1;
    }
    // Before any file of the service is opened: what it makes is its account's, not root's.
    if (!command) {
      if (const std::string failure = server.RunAsServiceAccount(arguments); !failure.empty()) {
        std::cerr << failure << "\n";
        return 1;
      }
    }
    // Unit start-up, before the service object does anything.
    TOVServiceSettings settings(TOVSettingsReader::Service, server.ProgramFolder());
    settings.Load(ini);
    OVSetLogging(settings.Boolean(TOVSetting::General_UseLogger));
    OVSetLogDays(settings.Integer(TOVSetting::General_LogfileDays));
    // The log folder the install made for the service, else "logs" beside the program.
    OVSetLogFolder(OVServiceLogFolder(ini).string());
    // A command run as root logs to standard error: a day's file it made would be root's, and the service, which
    // runs under its own account, could add no line to it for the rest of that day. Root writes nothing in the
    // service's log folder either, which its account may change.
    if (command && ::geteuid() == 0) OVSetLogToStandardError(true);
    OVDBSetupConnectionDef(ini);
    // File-linked documents are served only from below this folder; without it none is read.
    TOVDocumentStoreSettings documents;
    documents.documentsFolder = ReadIniFileValue(ini, "general", "documentsfolder", "").AsString();
    OVSetDocumentStoreSettings(documents);
    SysConfiguration();

    server.ServiceCreate(arguments);

    // Before the install words: a login name may read like one of them.
    if (login) return OVRunSetPassword(*login);
    if (action != TOVInstallAction::None) return OVRunInstallAction(server, action, silent);

    bool started = false;
    server.ServiceStart(started);
    if (!started) {
      // The reason also on the terminal: without a system log it would be lost, and whoever started the program
      // (the desktop program among them) shows it from here.
      std::cerr << server.StartFailure() << "\n";
      return 1;
    }
    platform::os::NotifyReady();
    std::cerr << "OVCloudService: " << server.Servicename << " is running on port " << server.config.Port << "\n";

    for (;;) {
      int signal = 0;
      if (sigwait(&stopSignals, &signal) != 0) continue;
      if (signal == SIGHUP) continue;  // settings are read at start; a reload is a restart
      break;
    }
    platform::os::NotifyStopping();
    const bool graceful = StopWithin(server.StopGrace + kStopMargin, [&] {
      bool stopped = false;
      server.ServiceStop(stopped);
      return server.StoppedGracefully;
    });
    // Whatever a cut request left behind goes with the process.
    platform::os::RemoveAllTempFiles();
    return graceful ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "OVCloudService: " << e.what() << "\n";
    return 1;
  }
}
