// Where the service start meets units that other parts of the service provide. Each function here is
// the one call site of its unit; until the unit exists it does the least that keeps the service sound.
#pragma once

#include <memory>
#include <string>

#include "platform/web/SessionStore.h"

class TOVCloudServer;

// Unit start-up step 1 is the file log's switch (OVSetLogging in server/core/OVLog.h).
// Unit start-up step 2: register the pooled connection definition OVCONNECTION from the ini
// (OVDBSetupConnectionDef of the data module).
void OVRegisterConnectionDefinition(const std::string& iniFile);
// The connection description made by that registration ("!! Keine Datenbankverbindung !!" without one).
std::string OVConnectionDescription();
// Unit start-up steps 3 and 4: the memory session type "memoryController" and the global system configuration.
void OVRegisterSessionType();
// The store of the session type the engine configuration names ("memoryController").
std::shared_ptr<platform::web::SessionStore> OVCreateSessionStore(const std::string& sessionType);
void OVCreateSystemConfiguration();
// The report builder's settings from the service's ini, read once per start: the labels and texts of
// [ReportOptions], and the address line and block of the system configuration.
void OVSetupReportSettings(const std::string& iniFile);

// The status thread of a started service, and the status record's shared memory.
void OVStartStatusThread(TOVCloudServer& server);
void OVStopStatusThread(TOVCloudServer& server);  // asks it to end and waits; safe when none runs
void OVCloseStatusMapping(TOVCloudServer& server);

// The service's file log line (OVLog of the log writer: masked, time-stamped, daily file in "logs").
void OVServiceLog(const std::string& text);
