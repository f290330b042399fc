#include "platform/web/HttpServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "platform/web/Router.h"
#include "platform/web/WebRender.h"

namespace platform::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;

namespace {

std::string OpenSslError() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

void ParseQuery(std::string_view query, std::vector<std::pair<std::string, std::string>>& out) {
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(QueryDecode(item), std::string());
    } else {
      out.emplace_back(QueryDecode(item.substr(0, eq)), QueryDecode(item.substr(eq + 1)));
    }
  }
}

// The answer being written, kept alive until the write has finished. afterSend runs once the
// response (and with it an open file) is gone, whether the write succeeded or the connection died.
struct PendingAnswer {
  std::shared_ptr<void> response;
  std::function<void()> afterSend;
  ~PendingAnswer() {
    response.reset();
    if (afterSend) {
      try {
        afterSend();
      } catch (...) {
      }
    }
  }
};

}  // namespace

class HttpServer::Impl {
 public:
  Impl(HttpServerOptions options, RequestHandler handler)
      : options_(std::move(options)), handler_(std::move(handler)) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (options_.ioThreads == 0) options_.ioThreads = cores;
    if (options_.workerThreads == 0) options_.workerThreads = std::max<std::size_t>(8, 4 * cores);
  }

  void Start();
  void Stop();

  struct Listener {
    explicit Listener(net::io_context& ioc) : acceptor(ioc), retryTimer(ioc) {}
    tcp::acceptor acceptor;
    net::steady_timer retryTimer;
    const Binding* binding = nullptr;
    bool tls = false;
    unsigned short port = 0;
  };

  void Accept(Listener* listener);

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
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> openConnections_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::mutex lifecycleMutex_;
};

namespace {

// One connection. Derived is PlainSession or TlsSession and provides Stream() and GracefulClose().
template <class Derived>
class Session {
 public:
  Session(HttpServer::Impl& server, const RequestHandler& handler, unsigned short localPort, bool secure)
      : server_(server), handler_(handler), localPort_(localPort), secure_(secure) {
    ++server_.openConnections_;
  }
  ~Session() { --server_.openConnections_; }

 protected:
  Derived& Self() { return static_cast<Derived&>(*this); }

