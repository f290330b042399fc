/*
 * Tests the server's startup helpers on fixed inputs, with no network, and checks the exact
 * results. OVSetupBindings turns TOVServerSettings and an IAddressSource into bindings and reports
 * its steps through a line callback. OVFinishBindings then takes that list with the same settings,
 * and the rows show which listeners come out of the two steps. OVReadServerSettings reads a loaded
 * TOVServiceSettings into TOVServerSettings, and OVSetConnectionLimits copies its bounds into the
 * HTTP server's options. OVRedirectLocation and OVSetupSSLFile are checked as tables of inputs and
 * expected strings.
 */
#include <gtest/gtest.h>

#include "common/OVServiceSettings.h"
#include "server/host/OVServerSetup.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"
#include "tests/support/TempFolder.h"

namespace {

// Hands the binding code a fixed list of local addresses, so each row's expected listeners do not
// depend on the network cards of the machine running the test.
class FixedAddresses : public IAddressSource {
 public:
  explicit FixedAddresses(std::vector<std::string> addresses) : addresses_(std::move(addresses)) {}
  std::vector<std::string> LocalAddresses() const override { return addresses_; }

 private:
  std::vector<std::string> addresses_;
};

std::string Text(const std::vector<TOVBinding>& bindings) {
  std::string text;
  for (const auto& b : bindings) {
    text += (text.empty() ? "" : " ") + b.address + ":" + std::to_string(b.port);
    if (b.tls) text += "/tls";
    if (b.redirect) text += "/redirect";
  }
  return text;
}

}  // namespace

TEST(Bindings, TableOfSettingsToListeners) {
  struct Row {
    const char* what;
    bool bindToLocalhost;
    const char* ip;
    std::vector<std::string> local;
    bool ssl, use443, use80;
    unsigned short port;
    const char* expected;
  } rows[] = {
      {"defaults: loopback and every address",
       true,
       "",
       {"10.1.1.1", "10.2.2.2"},
       false,
       false,
       false,
       9000,
       "127.0.0.1:9000 10.1.1.1:9000 10.2.2.2:9000"},
      {"no loopback, stack lists none", false, "", {"10.1.1.1"}, false, false, false, 9000, "10.1.1.1:9000"},
      {"IP set: exactly loopback and that address",
       true,
       "10.1.1.1",
       {"10.1.1.1", "10.2.2.2"},
       false,
       false,
       false,
       9000,
       "127.0.0.1:9000 10.1.1.1:9000"},
      {"IP 127.0.0.1 with BindToLocalhost: one binding",
       true,
       "127.0.0.1",
       {},
       false,
       false,
       false,
       9000,
       "127.0.0.1:9000"},
      {"stack lists loopback too",
       true,
       "",
       {"127.0.0.1", "10.1.1.1"},
       false,
       false,
       false,
       9000,
       "127.0.0.1:9000 10.1.1.1:9000"},
      {"address list in IP",
       false,
       "127.0.0.2\r\n127.0.0.3",
       {},
       false,
       false,
       false,
       9000,
       "127.0.0.2:9000 127.0.0.3:9000"},
      {"TLS on every port", true, "", {}, true, false, false, 9000, "127.0.0.1:9000/tls"},
      {"TLS with both extra ports: 80 plain and redirecting",
       true,
       "",
       {},
       true,
       true,
       true,
       9000,
       "127.0.0.1:9000/tls 0.0.0.0:443/tls 0.0.0.0:80/redirect"},
      {"extra port 80 without TLS: plain, no redirect",
       true,
       "",
       {},
       false,
       false,
       true,
       9000,
       "127.0.0.1:9000 0.0.0.0:80"},
      {"main port 443 and useport443: the wildcard covers it",
       true,
       "",
       {"10.1.1.1"},
       true,
       true,
       false,
       443,
       "0.0.0.0:443/tls"},
  };
  for (const auto& row : rows) {
    TOVServerSettings settings;
    settings.bindToLocalhost = row.bindToLocalhost;
    settings.ip = row.ip;
    settings.sslActive = row.ssl;
    settings.usePort443 = row.use443;
    settings.usePort80 = row.use80;
    settings.defaultPort = row.port;
    // Collects every line that the callback is given. Only the first and last lines are checked
    // here; the lines between them are checked in LogLinesNameEachAddress.
    std::vector<std::string> log;
    auto bindings = OVFinishBindings(
        OVSetupBindings(settings, FixedAddresses(row.local), [&](const std::string& line) { log.push_back(line); }),
        settings);
    EXPECT_EQ(Text(bindings), row.expected) << row.what;
    ASSERT_GE(log.size(), 2u) << row.what;
    EXPECT_EQ(log.front(), "  Initializing Network card: START");
    EXPECT_EQ(log.back(), "  Initializing Network card: END");
  }
}

