// The running service's published status: the values fixed at start, the request counters, the
// external IP address and the update information the status thread finds, and the writing of the
// status record (TOVWebserverInfo) into shared memory.
//
// Threads: request threads count (atomics) and write the record; the status thread checks and writes.
// The texts the checks change are read for the record from a copy taken under the object's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <string>
#include <vector>

#include "common/OVStatusRecord.h"
#include "server/core/OVUpdateCheck.h"
#include "server/status/OVHttpGet.h"
#include "server/status/OVPublishedConfiguration.h"

// What the status shows of the service's settings, plus how the status thread works. Fixed at service start.
struct TOVStatusConfiguration : TOVPublishedConfiguration {
  std::string ServiceName = "OVCloudServer";
  std::int32_t PatchlevelDatabase = 0;
  std::string Exename;  // full path of the program file
  std::string Version;  // "%d.%d.%d.%d" of the program

  // Status thread: seconds between external-IP checks (-1 never; 0 only until one is found) and between
  // update checks (0: once at start); empty addresses make no request.
  int CheckIPInterval = 0;
  int CheckUpdateInterval = 0;
  std::string ExternalIPUrl;
  std::string UpdateUrl;
  std::chrono::milliseconds PassPeriod{1000};
  TOVHttpGetOptions Http;
  // Group that may read the shared memory; empty: the service's own.
  std::string SharedMemoryGroup;
};

// The last update information found (empty and 0 until a page named them).
struct TOVUpdateInfo {
  std::string Version;
  double VersionDate = 0;
  std::int32_t Patchlevel = 0;
};

// The patch level the service reports for itself.
inline constexpr std::int32_t kOVPatchlevelApplication = 89;

// It is also the source of the update check's findings that request threads read (OVUpdateCheckValues).
class TOVCloudStatus : public IOVUpdateCheckSource {
 public:
  explicit TOVCloudStatus(TOVStatusConfiguration config);
  ~TOVCloudStatus() override;  // closes the shared memory
  TOVCloudStatus(const TOVCloudStatus&) = delete;
  TOVCloudStatus& operator=(const TOVCloudStatus&) = delete;

  const TOVStatusConfiguration& Config() const { return config_; }

  // One controller action: its request's path and body and its answer's body, in bytes. The counters
  // are 32-bit as the record has them and wrap after 2^31.
  void CountCommand(std::size_t bytesReceived, std::size_t bytesSent);
  std::int32_t CommandCount() const { return commandCount_.load(); }
  std::int32_t BytesReceived() const { return bytesReceived_.load(); }
  std::int32_t BytesSent() const { return bytesSent_.load(); }

  // Clears the external IP, asks the echo page and keeps the first IPv4 address in its answer. Errors
  // leave it empty. A stop request aborts the request.
  void CheckExternalIP(std::stop_token stop = {});
  // Reads the update page and takes what ParseUpdateInfo finds; errors keep the last values.
  void CheckUpdate(std::stop_token stop = {});
  // The meta tags "dfs-version", "dfs-versiondate" and "dfs-patchlevel" of the page's lines, in order
  // (the last of a name wins). A date that cannot be read leaves the date as it was.
  static void ParseUpdateInfo(const std::vector<std::string>& lines, TOVUpdateInfo& info);
  // The text between "CONTENT=\"" (exact case) and the next double quote; empty without one.
  static std::string ExtractMetaContent(const std::string& line);

  std::string ExternalIP() const;
  double DateTimeExternalIPCheck() const;
  TOVUpdateInfo UpdateInfo() const;
  TOVUpdateCheckValues UpdateCheckValues() const override;

  // The record as it would be written now.
  TOVWebserverInfo BuildStatus() const;
  // Builds the record and writes it into the shared memory; false when that is not available.
  bool MMFWriteStatus();
  void MMFClose();

 private:
  TOVStatusConfiguration config_;
  std::atomic<std::int32_t> commandCount_{0};
  std::atomic<std::int32_t> errorCount_{0};
  std::atomic<std::int32_t> bytesReceived_{0};
  std::atomic<std::int32_t> bytesSent_{0};
  mutable std::mutex mutex_;  // guards the three values below
  std::string externalIP_;
  double dateTimeExternalIPCheck_ = 0;
  TOVUpdateInfo update_;
};

// The status of this process's service, or nullptr while none is published. Request threads reach it
// through this; the service start installs it and the stop removes it.
std::shared_ptr<TOVCloudStatus> OVCloudStatus();
void OVSetCloudStatus(std::shared_ptr<TOVCloudStatus> status);

// The status thread: checks the external IP and the update page at their intervals and rewrites the
// status record once a pass. It waits on its stop signal, so Stop returns at once, also while a
// request hangs.
class TOVCheckStatusThread {
 public:
  explicit TOVCheckStatusThread(std::shared_ptr<TOVCloudStatus> status);  // created, not running
  ~TOVCheckStatusThread();                                                // stops
  TOVCheckStatusThread(const TOVCheckStatusThread&) = delete;
  TOVCheckStatusThread& operator=(const TOVCheckStatusThread&) = delete;

  void Start();
  // Asks the thread to end and waits for it. Idempotent.
  void Stop();
  // Loop passes begun so far.
  int Passes() const { return passes_.load(); }

 private:
  void Execute(std::stop_token stop);

  std::shared_ptr<TOVCloudStatus> status_;
  std::atomic<int> passes_{0};
  std::jthread thread_;
};
