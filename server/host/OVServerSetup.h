// Building the HTTP(S) server of a service start: the bindings, the TLS files and the redirect of the
// plain extra port to HTTPS.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/OVServiceSettings.h"
#include "platform/web/HttpServer.h"

// The local addresses the socket stack knows, in its order. Injectable so tests need no special network.
class IAddressSource {
 public:
  virtual ~IAddressSource() = default;
  virtual std::vector<std::string> LocalAddresses() const = 0;
};

// IPv4 addresses of the interfaces that are up (getifaddrs), loopback included.
class TSystemAddressSource : public IAddressSource {
 public:
  std::vector<std::string> LocalAddresses() const override;
};

struct TOVBinding {
  std::string address;  // "0.0.0.0": every address
  unsigned short port = 0;
  bool tls = false;
  bool redirect = false;  // answers every request with the redirect to HTTPS
  bool operator==(const TOVBinding&) const = default;
};

// What the bindings depend on; read from the settings by OVReadServerSettings.
struct TOVServerSettings {
  bool sslActive = false;   // [SSL] sslactive read as an integer is exactly 1
  std::string sslPassword;  // unscrambled [SSL] PASSWORD; in memory only
  std::string certificateFile, keyFile, rootCertificateFile;
  unsigned short defaultPort = 9000;
  bool bindToLocalhost = true;  // [Connection] BindToLocalhost = 1
  std::string ip;               // [Connection] IP
  bool usePort443 = false, usePort80 = false;
  unsigned short tlsExtraPort = 443;  // tests move the extra ports to free high ports
  unsigned short plainExtraPort = 80;
  std::string extraPortAddress = "0.0.0.0";    // every address; tests keep to loopback
  std::size_t requestBodyMemory = 256u << 20;  // [Connection] RequestBodyMemoryMB in bytes; 0: no bound

  // The bounds of connections: the slots (tests make them fewer), [Connection] RequestLineTimeoutSeconds (0: the
  // read time-out), RequestHeadTimeoutSeconds (0: none of its own), MinBodyBytesPerSecond (0: no minimum),
  // MaxConnectionsPerAddress (0: no cap) and ProxyAddresses (each a valid IP address).
  std::size_t maxConnections = 10000;
  std::chrono::seconds requestLineTimeout{10};
  std::chrono::seconds requestHeadTimeout{10};
  std::size_t minBodyBytesPerSecond = 500;
  std::size_t maxConnectionsPerAddress = 1000;
  std::vector<std::string> proxyAddresses;
  // [Connection] CallerShare: percent of the request workers one caller may hold at once (0: no share).
  unsigned callerSharePercent = 25;
};

using TOVLogFunction = std::function<void(const std::string&)>;

// The main bindings: 127.0.0.1 when BindToLocalhost, then the IP setting (several addresses may be
// separated by CR/LF, ",", ";" or blanks) or else every local address, all on the default port.
// Logs the "Initializing Network card" START, per-address and END lines. Does not de-duplicate (OVFinishBindings does).
std::vector<TOVBinding> OVSetupBindings(const TOVServerSettings& settings, const IAddressSource& addresses,
                                        const TOVLogFunction& log);

// Adds the extra ports on every address, sets TLS per port (every port but the plain extra port while
// TLS is on), marks the plain extra port as redirect only while TLS is on, and removes duplicates:
// the same address and port twice, and a specific address on a port that "0.0.0.0" already covers
// (Linux refuses that second bind, which would fail the whole start).
std::vector<TOVBinding> OVFinishBindings(std::vector<TOVBinding> bindings, const TOVServerSettings& settings);

// A bare file name gets the program folder in front; names with a folder and empty names stay.
std::string OVSetupSSLFile(const std::string& fileName, const std::string& programFolder);

// The bindings', TLS and connection settings of the service's settings; bare TLS file names get the program
// folder. Throws std::runtime_error naming a setting that holds no valid value (a port, a proxy address).
TOVServerSettings OVReadServerSettings(const TOVServiceSettings& settings, const std::string& programFolder);

// The bounds of connections, request bodies and each caller's share of the workers the settings give the HTTP
// server.
void OVSetConnectionLimits(const TOVServerSettings& settings, platform::web::HttpServerOptions& options);

// The redirect target for a request on the plain extra port: "https://" host ":" default port,
// the URL-encoded path and the query. The host comes from the Host header only when it is a valid
// host name or address (its port is dropped); otherwise "myserver".
std::string OVRedirectLocation(const std::string& hostHeader, const std::string& decodedPath,
                               const std::string& rawQuery, unsigned short defaultPort);
bool OVIsValidHostName(const std::string& host);

// The HTTP server for these bindings; requests of redirect bindings get the 302 answer, all others go
// through checkHeaders (before their body is read) to the handler: on the server's I/O thread when runInline
// says the handler answers them without blocking (static files), else on the worker pool. Not started.
// callerOf names the caller a request counts for in the share of the workers (empty: its client address).
std::unique_ptr<platform::web::HttpServer> OVBuildHttpServer(
    const std::vector<TOVBinding>& bindings, const TOVServerSettings& settings, platform::web::RequestHandler handler,
    std::function<bool(platform::web::WebContext&)> checkHeaders = {},
    std::function<bool(const platform::web::WebRequest&)> runInline = {},
    std::function<std::string(const platform::web::WebRequest&)> callerOf = {});
