#include "server/host/OVServiceHooks.h"

#include "server/core/OVDataModule.h"
#include "server/core/OVLog.h"
#include "server/core/OVSysConfig.h"

void OVRegisterConnectionDefinition(const std::string& iniFile) { OVDBSetupConnectionDef(iniFile); }

std::string OVConnectionDescription() { return OVDBGetConnectionDescription(); }

void OVRegisterSessionType() {}

std::shared_ptr<platform::web::SessionStore> OVCreateSessionStore(const std::string& sessionType) {
  if (sessionType != "memoryController") return nullptr;
  return std::make_shared<platform::web::MemorySessionStore>();
}

void OVCreateSystemConfiguration() { SysConfiguration(); }

void OVStartStatusThread(TOVCloudServer& server) { (void)server; }

void OVStopStatusThread(TOVCloudServer& server) { (void)server; }

void OVCloseStatusMapping(TOVCloudServer& server) { (void)server; }

void OVServiceLog(const std::string& text) { OVLog(text); }
