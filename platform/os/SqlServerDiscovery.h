// Finding SQL Server instances: the SQL Server Browser protocol (UDP port 1434) and the servers named in FreeTDS's
// configuration. The browser is asked by unicast; a broadcast to the local network is a separate, explicit call.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

struct SqlServerInstance {
  std::string server;
  std::string instance;
  std::string version;
  int tcpPort = 0;  // 0 when the instance does not listen on TCP
  // "SERVER" for the default instance (MSSQLSERVER), else "SERVER\INSTANCE".
  std::string DisplayName() const;
};

// The records of a browser answer: the 3-byte header (0x05, length little-endian) and "key;value;...;;" records.
// A malformed answer gives what could be read before the fault.
std::vector<SqlServerInstance> ParseSsrpResponse(std::string_view answer);
// Asks the browser of the host (an IPv4 address or name) for its instances; empty on time-out or error.
std::vector<SqlServerInstance> QuerySqlServerBrowser(const std::string& host, int port = 1434,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(2));
// Broadcasts the question to the local network and collects every answer until the time-out.
std::vector<SqlServerInstance> BroadcastSqlServerBrowser(int port = 1434,
                                                         std::chrono::milliseconds timeout = std::chrono::seconds(2));
// The server sections of a freetds.conf (not "global").
std::vector<std::string> FreeTdsServers(const std::string& confFile = "/etc/freetds/freetds.conf");
// Display names without repeats (case-insensitive), in first-seen order.
std::vector<std::string> MergeServerNames(const std::vector<std::vector<std::string>>& lists);

}  // namespace platform::os
