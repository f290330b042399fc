#include "server/host/OVServiceHooks.h"

#include "server/core/OVDataModule.h"
#include "server/core/OVLog.h"
#include "server/core/OVSysConfig.h"
#include "server/domain/OVFuncsDMS.h"
#include "common/vxIniFile.h"
#include "common/vxSettings.h"
#include "server/reports/OVFuncsFR.h"
#include "server/host/OVServiceIni.h"
#include "server/status/OVStatusHostHooks.h"
#include "server/status/OVStatusService.h"
#include "server/status/WebSessionMemory.h"

void OVRegisterConnectionDefinition(const std::string& iniFile) {
  OVDBSetupConnectionDef(iniFile);
  // File-linked documents are served only from below this folder; without it none is read.
  TOVDocumentStoreSettings documents;
  documents.documentsFolder = ReadIniFileValue(iniFile, "general", "documentsfolder", "").AsString();
  OVSetDocumentStoreSettings(documents);
}

std::string OVConnectionDescription() { return OVDBGetConnectionDescription(); }

void OVRegisterSessionType() {}

std::shared_ptr<platform::web::SessionStore> OVCreateSessionStore(const std::string& sessionType) {
  if (sessionType != kOVMemorySessionType) return nullptr;
  return OVCreateMemorySessionStore(OVReadStatusSettings(OVGetIniFilename()).SessionTimeoutMinutes);
}

void OVCreateSystemConfiguration() { SysConfiguration(); }

void OVSetupReportSettings(const std::string& iniFile) {
  auto ini = std::make_shared<TMemIniFile>();
  try {
    ini->LoadFromFile(iniFile);
  } catch (const EIniFileError&) {
    // An unreadable ini gives the built-in labels, as a missing one does.
  }
  TOVReportSettings settings;
  settings.readReportOption = [ini](const std::string& key, const std::string& defaultValue) {
    return ini->ReadString("ReportOptions", key, defaultValue);
  };
  settings.addressLine = [] { return SysConfiguration().template_Addressline; };
  settings.addressBlock = [] { return SysConfiguration().template_AddressBlock; };
  OVSetReportSettings(std::move(settings));
}

void OVStartStatusThread(TOVCloudServer& server) { OVStatusStartFor(server); }

void OVStopStatusThread(TOVCloudServer& server) { OVStatusStopFor(server); }

void OVCloseStatusMapping(TOVCloudServer& server) { OVStatusCloseFor(server); }

void OVServiceLog(const std::string& text) { OVLog(text); }
