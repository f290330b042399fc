// The listener: accepting connections on a binding and spreading them over the I/O contexts.
#include <unistd.h>

#include "platform/web/HttpServerImpl.h"

namespace platform::web {

void HttpServer::Impl::Accept(Listener* listener) {
  // Accept on the listener's own context, then hand the descriptor to the next I/O context: an accept
  // whose socket belonged to another context would outlive it when the server is torn down.
  listener->acceptor.async_accept([this, listener](boost::system::error_code ec, tcp::socket accepted) {
    if (ec == net::error::operation_aborted || !listener->acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or a similar passing fault: wait a moment instead of spinning.
      listener->retryTimer.expires_after(std::chrono::milliseconds(50));
      listener->retryTimer.async_wait([this, listener](boost::system::error_code timerError) {
        if (!timerError) Accept(listener);
      });
      return;
    }
    net::io_context& target = *iocs_[nextIoc_++ % iocs_.size()];
    tcp::socket socket(target);
    boost::system::error_code moveError;
    auto protocol = accepted.local_endpoint(moveError).protocol();
    int descriptor = moveError ? -1 : accepted.release(moveError);
    if (!moveError) socket.assign(protocol, descriptor, moveError);
    if (moveError) {
      if (descriptor >= 0 && !socket.is_open()) ::close(descriptor);
      return Accept(listener);
    }
    boost::system::error_code ignored;
    // Answers go out as header and body writes; Nagle would hold the second one for the client's ACK.
    socket.set_option(tcp::no_delay(true), ignored);
    if (options_.maxConnections != 0 && openConnections_.load() >= options_.maxConnections) {
      socket.close(ignored);
    } else {
      StartSession(std::move(socket), *listener);
    }
    Accept(listener);
  });
}

void HttpServer::Impl::StartSession(tcp::socket socket, Listener& listener) {
  const RequestHandler& handler = listener.binding->handler ? listener.binding->handler : handler_;
  if (listener.tls) RunTlsSession(std::move(socket), *sslContext_, *this, handler, listener.port);
  else RunPlainSession(std::move(socket), *this, handler, listener.port);
}

}  // namespace platform::web
