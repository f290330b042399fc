// The memory of request bodies, through the real server: a body's JSON value counts against the bound of the
// bodies in flight beside its text, on REST writes and JSON-RPC calls alike. A value that could never fit is
// refused 413, one that fits only once others let go 503 with Retry-After, and its count is given back at once;
// many clients sending bodies of many small values leave the memory the process holds within the bound and a fixed
// margin while another client is served; what users really send large (a file of the upload bound through
// DocumentAddFile, a comment of a million characters) passes with the default bound. Answers count as bodies do: a
// document's content read by many clients at once keeps the process within the bound and a fixed margin, the
// readers that do not fit now are refused 503 with Retry-After, and the content comes back byte for byte.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "platform/base/Base64.h"
#include "server/core/OVTextLimits.h"
#include "server/domain/OVFuncsDMS.h"
#include "server/domain/vxFuncsZlib.h"
#include "tests/rest/RestTestSupport.h"
#include "tests/support/HeldConnection.h"
#include "tests/support/LiveHeap.h"

using namespace resttest;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// `count` copies of `item`, separated by commas.
std::string Items(const std::string& item, std::size_t count) {
  std::string text;
  text.reserve(count * (item.size() + 1));
  for (std::size_t i = 0; i < count; ++i) (text += i == 0 ? "" : ",") += item;
  return text;
}

// A time record of no use but for its many values.
std::string TimesBody(const std::string& values) { return R"({"comment":"x","x":[)" + values + "]}"; }
std::string RpcBody(const std::string& params) {
  return R"({"jsonrpc":"2.0","method":"GetUserTotals","id":1,"params":[)" + params + "]}";
}

// The most the process's live heap reaches above where it stood at the start, watched every millisecond.
class PeakLiveHeap {
 public:
  PeakLiveHeap() : before_(ovtest::LiveHeapBytes()), peak_(before_), watch_([this] {
    while (running_) {
      const std::size_t now = ovtest::LiveHeapBytes();
      if (now > peak_) peak_ = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }) {}
  ~PeakLiveHeap() { Stop(); }
  std::size_t Stop() {
    running_ = false;
    if (watch_.joinable()) watch_.join();
    return peak_ - std::min<std::size_t>(peak_, before_);
  }

 private:
  std::size_t before_;
  std::atomic<std::size_t> peak_;
  std::atomic<bool> running_{true};
  std::thread watch_;
};

// A raw request ("Connection: close") whose answer is read in pieces and compared with `expected` as it comes,
// never held whole: what the test measures is the live heap of its own process, the server's.
struct StreamedAnswer {
  int status = 0;
  bool retryAfter = false;   // "Retry-After: 1"
  bool bodyAsExpected = false;
};
StreamedAnswer ExchangeStreamed(unsigned short port, const std::string& request, std::string_view expected) {
  namespace net = boost::asio;
  StreamedAnswer answer;
  net::io_context ioc;
  net::ip::tcp::socket socket(ioc);
  boost::system::error_code ec;
  socket.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
  if (!ec) net::write(socket, net::buffer(request), ec);
  if (ec) return answer;
  std::string head;
  std::size_t at = 0;  // bytes of the body compared so far
  bool same = true;
  char piece[65536];
  for (;;) {
    const std::size_t n = socket.read_some(net::buffer(piece), ec);
    std::string_view got(piece, n);
    if (head.find("\r\n\r\n") == std::string::npos) {
      head.append(got);
      const std::size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (ec) break;
        continue;
      }
      got = std::string_view(head).substr(end + 4);
    }
    same = same && at + got.size() <= expected.size() && expected.substr(at, got.size()) == got;
    at += got.size();
    if (head.size() > 65536) head.resize(head.find("\r\n\r\n") + 4);
    if (ec) break;
  }
  answer.status = ovtest::RawStatus(head);
  answer.retryAfter = head.find("\r\nRetry-After: 1\r\n") != std::string::npos;
  answer.bodyAsExpected = same && at == expected.size();
  return answer;
}