// Apart from port 9100, the settings keep their defaults, and the loopback line still appears. So
// loopback is bound by default, and its line comes before the line of the stack's address.
TEST(Bindings, LogLinesNameEachAddress) {
  TOVServerSettings settings;
  settings.defaultPort = 9100;
  std::vector<std::string> log;
  OVSetupBindings(settings, FixedAddresses({"10.0.0.5"}), [&](const std::string& line) { log.push_back(line); });
  std::vector<std::string> expected = {
      "  Initializing Network card: START", "    Initializing Network card to IP: 127.0.0.1:9100",
      "    Initializing Network card to IP: 10.0.0.5:9100", "  Initializing Network card: END"};
  EXPECT_EQ(log, expected);
}

// The [SSL] and [Connection] values set here differ from the defaults, so each expectation below
// shows that its key was read.
TEST(Bindings, SettingsFromTheIniFile) {
  ovtest::TempFolder temp;
  ovtest::WriteFile(temp.Dir() / "ovcloudservice.ini",
                    "[SSL]\nsslactive=1\nSCERT=cert.pem\nRSAKEY=/etc/keys/key.pem\n"
                    "[Connection]\nPort=8443\nBindToLocalhost=0\nIP=10.0.0.7\nuseport80=1\n");
  TOVServiceSettings ini(TOVSettingsReader::Service, temp.Dir().string());
  ini.Load((temp.Dir() / "ovcloudservice.ini").string());
  TOVServerSettings s = OVReadServerSettings(ini, temp.Dir().string());
  EXPECT_TRUE(s.sslActive);
  EXPECT_EQ(s.certificateFile, (temp.Dir() / "cert.pem").string());  // bare name: program folder
  EXPECT_EQ(s.keyFile, "/etc/keys/key.pem");
  EXPECT_EQ(s.rootCertificateFile, "");
  EXPECT_EQ(s.defaultPort, 8443);
  EXPECT_FALSE(s.bindToLocalhost);
  EXPECT_EQ(s.ip, "10.0.0.7");
  EXPECT_TRUE(s.usePort80);
  EXPECT_FALSE(s.usePort443);
  EXPECT_EQ(s.requestBodyMemory, std::size_t{256} << 20);  // the default bound of bodies in memory

  // Each value is taken in megabytes and shifted left by 20 to give bytes: "64" gives 67108864.
  // "0" is kept as 0, while a negative or non-numeric value falls back to the 256 MB default.
  struct BodyMemory {
    const char* value;
    std::size_t bytes;
  } bounds[] = {
      {"64", std::size_t{64} << 20}, {"0", 0}, {"-5", std::size_t{256} << 20}, {"lots", std::size_t{256} << 20}};
  for (const auto& bound : bounds) {
    ovtest::WriteFile(temp.Dir() / "ovcloudservice.ini",
                      std::string("[Connection]\nRequestBodyMemoryMB=") + bound.value + "\n");
    ini.Load((temp.Dir() / "ovcloudservice.ini").string());
    EXPECT_EQ(OVReadServerSettings(ini, temp.Dir().string()).requestBodyMemory, bound.bytes) << bound.value;
  }

  // "true" read as an integer is not 1: plain HTTP.
  ovtest::WriteFile(temp.Dir() / "ovcloudservice.ini", "[SSL]\nsslactive=true\n[Connection]\nPort=70000\n");
  ini.Load((temp.Dir() / "ovcloudservice.ini").string());
  // Port 70000 is above 65535, so the read throws even though sslactive is also present in the
  // file.
  EXPECT_THROW(OVReadServerSettings(ini, temp.Dir().string()), std::runtime_error);  // no such port
  // Without the Port line the read succeeds, so sslactive=true can be checked on its own.
  ovtest::WriteFile(temp.Dir() / "ovcloudservice.ini", "[SSL]\nsslactive=true\n");
  ini.Load((temp.Dir() / "ovcloudservice.ini").string());
  EXPECT_FALSE(OVReadServerSettings(ini, temp.Dir().string()).sslActive);
}