  void DoRead() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options_.headerLimit));
    parser_->body_limit(server_.options_.bodyLimit);
    beast::get_lowest_layer(Self().Stream()).expires_after(server_.options_.readTimeout);
    http::async_read(Self().Stream(), buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnRead, Self().shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof || ec == ssl::error::stream_truncated) {
      return Self().Close();
    }
    if (ec == http::error::header_limit) return SendError(431, "Request header fields too large");
    if (ec == http::error::body_limit) return SendError(413, "Payload too large");
    if (ec) return SendError(400, "Bad request");

    auto context = std::make_shared<WebContext>();
    if (!FillRequest(context->request())) return SendError(400, "Bad request");
    keepAlive_ = parser_->get().keep_alive() && server_.options_.keepAlive;
    isHead_ = parser_->get().method() == http::verb::head;
    parser_.reset();

    if (server_.options_.runInline && server_.options_.runInline(context->request())) {
      RunHandler(*context);
      return Write(*context);
    }
    auto self = Self().shared_from_this();
    net::post(*server_.workers_, [self, context] {
      self->RunHandler(*context);
      auto& stream = self->Self().Stream();
      net::post(beast::get_lowest_layer(stream).get_executor(), [self, context] { self->Write(*context); });
    });
  }

  void RunHandler(WebContext& context) {
    try {
      handler_(context);
    } catch (const std::exception& e) {
      RenderError(context.response(), 500, e.what());
    } catch (...) {
      RenderError(context.response(), 500, "Unknown error");
    }
  }

  bool FillRequest(WebRequest& request) {
    auto& message = parser_->get();
    request.method = std::string(message.method_string());
    std::string_view target(message.target().data(), message.target().size());
    std::size_t question = target.find('?');
    std::string_view rawPath = target.substr(0, question);
    if (rawPath.empty() || rawPath.front() != '/') return false;
    auto decoded = PercentDecode(rawPath);
    if (!decoded || decoded->find('\0') != std::string::npos) return false;
    request.rawPath = std::string(rawPath);
    request.path = std::move(*decoded);
    if (question != std::string_view::npos) {
      request.rawQuery = std::string(target.substr(question + 1));
      ParseQuery(request.rawQuery, request.query);
    }
    for (const auto& field : message) {
      std::string name(field.name_string());
      std::string value(field.value());
      auto it = request.headers.find(name);
      if (it == request.headers.end()) {
        request.headers.emplace(std::move(name), std::move(value));
      } else {
        it->second += ", " + value;
      }
    }
    request.body = std::move(message.body());
    beast::error_code ec;
    auto remote = beast::get_lowest_layer(Self().Stream()).socket().remote_endpoint(ec);
    if (!ec) request.clientAddress = remote.address().to_string();
    request.localPort = localPort_;
    request.secure = secure_;
    return true;
  }

  template <class Response>
  void SetFields(Response& response, const WebResponse& answer) {
    response.result(static_cast<unsigned>(answer.status));
    if (!answer.reason.empty()) response.reason(answer.reason);
    for (const auto& [name, value] : answer.headers) response.set(name, value);
    if (!answer.contentType.empty() && !answer.headers.count("Content-Type"))
      response.set(http::field::content_type, answer.contentType);
    response.keep_alive(keepAlive_ && !server_.stopping_);
  }

  void Write(WebContext& context) {
    WebResponse& answer = context.response();
    auto pending = std::make_unique<PendingAnswer>();
    pending->afterSend = std::move(answer.afterSend);
    if (!answer.filePath.empty()) {
      http::file_body::value_type file;
      beast::error_code ec;
      file.open(answer.filePath.c_str(), beast::file_mode::scan, ec);
      if (ec) {
        RenderError(answer, 404, "File not found");
      } else if (isHead_) {
        auto response = std::make_shared<http::response<http::empty_body>>();
        SetFields(*response, answer);
        response->content_length(file.size());
        return Send(std::move(response), std::move(pending));
      } else {
        auto response = std::make_shared<http::response<http::file_body>>();
        SetFields(*response, answer);
        response->body() = std::move(file);
        response->prepare_payload();
        return Send(std::move(response), std::move(pending));
      }
    }
    auto response = std::make_shared<http::response<http::string_body>>();
    SetFields(*response, answer);
    if (isHead_) {
      response->content_length(answer.body.size());
    } else {
      response->body() = std::move(answer.body);
      response->prepare_payload();
    }
    Send(std::move(response), std::move(pending));
  }

  template <class Response>
  void Send(std::shared_ptr<Response> response, std::unique_ptr<PendingAnswer> pending) {
    pending_ = std::move(pending);
    pending_->response = response;
    bool close = response->need_eof();
    beast::get_lowest_layer(Self().Stream()).expires_after(server_.options_.writeTimeout);
    // HEAD answers carry a Content-Length but no body: write only the header then.
    if (isHead_) {
      auto serializer = std::make_shared<http::response_serializer<typename Response::body_type>>(*response);
      serializer->split(true);
      http::async_write_header(Self().Stream(), *serializer,
                               [self = Self().shared_from_this(), serializer, close](beast::error_code ec, std::size_t n) {
                                 self->OnWrite(close, ec, n);
                               });
      return;
    }
    http::async_write(Self().Stream(), *response,
                      beast::bind_front_handler(&Session::OnWrite, Self().shared_from_this(), close));
  }

  void OnWrite(bool close, beast::error_code ec, std::size_t) {
    pending_.reset();
    if (ec) return Self().Close();
    if (close || server_.stopping_) return Self().GracefulClose();
    DoRead();
  }

  // Answers a request that cannot be served and closes: after a limit error the rest of the request
  // is unread, so the connection cannot carry another one.
  void SendError(int status, const std::string& message) {
    keepAlive_ = false;
    isHead_ = false;
    parser_.reset();
    WebContext context;
    RenderError(context.response(), status, message);
    Write(context);
  }

  HttpServer::Impl& server_;
  const RequestHandler& handler_;
  unsigned short localPort_;
  bool secure_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::unique_ptr<PendingAnswer> pending_;
  bool keepAlive_ = false;
  bool isHead_ = false;
};

