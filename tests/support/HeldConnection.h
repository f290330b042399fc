// A client connection from a loopback address of the test's choice (all of 127/8 is this machine), held open until
// it is dropped: what a client does that holds connections, sends nothing or sends its request a byte at a time.
// Reads wait 10 s at most; nothing throws.
#pragma once

#include <poll.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <string>

namespace ovtest {

class HeldConnection {
 public:
  HeldConnection(unsigned short port, const std::string& from = "127.0.0.1", const std::string& bytes = {})
      : socket_(ioc_) {
    namespace net = boost::asio;
    boost::system::error_code ec;
    socket_.open(net::ip::tcp::v4(), ec);
    if (!ec) socket_.bind(net::ip::tcp::endpoint(net::ip::make_address(from), 0), ec);
    if (!ec) socket_.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    if (!ec && !bytes.empty()) Send(bytes);
  }

  // False when the connection is gone.
  bool Send(const std::string& bytes) {
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
    return !ec;
  }
  // An answer's header up to its blank line; what came before the server closed, or "" after 10 s.
  std::string AnswerHead() {
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::string head;
    char c = 0;
    boost::system::error_code ec;
    while (head.find("\r\n\r\n") == std::string::npos && ReadSome(&c, 1, until, ec) == 1) head += c;
    return head;
  }
  // The next `bytes` bytes (a body whose length the test knows), or what came of them.
  std::string Read(std::size_t bytes) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::string text(bytes, '\0');
    std::size_t got = 0;
    boost::system::error_code ec;
    while (got < bytes && !ec) got += ReadSome(text.data() + got, bytes - got, until, ec);
    text.resize(got);
    return text;
  }
  // Everything the server sends until it closes the connection, or what came within 10 s.
  std::string UntilClosed() {
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::string text;
    char piece[65536];
    boost::system::error_code ec;
    while (!ec) text.append(piece, ReadSome(piece, sizeof piece, until, ec));
    return text;
  }
  // True when the server has closed the connection (or closes it within 10 s) and sent nothing before.
  bool ClosedByServer() {
    char c = 0;
    boost::system::error_code ec;
    ReadSome(&c, 1, Clock::now() + std::chrono::seconds(10), ec);
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
  }
  // True when the server has closed the connection already; does not wait.
  bool Gone() {
    pollfd ready{socket_.native_handle(), POLLIN, 0};
    if (::poll(&ready, 1, 0) != 1) return false;
    char c = 0;
    boost::system::error_code ec;
    socket_.read_some(boost::asio::buffer(&c, 1), ec);
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
  }

 private:
  using Clock = std::chrono::steady_clock;
  // One read once something came, before `until`; 0 and timed_out after it.
  std::size_t ReadSome(char* into, std::size_t size, Clock::time_point until, boost::system::error_code& ec) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd wait{socket_.native_handle(), POLLIN, 0};
    if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) != 1) {
      ec = boost::asio::error::timed_out;
      return 0;
    }
    return socket_.read_some(boost::asio::buffer(into, size), ec);
  }

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::socket socket_;
};

}  // namespace ovtest
