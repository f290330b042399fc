#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/HeldConnection.h"
#include "tests/support/HttpClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "platform/web/WebEngine.h"

using namespace platform::web;
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

class HelloController : public WebController {
 public:
  void Hello() { Render(Json{{"secure", Context().request().secure}}); }
};

std::shared_ptr<WebEngine> HelloEngine() {
  auto engine = std::make_shared<WebEngine>();
  engine->AddController(RegisterController<HelloController>("Controller.Hello.THelloController", "/api/hello",
                                                            {{kGet, "", "Hello", Action(&HelloController::Hello)}}));
  return engine;
}

// A throwaway self-signed certificate with an encrypted key, and a second one for a client.
class Certificates {
 public:
  Certificates() {
    Make("server", "-passout pass:key-secret");
    Make("client", "-nodes");
  }
  std::string file(const std::string& name) const { return dir_.Path() + "/" + name; }

 private:
  void Make(const std::string& name, const std::string& keyOption) {
    std::string command = "openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj /CN=localhost " + keyOption +
                          " -keyout " + file(name + "-key.pem") + " -out " + file(name + "-cert.pem") +
                          " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  }
  ovtest::TempFolder dir_;
};

struct Client {
  int minVersion;
  int maxVersion;
  std::string certificate, key;
};

// Handshakes with the given protocol range; returns the answer's status, or -1 when the handshake failed.
int TlsGet(unsigned short port, const Client& client, std::string* body = nullptr) {
  ssl::context context(ssl::context::tls_client);
  SSL_CTX* native = context.native_handle();
  SSL_CTX_set_security_level(native, 0);  // let the client offer old versions at all
  SSL_CTX_set_min_proto_version(native, client.minVersion);
  SSL_CTX_set_max_proto_version(native, client.maxVersion);
  context.set_verify_mode(ssl::verify_none);
  if (!client.certificate.empty()) {
    context.use_certificate_file(client.certificate, ssl::context::pem);
    context.use_private_key_file(client.key, ssl::context::pem);
  }
  net::io_context ioc;
  beast::ssl_stream<beast::tcp_stream> stream(ioc, context);
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
  beast::get_lowest_layer(stream).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  beast::error_code ec;
  stream.handshake(ssl::stream_base::client, ec);
  if (ec) return -1;
  http::request<http::string_body> request(http::verb::get, "/api/hello", 11);
  request.set(http::field::host, "localhost");
  http::write(stream, request, ec);
  if (ec) return -1;
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response, ec);
  if (ec) return -1;
  if (body) *body = response.body();
  return static_cast<int>(response.result_int());
}

// A TLS connection, its handshake done, that sends what the test wants when it wants. Reads wait 10 s at most.
struct TlsConnection {
  explicit TlsConnection(unsigned short port) {
    context.set_verify_mode(ssl::verify_none);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    beast::get_lowest_layer(stream).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    beast::error_code ec;
    stream.handshake(ssl::stream_base::client, ec);
  }
  // False when the connection is gone.
  bool Send(const std::string& text) {
    beast::error_code ec;
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    net::write(stream, net::buffer(text), ec);
    return !ec;
  }
  // The status of the answer that comes; 0 when none came.
  int Status() {
    beast::error_code ec;
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    http::read_header(stream, buffer, parser, ec);
    return ec ? 0 : static_cast<int>(parser.get().result_int());
  }
  // True when the server closed the connection without sending anything.
  bool ClosedByServer() {
    char c = 0;
    beast::error_code ec;
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    stream.read_some(net::buffer(&c, 1), ec);
    return ec == net::error::eof || ec == ssl::error::stream_truncated || ec == net::error::connection_reset;
  }
  ssl::context context{ssl::context::tls_client};
  net::io_context ioc;
  beast::ssl_stream<beast::tcp_stream> stream{ioc, context};
};

class TlsTest : public ::testing::Test {
 protected:
  HttpServerOptions Options() {
    HttpServerOptions options;
    options.bindings = {{"127.0.0.1", 0, true, nullptr}, {"127.0.0.1", 0, false, nullptr}};
    options.tls.enabled = true;
    options.tls.certificateFile = certs_.file("server-cert.pem");
    options.tls.privateKeyFile = certs_.file("server-key.pem");
    options.tls.keyPassword = [] { return std::string("key-secret"); };
    return options;
  }
  static Certificates certs_;
};

Certificates TlsTest::certs_;

}  // namespace

