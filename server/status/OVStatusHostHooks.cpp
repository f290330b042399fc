#include "server/status/OVStatusHostHooks.h"

#include "server/core/vxServiceFuncs.h"
#include "server/host/OVCloudServer.h"
#include "server/status/OVStatusService.h"

void OVStatusStartFor(TOVCloudServer& server) {
  TOVStatusSettings settings = OVReadStatusSettings(server.IniFilename());
  const TWebserverConfiguration& c = server.config;
  TOVStatusConfiguration s;
  s.ServiceName = server.Servicename;
  s.IP = c.IP;
  s.Port = c.Port;
  s.DocumentRoot = c.DocumentRoot;
  s.UseIntegratedWebserver = c.UseIntegratedWebserver;
  s.useauthorization = c.useauthorization;
  s.UseLogger = c.UseLogger;
  // What the running server speaks, not the switch read as a Boolean (sslactive 2 is plain HTTP).
  s.UseSSL = server.LServer ? server.LIOHandleSSL : settings.UseSSL;
  s.UseCompression = server.WebModule ? server.WebModule->usecompression : settings.UseCompression;
  s.DatabaseInifile = c.DatabaseInifile;
  s.Database = c.Database;
  s.ApiUrl = c.ApiUrl;
  s.ApiKey = c.ApiKey;
  s.useApiKey = c.useApiKey;
  s.REST_API_LEVEL = c.REST_API_LEVEL;
  s.DateTimeStarted = c.DateTimeStarted;
  s.Exename = server.ProgramFile();
  s.Version = GetVersionNumberText("", false);
  s.CheckIPInterval = server.CheckIPInterval;
  s.CheckUpdateInterval = server.CheckUpdateInterval;
  s.ExternalIPUrl = settings.ExternalIPUrl;
  s.UpdateUrl = settings.UpdateUrl;
  s.SharedMemoryGroup = settings.SharedMemoryGroup;
  OVStatusStart(std::move(s));
}

void OVStatusStopFor(TOVCloudServer& server) {
  (void)server;
  OVStatusStop();
}

void OVStatusCloseFor(TOVCloudServer& server) {
  (void)server;
  OVStatusClose();
}
