#include "server/status/OVStatusService.h"

#include <charconv>
#include <memory>
#include <mutex>

#include "common/OVServiceSettings.h"

namespace {

std::mutex serviceMutex;
std::unique_ptr<TOVCheckStatusThread> statusThread;

int IntegerOr(const std::string& text, int fallback) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

}  // namespace

TOVStatusSettings OVReadStatusSettings(const std::string& iniFile) {
  TOVStatusSettings settings;
  TOVServiceSettings file(TOVSettingsReader::WebModule);
  file.Load(iniFile);  // a missing or unreadable file gives the defaults
  const TMemIniFile& ini = file.Ini();
  settings.ExternalIPUrl = ini.ReadString("general", "checkIPurl", "");
  settings.UpdateUrl = ini.ReadString("updatecheck", "updatecheckurl", "");
  settings.SharedMemoryGroup = ini.ReadString("general", "statusgroup", "");
  settings.SessionTimeoutMinutes = IntegerOr(ini.ReadString("general", "sessiontimeout", ""), 60);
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