TEST_F(TlsTest, OnlyTls12IsAccepted) {
  auto engine = HelloEngine();
  HttpServer server(Options(), [engine](WebContext& c) { engine->Handle(c); });
  server.Start();
  unsigned short port = server.BoundPorts().at(0);
  struct Case {
    const char* name;
    Client client;
    int status;
  };
  const Case cases[] = {
      {"TLS 1.2", {TLS1_2_VERSION, TLS1_2_VERSION, "", ""}, 200},
      {"TLS 1.0 to 1.3", {TLS1_VERSION, TLS1_3_VERSION, "", ""}, 200},
      {"TLS 1.1 only", {TLS1_1_VERSION, TLS1_1_VERSION, "", ""}, -1},
      {"TLS 1.0 only", {TLS1_VERSION, TLS1_VERSION, "", ""}, -1},
      {"TLS 1.3 only", {TLS1_3_VERSION, TLS1_3_VERSION, "", ""}, -1},
      // A client certificate must verify against the root file; this self-signed one does not.
      {"unverifiable client certificate",
       {TLS1_2_VERSION, TLS1_2_VERSION, certs_.file("client-cert.pem"), certs_.file("client-key.pem")},
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    EXPECT_EQ(TlsGet(port, c.client, &body), c.status);
    if (c.status == 200) {
      EXPECT_EQ(body, R"({"secure":true})");
    }
  }
  // A binding marked without TLS speaks plain HTTP beside it.
  auto plain = ovtest::Get(server.BoundPorts().at(1), "/api/hello");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, R"({"secure":false})");
  // Plain HTTP sent to the TLS port gets no answer, and the port still serves TLS afterwards.
  EXPECT_EQ(ovtest::RawStatus(ovtest::RawExchange(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n")), 0);
  EXPECT_EQ(TlsGet(port, {TLS1_2_VERSION, TLS1_2_VERSION, "", ""}), 200);
}

// A TLS connection takes its slot from the accept on: handshakes that never come fill the slots as any connection
// does, and when all are taken the oldest gives way to a new client; so does one through its handshake that is still
// sending its head.
TEST_F(TlsTest, HandshakesThatNeverComeGiveWayWhenTheSlotsAreFull) {
  HttpServerOptions options = Options();
  options.maxConnections = 2;
  auto engine = HelloEngine();
  HttpServer server(options, [engine](WebContext& c) { engine->Handle(c); });
  server.Start();
  const unsigned short port = server.BoundPorts().at(0);
  auto waitOpen = [&](std::size_t count) {
    for (int i = 0; i < 1000 && server.OpenConnections() != count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.OpenConnections();
  };
  ovtest::HeldConnection first(port);
  ASSERT_EQ(waitOpen(1), 1u);
  TlsConnection headSent(port);
  ASSERT_TRUE(headSent.Send("GET /api/hello HTTP/1.1\r\nHost: localhost\r\n"));
  ASSERT_EQ(waitOpen(2), 2u);
  EXPECT_EQ(TlsGet(port, {TLS1_2_VERSION, TLS1_2_VERSION, "", ""}), 200);
  EXPECT_TRUE(first.ClosedByServer());

  ASSERT_EQ(waitOpen(1), 1u);  // the client's connection has ended
  ovtest::HeldConnection second(port);
  ASSERT_EQ(waitOpen(2), 2u);
  EXPECT_EQ(TlsGet(port, {TLS1_2_VERSION, TLS1_2_VERSION, "", ""}), 200);
  EXPECT_TRUE(headSent.ClosedByServer());
  EXPECT_FALSE(second.Gone());
}

// Over TLS as over plain HTTP: a head whose header lines keep coming is closed at the head's time-out, and a body
// that does not come at the minimum rate is answered 408.
TEST_F(TlsTest, SlowHeadsAndBodiesAreBoundedAsOverPlainHttp) {
  HttpServerOptions options = Options();
  options.requestHeadTimeout = std::chrono::milliseconds(1000);
  options.minBodyBytesPerSecond = 1000;
  options.bodyRateGrace = std::chrono::milliseconds(500);
  options.readTimeout = std::chrono::seconds(60);
  auto engine = HelloEngine();
  HttpServer server(options, [engine](WebContext& c) { engine->Handle(c); });
  server.Start();
  const unsigned short port = server.BoundPorts().at(0);

  TlsConnection trickling(port);
  const auto start = std::chrono::steady_clock::now();
  bool open = trickling.Send("GET /api/hello HTTP/1.1\r\nHost: localhost\r\n");
  while (open && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    open = trickling.Send("X-Slow: s\r\n");
  }
  EXPECT_FALSE(open) << "still open after 8 s";

  TlsConnection upload(port);
  ASSERT_TRUE(upload.Send("POST /api/hello HTTP/1.1\r\nHost: localhost\r\nContent-Length: 20000\r\n\r\n"));
  EXPECT_EQ(upload.Status(), 408);
}

TEST_F(TlsTest, ClientCertificateSignedByTheRootIsAccepted) {
  auto options = Options();
  options.tls.rootCertificateFile = certs_.file("client-cert.pem");  // the client's self-signed cert is its root
  auto engine = HelloEngine();
  HttpServer server(options, [engine](WebContext& c) { engine->Handle(c); });
  server.Start();
  Client client{TLS1_2_VERSION, TLS1_2_VERSION, certs_.file("client-cert.pem"), certs_.file("client-key.pem")};
  EXPECT_EQ(TlsGet(server.BoundPorts().at(0), client), 200);
}

TEST_F(TlsTest, BadFilesOrPasswordFailTheStart) {
  struct Case {
    const char* name;
    std::function<void(HttpServerOptions&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"wrong key password", [](HttpServerOptions& o) { o.tls.keyPassword = [] { return std::string("wrong"); }; },
       "Cannot load the key file"},
      {"no key password", [](HttpServerOptions& o) { o.tls.keyPassword = nullptr; }, "Cannot load the key file"},
      {"missing certificate", [](HttpServerOptions& o) { o.tls.certificateFile += ".missing"; },
       "Cannot load the certificate file"},
      {"key of another certificate", [](HttpServerOptions& o) { o.tls.privateKeyFile = certs_.file("client-key.pem"); },
       "Cannot load the key file"},
      {"missing root file", [](HttpServerOptions& o) { o.tls.rootCertificateFile = "/nonexistent/root.pem"; },
       "Cannot load the root certificate file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = Options();
    c.change(options);
    HttpServer server(options, [](WebContext&) {});
    try {
      server.Start();
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("key-secret"), std::string::npos);
    }
    EXPECT_TRUE(server.BoundPorts().empty());
  }
}
