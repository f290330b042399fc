#include "tests/support/HttpClient.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cstdlib>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace ovtest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

void ParseJson(HttpAnswer& answer) { answer.json = Json::parse(answer.body, nullptr, false); }

}  // namespace

HttpAnswer Send(unsigned short port, const HttpRequest& request) {
  HttpAnswer answer;
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.expires_after(std::chrono::seconds(20));
  beast::error_code ec;
  const tcp::endpoint server(net::ip::make_address(request.address), port);
  if (!request.from.empty()) {
    const auto from = net::ip::make_address(request.from, ec);
    if (!ec) stream.socket().open(server.protocol(), ec);
    if (!ec) stream.socket().bind(tcp::endpoint(from, 0), ec);
    if (ec) return answer;
  }
  stream.connect(server, ec);
  if (ec) return answer;
  http::request<http::string_body> message(http::string_to_verb(request.method), request.target, 11);
  if (message.method() == http::verb::unknown) message.method_string(request.method);
  message.set(http::field::host, request.address);
  for (const auto& [name, value] : request.headers) message.set(name, value);
  message.body() = request.body;
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") message.prepare_payload();
  http::write(stream, message, ec);
  if (ec) return answer;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(256 * 1024 * 1024);
  parser.skip(request.method == "HEAD");
  http::read(stream, buffer, parser, ec);
  if (ec) return answer;
  answer.status = static_cast<int>(parser.get().result_int());
  for (const auto& field : parser.get()) answer.headers[std::string(field.name_string())] = std::string(field.value());
  answer.body = parser.get().body();
  ParseJson(answer);
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return answer;
}

HttpAnswer Get(unsigned short port, const std::string& target, HeaderList headers) {
  HttpRequest request;
  request.target = target;
  request.headers = std::move(headers);
  return Send(port, request);
}

HttpAnswer Call(unsigned short port, const std::string& method, const std::string& target, const std::string& token,
                const std::string& body, HeaderList headers) {
  HttpRequest request;
  request.method = method;
  request.target = target;
  if (!token.empty()) request.headers.emplace_back("Authentication", "bearer " + token);
  if (!body.empty()) request.headers.emplace_back("Content-Type", "application/json");
  for (auto& header : headers) request.headers.push_back(std::move(header));
  request.body = body;
  return Send(port, request);
}

std::string RawExchange(unsigned short port, const std::string& bytes, std::chrono::milliseconds timeout,
                        const std::string& address) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.connect(tcp::endpoint(net::ip::make_address(address), port), ec);
  if (ec) return {};
  timeval tv{};
  tv.tv_sec = timeout.count() / 1000;
  tv.tv_usec = (timeout.count() % 1000) * 1000;
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  net::write(socket, net::buffer(bytes), ec);
  std::string received;
  char buffer[8192];
  for (;;) {
    std::size_t n = socket.read_some(net::buffer(buffer), ec);
    if (ec) break;
    received.append(buffer, n);
  }
  return received;
}

int RawStatus(const std::string& raw) {
  if (raw.rfind("HTTP/1.", 0) != 0 || raw.size() < 12) return 0;
  return std::atoi(raw.substr(9, 3).c_str());
}

HttpAnswer RawRequest(const std::string& address, unsigned short port, const std::string& bytes) {
  return ParseRawAnswer(RawExchange(port, bytes, std::chrono::milliseconds(10000), address));
}

HttpAnswer ParseRawAnswer(const std::string& raw) {
  HttpAnswer answer;
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return answer;
  answer.status = RawStatus(raw);
  std::size_t line = raw.find("\r\n");
  while (line < end) {
    const std::size_t next = raw.find("\r\n", line + 2);
    const std::string field = raw.substr(line + 2, next - line - 2);
    const auto colon = field.find(':');
    if (colon != std::string::npos) {
      std::size_t start = colon + 1;
      while (start < field.size() && field[start] == ' ') ++start;
      answer.headers.emplace(field.substr(0, colon), field.substr(start));
    }
    line = next;
  }
  answer.body = raw.substr(end + 4);
  ParseJson(answer);
  return answer;
}

}  // namespace ovtest