// The bounds of connections and the share of the workers per caller (100 at most): each setting read as it stands,
// its default when it holds no meaning, and a proxy address that is no address fails the start naming the setting.
// They reach the HTTP server's options.
TEST(Bindings, ConnectionBoundsFromTheIniFile) {
  ovtest::TempFolder temp;
  TOVServiceSettings ini(TOVSettingsReader::Service, temp.Dir().string());
  // The callerShare member defaults to 25, so a case that leaves it out expects the default share.
  struct Case {
    const char* connection;  // the [Connection] lines
    std::chrono::seconds requestLineTimeout;
    std::chrono::seconds requestHeadTimeout;
    std::size_t minBodyRate;
    std::size_t perAddress;
    std::vector<std::string> proxies;
    // The cases show these rules. Zero is kept as a real bound. Negative or non-numeric values
    // give 10 s, 10 s, 500 and 1000. A share of 250 is capped at 100. ProxyAddresses is split on
    // commas, spaces and semicolons, and IPv6 addresses are accepted.
    unsigned callerShare = 25;
  } cases[] = {
      {"", std::chrono::seconds(10), std::chrono::seconds(10), 500, 1000, {}},
      {"RequestLineTimeoutSeconds=3\nRequestHeadTimeoutSeconds=7\nMinBodyBytesPerSecond=2000\n"
       "MaxConnectionsPerAddress=200\nCallerShare=40\n",
       std::chrono::seconds(3),
       std::chrono::seconds(7),
       2000,
       200,
       {},
       40},
      {"RequestLineTimeoutSeconds=0\nRequestHeadTimeoutSeconds=0\nMinBodyBytesPerSecond=0\n"
       "MaxConnectionsPerAddress=0\nCallerShare=0\n",
       std::chrono::seconds(0),
       std::chrono::seconds(0),
       0,
       0,
       {},
       0},
      {"RequestLineTimeoutSeconds=-4\nRequestHeadTimeoutSeconds=-1\nMinBodyBytesPerSecond=-9\n"
       "MaxConnectionsPerAddress=-1\nCallerShare=-5\n",
       std::chrono::seconds(10),
       std::chrono::seconds(10),
       500,
       1000,
       {}},
      {"RequestLineTimeoutSeconds=soon\nRequestHeadTimeoutSeconds=later\nMinBodyBytesPerSecond=fast\n"
       "MaxConnectionsPerAddress=many\nCallerShare=half\n",
       std::chrono::seconds(10),
       std::chrono::seconds(10),
       500,
       1000,
       {}},
      {"CallerShare=250\n", std::chrono::seconds(10), std::chrono::seconds(10), 500, 1000, {}, 100},
      {"ProxyAddresses=10.0.0.1, 192.168.1.5;fd00::7\n",
       std::chrono::seconds(10),
       std::chrono::seconds(10),
       500,
       1000,
       {"10.0.0.1", "192.168.1.5", "fd00::7"}},
  };
  for (const auto& c : cases) {
    ovtest::WriteFile(temp.Dir() / "ovcloudservice.ini", std::string("[Connection]\n") + c.connection);
    ini.Load((temp.Dir() / "ovcloudservice.ini").string());
    const TOVServerSettings s = OVReadServerSettings(ini, temp.Dir().string());
    EXPECT_EQ(s.requestLineTimeout, c.requestLineTimeout) << c.connection;
    EXPECT_EQ(s.requestHeadTimeout, c.requestHeadTimeout) << c.connection;
    EXPECT_EQ(s.minBodyBytesPerSecond, c.minBodyRate) << c.connection;
    EXPECT_EQ(s.maxConnectionsPerAddress, c.perAddress) << c.connection;
    EXPECT_EQ(s.proxyAddresses, c.proxies) << c.connection;
    EXPECT_EQ(s.callerSharePercent, c.callerShare) << c.connection;
    // No case sets maxConnections or the body memory, so the options always show 10000 connections
    // and the 256 MB body default, next to the bounds copied from each case.
    platform::web::HttpServerOptions options;
    OVSetConnectionLimits(s, options);
    EXPECT_EQ(options.maxConnections, 10000u);
    EXPECT_EQ(options.requestLineTimeout, c.requestLineTimeout) << c.connection;
    EXPECT_EQ(options.requestHeadTimeout, c.requestHeadTimeout) << c.connection;
    EXPECT_EQ(options.minBodyBytesPerSecond, c.minBodyRate) << c.connection;
    EXPECT_EQ(options.maxConnectionsPerAddress, c.perAddress) << c.connection;
    EXPECT_EQ(options.uncappedAddresses, c.proxies) << c.connection;
    EXPECT_EQ(options.callerSharePercent, c.callerShare) << c.connection;
    EXPECT_EQ(options.bodyMemoryLimit, std::size_t{256} << 20);
  }

  // "proxy.example" is a host name, not a numeric address. try/catch is used instead of
  // EXPECT_THROW so that the exact message, naming both the value and the setting, can be
  // compared.
  ovtest::WriteFile(temp.Dir() / "ovcloudservice.ini", "[Connection]\nProxyAddresses=10.0.0.1 proxy.example\n");
  ini.Load((temp.Dir() / "ovcloudservice.ini").string());
  try {
    OVReadServerSettings(ini, temp.Dir().string());
    ADD_FAILURE() << "no error for a proxy address that is none";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid address \"proxy.example\" in [Connection] ProxyAddresses");
  }
}

