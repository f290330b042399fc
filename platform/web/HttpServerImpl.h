// Inside the HTTP server: the state the listener, the sessions and the server share. Only the server's own
// units include this; the listener, the session template and the plain and TLS sessions each compile alone.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/Cores.h"
#include "platform/web/CallerShare.h"
#include "platform/web/HttpServer.h"
#include "platform/web/RequestMemory.h"

namespace platform::web {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;
// Sockets, acceptors and timers bound to their io_context's own executor: no type-erased executor to copy
// and destroy on every asynchronous step.
using Executor = net::io_context::executor_type;
using Socket = net::basic_stream_socket<tcp, Executor>;
using Acceptor = net::basic_socket_acceptor<tcp, Executor>;
using Timer =
    net::basic_waitable_timer<std::chrono::steady_clock, net::wait_traits<std::chrono::steady_clock>, Executor>;

// A connection as the server's stop sees it. Both calls run on the connection's own I/O thread.
class StoppableConnection {
 public:
  virtual ~StoppableConnection() = default;
  virtual Executor ConnectionExecutor() = 0;
  // The server stops: a connection that waits for a request closes; one with a request under way (its first
  // bytes read, its handler running or its answer being written) is counted into the requests the stop waits
  // for, answers with "Connection: close" and closes.
  virtual void OnServerStop() = 0;
  // The stop waits no longer: the connection closes now, whatever it does.
  virtual void OnServerCut() = 0;
  // A new connection needs the slot: a connection not being served (in its handshake, waiting for a request, still
  // sending its head, or its body behind the minimum rate) closes (true); one whose request is being handled or
  // answered, or whose body keeps the rate, stays (false).
  virtual bool GiveWay() = 0;

  // The server's bookkeeping of the slots, guarded by its slotsMutex_: the connections in the order they came.
  std::weak_ptr<StoppableConnection> slotSelf;
  StoppableConnection* olderSlot = nullptr;
  StoppableConnection* newerSlot = nullptr;
  bool slotListed = false;
  // Set by the connection on its own thread: true while it is not being served (it may find itself served after all
  // when asked to give way), false while a request of it is handled or answered. A body being read may give way
  // only from givesWayFrom on (steady-clock ticks): the moment it falls behind the minimum rate, as far as the
  // connection last looked.
  std::atomic<bool> mayGiveWay{true};
  std::atomic<std::chrono::steady_clock::rep> givesWayFrom{
      std::chrono::steady_clock::time_point::min().time_since_epoch().count()};
};

class HttpServer::Impl {
 public:
  Impl(HttpServerOptions options, RequestHandler handler) : options_(std::move(options)), handler_(std::move(handler)) {
    const unsigned cores = platform::usableCores();
    if (options_.ioThreads == 0) options_.ioThreads = cores;
    if (options_.workerThreads == 0) options_.workerThreads = std::max<std::size_t>(8, 4 * cores);
    if (options_.callerSharePercent > 0 && options_.callerSharePercent < 100) {
      const std::size_t share = std::max<std::size_t>(1, options_.workerThreads * options_.callerSharePercent / 100);
      const std::size_t line = options_.callerLine > 0 ? options_.callerLine : std::max<std::size_t>(8, 4 * share);
      callerShare_ = std::make_unique<CallerShare>(share, line);
    }
    for (const std::string& address : options_.uncappedAddresses) {
      boost::system::error_code ec;
      auto parsed = net::ip::make_address(address, ec);
      uncapped_.insert(ec ? address : parsed.to_string());
    }
  }

  void Start();
  bool Stop(std::chrono::milliseconds grace);

  // Connections register once they run and leave when they end, so that a stop reaches them. False (nothing
  // registered) once the server stops: the connection is closed at once.
  bool Track(const std::shared_ptr<StoppableConnection>& connection) {
    std::lock_guard lock(connectionsMutex_);
    if (stopping_) return false;
    connections_.emplace(connection.get(), connection);
    return true;
  }
  void Untrack(StoppableConnection* connection) {
    std::lock_guard lock(connectionsMutex_);
    connections_.erase(connection);
  }

  // The slots. Admit counts a new connection from `address` before its session is made (Admitted), or refuses it:
  // its address holds its share already, or every slot is taken and no connection may give way. When every slot
  // is taken but one may give way (givesWay), the new connection Waits until it has (AskToGiveWay). Enlist puts a
  // running session in the order of the slots and counts it open; Leave, from its destructor, gives its slot back.
  enum class Admission { Admitted, Waits, Refused };
  Admission Admit(const std::string& address, std::shared_ptr<StoppableConnection>& givesWay);
  void Enlist(const std::shared_ptr<StoppableConnection>& connection);
  void Leave(StoppableConnection* connection, const std::string& address);
  // A connection accepted while every slot was taken; it holds the descriptor alone (no socket of an I/O context
  // that might end before it) and closes it unless it gets a slot.
  struct Newcomer;
  // Asks `connection`, on its own thread, to give way to the newcomer, then the next that may, until one did and
  // the newcomer's session starts; when none may, the newcomer is closed.
  void AskToGiveWay(std::shared_ptr<StoppableConnection> connection, std::shared_ptr<Newcomer> newcomer);

