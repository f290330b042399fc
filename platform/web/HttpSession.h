// One HTTP/1.1 connection of the server: reading a request within the limits, running the handler (on the
// worker pool, or inline), writing the answer (string or file body, HEAD without body), keep-alive and
// time-outs. The plain and TLS sessions derive from it, each in a unit of its own.
#pragma once

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/web/HttpServerImpl.h"
#include "platform/web/Router.h"
#include "platform/web/WebRender.h"

namespace platform::web {

namespace beast = boost::beast;
namespace http = beast::http;

inline void ParseQuery(std::string_view query, std::vector<std::pair<std::string, std::string>>& out) {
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

inline constexpr std::size_t kTrimAfterAnswerBytes = 4u << 20;

// The answer being written, kept alive until the write has finished. afterSend runs once the
// response (and with it an open file) is gone, whether the write succeeded or the connection died.
// The memory the answer's text holds of the request memory bound goes with it.
struct PendingAnswer {
  std::shared_ptr<void> response;
  std::function<void()> afterSend;
  std::shared_ptr<RequestMemory> memory;  // the request's, while it counts the answer
  ~PendingAnswer() {
    response.reset();
    if (memory) {
      const std::size_t held = memory->Held();
      memory->Release();
      // As after a large body (Session::ReleaseBody): the freed text goes back to the system.
      if (held >= kTrimAfterAnswerBytes) ::malloc_trim(0);
    }
    if (afterSend) {
      try {
        afterSend();
      } catch (...) {}
    }
  }
};

// A request's context. When it goes without its answer having been handed to the connection (the connection was
// cut while the handler ran, the server was torn down before the answer could be written), the answer's afterSend
// runs all the same: a temporary file made for the answer never outlives its request.
inline std::shared_ptr<WebContext> NewRequestContext() {
  return std::shared_ptr<WebContext>(new WebContext, [](WebContext* context) {
    std::function<void()> afterSend = std::move(context->response().afterSend);
    delete context;
    if (afterSend) {
      try {
        afterSend();
      } catch (...) {}
    }
  });
}

// One connection. Derived is PlainSession or TlsSession and provides Stream(), Close() and GracefulClose().
template <class Derived>
class Session : public StoppableConnection {
 public:
  Session(HttpServer::Impl& server, const RequestHandler& handler, unsigned short localPort, bool secure,
          const Executor& executor, std::string clientAddress)
      : server_(server),
        handler_(handler),
        localPort_(localPort),
        secure_(secure),
        timer_(executor),
        clientAddress_(std::move(clientAddress)) {}
  ~Session() {
    ReleaseBody();
    StopWaitDone();
    server_.Untrack(this);
    server_.Leave(this, clientAddress_);
  }

  Executor ConnectionExecutor() override { return timer_.get_executor(); }

  void OnServerStop() override {
    if (closing_) return;
    // Idle: no byte of a request yet, neither in the buffer nor taken by the parser (a request line, or whole
    // header lines, leave nothing in the buffer once parsed).
    if (waitingForRequest_ && buffer_.size() == 0 && !(parser_ && parser_->got_some())) return Self().Close();
    if (!stopCounted_) {
      stopCounted_ = true;
      ++server_.stopWaits_;
    }
  }
  void OnServerCut() override {
    if (waitingTicket_ != 0) {
      server_.callerShare_->Withdraw(waitingCaller_, std::exchange(waitingTicket_, 0));
      waitingContext_.reset();
    }
    closing_ = true;
    Self().Close();
  }
  bool GiveWay() override {
    if (closing_) return false;
    if (!waitingForRequest_ && !(readingBody_ && BodyBehind())) {
      // A body that keeps the rate may be asked again once it could have fallen behind.
      if (readingBody_ && server_.options_.minBodyBytesPerSecond != 0) OfferSlotFrom(BodyBehindFrom());
      return false;
    }
    closing_ = true;
    Self().Close();
    return true;
  }

 protected:
  using Clock = std::chrono::steady_clock;

  Derived& Self() { return static_cast<Derived&>(*this); }

  // The time-out of what the connection waits for now (a request, the writing of an answer, the handshake,
  // the close). Moving the deadline does not touch the timer: the timer is armed only when it is not yet
  // running or must fire earlier, and on firing it follows a deadline that moved on. A busy connection thus
  // sets no kernel timer per request. When the deadline passes, Close() ends the pending operation (a body that
  // came too slowly is answered 408 first).
  void SetDeadline(Clock::duration after) { SetDeadlineAt(Clock::now() + after); }
  void SetDeadlineAt(Clock::time_point at) {
    deadline_ = at;
    if (!timerArmed_ || deadline_ < timerAt_) ArmTimer();
  }
  // Nothing is waited for (a handler is running).
  void ClearDeadline() { deadline_ = Clock::time_point::max(); }

  void ArmTimer() {
    timerArmed_ = true;
    timerAt_ = deadline_;
    timer_.expires_at(deadline_);
    timer_.async_wait([weak = std::weak_ptr<Derived>(Self().shared_from_this())](beast::error_code ec) {
      if (ec) return;  // re-armed, or the connection is gone
      if (auto self = weak.lock()) self->OnTimer();
    });
  }

  void OnTimer() {
    timerArmed_ = false;
    if (deadline_ == Clock::time_point::max()) return;
    const auto now = Clock::now();
    if (waitingTicket_ != 0 && now >= deadline_) return TurnNotCome();
    if (now < deadline_) return ArmTimer();
    if (readingBody_ && !bodyTooSlow_ && server_.options_.minBodyBytesPerSecond != 0) {
      // The body's time grows with each byte that came: the deadline moves on with it.
      const auto whole = requestBegan_ + server_.options_.readTimeout;
      const auto paced = BodyDeadline();
      if (now < std::min(whole, paced)) return SetDeadlineAt(std::min(whole, paced));
      if (paced <= whole) return BodyTooSlow();
    }
    Self().Close();
  }

  // The body came slower than the minimum rate: the read waiting for it is cancelled, and its end answers 408.
  // Should that read have ended before (its end on the way), the next one answers so; should the connection go
  // quiet all the same, it closes after two seconds.
  void BodyTooSlow() {
    bodyTooSlow_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(Self().Stream()).cancel(ec);
    SetDeadline(std::chrono::seconds(2));
  }

  // Bytes of the body being read that came so far: those parsed and those still in the buffer.
  std::size_t BodyReceived() const { return parser_->get().body().size() + buffer_.size(); }
  // The time one byte of a body may take at the least rate.
  Clock::duration PerBodyBytes(std::size_t bytes) const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(bytes) / static_cast<double>(server_.options_.minBodyBytesPerSecond)));
  }
  // When the body is due to have come more than it did: the grace and a second for each minimum rate that came.
  Clock::time_point BodyDeadline() const {
    return bodyBegan_ + server_.options_.bodyRateGrace + PerBodyBytes(BodyReceived());
  }
  // When the body falls behind the minimum rate, counted from the end of its head.
  Clock::time_point BodyBehindFrom() const { return bodyBegan_ + PerBodyBytes(BodyReceived()); }
  bool BodyBehind() const { return server_.options_.minBodyBytesPerSecond != 0 && Clock::now() >= BodyBehindFrom(); }
  // The connection may give way to a new one from `at` on.
  void OfferSlotFrom(Clock::time_point at) {
    givesWayFrom.store(at.time_since_epoch().count());
    mayGiveWay.store(true);
  }

  // The first line of the request being read is in: taken by the parser already (it takes the line once it is
  // whole), or whole in the buffer. Empty lines before it do not count.
  bool RequestLineIn() const {
    if (parser_ && !parser_->get().target().empty()) return true;
    const auto data = buffer_.data();
    const char* text = static_cast<const char*>(data.data());
    std::size_t start = 0;
    while (start < data.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
    return start < data.size() && std::memchr(text + start, '\n', data.size() - start) != nullptr;
  }

  // The stop no longer waits for this connection's request.
  void StopWaitDone() {
    if (!stopCounted_) return;
    stopCounted_ = false;
    --server_.stopWaits_;
  }

  void DoRead() {
    waitingForRequest_ = true;
    readingBody_ = false;
    bodyTooSlow_ = false;
    requestRead_ = false;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options_.headerLimit));
    parser_->body_limit(server_.options_.bodyLimit);
    // One time-out for the whole request, headers and body; a shorter one for its first line, from now on, and
    // one for its head, from its first byte on.
    OfferSlotFrom(Clock::time_point::min());
    requestBegan_ = Clock::now();
    const auto lineTimeout = server_.options_.requestLineTimeout;
    awaitingLine_ = lineTimeout.count() > 0 && lineTimeout < server_.options_.readTimeout;
    headStarted_ = buffer_.size() != 0;  // a request that came behind the last one
    headBegan_ = requestBegan_;
    SetDeadlineAt(HeadDeadline());
    ParseHead();
  }

  // The head is read here rather than by beast's read of a header, so that each piece of it is seen as it comes:
  // its first byte starts the head's time-out, its first line ends the line's.
  void ParseHead() {
    if (buffer_.size() != 0) {
      beast::error_code ec;
      buffer_.consume(parser_->put(buffer_.data(), ec));
      if (ec != http::error::need_more) return OnHeader(ec, 0);
      HeadComing();
    }
    Self().Stream().async_read_some(buffer_.prepare(beast::read_size(buffer_, 65536)),
                                    beast::bind_front_handler(&Session::OnHeadPiece, Self().shared_from_this()));
  }

  void OnHeadPiece(beast::error_code ec, std::size_t bytes) {
    buffer_.commit(bytes);
    if (ec == net::error::eof) {
      // A head cut short is a bad request; a connection closed between requests just ends.
      ec = http::error::end_of_stream;
      if (parser_->got_some()) parser_->put_eof(ec);
    }
    if (ec) return OnHeader(ec, 0);
    ParseHead();
  }

  // Part of the head is in and more is needed.
  void HeadComing() {
    if (!headStarted_) {
      headStarted_ = true;
      headBegan_ = Clock::now();
    }
    if (awaitingLine_ && RequestLineIn()) awaitingLine_ = false;
    SetDeadlineAt(HeadDeadline());
  }

  // The earliest of the bounds on the head being read: the whole request's, its first line's while that is not in,
  // its own from its first byte on.
  Clock::time_point HeadDeadline() const {
    const HttpServerOptions& options = server_.options_;
    Clock::time_point at = requestBegan_ + options.readTimeout;
    if (awaitingLine_) at = std::min(at, requestBegan_ + options.requestLineTimeout);
    if (headStarted_ && options.requestHeadTimeout.count() > 0)
      at = std::min(at, headBegan_ + options.requestHeadTimeout);
    return at;
  }

  // Answers a failed read; false when there was none.
  bool ReadFailed(beast::error_code ec) {
    if (!ec) return false;
    if (bodyTooSlow_) {
      SendError(408, "Request timeout");
    } else if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
               ec == net::error::connection_reset || ec == net::error::eof || ec == ssl::error::stream_truncated) {
      Self().Close();
    } else if (ec == http::error::header_limit) {
      SendError(431, "Request header fields too large");
    } else if (ec == http::error::body_limit) {
      SendError(413, "Payload too large");
    } else {
      SendError(400, "Bad request");
    }
    return true;
  }

  // The headers are in: the request is checked before a byte of its body is read or kept.
  void OnHeader(beast::error_code ec, std::size_t) {
    waitingForRequest_ = false;
    mayGiveWay.store(false);
    // The body has what is left of the read time-out.
    awaitingLine_ = false;
    headStarted_ = false;
    deadline_ = requestBegan_ + server_.options_.readTimeout;
    if (ReadFailed(ec)) return;
    auto context = NewRequestContext();
    if (!FillRequest(context->request())) return SendError(400, "Bad request");
    clientCloses_ = !parser_->get().keep_alive();
    keepAlive_ = !clientCloses_ && server_.options_.keepAlive;
    isHead_ = parser_->get().method() == http::verb::head;

    // A request without a body has nothing to spare: it goes the whole way at once.
    if (server_.options_.checkHeaders && &handler_ == &server_.handler_ && !parser_->is_done()) {
      bool answered = true;
      try {
        answered = server_.options_.checkHeaders(*context);
      } catch (...) {
        RenderError(context->response(), 500, "Unknown error");
      }
      if (answered) {
        // The unread body leaves the connection unusable for another request.
        keepAlive_ = false;
        parser_.reset();
        return Write(*context);
      }
    }
    if (parser_->is_done()) return OnBody(std::move(context), {}, 0);

    std::size_t bytes = server_.options_.bodyLimit;
    if (auto length = parser_->content_length()) bytes = static_cast<std::size_t>(*length);
    std::size_t bound = server_.options_.bodyMemoryLimit;
    chunkedLimit_ = 0;
    if (bound != 0 && !parser_->content_length()) {
      // A chunked body cannot say its size: it is counted as it grows (ReadChunkedBody), never past the bound.
      chunkedLimit_ = std::min(bytes, bound);
      parser_->body_limit(chunkedLimit_);
      bytes = 0;
    }
    if (bound != 0 && bytes > bound) return SendError(413, "Payload too large");
    // The handler counts what it builds from the body against the same share (a parse of it as JSON).
    memory_ = server_.NewRequestMemory();
    context->setMemory(memory_);
    if (!ReserveBodyBytes(bytes)) return SendError(503, "Server busy, please retry later", true);
    reservedBodyBytes_ = bytes;
    // The room for the first piece of a chunked body: no room at all answers as a full bound always did.
    if (chunkedLimit_ != 0 && !GrowChunkedBody()) return SendError(503, "Server busy, please retry later", true);
    BodyBegins();
    if (ExpectsContinue()) {
      // The client holds the body back until it hears that the request got past the checks above.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return net::async_write(Self().Stream(), net::buffer(kContinue.data(), kContinue.size()),
                              [self = Self().shared_from_this(), context](beast::error_code ec, std::size_t) mutable {
                                if (ec) return self->Close();
                                self->ReadBody(std::move(context));
                              });
    }
    ReadBody(std::move(context));
  }

  // "Expect: 100-continue" of an HTTP/1.1 request; an HTTP/1.0 client cannot ask for it.
  bool ExpectsContinue() const {
    const auto& message = parser_->get();
    if (message.version() < 11) return false;
    auto expect = message[http::field::expect];
    while (!expect.empty() && (expect.front() == ' ' || expect.front() == '\t')) expect.remove_prefix(1);
    while (!expect.empty() && (expect.back() == ' ' || expect.back() == '\t')) expect.remove_suffix(1);
    return beast::iequals(expect, "100-continue");
  }

  // From the end of the head the body must come at the minimum rate; until it falls behind, it keeps its slot.
  void BodyBegins() {
    readingBody_ = true;
    bodyBegan_ = Clock::now();
    if (server_.options_.minBodyBytesPerSecond == 0) return;
    SetDeadlineAt(std::min(deadline_, BodyDeadline()));
    OfferSlotFrom(BodyBehindFrom());
  }

  void ReadBody(std::shared_ptr<WebContext> context) {
    if (bodyTooSlow_) return SendError(408, "Request timeout");
    if (chunkedLimit_ != 0) return ReadChunkedBody(std::move(context));
    http::async_read(Self().Stream(), buffer_, *parser_,
                     beast::bind_front_handler(&Session::OnBody, Self().shared_from_this(), std::move(context)));
  }

  // The most one read adds to a body: what the buffer holds already and one read into it (beast reads at
  // most 64 KiB at a time).
  std::size_t NextPiece() const { return buffer_.size() + 65536; }

  // A chunked body is read piece by piece. Before each piece the body gets room for it, counted against the
  // bound before it is allocated, so the string never grows on its own and the count is what it holds.
  void ReadChunkedBody(std::shared_ptr<WebContext> context) {
    http::async_read_some(Self().Stream(), buffer_, *parser_,
                          [self = Self().shared_from_this(), context](beast::error_code ec, std::size_t n) mutable {
                            self->OnChunkedPiece(std::move(context), ec, n);
                          });
  }

  void OnChunkedPiece(std::shared_ptr<WebContext> context, beast::error_code ec, std::size_t n) {
    if (ec || parser_->is_done()) return OnBody(std::move(context), ec, n);
    if (bodyTooSlow_) return SendError(408, "Request timeout");
    if (!GrowChunkedBody()) return SendError(503, "Server busy, please retry later", true);
    ReadChunkedBody(std::move(context));
  }

  // Makes room for the next piece of a chunked body: half as much again as it holds (so the copies stay few),
  // at least one piece, at most its limit; false when the bound has no room for that now. Growth the string
  // made on its own (it cannot, as long as NextPiece holds) is counted as well.
  bool GrowChunkedBody() {
    std::string& body = parser_->get().body();
    if (body.capacity() > reservedBodyBytes_) {
      if (!ReserveBodyBytes(body.capacity() - reservedBodyBytes_)) return false;
      reservedBodyBytes_ = body.capacity();
    }
    if (body.capacity() - body.size() >= NextPiece()) return true;
    const std::size_t wanted =
        std::min(std::max(body.size() + NextPiece(), body.capacity() + body.capacity() / 2), chunkedLimit_);
    // At its limit the parser refuses the piece that would pass it (413) before the string grows.
    if (wanted <= body.capacity()) return true;
    if (wanted > reservedBodyBytes_) {
      if (!ReserveBodyBytes(wanted - reservedBodyBytes_)) return false;
      reservedBodyBytes_ = wanted;
    }
    // reserve() may round up to twice what it held, past the count: a new string of exactly the counted size
    // takes the body instead.
    std::string grown;
    grown.reserve(wanted);
    grown.append(body);
    body.swap(grown);
    return true;
  }

  void OnBody(std::shared_ptr<WebContext> context, beast::error_code ec, std::size_t) {
    readingBody_ = false;
    mayGiveWay.store(false);
    if (ReadFailed(ec)) return;
    ClearDeadline();
    requestRead_ = true;
    context->request().body = std::move(parser_->get().body());
    parser_.reset();

    if (server_.options_.runInline && server_.options_.runInline(context->request())) {
      RunHandler(*context);
      return Write(*context);
    }
    if (!server_.callerShare_) return RunOnWorker(Self().shared_from_this(), std::move(context), {});
    // The caller's share of the workers: beyond it the request waits in his line, without a worker.
    std::string caller = server_.CallerOf(context->request());
    std::uint64_t ticket = 0;
    auto start = [self = Self().shared_from_this(), context, caller]() mutable {
      RunOnWorker(std::move(self), std::move(context), std::move(caller));
    };
    switch (server_.callerShare_->Enter(caller, std::move(start), ticket)) {
      case CallerShare::Turn::Now: return;
      case CallerShare::Turn::Later:
        waitingTicket_ = ticket;
        waitingCaller_ = std::move(caller);
        waitingContext_ = std::move(context);
        return SetDeadline(server_.options_.callerWait);
      case CallerShare::Turn::Refused: return AnswerBusy(*context);
    }
  }

  // Hands the request to the worker pool; from any thread. `caller`: the caller whose share it holds, if any.
  static void RunOnWorker(std::shared_ptr<Derived> self, std::shared_ptr<WebContext> context, std::string caller) {
    auto& workers = *self->server_.workers_;
    net::post(workers, [self = std::move(self), context = std::move(context), caller = std::move(caller)]() mutable {
      const std::size_t pagesBefore = ThreadFreshPages();
      self->RunHandler(*context);
      // The worker is free: the caller's next waiting request may have it.
      if (!caller.empty()) self->server_.callerShare_->Leave(caller);
      const bool tookMuch = (ThreadFreshPages() - pagesBefore) * PageSize() >= kTrimAfterFreshBytes;
      Executor executor = beast::get_lowest_layer(self->Stream()).get_executor();
      net::post(executor, [self = std::move(self), context = std::move(context)] { self->Write(*context); });
      // glibc keeps what a request freed in the arena of the worker that ran it, up to the trim threshold at
      // the top of that arena and without bound below it; one large export leaves tens of MiB there, and each
      // worker has an arena of its own. Once a request took that much fresh memory from the system, it goes
      // back (while the answer is being written). Requests that reuse what their worker holds take almost none
      // and keep it.
      if (tookMuch) ::malloc_trim(0);
    });
  }

  // The request waited in its caller's line as long as it may: when it is still there, it is answered busy; when
  // it started meanwhile, its handler runs and nothing is waited for until its answer.
  void TurnNotCome() {
    const std::uint64_t ticket = std::exchange(waitingTicket_, 0);
    std::shared_ptr<WebContext> context = std::move(waitingContext_);
    ClearDeadline();
    if (server_.callerShare_->Withdraw(waitingCaller_, ticket)) AnswerBusy(*context);
  }

  // A request that finds no worker of its caller's share in time; the connection stays (the body is read).
  void AnswerBusy(WebContext& context) {
    RenderError(context.response(), 503, "Server busy, please retry later");
    context.response().setHeader("Retry-After", "1");
    Write(context);
  }

  // Pages the calling thread has touched for the first time since it started (its minor page faults): memory
  // the allocator took fresh from the system on its behalf.
  static std::size_t ThreadFreshPages() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<std::size_t>(usage.ru_minflt);
  }
  static std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
  }
  static constexpr std::size_t kTrimAfterFreshBytes = 16u << 20;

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
    request.clientAddress = clientAddress_;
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
    readingBody_ = false;
    mayGiveWay.store(false);
    // A request that waited in its caller's line has had its turn.
    waitingTicket_ = 0;
    waitingContext_.reset();
    // The handler is done with the body: its memory goes now, before the count of it.
    std::string().swap(context.request().body);
    std::shared_ptr<RequestMemory> answerMemory = ReleaseBody();
    WebResponse& answer = context.response();
    auto pending = std::make_unique<PendingAnswer>();
    pending->afterSend = std::move(answer.afterSend);
    pending->memory = std::move(answerMemory);
    if (!answer.filePath.empty() && SendFile(answer, pending)) return;
    SendText(answer, std::move(pending));
  }

  // Starts writing an answer from a file; false, with the answer turned into an error, when the file cannot be
  // opened. Defined in HttpSessionFile.h: the file body's writer over the stream is the heaviest template code
  // of the server, so a session kind may instantiate it in a unit of its own.
  bool SendFile(WebResponse& answer, std::unique_ptr<PendingAnswer>& pending);
  // OnWrite, which the file answers reach through this pointer rather than by name: by name, a unit with the
  // file answers alone would compile the whole session again (OnWrite reads the next request).
  void (Session::*const written_)(bool, beast::error_code, std::size_t) = &Session::OnWrite;
  template <class Response>
  void Send(std::shared_ptr<Response> response, std::unique_ptr<PendingAnswer> pending);

  // An answer held in memory: the header block is written into a buffer the connection keeps, and goes out
  // with the body in one gathered write.
  void SendText(WebResponse& answer, std::unique_ptr<PendingAnswer> pending) {
    const unsigned status = static_cast<unsigned>(answer.status);
    // These never carry a body, nor a length.
    const bool bodiless = status / 100 == 1 || status == 204 || status == 304;
    const bool close = !keepAlive_ || server_.stopping_;
    std::string& head = head_;
    head.assign("HTTP/1.1 ");
    head += std::to_string(status);
    head += ' ';
    if (answer.reason.empty()) {
      auto reason = http::obsolete_reason(static_cast<http::status>(status));
      head.append(reason.data(), reason.size());
    } else {
      AppendHeaderText(head, answer.reason);
    }
    head += "\r\n";
    bool typeSet = false;
    for (const auto& [name, value] : answer.headers) {
      if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Connection") ||
          beast::iequals(name, "Transfer-Encoding"))
        continue;
      typeSet = typeSet || beast::iequals(name, "Content-Type");
      AppendField(head, name, value);
    }
    if (!typeSet && !answer.contentType.empty()) AppendField(head, "Content-Type", answer.contentType);
    if (!bodiless) AppendField(head, "Content-Length", std::to_string(answer.bodySize()));
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    if (isHead_ || bodiless) {
      answer.body.clear();
      answer.sharedBody.reset();
    }
    body_ = std::move(answer.body);
    // A shared body is sent from where it is kept, not copied; it stays alive until the write is done.
    if (body_.empty()) sharedBody_ = std::move(answer.sharedBody);

    pending_ = std::move(pending);
    SetDeadline(server_.options_.writeTimeout);
    const std::string& sent = sharedBody_ ? *sharedBody_ : body_;
    const std::array<net::const_buffer, 2> buffers{net::buffer(head_), net::buffer(sent)};
    net::async_write(Self().Stream(), buffers,
                     beast::bind_front_handler(&Session::OnWrite, Self().shared_from_this(), close));
  }

  // Header text never takes a line break from a value: it would end the field and start another.
  // One pass over the bytes: a search for either of two bytes would look each byte up in the pair.
  static void AppendHeaderText(std::string& head, std::string_view text) {
    const std::size_t start = head.size();
    head.append(text.data(), text.size());
    for (std::size_t i = start; i < head.size(); ++i) {
      if (head[i] == '\r' || head[i] == '\n') head[i] = ' ';
    }
  }
  static void AppendField(std::string& head, std::string_view name, std::string_view value) {
    AppendHeaderText(head, name);
    head += ": ";
    AppendHeaderText(head, value);
    head += "\r\n";
  }

  void OnWrite(bool close, beast::error_code ec, std::size_t) {
    // The text goes before the count of it (the pending answer's).
    body_ = std::string();
    sharedBody_.reset();
    pending_.reset();
    StopWaitDone();
    if (ec) {
      closing_ = true;
      return Self().Close();
    }
    if (close || server_.stopping_) {
      closing_ = true;
      return Self().GracefulClose();
    }
    DoRead();
  }

  // Answers a request that cannot be served and closes: after a limit error the rest of the request
  // is unread, so the connection cannot carry another one.
  void SendError(int status, const std::string& message, bool retryLater = false) {
    keepAlive_ = false;
    isHead_ = false;
    parser_.reset();
    WebContext context;
    RenderError(context.response(), status, message);
    if (retryLater) context.response().setHeader("Retry-After", "1");
    Write(context);
  }

  // The client asked to close after the request it sent whole, and sent nothing after it (a client that
  // asks to close sends no further request): closing now loses nothing, and the connection need not wait
  // for the client's side to close.
  bool NothingLeftToRead() const { return requestRead_ && clientCloses_ && buffer_.size() == 0; }

  // Counts bytes of the body's text in the request's share of the bound; false (nothing counted) when they do not
  // fit now.
  bool ReserveBodyBytes(std::size_t bytes) { return memory_->Take(bytes) == platform::MemoryTake::Taken; }

  // The request's body and what was built from it are gone: their count goes. The answer's share stays counted
  // with the memory returned, until the answer has been sent.
  std::shared_ptr<RequestMemory> ReleaseBody() {
    if (!memory_) return nullptr;
    const std::size_t held = std::max(memory_->Held(), reservedBodyBytes_);
    memory_->ReleaseBody();
    std::shared_ptr<RequestMemory> answer;
    if (memory_->Held() != 0) answer = memory_;
    memory_.reset();
    // glibc keeps freed blocks below its mmap threshold (at most 32 MiB) in the arena of the thread that
    // freed them, and a body passes through many of those sizes as it grows: after a large body they are
    // handed back, so the process returns near its idle size.
    if (held >= kTrimAfterBodyBytes) ::malloc_trim(0);
    reservedBodyBytes_ = 0;
    return answer;
  }
  static constexpr std::size_t kTrimAfterBodyBytes = 4u << 20;

  HttpServer::Impl& server_;
  const RequestHandler& handler_;
  unsigned short localPort_;
  bool secure_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::unique_ptr<PendingAnswer> pending_;
  bool keepAlive_ = false;
  bool isHead_ = false;
  std::shared_ptr<RequestMemory> memory_;          // the request's share of the server's body memory bound
  std::size_t reservedBodyBytes_ = 0;              // of it, what the body's text holds
  std::size_t chunkedLimit_ = 0;                   // the most a chunked body being read may hold; 0: not such a body
  std::string head_;                               // header block of the answer being written
  std::string body_;                               // its body, when it is held in memory
  std::shared_ptr<const std::string> sharedBody_;  // or a body shared with other answers
  Timer timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point timerAt_;
  bool timerArmed_ = false;
  bool requestRead_ = false;       // the request being answered was read to its end
  bool clientCloses_ = false;      // its client asked to close the connection after it
  bool waitingForRequest_ = true;  // between requests (or before the first), or reading a request's head
  bool readingBody_ = false;       // reading a request's body
  bool bodyTooSlow_ = false;       // which came slower than the minimum rate: it is answered 408
  bool closing_ = false;           // the last answer is written (or the connection failed): it closes
  bool stopCounted_ = false;       // counted into the requests the server's stop waits for
  std::string clientAddress_;

  // The request waiting in its caller's line for a worker (CallerShare): its place (0: none waits), its caller and
  // its context, kept for the busy answer should its wait run out.
  std::uint64_t waitingTicket_ = 0;
  std::string waitingCaller_;
  std::shared_ptr<WebContext> waitingContext_;

  // When the connection began to wait for the request being read, and whether its deadline is still the one of
  // the request's first line (which ends before the read time-out); when the first byte of its head came, and
  // when its head ended and its body began.
  Clock::time_point requestBegan_;
  bool awaitingLine_ = false;
  bool headStarted_ = false;
  Clock::time_point headBegan_;
  Clock::time_point bodyBegan_;
};

}  // namespace platform::web
