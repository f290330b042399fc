// How the service start and stop drive the published status, and the settings only the status reads.
//
// Start (after the server runs): OVStatusStart with the configuration made from the service's settings;
// it installs the process's status (which the request-status middleware counts into) and starts the
// status thread. Stop: OVStatusStop ends the thread (at once, also during a hanging check), then
// OVStatusClose removes the status and its shared memory.
#pragma once

#include <string>

#include "server/status/OVCloudStatus.h"

// Settings of the status beyond those of the service start. Keys (all optional):
//   [general]     checkIPurl      address of the external-IP echo page; empty: no request
//   [updatecheck] updatecheckurl  address of the update page (".../check_update_ovweb.php"); empty: no request
//   [general]     statusgroup     group that may read the status record; empty: the service's own group
//   [general]     sessiontimeout  minutes after which an unused memory session is forgotten (default 60)
// and, read by the rule the server itself follows: [SSL] sslactive (TLS only for the integer 1).
struct TOVStatusSettings {
  std::string ExternalIPUrl;
  std::string UpdateUrl;
  std::string SharedMemoryGroup;
  int SessionTimeoutMinutes = 60;
  bool UseSSL = false;
};
TOVStatusSettings OVReadStatusSettings(const std::string& iniFile);

// Installs the status and starts the status thread; a status already running is stopped first.
void OVStatusStart(TOVStatusConfiguration config);
// Ends the status thread and waits for it; nothing when none runs.
void OVStatusStop();
// Removes the process's status (no more counting) and the shared memory.
void OVStatusClose();
