// A small blocking HTTP/1.1 client for the web tests: real sockets on loopback, optional TLS.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/HttpServer.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebEngine.h"

namespace webtest {

struct Answer {
  int status = 0;
  platform::web::HeaderMap headers;
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Request {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One request on a new connection to 127.0.0.1:port.
Answer Send(unsigned short port, const Request& request);
Answer Get(unsigned short port, const std::string& target,
           std::vector<std::pair<std::string, std::string>> headers = {});

// Writes raw bytes and reads until the server closes or the time-out passes; returns what came back.
std::string RawExchange(unsigned short port, const std::string& bytes,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Status code of the first answer in a raw response text ("HTTP/1.1 413 ..."), 0 when none.
int RawStatus(const std::string& raw);

// A server on a free loopback port running the engine; stops in its destructor.
class TestServer {
 public:
  explicit TestServer(std::shared_ptr<platform::web::WebEngine> engine,
                      platform::web::HttpServerOptions options = {});
  unsigned short port() const { return port_; }
  platform::web::HttpServer& server() { return *server_; }

 private:
  std::shared_ptr<platform::web::WebEngine> engine_;
  std::unique_ptr<platform::web::HttpServer> server_;
  unsigned short port_ = 0;
};

// A fresh temporary folder, removed in the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);

}  // namespace webtest
