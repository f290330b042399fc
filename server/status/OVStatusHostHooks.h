// The published status as the service object starts and stops it: the bodies of the status hooks of
// server/host/OVServiceHooks.h (OVStartStatusThread, OVStopStatusThread, OVCloseStatusMapping).
#pragma once

class TOVCloudServer;

// Builds the status configuration from the started service (its config, name, intervals, program file,
// the TLS state of the running server and the web module's compression switch) and the status settings
// of its ini, then starts publishing.
void OVStatusStartFor(TOVCloudServer& server);
void OVStatusStopFor(TOVCloudServer& server);
void OVStatusCloseFor(TOVCloudServer& server);
