/*
 * Turns the service settings into the web server's listening setup. OVReadServerSettings reads and
 * checks them, OVSetupBindings puts addresses on the main port, and OVFinishBindings adds the
 * extra ports, sets TLS or redirect and drops duplicates. OVBuildHttpServer makes the server from
 * the result. Bindings on the plain extra port answer every request with a 302 to https on the
 * main port, whose host comes from the Host header only after OVIsValidHostName accepts it.
 */
#include "server/host/OVServerSetup.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/web/Router.h"

// Only IPv4 addresses of interfaces that are up are listed, each once, in getifaddrs order; a
// failing getifaddrs gives an empty list.
std::vector<std::string> TSystemAddressSource::LocalAddresses() const {
  std::vector<std::string> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
      if (std::find(result.begin(), result.end(), text) == result.end()) result.push_back(text);
    }
  }
  ::freeifaddrs(list);
  return result;
}

namespace {

std::vector<std::string> SplitAddresses(const std::string& text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ',' || c == ';' || c == ' ' || c == '\t') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

}  // namespace

std::vector<TOVBinding> OVSetupBindings(const TOVServerSettings& settings, const IAddressSource& addresses,
                                        const TOVLogFunction& log) {
  auto add = [&](std::vector<TOVBinding>& bindings, const std::string& address) {
    if (log) log("    Initializing Network card to IP: " + address + ":" + std::to_string(settings.defaultPort));
    bindings.push_back(TOVBinding{address, settings.defaultPort, false, false});
  };
  std::vector<TOVBinding> bindings;
  if (log) log("  Initializing Network card: START");
  if (settings.bindToLocalhost) add(bindings, "127.0.0.1");
  std::vector<std::string> configured = SplitAddresses(settings.ip);
  // Configured addresses replace the interface addresses entirely; only when none are configured
  // are all local IPv4 addresses bound.
  if (!configured.empty()) {
    for (const auto& address : configured) add(bindings, address);
  } else {
    for (const auto& address : addresses.LocalAddresses()) add(bindings, address);
  }
  if (log) log("  Initializing Network card: END");
  return bindings;
}

std::vector<TOVBinding> OVFinishBindings(std::vector<TOVBinding> bindings, const TOVServerSettings& settings) {
  bool extraHandlers = false;
  if (settings.usePort443) {
    bindings.push_back(TOVBinding{settings.extraPortAddress, settings.tlsExtraPort, false, false});
    extraHandlers = true;
  }
  if (settings.usePort80) {
    bindings.push_back(TOVBinding{settings.extraPortAddress, settings.plainExtraPort, false, false});
    extraHandlers = true;
  }
  // With TLS on, main port 8443 and both extra ports, 8443 and 443 speak TLS and 80 is plain and
  // redirects; with TLS off, all three are plain and none redirects.
  for (auto& binding : bindings) {
    // A binding counts as the plain extra port only when an extra port was added, so a main port
    // equal to plainExtraPort still gets TLS when neither extra port is on.
    bool plainPort = extraHandlers && binding.port == settings.plainExtraPort;
    binding.tls = settings.sslActive && !plainPort;
    // Without TLS the main port speaks plain HTTP, so a redirect to https:// would lead nowhere.
    binding.redirect = settings.sslActive && plainPort;
  }
  std::vector<TOVBinding> unique;
  for (const auto& binding : bindings) {
    bool covered = std::any_of(bindings.begin(), bindings.end(), [&](const TOVBinding& other) {
      return other.port == binding.port && other.address == "0.0.0.0" && binding.address != "0.0.0.0";
    });
    bool seen = std::any_of(unique.begin(), unique.end(), [&](const TOVBinding& other) {
      return other.port == binding.port && other.address == binding.address;
    });
    if (!covered && !seen) unique.push_back(binding);
  }
  return unique;
}

// A bare file name is taken from the program folder, so "server.crt" with folder "/opt/ov" gives
// "/opt/ov/server.crt"; a name with a slash is used as given, and an empty one stays empty.
std::string OVSetupSSLFile(const std::string& fileName, const std::string& programFolder) {
  if (fileName.empty() || fileName.find('/') != std::string::npos) return fileName;
  return (std::filesystem::path(programFolder) / fileName).string();
}

