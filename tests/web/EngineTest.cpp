#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/HttpClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "platform/web/WebEngine.h"

using namespace platform::web;
using ovtest::Get;

namespace {

std::atomic<int> gControllersAlive{0};
std::atomic<int> gControllersMade{0};

class ItemsController : public WebController {
 public:
  ItemsController() {
    ++gControllersAlive;
    ++gControllersMade;
  }
  ~ItemsController() override { --gControllersAlive; }

  void GetItems() {
    Json list = Json::array();
    list.push_back({{"item_nr", "1"}, {"name", "first"}});
    Render(list);
  }
  void GetPaged() { Render(Json{{"paged", true}}); }
  void GetItem() {
    calls_++;  // a fresh object per request: never more than one call
    Render(Json{{"item_nr", PathParam("item_nr")}, {"calls", calls_}, {"q", QueryParam("q")}});
  }
  void CreateItem() {
    Context().response().setHeader("Location", "/api/items/" + Context().request().body);
    RenderStatus(201, "Item Created");
  }
  void DeleteItem() {}  // renders nothing: a success status with an empty body
  void Fail() { throw std::runtime_error("database gone"); }
  void FailWithStatus() { throw WebException("Item not found", 404, 3); }
  void Session() {
    auto session = Context().sessionOrCreate();
    std::string count = session->value("count");
    session->set("count", count + "x");
    Render(Json{{"count", session->value("count")}});
  }
  void Download() {
    std::string path = Context().request().queryParamOr("path", "");
    RenderFile(Context().response(), path, "text/csv", [path] { std::filesystem::remove(path); });
  }

 private:
  int calls_ = 0;
};

ControllerRegistration ItemsRegistration() {
  using C = ItemsController;
  return RegisterController<C>("Controller.Items.TItemsController", "/api/items",
                               {
                                   {kGet, "", "GetItems", Action(&C::GetItems)},
                                   {kGet, "/($item_nr)", "GetItem", Action(&C::GetItem)},
                                   {kGet, "/paged", "GetPaged", Action(&C::GetPaged)},
                                   {kPost, "", "CreateItem", Action(&C::CreateItem)},
                                   {kDelete, "/($item_nr)", "DeleteItem", Action(&C::DeleteItem)},
                                   {kGet, "/fail/plain", "Fail", Action(&C::Fail)},
                                   {kGet, "/fail/status", "FailWithStatus", Action(&C::FailWithStatus)},
                                   {kGet, "/session/count", "Session", Action(&C::Session)},
                                   {kGet, "/file/download", "Download", Action(&C::Download)},
                               });
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Path() + "/www";
    ovtest::WriteFile(root_ + "/index.html", "<html>index</html>");
    ovtest::WriteFile(root_ + "/assets/app.js", "console.log(1);");
    ovtest::WriteFile(dir_.Path() + "/secret.txt", "TOPSECRET-CONTENT");
    std::filesystem::create_symlink(dir_.Path() + "/secret.txt", root_ + "/leak.txt");
    WebEngineOptions options;
    options.documentRoot = root_;
    options.sessionStore = std::make_shared<MemorySessionStore>();
    engine_ = std::make_shared<WebEngine>(options);
    engine_->AddController(ItemsRegistration());
    server_ = std::make_unique<ovtest::LoopbackServer>(engine_);
  }
  unsigned short port() const { return server_->port(); }

  ovtest::TempFolder dir_;
  std::string root_;
  std::shared_ptr<WebEngine> engine_;
  std::unique_ptr<ovtest::LoopbackServer> server_;
};

}  // namespace

TEST_F(EngineTest, RoutesToANewControllerPerRequest) {
  for (int i = 0; i < 3; ++i) {
    auto answer = Get(port(), "/api/items/42?q=a%20b");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"item_nr":"42","calls":1,"q":"a b"})");
    EXPECT_EQ(answer.header("Content-Type"), "application/json; charset=utf-8");
  }
  EXPECT_EQ(gControllersAlive.load(), 0);
  EXPECT_EQ(Get(port(), "/api/items/paged").body, R"({"paged":true})");
  EXPECT_EQ(Get(port(), "/api/items").body, R"([{"item_nr":"1","name":"first"}])");
}