// Bytes that do not compress, as most files clients store do not.
std::string FileBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t state = 88172645463325252ull;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The answer of DocumentGetContent (id 1) for a file, as the service has always written it: the object text
// {"filename","filesize","filetype","content"} as the JSON-RPC result.
std::string ContentAnswer(const std::string& name, const std::string& extension, const std::string& file) {
  using Json = nlohmann::ordered_json;
  const Json object = {{"filename", name},
                       {"filesize", static_cast<std::int64_t>(file.size())},
                       {"filetype", extension},
                       {"content", platform::Base64Encode(file)}};
  const Json answer = {{"jsonrpc", "2.0"}, {"result", object.dump()}, {"id", 1}};
  return answer.dump();
}

class BodyMemoryApi : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override {
    auto controllers = AllRestControllers();
    controllers.push_back(JSONRPCControllerRegistration());
    return controllers;
  }
  // The bound of the bodies in flight; 0: the server's default.
  virtual std::size_t Bound() const { return 16 * kMiB; }
  void ServerOptions(platform::web::HttpServerOptions& options) override {
    if (Bound() != 0) options.bodyMemoryLimit = Bound();
  }

  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    anna_ = Login("ANNA", "anna1");
    ASSERT_FALSE(anna_.empty());
  }

  std::size_t InFlight() { return server_->server().BodyBytesInFlight(); }
  // The same once the last answer has been written: an answer's share goes when the server has written it, a
  // moment after its client has read it.
  std::size_t InFlightOnceWritten() {
    for (int i = 0; i < 500 && InFlight() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return InFlight();
  }

  // A whole request as a client sends it, with its token and "Connection: close".
  std::string Raw(const std::string& target, const std::string& body, const std::string& token = {}) const {
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/json\r\n" +
           "Authentication: bearer " + (token.empty() ? anna_ : token) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  // Files a document on project Alpha through DocumentAddFile and gives it the content `file` in its row as the
  // store keeps it (compressed), so that its size needs no upload of it; its key.
  std::string FileDocument(const std::string& token, const std::string& name, const std::string& file) {
    const Json upload = {{"jsonrpc", "2.0"},
                         {"method", "DocumentAddFile"},
                         {"params", Json::array({"", kProjectAlpha, "", "Bench", name, "", platform::Base64Encode("x")})},
                         {"id", 1}};
    const Answer filed = Call("POST", "/api/jsonrpc", token, upload.dump());
    EXPECT_EQ(filed.status, 200) << filed.body.substr(0, 300);
    const std::string document = Json::parse(filed.json.value("result", "{}")).value("document_nr", "");
    EXPECT_FALSE(document.empty()) << filed.body.substr(0, 300);
    std::vector<std::uint8_t> stored;
    CompressStreamToStream(file, stored, kZlibStoreLevel);
    Exec(*db_, "update documents set filecontent = :C, filesize = :S where document_nr = :D",
         {{"C", platform::db::Value(std::move(stored))},
          {"S", static_cast<std::int64_t>(file.size())},
          {"D", document}});
    return document;
  }
  std::string ContentRequest(const std::string& token, const std::string& document) const {
    return Raw("/api/jsonrpc", R"({"jsonrpc":"2.0","method":"DocumentGetContent","params":[")" + document +
                                   R"("],"id":1})",
               token);
  }

  std::string anna_;
};

class BodyMemory64Api : public BodyMemoryApi {
 protected:
  std::size_t Bound() const override { return 64 * kMiB; }
};

class BodyMemoryDefaultApi : public BodyMemoryApi {
 protected:
  std::size_t Bound() const override { return 0; }
};

struct LargeBody {
  const char* what;
  const char* target;
  std::string body;
};

// The answers of every client counted by status, and the same as a text (" 200 x3 503 x1") for a trace.
std::pair<std::map<int, int>, std::string> AllAnswers(const std::vector<std::map<int, int>>& statuses) {
  std::map<int, int> total;
  for (const auto& counts : statuses)
    for (const auto& [status, count] : counts) total[status] += count;
  std::string seen;
  for (const auto& [status, count] : total) seen += " " + std::to_string(status) + " x" + std::to_string(count);
  return {total, seen};
}

// The same items sent as a REST write and as a JSON-RPC call.
std::vector<LargeBody> BothWays(const std::string& items) {
  return {{"REST", "/api/times", TimesBody(items)}, {"JSON-RPC", "/api/jsonrpc", RpcBody(items)}};
}

