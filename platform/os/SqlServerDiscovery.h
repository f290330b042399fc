// Finding SQL Server instances: the SQL Server Browser protocol (UDP port 1434) and the servers named in FreeTDS's
// configuration that answer. The browser is asked by unicast; a broadcast to the local network is a separate, explicit call.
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
// A server section of a freetds.conf (not "global") with where it points.
struct FreeTdsServer {
  std::string name;
  std::string host;  // "host" (or "server"); empty when the section names none
  int port = 0;      // 0 when the section names none
  std::string instance;
};
std::vector<FreeTdsServer> FreeTdsServerEntries(const std::string& confFile);
// The configuration FreeTDS reads: $FREETDSCONF, else /etc/freetds/freetds.conf.
std::string DefaultFreeTdsConf();
// The section's server answers within the time-out: its port takes a TCP connection, or, without a port, the host's
// SQL Server Browser names the instance (the default one when none is given) with a TCP port, or port 1433 takes
// a connection. A section without a host never answers (the sample entries of the installed file point nowhere).
bool FreeTdsServerAnswers(const FreeTdsServer& server, std::chrono::milliseconds timeout);
// The names of the sections whose servers answer, asked all at once, in the file's order.
std::vector<std::string> AnsweringFreeTdsServers(const std::string& confFile, std::chrono::milliseconds timeout);
// Display names without repeats (case-insensitive), in first-seen order.
std::vector<std::string> MergeServerNames(const std::vector<std::vector<std::string>>& lists);

}  // namespace platform::os
