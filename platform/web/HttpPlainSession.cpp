// The plain-HTTP connection.
#include "platform/web/HttpSessionFile.h"

namespace platform::web {

namespace {

class PlainSession : public Session<PlainSession>, public std::enable_shared_from_this<PlainSession> {
 public:
  PlainSession(Socket&& socket, HttpServer::Impl& server, const RequestHandler& handler, unsigned short port,
               std::string clientAddress)
      : Session(server, handler, port, false, socket.get_executor(), std::move(clientAddress)),
        socket_(std::move(socket)) {}
  Socket& Stream() { return socket_; }
  void Run() {
    net::dispatch(socket_.get_executor(), beast::bind_front_handler(&PlainSession::DoRead, shared_from_this()));
  }
  void Close() {
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }
  // Half-close and read what the client still sends, so that our last answer is not lost to a reset;
  // for two seconds at most, so that a client still sending a refused body cannot keep the connection.
  // A client that sent nothing more is closed at once.
  void GracefulClose() {
    if (NothingLeftToRead()) {
      beast::error_code ec;
      socket_.close(ec);
      return;
    }
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    SetDeadline(std::chrono::seconds(2));
    Drain();
  }

 private:
  void Drain() {
    socket_.async_read_some(net::buffer(drain_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }
  Socket socket_;
  char drain_[4096];
};

}  // namespace

void RunPlainSession(Socket socket, HttpServer::Impl& server, const RequestHandler& handler, unsigned short port,
                     std::string clientAddress) {
  auto session = std::make_shared<PlainSession>(std::move(socket), server, handler, port, std::move(clientAddress));
  if (!server.Track(session)) return session->Close();  // the server stops
  server.Enlist(session);
  session->Run();
}

}  // namespace platform::web
