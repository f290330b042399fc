#include <gtest/gtest.h>

#include <mutex>

#include "tests/support/HttpClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "platform/web/CompressionMiddleware.h"
#include "platform/web/CorsMiddleware.h"
#include "platform/web/WebEngine.h"

using namespace platform::web;
using ovtest::Get;

namespace {

// Writes each hook call into the response header "X-Trace", so the order is visible to the client.
class TraceMiddleware : public Middleware {
 public:
  TraceMiddleware(std::string name, std::string answerAt = "")
      : name_(std::move(name)), answerAt_(std::move(answerAt)) {}
  void OnBeforeRouting(WebContext& context, bool& handled) override { Step(context, "routing", handled); }
  void OnBeforeControllerAction(WebContext& context, const std::string& controller, const std::string& action,
                                bool& handled) override {
    EXPECT_EQ(controller, "Controller.Echo.TEchoController");
    EXPECT_EQ(action, "Echo");
    Step(context, "action", handled);
  }
  void OnAfterControllerAction(WebContext& context, const std::string&, bool) override {
    Append(context, name_ + ".afterAction");
  }
  void OnAfterRouting(WebContext& context, bool) override { Append(context, name_ + ".afterRouting"); }

 private:
  void Step(WebContext& context, const std::string& hook, bool& handled) {
    Append(context, name_ + "." + hook);
    if (context.request().header("X-Answer-At") == name_ + "." + hook) {
      RenderText(context.response(), "answered by " + name_, "text/plain");
      handled = true;
    }
  }
  static void Append(WebContext& context, const std::string& step) {
    auto& trace = context.response().headers["X-Trace"];
    trace += trace.empty() ? step : "," + step;
  }
  std::string name_;
  std::string answerAt_;
};

class EchoController : public WebController {
 public:
  void Echo() {
    auto& trace = Context().response().headers["X-Trace"];
    trace += ",action";
    std::size_t size = std::stoul(QueryParam("size").empty() ? "0" : QueryParam("size"));
    RenderText(Context().response(), std::string(size, 'a'), "text/plain");
  }
};

std::shared_ptr<WebEngine> MakeEngine(std::vector<std::shared_ptr<Middleware>> middlewares) {
  auto engine = std::make_shared<WebEngine>();
  engine->AddController(RegisterController<EchoController>(
      "Controller.Echo.TEchoController", "/api/echo", {{kGet | kPost, "", "Echo", Action(&EchoController::Echo)}}));
  for (auto& middleware : middlewares) engine->AddMiddleware(middleware);
  return engine;
}

}  // namespace

