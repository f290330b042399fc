#include "server/status/OVStatusService.h"

#include <memory>
#include <mutex>

#include "common/OVServiceSettings.h"
#include "platform/base/Text.h"

namespace {

std::mutex serviceMutex;
std::unique_ptr<TOVCheckStatusThread> statusThread;

}  // namespace

TOVStatusSettings OVReadStatusSettings(const std::string& iniFile) {
  TOVStatusSettings settings;
  TOVServiceSettings file(TOVSettingsReader::WebModule);
  file.Load(iniFile);  // a missing or unreadable file gives the defaults
  const TMemIniFile& ini = file.Ini();
  settings.ExternalIPUrl = ini.ReadString("general", "checkIPurl", "");
  settings.UpdateUrl = ini.ReadString("updatecheck", "updatecheckurl", "");
  settings.SharedMemoryGroup = ini.ReadString("general", "statusgroup", "");
  settings.SessionTimeoutMinutes =
      platform::parseInteger<int>(ini.ReadString("general", "sessiontimeout", "")).value_or(60);
  if (settings.SessionTimeoutMinutes < 1) settings.SessionTimeoutMinutes = 60;
  settings.UseSSL = file.SSLActive();
  return settings;
}

void OVStatusStart(TOVStatusConfiguration config) {
  std::lock_guard lock(serviceMutex);
  if (statusThread) statusThread->Stop();
  auto status = std::make_shared<TOVCloudStatus>(std::move(config));
  OVSetCloudStatus(status);
  OVSetUpdateCheckSource(status);
  statusThread = std::make_unique<TOVCheckStatusThread>(status);
  statusThread->Start();
}

void OVStatusStop() {
  std::lock_guard lock(serviceMutex);
  if (statusThread) statusThread->Stop();
  statusThread.reset();
}

void OVStatusClose() {
  std::lock_guard lock(serviceMutex);
  if (statusThread) statusThread->Stop();
  statusThread.reset();
  if (auto status = OVCloudStatus()) status->MMFClose();
  OVSetCloudStatus(nullptr);
  OVSetUpdateCheckSource(nullptr);
}