  // The caller a request counts for in callerShare_ (HttpServerOptions::callerOf).
  std::string CallerOf(const WebRequest& request) const {
    if (options_.callerOf) {
      try {
        std::string caller = options_.callerOf(request);
        if (!caller.empty()) return caller;
      } catch (...) {
        // counted by its address, as a request without a caller of its own
      }
    }
    return request.clientAddress;
  }

  // A request's share of bodyMemoryLimit, counted in bodyBytes_.
  std::shared_ptr<RequestMemory> NewRequestMemory() {
    return std::make_shared<RequestMemory>(bodyBytes_, options_.bodyMemoryLimit);
  }

  // One acceptor of a binding. Each I/O context has its own acceptor on every binding (one port shared
  // by SO_REUSEPORT), so the kernel spreads new connections over the threads and each is accepted on
  // the context it will live on. Where the port cannot be shared, one acceptor hands its connections
  // round the contexts instead (spread).
  struct Listener {
    explicit Listener(net::io_context& ioc) : acceptor(ioc.get_executor()), retryTimer(ioc.get_executor()) {}
    Acceptor acceptor;
    Timer retryTimer;
    const Binding* binding = nullptr;
    bool tls = false;
    bool spread = false;
    unsigned short port = 0;
    tcp::endpoint peer;  // filled by the accept in progress
  };

  // Opens the acceptors of one binding; throws std::runtime_error naming it.
  void Listen(const Binding& binding);
  void Accept(Listener* listener);
  // Hands an accepted connection to a new session of its kind, which runs until the connection ends.
  void StartSession(Socket socket, Listener& listener, std::string clientAddress);
  // The oldest connection that may give way now, its flag taken; null when none may. Under slotsMutex_.
  std::shared_ptr<StoppableConnection> TakeOldestIdle();
  // Runs `call` on every registered connection, each on its own thread; returns once all of them ran it, or
  // after `limit`. False when some had not.
  bool NotifyConnections(void (StoppableConnection::*call)(), std::chrono::milliseconds limit);

  HttpServerOptions options_;
  RequestHandler handler_;
  // One io_context per I/O thread: a connection lives on one of them and needs no strand, and the
  // threads do not contend for one reactor.
  std::vector<std::unique_ptr<net::io_context>> iocs_;
  std::atomic<std::size_t> nextIoc_{0};
  std::unique_ptr<ssl::context> sslContext_;
  std::unique_ptr<net::thread_pool> workers_;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> workGuards_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<unsigned short> boundPorts_;  // one per binding, in their order
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> openConnections_{0};
  BodyMemoryCount bodyBytes_;
  std::unique_ptr<CallerShare> callerShare_;  // null: no share per caller
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::mutex lifecycleMutex_;
  std::mutex connectionsMutex_;  // guards connections_ and the change of stopping_ to true
  std::unordered_map<StoppableConnection*, std::weak_ptr<StoppableConnection>> connections_;
  std::atomic<std::size_t> stopWaits_{0};    // requests under way that the stop waits for
  std::atomic<std::size_t> stopNotices_{0};  // notices of the stop not yet run by their connection

  // The slots; slotsMutex_ guards what follows and the slot fields of every connection.
  std::mutex slotsMutex_;
  std::size_t admitted_ = 0;
  std::unordered_map<std::string, std::size_t> perAddress_;  // only while there is a per-address cap
  std::unordered_set<std::string> uncapped_;                 // uncappedAddresses, in the form the accept gives
  StoppableConnection* oldestSlot_ = nullptr;
  StoppableConnection* newestSlot_ = nullptr;
};

// A new plain or TLS session on an accepted socket (HttpPlainSession.cpp, HttpTlsSession.cpp).
// clientAddress: the peer's address as text, as the accept reported it.
void RunPlainSession(Socket socket, HttpServer::Impl& server, const RequestHandler& handler, unsigned short port,
                     std::string clientAddress);
void RunTlsSession(Socket socket, ssl::context& context, HttpServer::Impl& server, const RequestHandler& handler,
                   unsigned short port, std::string clientAddress);

}  // namespace platform::web
