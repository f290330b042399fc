// Request counting, the website pages, memory sessions and the string-list serializer, through the
// real web engine and HTTP server on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/os/SharedMemory.h"
#include "platform/web/CompressionMiddleware.h"
#include "platform/web/WebEngine.h"
#include "server/status/Controller.Website.h"
#include "server/status/OVCloudStatus.h"
#include "server/status/OVStatusMiddleware.h"
#include "server/status/WebSessionMemory.h"
#include "tests/support/HttpClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"

namespace web = platform::web;
using namespace std::chrono_literals;

namespace {

// A controller answering a JSON text of a given length, a streamed file and an error.
class TProbeController : public web::WebController {
 public:
  void Text() {
    std::size_t length = std::stoul(QueryParam("length"));
    Context().response().body = std::string(length, 'x');
    Context().response().answered = true;
  }
  void File() {
    auto& response = Context().response();
    response.filePath = fileToStream;
    response.contentType = "application/pdf";
    response.answered = true;
  }
  void Fail() { throw std::runtime_error("the action failed"); }
  void Remember() {
    auto session = std::dynamic_pointer_cast<TWebSessionMemoryController>(Context().sessionOrCreate());
    if (!session) throw std::runtime_error("no memory session");
    session->SetOVUser_Nr(QueryParam("nr"));
    Render(web::Json{{"ok", true}});
  }
  void Recall() {
    auto session = std::dynamic_pointer_cast<TWebSessionMemoryController>(Context().session());
    Render(web::Json{{"ovuser_nr", session ? session->GetOVUser_Nr() : std::string("none")}});
  }
  static inline std::string fileToStream;
};

// Refuses every request to "/api/refused" before its action, as the login check does.
class TRefuseMiddleware : public web::Middleware {
 public:
  void OnBeforeControllerAction(web::WebContext& context, const std::string&, const std::string& actionName,
                                bool& handled) override {
    if (actionName == "Refused") {
      web::RenderStatus(context.response(), 401, "refused");
      handled = true;
    }
  }
};

class WebStatus : public testing::Test {
 protected:
  void SetUp() override {
    serviceName_ = "OVWebStatusTest" + std::to_string(getpid());
    ovtest::WriteFile(root_.Path() + "/index.html", "<html>start</html>");
    ovtest::WriteFile(root_.Path() + "/report.pdf", std::string(5000, 'p'));
    TProbeController::fileToStream = root_.Path() + "/report.pdf";

    TOVStatusConfiguration config;
    config.ServiceName = serviceName_;
    status_ = std::make_shared<TOVCloudStatus>(config);
    OVSetCloudStatus(status_);

    web::WebEngineOptions options;
    options.documentRoot = root_.Path();
    options.sessionStore = std::make_shared<TOVMemorySessionStore>();
    auto engine = std::make_shared<web::WebEngine>(std::move(options));
    engine->AddController(TWebSiteController::Registration());
    engine->AddController(web::RegisterController<TProbeController>(
        "Probe.TProbeController", "/api/probe",
        {
            {web::kGet | web::kPost, "/text", "Text", web::Action(&TProbeController::Text)},
            {web::kGet, "/file", "File", web::Action(&TProbeController::File)},
            {web::kGet, "/fail", "Fail", web::Action(&TProbeController::Fail)},
            {web::kGet, "/refused", "Refused", web::Action(&TProbeController::Text)},
            {web::kGet, "/remember", "Remember", web::Action(&TProbeController::Remember)},
            {web::kGet, "/recall", "Recall", web::Action(&TProbeController::Recall)},
        }));
    // In the service's order: the status counts after the compression made its answer (after-hooks run in
    // reverse).
    engine->AddMiddleware(std::make_shared<TStatusMiddleware>());
    engine->AddMiddleware(std::make_shared<web::CompressionMiddleware>(1024));
    engine->AddMiddleware(std::make_shared<TRefuseMiddleware>());
    server_ = std::make_unique<ovtest::LoopbackServer>(engine);
  }

  void TearDown() override {
    server_.reset();
    OVSetCloudStatus(nullptr);
    status_.reset();
  }

  TOVWebserverInfo Published() {
    auto block = platform::os::SharedMemory::OpenReadOnly(OVStatusSharedMemoryName(serviceName_), kOVWebserverInfoSize);
    return OVDecodeWebserverInfo(static_cast<const unsigned char*>(block.Data()));
  }

  unsigned short Port() const { return server_->port(); }

  std::string serviceName_;
  ovtest::TempFolder root_;
  std::shared_ptr<TOVCloudStatus> status_;
  std::unique_ptr<ovtest::LoopbackServer> server_;
};

}  // namespace

TEST_F(WebStatus, ATextAnswerCountsItsBytesAndTheRequestsPathAndBody) {
  ovtest::HttpRequest request;
  request.method = "POST";
  request.target = "/api/probe/text?length=100";
  request.body = "{\"a\":1}";
  auto answer = ovtest::Send(Port(), request);
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.size(), 100u);
  EXPECT_EQ(status_->CommandCount(), 1);
  EXPECT_EQ(status_->BytesSent(), 100);
  EXPECT_EQ(status_->BytesReceived(), static_cast<int>(std::string("/api/probe/text").size() + 7));
  TOVWebserverInfo r = Published();
  EXPECT_EQ(r.CommandCount, 1);
  EXPECT_EQ(r.BytesSent, 100);
}