TEST(Middleware, BeforeHooksInOrderAfterHooksInReverse) {
  auto engine = MakeEngine({std::make_shared<TraceMiddleware>("a"), std::make_shared<TraceMiddleware>("b"),
                            std::make_shared<TraceMiddleware>("c")});
  ovtest::LoopbackServer server(engine);
  struct Case {
    std::string answerAt;
    std::string trace;
    std::string body;
  };
  const Case cases[] = {
      {"",
       "a.routing,b.routing,c.routing,a.action,b.action,c.action,action,c.afterAction,b.afterAction,a.afterAction,"
       "c.afterRouting,b.afterRouting,a.afterRouting",
       ""},
      // The first before-hook that answers stops the chain; no action, no after-action hooks.
      {"b.routing", "a.routing,b.routing,c.afterRouting,b.afterRouting,a.afterRouting", "answered by b"},
      {"a.action", "a.routing,b.routing,c.routing,a.action,c.afterRouting,b.afterRouting,a.afterRouting",
       "answered by a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answerAt);
    std::vector<std::pair<std::string, std::string>> headers;
    if (!c.answerAt.empty()) headers.emplace_back("X-Answer-At", c.answerAt);
    auto answer = Get(server.port(), "/api/echo", headers);
    EXPECT_EQ(answer.header("X-Trace"), c.trace);
    EXPECT_EQ(answer.body, c.body);
  }
  // A path without a route still runs the routing hooks.
  EXPECT_EQ(Get(server.port(), "/api/none").header("X-Trace"),
            "a.routing,b.routing,c.routing,c.afterRouting,b.afterRouting,a.afterRouting");
}

TEST(Middleware, CorsSetsHeadersAndAnswersPreflight) {
  CorsOptions options;
  options.allowedOrigin = "https://app.example";
  options.allowedHeaders = "Content-Type, Accept, jwtusername";
  options.exposedHeaders = "ov-total-count";
  auto engine = MakeEngine({std::make_shared<CorsMiddleware>(options), std::make_shared<TraceMiddleware>("t")});
  ovtest::LoopbackServer server(engine);

  auto answer = Get(server.port(), "/api/echo?size=3");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), "https://app.example");
  EXPECT_EQ(answer.header("Access-Control-Allow-Methods"), "POST, GET, OPTIONS, PUT, DELETE");
  EXPECT_EQ(answer.header("Access-Control-Allow-Headers"), "Content-Type, Accept, jwtusername");
  EXPECT_EQ(answer.header("Access-Control-Allow-Credentials"), "true");
  EXPECT_EQ(answer.header("Access-Control-Expose-Headers"), "ov-total-count");
  // Error answers carry the headers too, or a browser could not read them.
  EXPECT_EQ(Get(server.port(), "/api/none").header("Access-Control-Allow-Origin"), "https://app.example");

  ovtest::HttpRequest preflight;
  preflight.method = "OPTIONS";
  preflight.target = "/api/echo";
  auto options_answer = ovtest::Send(server.port(), preflight);
  EXPECT_EQ(options_answer.status, 200);
  EXPECT_EQ(options_answer.body, "");
  EXPECT_EQ(options_answer.header("Access-Control-Allow-Origin"), "https://app.example");
  EXPECT_EQ(options_answer.header("X-Trace"), "t.afterRouting");  // went no further than CORS
}

TEST(Middleware, CompressesControllerAnswersAboveTheThreshold) {
  auto engine = MakeEngine({std::make_shared<CompressionMiddleware>(1024)});
  ovtest::LoopbackServer server(engine);
  struct Case {
    std::size_t size;
    std::string acceptEncoding;
    bool compressed;
  };
  const Case cases[] = {
      {1024, "deflate", false},
      {1025, "deflate", true},
      {5000, "gzip, deflate, br", true},
      {5000, "gzip", false},
      {5000, "DEFLATE", true},
      {5000, "deflate;q=0", false},
      {5000, "deflate;q=0.5, gzip", true},
      {5000, "x-deflate", false},
      {5000, "", false},
      {0, "deflate", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " / " + c.acceptEncoding);
    std::vector<std::pair<std::string, std::string>> headers;
    if (!c.acceptEncoding.empty()) headers.emplace_back("Accept-Encoding", c.acceptEncoding);
    auto answer = Get(server.port(), "/api/echo?size=" + std::to_string(c.size), headers);
    ASSERT_EQ(answer.status, 200);
    std::string expected(c.size, 'a');
    if (c.compressed) {
      EXPECT_EQ(answer.header("Content-Encoding"), "deflate");
      EXPECT_LT(answer.body.size(), c.size);
      EXPECT_EQ(DeflateDecompress(answer.body), expected);
    } else {
      EXPECT_EQ(answer.header("Content-Encoding"), "");
      EXPECT_EQ(answer.body, expected);
    }
  }
}

TEST(Middleware, StreamedFilesAreNotCompressed) {
  ovtest::TempFolder dir;
  ovtest::WriteFile(dir.Path() + "/big.txt", std::string(50000, 'z'));
  WebEngineOptions options;
  options.documentRoot = dir.Path();
  auto engine = std::make_shared<WebEngine>(options);
  engine->AddMiddleware(std::make_shared<CompressionMiddleware>(1024));
  ovtest::LoopbackServer server(engine);
  auto answer = Get(server.port(), "/big.txt", {{"Accept-Encoding", "deflate"}});
  EXPECT_EQ(answer.header("Content-Encoding"), "");
  EXPECT_EQ(answer.body.size(), 50000u);
}
