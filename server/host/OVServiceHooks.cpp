#include "server/host/OVServiceHooks.h"

void OVRegisterConnectionDefinition(const std::string& iniFile) { (void)iniFile; }

std::string OVConnectionDescription() { return "!! Keine Datenbankverbindung !!"; }

void OVRegisterSessionType() {}

void OVCreateSystemConfiguration() {}

void OVStartStatusThread(TOVCloudServer& server) { (void)server; }

void OVStopStatusThread(TOVCloudServer& server) { (void)server; }

void OVCloseStatusMapping(TOVCloudServer& server) { (void)server; }

void OVServiceLog(const std::string& text) { (void)text; }