// Bodies of a few MB whose values take more than the 16 MiB bound: a REST write and a JSON-RPC call of each shape.
std::vector<LargeBody> ValuesLargerThanTheBound() {
  std::string members = "{";
  for (int i = 0; i < 400000; ++i) members += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":1";
  members += "}";
  return {
      {"REST, empty objects", "/api/times", TimesBody(Items("{}", 700000))},
      {"REST, numbers", "/api/times", TimesBody(Items("1", 1500000))},
      {"REST, short strings", "/api/times", TimesBody(Items("\"ab\"", 500000))},
      {"REST, a flat object", "/api/times", TimesBody(members)},
      {"JSON-RPC, empty objects", "/api/jsonrpc", RpcBody(Items("{}", 700000))},
      {"JSON-RPC, numbers", "/api/jsonrpc", RpcBody(Items("1", 1500000))},
      {"JSON-RPC, short strings", "/api/jsonrpc", RpcBody(Items("\"ab\"", 500000))},
      {"JSON-RPC, a flat object", "/api/jsonrpc", RpcBody(members)},
  };
}

}  // namespace

// A body whose text fits the bound but whose value could never: 413, nothing stays counted, and the next request is
// served.
TEST_P(BodyMemoryApi, AValueLargerThanTheBoundIsRefused413) {
  for (const LargeBody& large : ValuesLargerThanTheBound()) {
    SCOPED_TRACE(large.what);
    ASSERT_LT(large.body.size(), Bound() / 2);
    const Answer refused = Call("POST", large.target, anna_, large.body);
    EXPECT_EQ(refused.status, 413) << refused.body.substr(0, 300);
    EXPECT_EQ(refused.json.value("message", ""), "Payload too large");
    EXPECT_EQ(InFlight(), 0u);
    EXPECT_EQ(Get("/api/times?pagesize=1", anna_).status, 200);
  }
}