TOVServerSettings OVReadServerSettings(const TOVServiceSettings& settings, const std::string& programFolder) {
  TOVServerSettings s;
  s.sslActive = settings.SSLActive();
  if (s.sslActive) {
    s.sslPassword = settings.Text(TOVSetting::SSL_PASSWORD);
    s.certificateFile = OVSetupSSLFile(settings.Text(TOVSetting::SSL_SCERT), programFolder);
    s.keyFile = OVSetupSSLFile(settings.Text(TOVSetting::SSL_RSAKEY), programFolder);
    s.rootCertificateFile = OVSetupSSLFile(settings.Text(TOVSetting::SSL_ROOTCERT), programFolder);
  }
  int port = settings.Integer(TOVSetting::Connection_Port);
  // A port outside 1..65535 stops the start with an exception rather than being cut down to an
  // unsigned short.
  if (port <= 0 || port > 65535) throw std::runtime_error("Invalid port " + std::to_string(port));
  s.defaultPort = static_cast<unsigned short>(port);
  s.bindToLocalhost = settings.Integer(TOVSetting::Connection_BindToLocalhost) == 1;
  s.ip = settings.Text(TOVSetting::Connection_IP);
  s.usePort443 = settings.Integer(TOVSetting::Connection_useport443) == 1;
  s.usePort80 = settings.Integer(TOVSetting::Connection_useport80) == 1;
  int megabytes = settings.Integer(TOVSetting::Connection_RequestBodyMemoryMB);
  if (megabytes < 0) megabytes = 256;  // no meaning below zero: the default
  // Megabytes become bytes by a shift of 20 bits, so 256 gives 268435456.
  s.requestBodyMemory = static_cast<std::size_t>(megabytes) << 20;
  const int lineSeconds = settings.Integer(TOVSetting::Connection_RequestLineTimeoutSeconds);
  // In these four settings a negative value keeps what TOVServerSettings starts with, while zero
  // is taken as given.
  if (lineSeconds >= 0) s.requestLineTimeout = std::chrono::seconds(lineSeconds);
  const int headSeconds = settings.Integer(TOVSetting::Connection_RequestHeadTimeoutSeconds);
  if (headSeconds >= 0) s.requestHeadTimeout = std::chrono::seconds(headSeconds);
  const int bodyRate = settings.Integer(TOVSetting::Connection_MinBodyBytesPerSecond);
  if (bodyRate >= 0) s.minBodyBytesPerSecond = static_cast<std::size_t>(bodyRate);
  const int perAddress = settings.Integer(TOVSetting::Connection_MaxConnectionsPerAddress);
  if (perAddress >= 0) s.maxConnectionsPerAddress = static_cast<std::size_t>(perAddress);
  // Each proxy address must parse as IPv4 or IPv6; a single bad entry stops the start and is named
  // in the message.
  for (const auto& address : SplitAddresses(settings.Text(TOVSetting::Connection_ProxyAddresses))) {
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) != 1 && ::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
      throw std::runtime_error("Invalid address \"" + address + "\" in [Connection] ProxyAddresses");
    s.proxyAddresses.push_back(address);
  }
  const int share = settings.Integer(TOVSetting::Connection_CallerShare);
  // The share is capped at 100, so 150 becomes 100 percent; a negative value keeps the starting
  // value.
  if (share >= 0) s.callerSharePercent = static_cast<unsigned>(std::min(share, 100));
  return s;
}

void OVSetConnectionLimits(const TOVServerSettings& settings, platform::web::HttpServerOptions& options) {
  options.bodyMemoryLimit = settings.requestBodyMemory;
  // maxConnections is passed on as it stands in the struct, since OVReadServerSettings does not
  // read it.
  options.maxConnections = settings.maxConnections;
  options.requestLineTimeout = settings.requestLineTimeout;
  options.requestHeadTimeout = settings.requestHeadTimeout;
  options.minBodyBytesPerSecond = settings.minBodyBytesPerSecond;
  options.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
  options.uncappedAddresses = settings.proxyAddresses;
  options.callerSharePercent = settings.callerSharePercent;
}

