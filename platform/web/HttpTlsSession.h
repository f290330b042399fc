// The TLS connection: handshake first (within the handshake time-out), TLS shutdown at the end. Its file answers
// are compiled in HttpTlsSessionFile.cpp, the rest in HttpTlsSession.cpp: over the TLS stream each half is heavy
// enough to be worth compiling beside the other, so what the file answers use of the session is declared here
// and defined there.
#pragma once

#include <boost/beast/ssl.hpp>

#include "platform/web/HttpSession.h"

namespace platform::web {

class TlsSession : public Session<TlsSession>, public std::enable_shared_from_this<TlsSession> {
 public:
  TlsSession(Socket&& socket, ssl::context& context, HttpServer::Impl& server, const RequestHandler& handler,
             unsigned short port, std::string clientAddress);
  beast::ssl_stream<Socket>& Stream() { return stream_; }
  void Run();
  void Close();
  void GracefulClose();

 private:
  beast::ssl_stream<Socket> stream_;
};

extern template bool Session<TlsSession>::SendFile(WebResponse& answer, std::unique_ptr<PendingAnswer>& pending);

}  // namespace platform::web
