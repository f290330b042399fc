/*
 * Test helpers that talk to a server over loopback TCP. Send turns a Request into a Beast message,
 * writes it and parses the whole response into an Answer, and Get wraps it for plain GETs.
 * RawExchange writes unparsed bytes and collects replies until the connection closes or the
 * receive time-out passes, and RawStatus reads the status code from that text. TestServer connects
 * an engine to an HttpServer and records its first bound port, while TempDir and WriteFile give
 * tests a scratch folder.
 */
#include "WebTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/time.h>

namespace webtest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

Answer Send(unsigned short port, const Request& request) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.expires_after(std::chrono::seconds(20));
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> message(http::string_to_verb(request.method), request.target, 11);
  // string_to_verb yields unknown for non-standard methods, so the caller's text is set directly
  // to keep it on the wire.
  if (message.method() == http::verb::unknown) message.method_string(request.method);
  message.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : request.headers) message.set(name, value);
  message.body() = request.body;
  // For POST and PUT, even an empty body gets a Content-Length of 0, while other bodiless requests
  // carry no length header.
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") message.prepare_payload();
  http::write(stream, message);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(256 * 1024 * 1024);
  // HEAD replies announce a length but send no body, so the parser must not wait for body bytes.
  parser.skip(request.method == "HEAD");
  http::read(stream, buffer, parser);
  Answer answer;
  answer.status = static_cast<int>(parser.get().result_int());
  // A repeated header name keeps only its last value, since assignment overwrites.
  for (const auto& field : parser.get()) answer.headers[std::string(field.name_string())] = std::string(field.value());
  answer.body = parser.get().body();
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  return answer;
}

Answer Get(unsigned short port, const std::string& target, std::vector<std::pair<std::string, std::string>> headers) {
  Request request;
  request.target = target;
  request.headers = std::move(headers);
  return Send(port, request);
}

std::string RawExchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds timeout) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  timeval tv{};
  tv.tv_sec = timeout.count() / 1000;
  // For example, 1500 ms gives tv_sec 1 and tv_usec 500000.
  tv.tv_usec = (timeout.count() % 1000) * 1000;
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  beast::error_code ec;
  // Write errors are ignored so that whatever the server already sent, such as an early rejection,
  // is still read.
  net::write(socket, net::buffer(bytes), ec);
  std::string received;
  char buffer[8192];
  for (;;) {
    std::size_t n = socket.read_some(net::buffer(buffer), ec);
    // End of stream and the receive time-out both end the loop, returning the bytes gathered so
    // far.
    if (ec) break;
    received.append(buffer, n);
  }
  return received;
}

int RawStatus(const std::string& raw) {
  // Twelve characters cover "HTTP/1.x " plus three digits, so "HTTP/1.1 413 ..." yields 413.
  if (raw.rfind("HTTP/1.", 0) != 0 || raw.size() < 12) return 0;
  return std::atoi(raw.substr(9, 3).c_str());
}

TestServer::TestServer(std::shared_ptr<platform::web::WebEngine> engine, platform::web::HttpServerOptions options)
    : engine_(std::move(engine)) {
  // Port 0 lets the system pick a free port, which is read back from BoundPorts after Start.
  if (options.bindings.empty()) options.bindings.push_back(platform::web::Binding{"127.0.0.1", 0, true, nullptr});
  if (options.ioThreads == 0) options.ioThreads = 2;
  if (options.workerThreads == 0) options.workerThreads = 4;
  // The handler holds its own shared_ptr copy, so the engine outlives any one owner.
  auto engine_ptr = engine_;
  server_ = std::make_unique<platform::web::HttpServer>(
      options, [engine_ptr](platform::web::WebContext& context) { engine_ptr->Handle(context); });
  server_->Start();
  port_ = server_->BoundPorts().at(0);
}

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is passed.
  std::string pattern = (std::filesystem::temp_directory_path() / "ovweb-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace webtest