TEST_F(WebStatus, ACompressedAnswerCountsTheCharactersOfItsTextNotTheBytesOnTheWire) {
  std::int64_t expected = 0;
  for (const char* encoding : {"deflate", "identity", "gzip, deflate"}) {
    ovtest::HttpRequest request;
    request.target = "/api/probe/text?length=2000";
    request.headers.push_back({"Accept-Encoding", encoding});
    const auto answer = ovtest::Send(Port(), request);
    ASSERT_EQ(answer.status, 200) << encoding;
    EXPECT_EQ(answer.header("Content-Encoding"), std::string(encoding) == "identity" ? "" : "deflate") << encoding;
    expected += 2000;
    EXPECT_EQ(status_->BytesSent(), expected) << encoding;
  }
  EXPECT_EQ(Published().BytesSent, expected);
}

TEST_F(WebStatus, OnlyRequestsThatRanAnActionAreCounted) {
  EXPECT_EQ(ovtest::Get(Port(), "/api/probe/file").status, 200);     // streamed: counts, adds 0 bytes
  EXPECT_EQ(ovtest::Get(Port(), "/api/probe/refused").status, 401);  // refused before the action
  EXPECT_EQ(ovtest::Get(Port(), "/index.html").status, 200);         // static file
  EXPECT_EQ(ovtest::Get(Port(), "/api/nothing").status, 404);        // no route
  EXPECT_EQ(ovtest::Get(Port(), "/api/probe/fail").status, 500);     // the action threw
  EXPECT_EQ(status_->CommandCount(), 1);
  EXPECT_EQ(status_->BytesSent(), 0);
  EXPECT_EQ(status_->BytesReceived(), static_cast<int>(std::string("/api/probe/file").size()));
}

TEST_F(WebStatus, EveryRequestOfManyThreadsIsCountedInTheSharedMemory) {
  constexpr int kThreads = 8, kRequests = 250;
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kThreads; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < kRequests; ++i) {
        if (ovtest::Get(Port(), "/api/probe/text?length=10").status != 200) ++failures;
      }
    });
  }
  for (auto& client : clients) client.join();
  ASSERT_EQ(failures.load(), 0);
  TOVWebserverInfo r = Published();
  EXPECT_EQ(r.CommandCount, kThreads * kRequests);
  EXPECT_EQ(r.BytesSent, kThreads * kRequests * 10);
  EXPECT_EQ(r.BytesReceived, kThreads * kRequests * static_cast<int>(std::string("/api/probe/text").size()));
}

TEST_F(WebStatus, WithoutAPublishedStatusNothingIsCounted) {
  OVSetCloudStatus(nullptr);
  EXPECT_EQ(ovtest::Get(Port(), "/api/probe/text?length=3").status, 200);
  EXPECT_EQ(status_->CommandCount(), 0);
}

TEST_F(WebStatus, WebsitePages) {
  for (const char* path : {"/", "/login"}) {
    SCOPED_TRACE(path);
    auto answer = ovtest::Get(Port(), path);
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.header("Location"), "/index.html");
  }
  auto answer = ovtest::Get(Port(), "/_status");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Type"), "text/html");
  EXPECT_EQ(answer.body,
            "\r\n<h1>OVCloudserver Status</h1> \r\n<p>\r\n"
            "1) Hier stehen Statuswerte des OVCloudservers<br>\r\n"
            "2) Hier stehen Statuswerte des OVCloudservers<br>\r\n"
            "3) Hier stehen Statuswerte des OVCloudservers<br>\r\n"
            "4) Hier stehen Statuswerte des OVCloudservers<br>\r\n"
            "</p>\r\n");
  EXPECT_EQ(status_->CommandCount(), 3);
}

TEST_F(WebStatus, AMemorySessionIsMadeOnlyWhenWrittenTo) {
  auto first = ovtest::Get(Port(), "/api/probe/recall");
  EXPECT_EQ(first.header("Set-Cookie"), "") << "reading makes no session";
  EXPECT_NE(first.body.find("none"), std::string::npos);

  auto written = ovtest::Get(Port(), "/api/probe/remember?nr=42");
  std::string cookie = written.header("Set-Cookie");
  ASSERT_EQ(cookie.rfind("ovsessionid=", 0), 0u) << cookie;
  cookie = cookie.substr(0, cookie.find(';'));
  auto again = ovtest::Get(Port(), "/api/probe/recall", {{"Cookie", cookie}});
  EXPECT_NE(again.body.find("\"42\""), std::string::npos) << again.body;
}

TEST(MemorySessionStore, SessionsExpireAfterTheIdleTime) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  TOVMemorySessionStore store(std::chrono::minutes(60), [&] { return now; });
  auto a = store.Create();
  auto b = store.Create();
  ASSERT_TRUE(std::dynamic_pointer_cast<TWebSessionMemoryController>(a));
  now += std::chrono::minutes(59);
  EXPECT_EQ(store.Find(a->id()), a) << "used within the idle time";
  now += std::chrono::minutes(2);
  EXPECT_EQ(store.Find(b->id()), nullptr) << "b was idle for 61 minutes";
  EXPECT_EQ(store.Find(a->id()), a) << "a was used 2 minutes ago";
  now += std::chrono::minutes(61);
  store.Create();  // a sweep forgets every idle session, also those nobody asks for again
  EXPECT_EQ(store.Size(), 1u);
}

TEST(MemorySessionStore, TypedAccessorsUseTheSessionKeys) {
  TWebSessionMemoryController session("id");
  session.SetOVUser_Nr("{A}");
  session.SetUsername("Anna");
  session.SetLoginname("anna");
  EXPECT_EQ(session.value("ovuser_nr"), "{A}");
  EXPECT_EQ(session.value("username"), "Anna");
  EXPECT_EQ(session.value("loginname"), "anna");
  EXPECT_EQ(session.GetLoginname(), "anna");
}
