// The listeners: opening the acceptors of a binding and accepting its connections, and the bookkeeping of the
// connection slots they hand out.
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/v6_only.hpp>

#include <stdexcept>

#include "platform/web/HttpServerImpl.h"

namespace platform::web {

namespace {

using SharePort = net::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

// Opens and binds an acceptor; listening comes once every acceptor of the binding is bound.
void Bind(Acceptor& acceptor, const tcp::endpoint& endpoint, bool share, boost::system::error_code& ec) {
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec && endpoint.address().is_v6()) acceptor.set_option(net::ip::v6_only(true), ec);
  if (!ec && share) acceptor.set_option(SharePort(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
}

}  // namespace

struct HttpServer::Impl::Newcomer {
  Newcomer(Socket& socket, Listener& from, std::string peer)
      : context(&socket.get_executor().context()), listener(&from), address(std::move(peer)) {
    boost::system::error_code ec;
    protocol = socket.local_endpoint(ec).protocol();
    if (!ec) descriptor = socket.release(ec);
    if (ec) socket.close(ec);
  }
  ~Newcomer() {
    if (descriptor >= 0) ::close(descriptor);
  }
  Newcomer(const Newcomer&) = delete;
  Newcomer& operator=(const Newcomer&) = delete;
  net::io_context* context;
  Listener* listener;
  std::string address;
  tcp protocol = tcp::v4();
  int descriptor = -1;
};

void HttpServer::Impl::Listen(const Binding& binding) {
  std::string address = binding.address.empty() ? "0.0.0.0" : binding.address;
  std::string where = address + ":" + std::to_string(binding.port);
  boost::system::error_code ec;
  auto ip = net::ip::make_address(address, ec);
  if (ec) throw std::runtime_error("Invalid address " + where + ": " + ec.message());
  tcp::endpoint endpoint(ip, binding.port);

  // The first acceptor binds without sharing, so a port that anything else listens on (another
  // instance of this server too) fails the start as it always did. Only once it holds the port is
  // the port opened to this server's other acceptors.
  std::vector<std::unique_ptr<Listener>> group;
  group.push_back(std::make_unique<Listener>(*iocs_[0]));
  Bind(group[0]->acceptor, endpoint, false, ec);
  if (ec) throw std::runtime_error("Could not bind socket " + where + ": " + ec.message());
  endpoint.port(group[0]->acceptor.local_endpoint().port());
  boost::system::error_code shareError;
  if (iocs_.size() > 1) group[0]->acceptor.set_option(SharePort(true), shareError);
  for (std::size_t i = 1; i < iocs_.size() && !shareError; ++i) {
    auto listener = std::make_unique<Listener>(*iocs_[i]);
    Bind(listener->acceptor, endpoint, true, shareError);
    if (!shareError) group.push_back(std::move(listener));
  }
  if (shareError) {
    group.resize(1);
    boost::system::error_code ignored;
    group[0]->acceptor.set_option(SharePort(false), ignored);
    group[0]->spread = iocs_.size() > 1;
  }
  for (auto& listener : group) {
    listener->acceptor.listen(options_.listenBacklog, ec);
    if (ec) throw std::runtime_error("Could not bind socket " + where + ": " + ec.message());
    listener->binding = &binding;
    listener->tls = options_.tls.enabled && binding.tls;
    listener->port = endpoint.port();
  }
  for (auto& listener : group) listeners_.push_back(std::move(listener));
  boundPorts_.push_back(endpoint.port());
}

void HttpServer::Impl::Accept(Listener* listener) {
  // The peer's address comes with the accept, saving a query per connection.
  listener->acceptor.async_accept(listener->peer, [this, listener](boost::system::error_code ec, Socket accepted) {
    if (ec == net::error::operation_aborted || !listener->acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or a similar passing fault: wait a moment instead of spinning.
      listener->retryTimer.expires_after(std::chrono::milliseconds(50));
      listener->retryTimer.async_wait([this, listener](boost::system::error_code timerError) {
        if (!timerError) Accept(listener);
      });
      return;
    }
    Socket socket = std::move(accepted);
    if (listener->spread) {
      // The descriptor moves to the next I/O context: an accept whose socket belonged to another context
      // would outlive it when the server is torn down.
      net::io_context& target = *iocs_[nextIoc_++ % iocs_.size()];
      Socket moved(target.get_executor());
      boost::system::error_code moveError;
      auto protocol = socket.local_endpoint(moveError).protocol();
      int descriptor = moveError ? -1 : socket.release(moveError);
      if (!moveError) moved.assign(protocol, descriptor, moveError);
      if (moveError) {
        if (descriptor >= 0 && !moved.is_open()) ::close(descriptor);
        return Accept(listener);
      }
      socket = std::move(moved);
    }
    boost::system::error_code ignored;
    // Answers go out as header and body writes; Nagle would hold the second one for the client's ACK.
    socket.set_option(tcp::no_delay(true), ignored);
    std::string address = listener->peer.address().to_string();
    std::shared_ptr<StoppableConnection> givesWay;
    switch (Admit(address, givesWay)) {
      case Admission::Admitted: StartSession(std::move(socket), *listener, std::move(address)); break;
      case Admission::Waits:
        AskToGiveWay(std::move(givesWay), std::make_shared<Newcomer>(socket, *listener, std::move(address)));
        break;
      case Admission::Refused: socket.close(ignored); break;
    }
    Accept(listener);
  });
}

HttpServer::Impl::Admission HttpServer::Impl::Admit(const std::string& address,
                                                    std::shared_ptr<StoppableConnection>& givesWay) {
  std::lock_guard lock(slotsMutex_);
  const bool capped = options_.maxConnectionsPerAddress != 0 && !uncapped_.count(address);
  if (capped) {
    auto held = perAddress_.find(address);
    if (held != perAddress_.end() && held->second >= options_.maxConnectionsPerAddress) return Admission::Refused;
  }
  // Counted from here: a newcomer that waits for a slot holds its place, so each takes the slot of another.
  if (options_.maxConnections != 0 && admitted_ >= options_.maxConnections) {
    givesWay = TakeOldestIdle();
    if (!givesWay) return Admission::Refused;
  }
  ++admitted_;
  if (capped) ++perAddress_[address];
  return givesWay ? Admission::Waits : Admission::Admitted;
}

// A walk from the oldest: under a flood of idle connections the first one fits. A connection that was asked is
// passed over until it is no longer served, or, a body that keeps the rate, until it may fall behind.
std::shared_ptr<StoppableConnection> HttpServer::Impl::TakeOldestIdle() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  for (StoppableConnection* slot = oldestSlot_; slot; slot = slot->newerSlot) {
    // Read before it is taken: a walk past busy connections writes none of them.
    if (!slot->mayGiveWay.load(std::memory_order_relaxed) || slot->givesWayFrom.load() > now ||
        !slot->mayGiveWay.exchange(false))
      continue;
    if (auto connection = slot->slotSelf.lock()) return connection;
  }
  return nullptr;
}

void HttpServer::Impl::AskToGiveWay(std::shared_ptr<StoppableConnection> connection,
                                    std::shared_ptr<Newcomer> newcomer) {
  Executor executor = connection->ConnectionExecutor();
  net::post(executor, [this, connection = std::move(connection), newcomer = std::move(newcomer)]() mutable {
    if (connection->GiveWay()) {
      Socket socket(newcomer->context->get_executor());
      boost::system::error_code ec;
      if (newcomer->descriptor >= 0) socket.assign(newcomer->protocol, newcomer->descriptor, ec);
      if (newcomer->descriptor >= 0 && !ec) {
        newcomer->descriptor = -1;
        return StartSession(std::move(socket), *newcomer->listener, std::move(newcomer->address));
      }
    } else {
      std::shared_ptr<StoppableConnection> next;
      {
        std::lock_guard lock(slotsMutex_);
        next = TakeOldestIdle();
      }
      if (next) return AskToGiveWay(std::move(next), std::move(newcomer));
    }
    Leave(nullptr, newcomer->address);
  });
}

void HttpServer::Impl::Enlist(const std::shared_ptr<StoppableConnection>& connection) {
  std::lock_guard lock(slotsMutex_);
  connection->slotSelf = connection;
  connection->olderSlot = newestSlot_;
  (newestSlot_ ? newestSlot_->newerSlot : oldestSlot_) = connection.get();
  newestSlot_ = connection.get();
  connection->slotListed = true;
  ++openConnections_;
}

void HttpServer::Impl::Leave(StoppableConnection* connection, const std::string& address) {
  std::lock_guard lock(slotsMutex_);
  if (connection && connection->slotListed) {
    (connection->olderSlot ? connection->olderSlot->newerSlot : oldestSlot_) = connection->newerSlot;
    (connection->newerSlot ? connection->newerSlot->olderSlot : newestSlot_) = connection->olderSlot;
    connection->slotListed = false;
    --openConnections_;
  }
  if (admitted_ > 0) --admitted_;
  auto held = perAddress_.find(address);
  if (held != perAddress_.end() && --held->second == 0) perAddress_.erase(held);
}

void HttpServer::Impl::StartSession(Socket socket, Listener& listener, std::string clientAddress) {
  const RequestHandler& handler = listener.binding->handler ? listener.binding->handler : handler_;
  if (listener.tls)
    RunTlsSession(std::move(socket), *sslContext_, *this, handler, listener.port, std::move(clientAddress));
  else
    RunPlainSession(std::move(socket), *this, handler, listener.port, std::move(clientAddress));
}

}  // namespace platform::web
