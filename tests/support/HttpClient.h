// The one HTTP/1.1 client of the tests: a blocking request on a new loopback connection, and raw byte
// exchanges for what a well-formed client would never send. Every failure (nothing listening, the peer
// closing early, a time-out) comes back as status 0, never as an exception.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/web/WebContext.h"

namespace ovtest {

using Json = nlohmann::ordered_json;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  HeaderList headers;
  std::string body;
  std::string address = "127.0.0.1";
  std::string from;  // the local address the connection comes from (any of 127/8); empty: the system's choice
};

struct HttpAnswer {
  int status = 0;                    // 0: no answer
  platform::web::HeaderMap headers;  // names without regard to case
  std::string body;
  Json json;  // the body as JSON; discarded when it is none
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
};

HttpAnswer Send(unsigned short port, const HttpRequest& request);
HttpAnswer Get(unsigned short port, const std::string& target, HeaderList headers = {});
// "Authentication: bearer <token>" when the token is not empty, "Content-Type: application/json" when the body
// is not empty: a request the way the web clients send one.
HttpAnswer Call(unsigned short port, const std::string& method, const std::string& target,
                const std::string& token = {}, const std::string& body = {}, HeaderList headers = {});

// Writes raw bytes and reads until the server closes or the time-out passes; returns what came back.
std::string RawExchange(unsigned short port, const std::string& bytes,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
                        const std::string& address = "127.0.0.1");
// Status code of the first answer in a raw response text ("HTTP/1.1 413 ..."), 0 when none.
int RawStatus(const std::string& raw);
// One raw request ("Connection: close" is the caller's), its answer parsed (a chunked body stays as sent).
HttpAnswer RawRequest(const std::string& address, unsigned short port, const std::string& bytes);
// The answer of a raw response text, parsed as RawRequest does; status 0 when it holds no whole header.
HttpAnswer ParseRawAnswer(const std::string& raw);

}  // namespace ovtest
