#include "platform/web/HttpServer.h"

#include <boost/asio/ssl.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>
#include <thread>

#include "platform/web/HttpServerImpl.h"

namespace platform::web {

namespace {

std::string OpenSslError() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

}  // namespace

void HttpServer::Impl::Start() {
  std::lock_guard lock(lifecycleMutex_);
  if (running_) return;
  if (options_.bindings.empty()) throw std::runtime_error("No binding to listen on");
  {
    std::lock_guard connectionsLock(connectionsMutex_);
    stopping_ = false;
  }
  for (std::size_t i = 0; i < options_.ioThreads; ++i) iocs_.push_back(std::make_unique<net::io_context>(1));

  try {
    if (options_.tls.enabled) {
      const TlsOptions& tls = options_.tls;
      sslContext_ = std::make_unique<ssl::context>(ssl::context::tls_server);
      SSL_CTX* native = sslContext_->native_handle();
      if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
          SSL_CTX_set_max_proto_version(native, TLS1_2_VERSION) != 1)
        throw std::runtime_error("Cannot restrict TLS to version 1.2: " + OpenSslError());
      sslContext_->set_options(ssl::context::default_workarounds | ssl::context::no_compression |
                               ssl::context::single_dh_use);
      // Always a callback: without one OpenSSL asks on the terminal and a service would hang at start.
      auto callback = tls.keyPassword;
      sslContext_->set_password_callback(
          [callback](std::size_t, ssl::context::password_purpose) { return callback ? callback() : std::string(); });
      boost::system::error_code ec;
      sslContext_->use_certificate_chain_file(tls.certificateFile, ec);
      if (ec)
        throw std::runtime_error("Cannot load the certificate file \"" + tls.certificateFile + "\": " + ec.message());
      sslContext_->use_private_key_file(tls.privateKeyFile, ssl::context::pem, ec);
      if (ec) throw std::runtime_error("Cannot load the key file \"" + tls.privateKeyFile + "\": " + ec.message());
      if (SSL_CTX_check_private_key(native) != 1)
        throw std::runtime_error("The key file \"" + tls.privateKeyFile + "\" does not match the certificate");
      if (!tls.rootCertificateFile.empty()) {
        sslContext_->load_verify_file(tls.rootCertificateFile, ec);
        if (ec)
          throw std::runtime_error("Cannot load the root certificate file \"" + tls.rootCertificateFile +
                                   "\": " + ec.message());
      }
      if (tls.verifyPeer) {
        sslContext_->set_verify_mode(ssl::verify_peer | ssl::verify_client_once);
        // The library's own verdict stands; a client without a certificate passes (no fail_if_no_peer_cert).
        sslContext_->set_verify_callback([](bool preverified, ssl::verify_context&) { return preverified; });
      }
    }

    for (const Binding& binding : options_.bindings) Listen(binding);
  } catch (...) {
    for (auto& listener : listeners_) {
      boost::system::error_code ignored;
      listener->acceptor.close(ignored);
    }
    listeners_.clear();
    boundPorts_.clear();
    sslContext_.reset();
    iocs_.clear();
    throw;
  }

  workers_ = std::make_unique<net::thread_pool>(options_.workerThreads);
  for (auto& ioc : iocs_) workGuards_.push_back(net::make_work_guard(*ioc));
  for (auto& listener : listeners_) Accept(listener.get());
  for (auto& ioc : iocs_) threads_.emplace_back([context = ioc.get()] { context->run(); });
  running_ = true;
}

bool HttpServer::Impl::NotifyConnections(void (StoppableConnection::*call)(), std::chrono::milliseconds limit) {
  std::vector<std::shared_ptr<StoppableConnection>> open;
  {
    std::lock_guard lock(connectionsMutex_);
    for (auto& [raw, weak] : connections_)
      if (auto connection = weak.lock()) open.push_back(std::move(connection));
  }
  stopNotices_ += open.size();
  for (auto& connection : open) {
    Executor executor = connection->ConnectionExecutor();
    net::post(executor, [this, connection = std::move(connection), call] {
      ((*connection).*call)();
      --stopNotices_;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (stopNotices_ > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return stopNotices_ == 0;
}

bool HttpServer::Impl::Stop(std::chrono::milliseconds grace) {
  std::lock_guard lock(lifecycleMutex_);
  if (iocs_.empty()) return true;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  {
    std::lock_guard connectionsLock(connectionsMutex_);
    stopping_ = true;
  }
  running_ = false;
  // No new connections: each acceptor is closed on its own thread; the kernel refuses what comes after.
  for (auto& listener : listeners_) {
    net::post(listener->acceptor.get_executor(), [listener = listener.get()] {
      boost::system::error_code ignored;
      listener->acceptor.close(ignored);
      listener->retryTimer.cancel();
    });
  }
  // Idle connections close; requests under way go on and are counted. The stop then waits until each of them
  // has written its answer, or until the grace period is over.
  bool answeredAll = NotifyConnections(&StoppableConnection::OnServerStop,
                                       std::max<std::chrono::milliseconds>(grace, std::chrono::seconds(1)));
  while (stopWaits_ > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  answeredAll = answeredAll && stopWaits_ == 0;
  // What is still open closes now: connections that linger after their last answer, and those whose request
  // the grace period cut.
  NotifyConnections(&StoppableConnection::OnServerCut, std::chrono::seconds(2));
  // A handler still running finishes; its answer finds its connection closed, and what it handed over to be
  // sent (a temporary file) is removed all the same.
  if (workers_) workers_->join();
  workGuards_.clear();
  for (auto& ioc : iocs_) ioc->stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  workers_.reset();
  // Requests still in their caller's line (their connection cut before it could withdraw them) hold their
  // connection: it goes now, while its I/O context still exists.
  if (callerShare_) callerShare_->Clear();
  listeners_.clear();
  boundPorts_.clear();
  iocs_.clear();
  sslContext_.reset();
  stopWaits_ = 0;
  stopNotices_ = 0;
  {
    // Newcomers that waited for a slot when the I/O contexts ended left their count behind.
    std::lock_guard slotsLock(slotsMutex_);
    admitted_ = 0;
    perAddress_.clear();
  }
  return answeredAll;
}

HttpServer::HttpServer(HttpServerOptions options, RequestHandler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Start() { impl_->Start(); }
bool HttpServer::Stop(std::chrono::milliseconds grace) { return impl_->Stop(grace); }
bool HttpServer::Running() const { return impl_->running_; }

std::vector<unsigned short> HttpServer::BoundPorts() const {
  std::lock_guard lock(impl_->lifecycleMutex_);
  return impl_->boundPorts_;
}

std::size_t HttpServer::OpenConnections() const { return impl_->openConnections_.load(); }
std::size_t HttpServer::BodyBytesInFlight() const { return impl_->bodyBytes_.bytes.load(); }

}  // namespace platform::web