class PlainSession : public Session<PlainSession>, public std::enable_shared_from_this<PlainSession> {
 public:
  PlainSession(tcp::socket&& socket, HttpServer::Impl& server, const RequestHandler& handler, unsigned short port)
      : Session(server, handler, port, false), stream_(std::move(socket)) {}
  beast::tcp_stream& Stream() { return stream_; }
  void Run() {
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&PlainSession::DoRead, shared_from_this()));
  }
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }
  // Half-close and read what the client still sends, so that our last answer is not lost to a reset.
  void GracefulClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    Drain();
  }

 private:
  void Drain() {
    stream_.expires_after(std::chrono::seconds(2));
    stream_.async_read_some(net::buffer(drain_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }
  beast::tcp_stream stream_;
  char drain_[4096];
};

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

void HttpServer::Impl::Accept(Listener* listener) {
  // Accept on the listener's own context, then hand the descriptor to the next I/O context: an accept
  // whose socket belonged to another context would outlive it when the server is torn down.
  listener->acceptor.async_accept([this, listener](beast::error_code ec, tcp::socket accepted) {
    if (ec == net::error::operation_aborted || !listener->acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or a similar passing fault: wait a moment instead of spinning.
      listener->retryTimer.expires_after(std::chrono::milliseconds(50));
      listener->retryTimer.async_wait([this, listener](beast::error_code timerError) {
        if (!timerError) Accept(listener);
      });
      return;
    }
    net::io_context& target = *iocs_[nextIoc_++ % iocs_.size()];
    tcp::socket socket(target);
    beast::error_code moveError;
    auto protocol = accepted.local_endpoint(moveError).protocol();
    int descriptor = moveError ? -1 : accepted.release(moveError);
    if (!moveError) socket.assign(protocol, descriptor, moveError);
    if (moveError) {
      if (descriptor >= 0 && !socket.is_open()) ::close(descriptor);
      return Accept(listener);
    }
    beast::error_code ignored;
    // Answers go out as header and body writes; Nagle would hold the second one for the client's ACK.
    socket.set_option(tcp::no_delay(true), ignored);
    if (options_.maxConnections != 0 && openConnections_.load() >= options_.maxConnections) {
      socket.close(ignored);
    } else {
      const RequestHandler& handler = listener->binding->handler ? listener->binding->handler : handler_;
      if (listener->tls) {
        std::make_shared<TlsSession>(std::move(socket), *sslContext_, *this, handler, listener->port)->Run();
      } else {
        std::make_shared<PlainSession>(std::move(socket), *this, handler, listener->port)->Run();
      }
    }
    Accept(listener);
  });
}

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
      sslContext_->set_password_callback([callback](std::size_t, ssl::context::password_purpose) {
        return callback ? callback() : std::string();
      });
      beast::error_code ec;
      sslContext_->use_certificate_chain_file(tls.certificateFile, ec);
      if (ec) throw std::runtime_error("Cannot load the certificate file \"" + tls.certificateFile + "\": " + ec.message());
      sslContext_->use_private_key_file(tls.privateKeyFile, ssl::context::pem, ec);
      if (ec) throw std::runtime_error("Cannot load the key file \"" + tls.privateKeyFile + "\": " + ec.message());
      if (SSL_CTX_check_private_key(native) != 1)
        throw std::runtime_error("The key file \"" + tls.privateKeyFile + "\" does not match the certificate");
      if (!tls.rootCertificateFile.empty()) {
        sslContext_->load_verify_file(tls.rootCertificateFile, ec);
        if (ec)
          throw std::runtime_error("Cannot load the root certificate file \"" + tls.rootCertificateFile + "\": " + ec.message());
      }
      if (tls.verifyPeer) {
        sslContext_->set_verify_mode(ssl::verify_peer | ssl::verify_client_once);
        // The library's own verdict stands; a client without a certificate passes (no fail_if_no_peer_cert).
        sslContext_->set_verify_callback([](bool preverified, ssl::verify_context&) { return preverified; });
      }
    }

    for (const Binding& binding : options_.bindings) {
      auto listener = std::make_unique<Listener>(*iocs_[listeners_.size() % iocs_.size()]);
      listener->binding = &binding;
      listener->tls = options_.tls.enabled && binding.tls;
      std::string address = binding.address.empty() ? "0.0.0.0" : binding.address;
      std::string where = address + ":" + std::to_string(binding.port);
      beast::error_code ec;
      auto ip = net::ip::make_address(address, ec);
      if (ec) throw std::runtime_error("Invalid address " + where + ": " + ec.message());
      tcp::endpoint endpoint(ip, binding.port);
      auto& acceptor = listener->acceptor;
      acceptor.open(endpoint.protocol(), ec);
      if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
      if (!ec && ip.is_v6()) acceptor.set_option(net::ip::v6_only(true), ec);
      if (!ec) acceptor.bind(endpoint, ec);
      if (!ec) acceptor.listen(options_.listenBacklog, ec);
      if (ec) throw std::runtime_error("Could not bind socket " + where + ": " + ec.message());
      listener->port = acceptor.local_endpoint().port();
      listeners_.push_back(std::move(listener));
    }
  } catch (...) {
    for (auto& listener : listeners_) {
      beast::error_code ignored;
      listener->acceptor.close(ignored);
    }
    listeners_.clear();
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
    beast::error_code ignored;
    listener->acceptor.close(ignored);
  }
  // Handlers still running finish; what they post back lands in the stopped io_context and is
  // destroyed with it, closing their connections.
  if (workers_) workers_->join();
  workers_.reset();
  listeners_.clear();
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
  std::vector<unsigned short> ports;
  for (const auto& listener : impl_->listeners_) ports.push_back(listener->port);
  return ports;
}

std::size_t HttpServer::OpenConnections() const { return impl_->openConnections_.load(); }

}  // namespace platform::web