// A body whose value fits the bound alone, while another request holds most of it: 503 with Retry-After, its count
// given back at once; once the other is answered, the same body is served.
TEST_P(BodyMemoryApi, AValueThatFitsOnlyWhenOthersLetGoIsRefused503) {
  const std::vector<LargeBody> bodies = BothWays(Items("{}", 150000));
  const std::size_t held = 10 * kMiB;
  // Another request whose body comes only when the test sends the rest of it.
  ovtest::HeldConnection other(port_, "127.0.0.1",
                               "POST /api/times HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthentication: bearer " +
                                   anna_ + "\r\nContent-Length: " + std::to_string(held) + "\r\n\r\n" +
                                   std::string(1000, 'u'));
  for (int i = 0; i < 500 && InFlight() < held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(InFlight(), held);
  for (const LargeBody& body : bodies) {
    SCOPED_TRACE(body.what);
    const Answer busy = Call("POST", body.target, anna_, body.body);
    EXPECT_EQ(busy.status, 503) << busy.body.substr(0, 300);
    EXPECT_EQ(busy.json.value("message", ""), "Server busy, please retry later");
    EXPECT_EQ(busy.header("Retry-After"), "1");
    EXPECT_EQ(InFlight(), held);
  }
  ASSERT_TRUE(other.Send(std::string(held - 1000, 'u')));
  EXPECT_EQ(ovtest::RawStatus(other.UntilClosed()), 400);
  EXPECT_EQ(InFlight(), 0u);
  for (const LargeBody& body : bodies) {
    SCOPED_TRACE(body.what);
    const Answer served = Call("POST", body.target, anna_, body.body);
    EXPECT_TRUE(served.status != 413 && served.status != 503) << served.status << " " << served.body.substr(0, 300);
    EXPECT_EQ(InFlight(), 0u);
  }
}

// Twelve clients send bodies of many small values for some seconds, REST writes and JSON-RPC calls, each of them
// alone within the bound and two of them not: the memory the process holds stays within the bound and a fixed
// margin above what it held before (on the old count, only the text of the bodies was bounded and each value took
// some twenty times its text), the bodies that do not fit are refused 503, and another client's lists are answered
// all the while.
TEST_P(BodyMemoryApi, ManyClientsSendingManySmallValuesStayWithinTheBoundWhileOthersAreServed) {
  const std::string requests[] = {
      Raw("/api/times", TimesBody(Items("{}", 200000))),
      Raw("/api/jsonrpc", RpcBody(Items("{}", 200000))),
      Raw("/api/times", TimesBody(Items("1", 400000))),
      Raw("/api/jsonrpc", RpcBody(Items("\"ab\"", 150000))),
  };
  // Each kind once, alone, so that what the first requests set up (connections, prepared statements) is there
  // before the count starts.
  for (const std::string& request : requests) {
    const int status = ovtest::RawStatus(ovtest::RawExchange(port_, request, std::chrono::seconds(60)));
    EXPECT_TRUE(status != 0 && status != 413 && status != 503) << status;
  }
  EXPECT_EQ(Get("/api/times?pagesize=5", anna_).status, 200);
  const std::size_t before = ovtest::LiveHeapBytes();
  std::atomic<bool> running{true};
  std::atomic<std::size_t> peak{before};
  std::thread watch([&] {
    while (running) {
      const std::size_t now = ovtest::LiveHeapBytes();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Six seconds, and on until six bodies got through (a minute at most): the bodies that fit must get through
  // one after another, not refuse one another for good.
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> served{0};
  const auto sending = [&] {
    const auto now = std::chrono::steady_clock::now();
    return now < start + std::chrono::seconds(6) || (served < 6 && now < start + std::chrono::seconds(60));
  };
  std::vector<std::map<int, int>> statuses(12);
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    clients.emplace_back([&, i] {
      const std::string& request = requests[i % std::size(requests)];
      while (sending()) {
        const int status = ovtest::RawStatus(ovtest::RawExchange(port_, request, std::chrono::seconds(60)));
        ++statuses[i][status];
        if (status != 0 && status != 413 && status != 503) ++served;
      }
    });
  }
  std::vector<int> lists;
  std::chrono::steady_clock::duration slowest{};
  while (sending()) {
    const auto start = std::chrono::steady_clock::now();
    lists.push_back(Get("/api/times?pagesize=5", anna_).status);
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (auto& client : clients) client.join();
  running = false;
  watch.join();

  auto [total, seen] = AllAnswers(statuses);
  SCOPED_TRACE("answers:" + seen);
  EXPECT_EQ(total[0], 0);
  EXPECT_EQ(total[413], 0);
  EXPECT_GT(total[503], 0);
  EXPECT_GE(served, 6);
  const std::size_t margin = 32 * kMiB;
  EXPECT_LE(peak - before, Bound() + margin) << "peak " << (peak - before) / kMiB << " MiB above the start";
  EXPECT_EQ(InFlight(), 0u);
  EXPECT_FALSE(lists.empty());
  for (const int status : lists) EXPECT_EQ(status, 200);
  EXPECT_LT(slowest, std::chrono::seconds(5));
}

// What users send large passes with the default bound: a file of the upload bound as Base64 through
// DocumentAddFile, and a comment of a million characters on a REST write and through JSON-RPC.
TEST_P(BodyMemoryDefaultApi, AFileOfTheUploadBoundAndAMillionCharacterCommentPass) {
  const std::string admin = Login("ADMIN", "admin1");
  std::string file(static_cast<std::size_t>(kDMSMaxUploadSize), '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 7919) >> 3);
  const Json upload = {
      {"jsonrpc", "2.0"},
      {"method", "DocumentAddFile"},
      {"params", Json::array({"", kProjectAlpha, "", "Upload", "upload.bin", "", platform::Base64Encode(file)})},
      {"id", 1}};
  const Answer filed = Call("POST", "/api/jsonrpc", admin, upload.dump());
  ASSERT_EQ(filed.status, 200) << filed.body.substr(0, 300);
  ASSERT_TRUE(filed.json.contains("result")) << filed.body.substr(0, 300);
  EXPECT_EQ(Json::parse(filed.json["result"].get<std::string>()).value("size", 0), kDMSMaxUploadSize)
      << filed.body.substr(0, 300);

  const std::string comment(kOVMemoMaxLength, 'c');
  const Json record{{"project_nr", kProjectAlpha},
                    {"user_nr", kAnna},
                    {"fromtime", "2026-03-02T08:00:00"},
                    {"tilltime", "2026-03-02T09:00:00"},
                    {"comment", comment}};
  const Answer written = Call("POST", "/api/times", anna_, record.dump());
  ASSERT_EQ(written.status, 201) << written.body.substr(0, 300);
  const std::string times = written.json.value("message", "");
  ASSERT_FALSE(times.empty()) << written.body.substr(0, 300);
  const Json setComment = {{"jsonrpc", "2.0"},
                           {"method", "TimestampSetComment"},
                           {"params", Json::array({times, std::string(kOVMemoMaxLength, 'd')})},
                           {"id", 2}};
  const Answer set = Call("POST", "/api/jsonrpc", anna_, setComment.dump());
  ASSERT_EQ(set.status, 200) << set.body.substr(0, 300);
  EXPECT_TRUE(set.json.contains("result")) << set.body.substr(0, 300);
  EXPECT_EQ(db_->open("select comment from times where times_nr = :T", {{"T", times}}).value(0).asText(),
            std::string(kOVMemoMaxLength, 'd'));
  EXPECT_EQ(InFlight(), 0u);
}

// Eight clients read a document of 4 MiB (about 10 MiB to answer: its stored content and the answer's text) for
// some seconds against the 16 MiB bound: the live heap stays within the bound and a fixed margin (on the old
// read each answer held the file four times over and was counted nowhere: some 25 MiB each, 200 MiB for eight),
// the readers that do not fit now are refused 503 with Retry-After, the others get the content byte for byte, and
// nothing stays counted.
TEST_P(BodyMemoryApi, ParallelDocumentReadsStayWithinTheBoundAndTheRestAreRefused503) {
  const std::string admin = Login("ADMIN", "admin1");
  const std::string file = FileBytes(4 * kMiB + 1);
  const std::string document = FileDocument(admin, "large.bin", file);
  const std::string expected = ContentAnswer("large.bin", ".bin", file);
  const std::string request = ContentRequest(admin, document);

  const StreamedAnswer alone = ExchangeStreamed(port_, request, expected);
  ASSERT_EQ(alone.status, 200);
  ASSERT_TRUE(alone.bodyAsExpected);
  ASSERT_EQ(InFlightOnceWritten(), 0u);

  std::vector<std::map<int, int>> statuses(8);
  std::atomic<int> wrongBodies{0}, without{0};
  const auto read = [&](std::chrono::seconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    std::vector<std::thread> clients;
    for (auto& counts : statuses) {
      clients.emplace_back([&, &counts = counts] {
        while (std::chrono::steady_clock::now() < until) {
          const StreamedAnswer answer = ExchangeStreamed(port_, request, expected);
          ++counts[answer.status];
          if (answer.status == 200 && !answer.bodyAsExpected) ++wrongBodies;
          if (answer.status == 503 && !answer.retryAfter) ++without;
        }
      });
    }
    for (auto& client : clients) client.join();
  };
  // A first round fills the page cache of each of the database's connections (a few MiB each, for good): the
  // count starts after it.
  read(std::chrono::seconds(1));
  PeakLiveHeap peak;
  read(std::chrono::seconds(3));
  const std::size_t above = peak.Stop();

  auto [total, seen] = AllAnswers(statuses);
  SCOPED_TRACE("answers:" + seen);
  EXPECT_EQ(total.size(), 2u);
  EXPECT_GE(total[200], 2);
  EXPECT_GT(total[503], 0);
  EXPECT_EQ(wrongBodies, 0);
  EXPECT_EQ(without, 0);
  EXPECT_LE(above, Bound() + 8 * kMiB) << "peak " << above / kMiB << " MiB above the start";
  EXPECT_EQ(InFlightOnceWritten(), 0u);
}

// A document whose answer alone takes more than the whole bound can never be read: a JSON-RPC error naming the
// memory it takes (no 413, which says the request was too large, nor 503, which asks for a retry that cannot help);
// nothing stays counted and the next request is served.
TEST_P(BodyMemoryApi, ADocumentLargerThanTheBoundIsAnErrorOfItsMethod) {
  const std::string admin = Login("ADMIN", "admin1");
  const std::string document = FileDocument(admin, "huge.bin", FileBytes(13 * kMiB));
  const Answer answer = Call("POST", "/api/jsonrpc", admin,
                             R"({"jsonrpc":"2.0","method":"DocumentGetContent","params":[")" + document + R"("],"id":1})");
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  const std::string message = answer.json.contains("error") ? answer.json["error"].value("message", "") : "";
  EXPECT_TRUE(message.starts_with("Answer too large: it takes ") &&
              message.ends_with(" MiB, more than the 16 MiB all requests may hold together"))
      << answer.body.substr(0, 300);
  EXPECT_EQ(InFlightOnceWritten(), 0u);
  EXPECT_EQ(Get("/api/times?pagesize=1", anna_).status, 200);
}

// One body of 900,000 "ab" (some 4.5 MB, near all the 64 MiB bound holds of them) takes no more than the bound and a
// small margin, over JSON-RPC and REST alike. On the old read its list went through the JSON library's destructor,
// which moves the elements of a list into a vector of its own before it frees them: 16 bytes a value, some 14 MiB
// beyond the bound that nothing counted (and so on a refused parse).
TEST_P(BodyMemory64Api, ABodyOfShortStringsStaysWithinTheBoundOverJsonRpcAndRest) {
  const std::vector<LargeBody> bodies = BothWays(Items("\"ab\"", 900000));
  for (const LargeBody& body : bodies) {
    SCOPED_TRACE(body.what);
    PeakLiveHeap peak;
    const Answer answer = Call("POST", body.target, anna_, body.body);
    const std::size_t above = peak.Stop();
    EXPECT_TRUE(answer.status != 413 && answer.status != 503) << answer.status << " " << answer.body.substr(0, 300);
    EXPECT_LE(above, Bound() + 2 * kMiB) << "peak " << above / kMiB << " MiB above the start";
    EXPECT_EQ(InFlight(), 0u);
  }
}

// The bound is the server's, whatever the database: one backend shows it.
INSTANTIATE_TEST_SUITE_P(Backends, BodyMemoryApi, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);
INSTANTIATE_TEST_SUITE_P(Backends, BodyMemory64Api, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);
// Documents filed through DocumentAddFile come back from DocumentGetContent byte for byte, in the answer text the
// service has always written: sizes at each end of a Base64 group, bytes of every value, a name to escape twice.
TEST_P(BodyMemoryDefaultApi, DocumentContentsComeBackByteForByte) {
  const std::string admin = Login("ADMIN", "admin1");
  struct Case {
    std::string name, extension;
    std::size_t size;
  };
  const Case cases[] = {{"one.bin", ".bin", 1},
                        {"two.txt", ".txt", 2},
                        {"three", "", 3},
                        {R"(Ang"ebot Müller.pdf)", ".pdf", 700001},
                        {"large.dat", ".dat", 3 * kMiB + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = FileBytes(c.size);
    for (std::size_t i = 0; i < std::min<std::size_t>(file.size(), 256); ++i) file[i] = static_cast<char>(i);
    const Json upload = {
        {"jsonrpc", "2.0"},
        {"method", "DocumentAddFile"},
        {"params", Json::array({"", kProjectAlpha, "", "Round trip", c.name, "", platform::Base64Encode(file)})},
        {"id", 1}};
    const Answer filed = Call("POST", "/api/jsonrpc", admin, upload.dump());
    ASSERT_EQ(filed.status, 200) << filed.body.substr(0, 300);
    const std::string document = Json::parse(filed.json.value("result", "{}")).value("document_nr", "");
    ASSERT_FALSE(document.empty()) << filed.body.substr(0, 300);
    const Answer read = Call("POST", "/api/jsonrpc", admin,
                             R"({"jsonrpc":"2.0","method":"DocumentGetContent","params":[")" + document +
                                 R"("],"id":1})");
    ASSERT_EQ(read.status, 200);
    EXPECT_TRUE(read.body == ContentAnswer(c.name, c.extension, file))
        << read.body.substr(0, 300);
    const Json object = Json::parse(read.json.value("result", "{}"));
    EXPECT_TRUE(platform::Base64Decode(object.value("content", "")) == file);
    EXPECT_EQ(InFlightOnceWritten(), 0u);
  }
  // A document the caller does not reach answers the empty text, as ever.
  const Answer missing = Call("POST", "/api/jsonrpc", admin,
                              R"({"jsonrpc":"2.0","method":"DocumentGetContent","params":["{00000000-0000-0000-0000-000000000000}"],"id":7})");
  EXPECT_EQ(missing.body, R"({"jsonrpc":"2.0","result":"","id":7})");
}

OV_INSTANTIATE_BACKENDS(BodyMemoryDefaultApi);
