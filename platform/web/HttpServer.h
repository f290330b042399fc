// The HTTP/1.1 server: asynchronous I/O on a few threads, each accepting on its own socket of every
// binding, request handlers on a bounded worker pool (they may block on the database), keep-alive,
// time-outs on every read and write, a bound on the time of a request's head and a minimum rate of its body, a cap
// on open connections (when all are taken, the oldest one not being served gives way to a new one) and on those of
// one address, header and body limits (431/413), a bound
// on the memory all request bodies being read or served may take together (503 while it is used up), a
// check of each request before its body is read ("100 Continue" once it passed), optional TLS 1.2.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/WebContext.h"

namespace platform::web {

using RequestHandler = std::function<void(WebContext&)>;

struct Binding {
  std::string address;      // "127.0.0.1", "::1", "0.0.0.0"; empty: every IPv4 address
  unsigned short port = 0;  // 0: a free port chosen by the system (see HttpServer::BoundPorts)
  bool tls = true;          // speaks TLS when the server has TLS options; false: plain HTTP
  RequestHandler handler;   // answers this binding's requests instead of the server's handler
};

struct TlsOptions {
  bool enabled = false;
  std::string certificateFile;      // PEM certificate chain
  std::string privateKeyFile;       // PEM key, possibly encrypted
  std::string rootCertificateFile;  // CA file for client certificates; empty: none
  // Password of an encrypted key. Called while starting; the text is not kept by the server.
  std::function<std::string()> keyPassword;
  // Ask clients once per connection for a certificate; one that is sent must verify, none is fine.
  bool verifyPeer = true;
};

struct HttpServerOptions {
  std::vector<Binding> bindings;
  TlsOptions tls;
  int listenBacklog = 200;
  // Connections open at once, TLS handshakes included; 0: no cap. When all are taken, the oldest connection that is
  // not being served is closed to make room for the new one: one in its TLS handshake, one waiting for its next
  // request, one still sending a request's head, one whose body has come slower than minBodyBytesPerSecond since
  // its head. A connection whose request is being handled or answered, or whose body keeps the rate, keeps its
  // slot; only when every one does is the new connection closed at once.
  std::size_t maxConnections = 10000;
  // Connections one client address may hold at once; one more is closed at once. 0: no cap.
  std::size_t maxConnectionsPerAddress = 0;
  // Addresses the per-address cap leaves out: proxies and load balancers through which many clients come.
  std::vector<std::string> uncappedAddresses;
  std::size_t ioThreads = 0;      // 0: number of cores the process may run on
  std::size_t workerThreads = 0;  // 0: 4 × those cores, at least 8
  // The share of the workers one caller may hold at once, in percent of workerThreads (at least one worker); 0 or
  // 100 and more: no share. Every request on its way to the workers passes it (not those served inline): beyond
  // the share a caller's requests wait in a line of his own, without a thread, at most callerLine of them for at
  // most callerWait each, and start in the order they came as his running ones end; one that finds the line full
  // or whose wait runs out is answered 503 with Retry-After. Other callers' requests go on meanwhile.
  unsigned callerSharePercent = 0;
  std::size_t callerLine = 0;  // 0: four times the share, at least 8
  std::chrono::milliseconds callerWait{5000};
  // The caller a request counts for, asked on the I/O thread once the whole request is in (so it must never block):
  // a key of the application's choice. An empty key, an exception or no function: the request's client address.
  std::function<std::string(const WebRequest&)> callerOf;
  std::chrono::milliseconds readTimeout{30000};  // whole request, and idle time between requests (see below)
  // The first line of a request (from the connect, after a TLS handshake, or from the last answer on) must be in
  // within this time, at most readTimeout, or the connection is closed. 0: readTimeout alone.
  std::chrono::milliseconds requestLineTimeout{10000};
  // The whole head of a request (its first line and its header fields) must be in within this time from its first
  // byte, or the connection is closed; the bytes that come do not renew it. 0: no bound of its own.
  std::chrono::milliseconds requestHeadTimeout{10000};
  // The least rate at which a body must come: from the end of its head it may take bodyRateGrace and a second for
  // each minBodyBytesPerSecond that came; a slower one is answered 408 and the connection closed. 0: no minimum.
  std::size_t minBodyBytesPerSecond = 500;
  std::chrono::milliseconds bodyRateGrace{10000};
  std::chrono::milliseconds writeTimeout{60000};  // each answer
  std::chrono::milliseconds handshakeTimeout{10000};
  std::size_t headerLimit = 16 * 1024;       // larger headers: 431
  std::size_t bodyLimit = 64 * 1024 * 1024;  // larger bodies: 413
  // Bytes all request bodies in memory may take together, from the moment the headers are in until the
  // answer is written: a body with a Content-Length counts whole before it is read, a chunked one counts the
  // memory it holds as it grows (at most bodyLimit and this bound), and the handler counts what it builds from
  // the body in the same share (WebContext::memory, ParseRequestJson). A body that does not fit now: 503 with
  // Retry-After (a chunked one once it outgrows what is left); one larger than this bound: 413. 0: no bound.
  std::size_t bodyMemoryLimit = 256 * 1024 * 1024;
  bool keepAlive = true;  // false: close after each answer
  // Requests for which this answers true are served on the I/O thread without the hop to the worker
  // pool: only for handlers that never block (static files). Empty: every request goes to the pool.
  // Called on the I/O thread once the whole request is in (WebEngine::AnswersWithoutBlocking fits).
  std::function<bool(const WebRequest&)> runInline;
  // Runs once the headers of a request with a body are in, before the body is read, on an I/O thread (so
  // it must never block), for bindings without a handler of their own. True: it answered the request in
  // context.response(); that answer is sent and the connection closed without reading the body.
  // False: the body is read and the same context goes on to the handler.
  std::function<bool(WebContext&)> checkHeaders;
};

class HttpServer {
 public:
  HttpServer(HttpServerOptions options, RequestHandler handler);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Loads TLS files and opens every binding. Throws std::runtime_error naming the binding or file
  // that failed; what was already opened is closed again before it throws.
  void Start();
  // Stops as a web server stops gracefully: takes no new connections, closes those waiting for a request,
  // lets the requests under way (their first bytes read) run and write their answers, each with
  // "Connection: close", for at most `grace`; then closes every connection still open and waits for handlers
  // still running (their answers are dropped; what they handed over to be sent afterwards still runs). True
  // when every request under way was answered within the grace period. Idempotent (true when not running).
  bool Stop(std::chrono::milliseconds grace = {});
  bool Running() const;

  // Ports actually bound, in the order of the bindings (useful with port 0).
  std::vector<unsigned short> BoundPorts() const;
  // Connections open right now.
  std::size_t OpenConnections() const;
  // Bytes of request bodies counted against bodyMemoryLimit right now.
  std::size_t BodyBytesInFlight() const;

  class Impl;  // opaque: the connection classes of the source file reach it

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::web