TEST_F(EngineTest, AnswersTheStatusObjectAndEmptySuccess) {
  ovtest::HttpRequest post;
  post.method = "POST";
  post.target = "/api/items";
  post.body = "77";
  auto created = ovtest::Send(port(), post);
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(created.header("Location"), "/api/items/77");
  EXPECT_EQ(created.body, R"({"statuscode":201,"reasonstring":"ok","message":"Item Created"})");

  ovtest::HttpRequest del;
  del.method = "DELETE";
  del.target = "/api/items/77";
  auto deleted = ovtest::Send(port(), del);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, "");
}

TEST_F(EngineTest, ErrorsBecomeTheJsonErrorObject) {
  struct Case {
    std::string method, target;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/api/items/fail/plain", 500, R"({"statuscode":500,"reasonstring":"error","message":"database gone"})"},
      {"GET", "/api/items/fail/status", 404,
       R"({"statuscode":404,"reasonstring":"error","message":"Item not found","apperrorcode":3})"},
      {"GET", "/api/nothing", 404, R"({"statuscode":404,"reasonstring":"error","message":"Not found: /api/nothing"})"},
      {"GET", "/api", 404, R"({"statuscode":404,"reasonstring":"error","message":"Not found: /api"})"},
      {"PUT", "/api/items", 405,
       R"({"statuscode":405,"reasonstring":"error","message":"Method PUT not allowed for /api/items"})"},
      {"POST", "/index.html", 404, R"({"statuscode":404,"reasonstring":"error","message":"Not found: /index.html"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    ovtest::HttpRequest request;
    request.method = c.method;
    request.target = c.target;
    auto answer = ovtest::Send(port(), request);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
  // The server goes on serving after errors.
  EXPECT_EQ(Get(port(), "/api/items/1").status, 200);
  ovtest::HttpRequest put;
  put.method = "PUT";
  put.target = "/api/items";
  EXPECT_EQ(ovtest::Send(port(), put).header("Allow"), "GET, HEAD, POST");
}

TEST_F(EngineTest, StaticFilesAreConfinedToTheDocumentRoot) {
  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/", 200, "<html>index</html>"},
      {"/index.html", 200, "<html>index</html>"},
      {"/assets/app.js", 200, "console.log(1);"},
      {"/clients/list", 200, "<html>index</html>"},  // client-side route: the fallback
      {"/../secret.txt", 404, ""},
      {"/%2e%2e/secret.txt", 404, ""},
      {"/assets/%2e%2e/%2e%2e/secret.txt", 404, ""},
      {"/leak.txt", 200, "<html>index</html>"},  // symlink out of the root: never its target
      {"/a%00.txt", 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto answer = Get(port(), c.target);
    EXPECT_EQ(answer.status, c.status);
    if (!c.body.empty()) {
      EXPECT_EQ(answer.body, c.body);
    }
    EXPECT_EQ(answer.body.find("TOPSECRET"), std::string::npos);
  }
  EXPECT_EQ(Get(port(), "/assets/app.js").header("Content-Type"), "application/javascript; charset=utf-8");
  ovtest::HttpRequest head;
  head.method = "HEAD";
  head.target = "/assets/app.js";
  auto answer = ovtest::Send(port(), head);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Length"), "15");
  EXPECT_EQ(answer.body, "");
}

// Static files are kept in memory between requests, yet every answer is what the disk holds now: a file
// rewritten (also to the same size), replaced, removed, and a symlink turned to a file outside the root.
TEST_F(EngineTest, StaticFilesFollowChangesOnDisk) {
  namespace fs = std::filesystem;
  const std::string page = root_ + "/page.html";
  ovtest::WriteFile(page, "first");
  ASSERT_EQ(Get(port(), "/page.html").body, "first");
  ASSERT_EQ(Get(port(), "/page.html").body, "first");
  ovtest::WriteFile(page, "again");  // same size, later modification time
  fs::last_write_time(page, fs::last_write_time(page) + std::chrono::seconds(1));
  EXPECT_EQ(Get(port(), "/page.html").body, "again");
  ovtest::WriteFile(root_ + "/next.html", "replaced by rename");
  fs::rename(root_ + "/next.html", page);
  EXPECT_EQ(Get(port(), "/page.html").body, "replaced by rename");
  fs::remove(page);
  EXPECT_EQ(Get(port(), "/page.html").body, "<html>index</html>") << "the fallback once the file is gone";

  const std::string link = root_ + "/linked.js";
  fs::create_symlink(root_ + "/assets/app.js", link);
  ASSERT_EQ(Get(port(), "/linked.js").body, "console.log(1);");
  fs::remove(link);
  fs::create_symlink(dir_.Path() + "/secret.txt", link);
  const auto answer = Get(port(), "/linked.js");
  EXPECT_EQ(answer.body.find("TOPSECRET"), std::string::npos);
  EXPECT_EQ(answer.body, "<html>index</html>");

  // Bigger files than the cache keeps are streamed from disk as before.
  const std::string big(600 * 1024, 'b');
  ovtest::WriteFile(root_ + "/big.txt", big);
  EXPECT_EQ(Get(port(), "/big.txt").body, big);
  // HEAD of such a file: its length and no body, and the connection carries the next request.
  const std::string raw = ovtest::RawExchange(
      port(),
      "HEAD /big.txt HTTP/1.1\r\nHost: x\r\n\r\nGET /assets/app.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(ovtest::RawStatus(raw), 200) << raw.substr(0, 300);
  EXPECT_NE(raw.find("Content-Length: 614400\r\n"), std::string::npos) << raw.substr(0, 300);
  EXPECT_EQ(raw.find("bbbb"), std::string::npos);
  const std::size_t second = raw.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << raw.substr(0, 300);
  EXPECT_NE(raw.find("Content-Length: 15\r\n", second), std::string::npos);
}

// A static answer names its file's version (ETag, Last-Modified); a client that holds that version gets 304 and
// no body, and a client that holds an older one gets the file as the disk has it now.
TEST_F(EngineTest, StaticFilesAnswerConditionalRequests) {
  namespace fs = std::filesystem;
  const std::string page = root_ + "/page.html";
  ovtest::WriteFile(page, "first");
  const auto first = Get(port(), "/page.html");
  ASSERT_EQ(first.status, 200);
  const std::string etag = first.header("ETag");
  ASSERT_GE(etag.size(), 3u) << "a quoted tag";
  EXPECT_EQ(etag.front(), '"');
  EXPECT_EQ(etag.back(), '"');
  EXPECT_EQ(Get(port(), "/page.html").header("ETag"), etag) << "the same file, the same tag";
  EXPECT_NE(Get(port(), "/assets/app.js").header("ETag"), etag) << "another file, another tag";
  const std::string lastModified = first.header("Last-Modified");
  EXPECT_EQ(lastModified.size(), 29u) << lastModified;
  EXPECT_EQ(lastModified.substr(lastModified.size() - 4), " GMT") << lastModified;

  struct Case {
    const char* method;
    std::string ifNoneMatch;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"GET", etag, 304, ""},
      {"GET", "W/" + etag, 304, ""},
      {"GET", "*", 304, ""},
      {"GET", "\"other\", " + etag + " ", 304, ""},
      {"HEAD", etag, 304, ""},
      {"GET", "\"other\"", 200, "first"},
      {"GET", etag.substr(1, etag.size() - 2), 200, "first"},  // unquoted: not the tag
      {"HEAD", "\"other\"", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " If-None-Match: " + c.ifNoneMatch);
    ovtest::HttpRequest request;
    request.method = c.method;
    request.target = "/page.html";
    request.headers = {{"If-None-Match", c.ifNoneMatch}};
    const auto answer = ovtest::Send(port(), request);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.header("ETag"), etag);
    if (c.status == 304) {
      EXPECT_FALSE(answer.hasHeader("Content-Length"));
      EXPECT_FALSE(answer.hasHeader("Content-Type"));
    } else {
      EXPECT_EQ(answer.header("Content-Length"), "5");
      EXPECT_EQ(answer.header("Content-Type"), "text/html; charset=utf-8");
    }
  }

  // A 304 ends its answer at the header: the connection carries the next request.
  const std::string raw =
      ovtest::RawExchange(port(), "GET /page.html HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + etag +
                                      "\r\n\r\nGET /page.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(ovtest::RawStatus(raw), 304) << raw;
  const std::size_t second = raw.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << raw;
  EXPECT_EQ(raw.substr(raw.size() - 5), "first");

  // Rewritten to the same size: the tag of the old file no longer matches, and the new file is sent.
  ovtest::WriteFile(page, "again");
  fs::last_write_time(page, fs::last_write_time(page) + std::chrono::seconds(1));
  const auto changed = Get(port(), "/page.html", {{"If-None-Match", etag}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "again");
  EXPECT_NE(changed.header("ETag"), etag);
  EXPECT_NE(changed.header("Last-Modified"), "");
  EXPECT_EQ(Get(port(), "/page.html", {{"If-None-Match", changed.header("ETag")}}).status, 304);

  // A file too big to keep in memory is streamed, and still named by its tag.
  const std::string big(600 * 1024, 'b');
  ovtest::WriteFile(root_ + "/big.txt", big);
  const auto streamed = Get(port(), "/big.txt");
  EXPECT_EQ(streamed.body, big);
  ASSERT_FALSE(streamed.header("ETag").empty());
  const auto notModified = Get(port(), "/big.txt", {{"If-None-Match", streamed.header("ETag")}});
  EXPECT_EQ(notModified.status, 304);
  EXPECT_EQ(notModified.body, "");
}

// One kept file serves many requests at once, from many connections and threads, and a change on disk reaches
// the very next request while earlier answers still go out whole.
TEST_F(EngineTest, AKeptFileIsSharedByParallelAnswersAndFollowsItsFile) {
  const std::string page = root_ + "/shared.html";
  const std::string before(200 * 1024, 'x');
  const std::string after(200 * 1024, 'y');
  ovtest::WriteFile(page, before);
  ASSERT_EQ(Get(port(), "/shared.html").body, before);
  std::atomic<int> wrong{0};
  std::atomic<bool> changed{false};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        const bool changedBefore = changed.load();
        const auto answer = Get(port(), "/shared.html");
        const bool whole = answer.body == before || answer.body == after;
        // Once the change is on disk, no request that starts later gets the old file.
        if (answer.status != 200 || !whole || (changedBefore && answer.body != after)) ++wrong;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ovtest::WriteFile(page + ".new", after);
  std::filesystem::rename(page + ".new", page);
  changed = true;
  for (auto& client : clients) client.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Get(port(), "/shared.html").body, after);
}

TEST_F(EngineTest, SessionsLiveInTheStoreAndTravelByCookie) {
  auto first = Get(port(), "/api/items/session/count");
  EXPECT_EQ(first.body, R"({"count":"x"})");
  std::string cookie = first.header("Set-Cookie");
  ASSERT_EQ(cookie.rfind("ovsessionid=", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  std::string id = cookie.substr(0, cookie.find(';'));
  auto second = Get(port(), "/api/items/session/count", {{"Cookie", "a=b; " + id}});
  EXPECT_EQ(second.body, R"({"count":"xx"})");
  EXPECT_EQ(second.header("Set-Cookie"), "");
  // An unknown id gets a new session, never someone else's.
  auto other = Get(port(), "/api/items/session/count", {{"Cookie", "ovsessionid=forged"}});
  EXPECT_EQ(other.body, R"({"count":"x"})");
}

TEST_F(EngineTest, StreamedFileIsDeletedAfterSending) {
  std::string path = dir_.Path() + "/report1.csv";
  std::string content(300000, 'r');
  ovtest::WriteFile(path, content);
  auto answer = Get(port(), "/api/items/file/download?path=" + path);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Type"), "text/csv");
  EXPECT_EQ(answer.body, content);
  for (int i = 0; i < 100 && std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(std::filesystem::exists(path));
}

namespace {

std::mutex gGateMutex;
std::condition_variable gGateChanged;
bool gGateOpen = false;
int gWaiting = 0;

class GateController : public WebController {
 public:
  // Holds its worker until the test opens the gate.
  void Wait() {
    std::unique_lock lock(gGateMutex);
    ++gWaiting;
    gGateChanged.notify_all();
    gGateChanged.wait(lock, [] { return gGateOpen; });
    Render(Json{{"waited", true}});
  }
  void Page() { Render(Json{{"page", true}}); }
};

}  // namespace

// What the engine answers without a controller: GET and HEAD outside the API that no route serves.
TEST(Engine, AnswersWithoutBlockingOnlyWhatNoControllerServes) {
  ovtest::TempFolder dir;
  ovtest::WriteFile(dir.Path() + "/www/index.html", "<html>index</html>");
  WebEngineOptions options;
  options.documentRoot = dir.Path() + "/www";
  WebEngine engine(options);
  engine.AddController(RegisterController<GateController>("Controller.Gate.TGateController", "/",
                                                          {{kGet, "/page", "Page", Action(&GateController::Page)}}));
  engine.AddController(ItemsRegistration());
  struct Case {
    const char* method;
    const char* path;
    bool inline_;
  };
  const Case cases[] = {
      {"GET", "/index.html", true},      {"HEAD", "/index.html", true},
      {"GET", "/clients/list", true},    {"GET", "/", true},
      {"GET", "/no%20such", true},       {"GET", "/page", false},
      {"POST", "/index.html", false},    {"PUT", "/x", false},
      {"OPTIONS", "/index.html", false}, {"GET", "/api/items", false},
      {"GET", "/API/items", false},      {"GET", "/api", false},
      {"GET", "/api/unknown", false},
  };
  for (const auto& c : cases) {
    WebRequest request;
    request.method = c.method;
    request.path = c.path;
    request.rawPath = c.path;
    EXPECT_EQ(engine.AnswersWithoutBlocking(request), c.inline_) << c.method << " " << c.path;
    request.rawPath.clear();  // as a test builds it: the path alone
    request.path = PercentDecode(c.path).value_or(c.path);
    EXPECT_EQ(engine.AnswersWithoutBlocking(request), c.inline_) << c.method << " " << c.path << " decoded";
  }
}

// Static files are answered on the I/O threads: while every worker waits, the pages still load.
TEST(Engine, StaticFilesAreAnsweredWhileEveryWorkerIsBusy) {
  ovtest::TempFolder dir;
  ovtest::WriteFile(dir.Path() + "/www/index.html", "<html>index</html>");
  WebEngineOptions engineOptions;
  engineOptions.documentRoot = dir.Path() + "/www";
  auto engine = std::make_shared<WebEngine>(engineOptions);
  engine->AddController(RegisterController<GateController>("Controller.Gate.TGateController", "/api/gate",
                                                           {{kGet, "", "Wait", Action(&GateController::Wait)}}));
  HttpServerOptions options;
  options.workerThreads = 1;
  ovtest::LoopbackServer server(engine, options);
  {
    std::lock_guard lock(gGateMutex);
    gGateOpen = false;
    gWaiting = 0;
  }
  std::thread waiting([&] { EXPECT_EQ(Get(server.port(), "/api/gate").status, 200); });
  {
    std::unique_lock lock(gGateMutex);
    ASSERT_TRUE(gGateChanged.wait_for(lock, std::chrono::seconds(10), [] { return gWaiting == 1; }));
  }
  const auto page = Get(server.port(), "/index.html");
  const auto fallback = Get(server.port(), "/clients/list");
  {
    std::lock_guard lock(gGateMutex);
    gGateOpen = true;
  }
  gGateChanged.notify_all();
  waiting.join();
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html>index</html>");
  EXPECT_EQ(fallback.body, "<html>index</html>");
}

TEST(Engine, RefusesChangesAfterServing) {
  WebEngine engine;
  WebContext context;
  context.request().method = "GET";
  context.request().path = "/api/x";
  engine.Handle(context);
  EXPECT_EQ(context.response().status, 404);
  EXPECT_THROW(engine.AddController(ItemsRegistration()), std::logic_error);
}
