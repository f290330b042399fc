// OVCloudService: runs in the foreground under systemd or our supervisor. It reports readiness with
// READY=1 on $NOTIFY_SOCKET only after a successful start, exits 1 after a failed one, and stops on
// SIGTERM or SIGINT.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Memory.h"
#include "common/OVServiceSettings.h"
#include "platform/os/ServiceNotify.h"
#include "common/vxSettings.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVLog.h"
#include "server/core/OVSysConfig.h"
#include "server/domain/OVFuncsDMS.h"
#include "server/host/OVCloudServer.h"
#include "server/host/OVServiceInstall.h"
#include "server/host/OVServerSetup.h"

namespace {

// How long a stop waits for requests still at work (a long report, a statement waiting for a lock).
constexpr auto kStopGrace = std::chrono::seconds(3);

// Runs `stop`; when it has not returned within kStopGrace, ends the process without it, so that the service
// stops within seconds whatever a request is doing. Nothing is lost that way: every change runs in one
// transaction, which the database rolls back when its connection ends.
void StopWithinGrace(const std::function<void()>& stop) {
  std::mutex mutex;
  std::condition_variable done;
  bool stopped = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (done.wait_for(lock, kStopGrace, [&] { return stopped; })) return;
    OVLog("OVCloudService: requests still running " + std::to_string(kStopGrace.count()) +
          " s after the stop signal; ending without them");
    std::cerr << "OVCloudService: requests still running after the stop signal; ending without them\n";
    std::_Exit(0);
  });
  stop();
  {
    std::lock_guard lock(mutex);
    stopped = true;
  }
  done.notify_one();
  watchdog.join();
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
    // Unit start-up, before the service object does anything.
    TOVServiceSettings settings(TOVSettingsReader::Service, server.ProgramFolder());
    settings.Load(ini);
    OVSetLogging(settings.Boolean(TOVSetting::General_UseLogger));
    OVDBSetupConnectionDef(ini);
    // File-linked documents are served only from below this folder; without it none is read.
    TOVDocumentStoreSettings documents;
    documents.documentsFolder = ReadIniFileValue(ini, "general", "documentsfolder", "").AsString();
    OVSetDocumentStoreSettings(documents);
    SysConfiguration();

    server.ServiceCreate(arguments);

    bool silent = false;
    TOVInstallAction action = OVFindInstallSwitch(arguments, silent);
    if (action != TOVInstallAction::None) return OVRunInstallAction(server, action, silent);

    bool started = false;
    server.ServiceStart(started);
    if (!started) {
      std::cerr << "OVCloudService: the service " << server.Servicename << " did not start (see the event log)\n";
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
    StopWithinGrace([&] {
      bool stopped = false;
      server.ServiceStop(stopped);
    });
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "OVCloudService: " << e.what() << "\n";
    return 1;
  }
}
