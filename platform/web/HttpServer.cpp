#include "platform/web/HttpServer.h"

#include <boost/asio/ssl.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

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
  stopping_ = false;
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

void HttpServer::Impl::Stop() {
  std::lock_guard lock(lifecycleMutex_);
  if (iocs_.empty()) return;
  stopping_ = true;
  running_ = false;
  workGuards_.clear();
  for (auto& ioc : iocs_) ioc->stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  for (auto& listener : listeners_) {
    boost::system::error_code ignored;
    listener->acceptor.close(ignored);
  }
  // Handlers still running finish; what they post back lands in the stopped io_context and is
  // destroyed with it, closing their connections.
  if (workers_) workers_->join();
  workers_.reset();
  listeners_.clear();
  boundPorts_.clear();
  iocs_.clear();
  sslContext_.reset();
}

HttpServer::HttpServer(HttpServerOptions options, RequestHandler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Start() { impl_->Start(); }
void HttpServer::Stop() { impl_->Stop(); }
bool HttpServer::Running() const { return impl_->running_; }

std::vector<unsigned short> HttpServer::BoundPorts() const {
  std::lock_guard lock(impl_->lifecycleMutex_);
  return impl_->boundPorts_;
}

std::size_t HttpServer::OpenConnections() const { return impl_->openConnections_.load(); }
std::size_t HttpServer::BodyBytesInFlight() const { return impl_->bodyBytes_.load(); }

}  // namespace platform::web
