// The TLS connection: all but its file answers (HttpTlsSessionFile.cpp).
#include "platform/web/HttpTlsSession.h"

#include <openssl/ssl.h>

namespace platform::web {

TlsSession::TlsSession(Socket&& socket, ssl::context& context, HttpServer::Impl& server, const RequestHandler& handler,
                       unsigned short port, std::string clientAddress)
    : Session(server, handler, port, true, socket.get_executor(), std::move(clientAddress)),
      stream_(std::move(socket), context) {}

void TlsSession::Run() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    self->SetDeadline(self->server_.options_.handshakeTimeout);
    self->stream_.async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
      if (ec) return self->Close();
      self->DoRead();
    });
  });
}

void TlsSession::Close() {
  beast::error_code ec;
  stream_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
  stream_.next_layer().close(ec);
}

// Our close_notify goes out in any case. A client that asked to close and sent nothing more is not waited
// for to answer it: the shutdown counts its side as closed already, as it does for a plain connection.
void TlsSession::GracefulClose() {
  if (NothingLeftToRead()) SSL_set_shutdown(stream_.native_handle(), SSL_RECEIVED_SHUTDOWN);
  SetDeadline(std::chrono::seconds(2));
  stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->Close(); });
}

void RunTlsSession(Socket socket, ssl::context& context, HttpServer::Impl& server, const RequestHandler& handler,
                   unsigned short port, std::string clientAddress) {
  auto session =
      std::make_shared<TlsSession>(std::move(socket), context, server, handler, port, std::move(clientAddress));
  if (!server.Track(session)) return session->Close();  // the server stops
  server.Enlist(session);
  session->Run();
}

}  // namespace platform::web