// Accepts a bracketed IPv6 literal, or a dotted name of letters, digits and hyphens of at most 253
// characters. Its labels must be 1 to 63 long with no hyphen at either end, so "a..b", "-a.b" and
// "a." all fail.
bool OVIsValidHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[' && host.back() == ']') {
    in6_addr address{};
    return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1;
  }
  size_t labelLength = 0;
  for (size_t i = 0; i < host.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(host[i]);
    if (c == '.') {
      if (labelLength == 0) return false;
      labelLength = 0;
      continue;
    }
    if (!std::isalnum(c) && c != '-') return false;
    if (c == '-' && (labelLength == 0 || i + 1 == host.size() || host[i + 1] == '.')) return false;
    if (++labelLength > 63) return false;
  }
  return labelLength > 0;
}

namespace {

// The query stays as the client encoded it, except bytes that must never reach a header.
std::string SafeQuery(const std::string& query) {
  // Control bytes, space, bytes from 0x7f up and the listed marks become upper-case %XX, so a line
  // feed gives %0A and the query cannot split the Location header. A '%' stays, so existing
  // escapes pass unchanged.
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : query) {
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
        c == '|' || c == '}') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Trims spaces and tabs, then strips a numeric port: "host:8080" gives "host" and "[::1]:443"
// gives "[::1]". A non-numeric port, a missing ']' or text after ']' that is not a colon and
// digits gives empty, which the caller rejects.
std::string HostWithoutPort(const std::string& header) {
  std::string host = header;
  while (!host.empty() && (host.back() == ' ' || host.back() == '\t')) host.pop_back();
  size_t start = host.find_first_not_of(" \t");
  host = start == std::string::npos ? "" : host.substr(start);
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return "";
    std::string rest = host.substr(close + 1);
    if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos)) return "";
    return host.substr(0, close + 1);
  }
  size_t colon = host.find(':');
  if (colon != std::string::npos) {
    std::string port = host.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos) return "";
    host.resize(colon);
  }
  return host;
}

}  // namespace

std::string OVRedirectLocation(const std::string& hostHeader, const std::string& decodedPath,
                               const std::string& rawQuery, unsigned short defaultPort) {
  std::string host = HostWithoutPort(hostHeader);
  // A missing or invalid Host falls back to the fixed name "myserver", so the redirect never
  // carries header text that failed the check.
  if (!OVIsValidHostName(host)) host = "myserver";
  std::string path = decodedPath.empty() ? "/" : decodedPath;
  std::string location = "https://" + host + ":" + std::to_string(defaultPort) + platform::web::PercentEncodePath(path);
  if (!rawQuery.empty()) location += "?" + SafeQuery(rawQuery);
  return location;
}

std::unique_ptr<platform::web::HttpServer> OVBuildHttpServer(
    const std::vector<TOVBinding>& bindings, const TOVServerSettings& settings, platform::web::RequestHandler handler,
    std::function<bool(platform::web::WebContext&)> checkHeaders,
    std::function<bool(const platform::web::WebRequest&)> runInline,
    std::function<std::string(const platform::web::WebRequest&)> callerOf) {
  platform::web::HttpServerOptions options;
  options.listenBacklog = 200;
  OVSetConnectionLimits(settings, options);
  options.checkHeaders = std::move(checkHeaders);
  options.runInline = std::move(runInline);
  options.callerOf = std::move(callerOf);
  for (const auto& binding : bindings) {
    platform::web::Binding b;
    b.address = binding.address;
    b.port = binding.port;
    b.tls = binding.tls;
    if (binding.redirect) {
      unsigned short mainPort = settings.defaultPort;
      // The redirect binding gets its own handler, which captures only the main port and answers
      // every request, of any method, with 302 and an empty body.
      b.handler = [mainPort](platform::web::WebContext& context) {
        auto& request = context.request();
        auto& response = context.response();
        response.status = 302;
        response.setHeader("Location", OVRedirectLocation(request.header("Host").value_or(""), request.path,
                                                          request.rawQuery, mainPort));
        response.contentType = "text/plain; charset=utf-8";
        response.body.clear();
        response.answered = true;
      };
    }
    options.bindings.push_back(std::move(b));
  }
  if (settings.sslActive) {
    options.tls.enabled = true;
    options.tls.certificateFile = settings.certificateFile;
    options.tls.privateKeyFile = settings.keyFile;
    options.tls.rootCertificateFile = settings.rootCertificateFile;
    std::string password = settings.sslPassword;
    options.tls.keyPassword = [password] { return password; };
    options.tls.verifyPeer = true;
  }
  return std::make_unique<platform::web::HttpServer>(std::move(options), std::move(handler));
}
