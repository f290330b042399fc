// The TLS connection: handshake first (within the handshake time-out), TLS shutdown at the end.
#include <boost/beast/ssl.hpp>

#include "platform/web/HttpSession.h"

namespace platform::web {

namespace {

class TlsSession : public Session<TlsSession>, public std::enable_shared_from_this<TlsSession> {
 public:
  TlsSession(tcp::socket&& socket, ssl::context& context, HttpServer::Impl& server, const RequestHandler& handler,
             unsigned short port)
      : Session(server, handler, port, true), stream_(std::move(socket), context) {}
  beast::ssl_stream<beast::tcp_stream>& Stream() { return stream_; }
  void Run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      beast::get_lowest_layer(self->stream_).expires_after(self->server_.options_.handshakeTimeout);
      self->stream_.async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
        if (ec) return self->Close();
        self->DoRead();
      });
    });
  }
  void Close() {
    beast::error_code ec;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(stream_).socket().close(ec);
  }
  void GracefulClose() {
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->Close(); });
  }

 private:
  beast::ssl_stream<beast::tcp_stream> stream_;
};

}  // namespace

void RunTlsSession(tcp::socket socket, ssl::context& context, HttpServer::Impl& server, const RequestHandler& handler,
                   unsigned short port) {
  std::make_shared<TlsSession>(std::move(socket), context, server, handler, port)->Run();
}

}  // namespace platform::web