// The Host value loses its port, and the given port, 9000, is put in its place. A host that is
// empty, holds CR LF, a slash or an @, starts with a hyphen, or has a non-numeric port gives the
// name "myserver" instead. The path and query are percent-encoded: '/' and '=' are kept, ':'
// becomes %3A, CR LF becomes %0D%0A, and the UTF-8 bytes of 'ü' become %C3%BC.
TEST(Redirect, LocationTable) {
  struct Row {
    const char* host;
    const char* path;
    const char* query;
    const char* expected;
  } rows[] = {
      {"h:80", "/a b", "x=1", "https://h:9000/a%20b?x=1"},
      {"", "/", "", "https://myserver:9000/"},
      {"example.com", "/index.html", "", "https://example.com:9000/index.html"},
      {"192.168.1.20:80", "/api/times", "page=2&size=10", "https://192.168.1.20:9000/api/times?page=2&size=10"},
      {"[::1]:80", "/x", "", "https://[::1]:9000/x"},
      {"evil.com\r\nSet-Cookie: a=b", "/", "", "https://myserver:9000/"},
      {"evil.com/path", "/", "", "https://myserver:9000/"},
      {"user@evil.com", "/", "", "https://myserver:9000/"},
      {"-bad-.com", "/", "", "https://myserver:9000/"},
      {"h:notaport", "/", "", "https://myserver:9000/"},
      {"h", "/a\r\nLocation: http://evil/", "", "https://h:9000/a%0D%0ALocation%3A%20http%3A//evil/"},
      {"h", "/ü", "q=a b\r\n", "https://h:9000/%C3%BC?q=a%20b%0D%0A"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(OVRedirectLocation(row.host, row.path, row.query, 9000), row.expected) << row.host << " " << row.path;
  }
}

// Only a bare file name gets the program folder put in front of it. An absolute path, a relative
// path with a folder part, and an empty name are returned unchanged.
TEST(SSLFiles, BareNamesGetTheProgramFolder) {
  EXPECT_EQ(OVSetupSSLFile("cert.pem", "/opt/ov"), "/opt/ov/cert.pem");
  EXPECT_EQ(OVSetupSSLFile("/etc/ssl/cert.pem", "/opt/ov"), "/etc/ssl/cert.pem");
  EXPECT_EQ(OVSetupSSLFile("sub/cert.pem", "/opt/ov"), "sub/cert.pem");
  EXPECT_EQ(OVSetupSSLFile("", "/opt/ov"), "");
}
