// The status thread's schedule and its two outgoing checks, against pages served on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/web/HttpServer.h"
#include "server/core/OVDateTime.h"
#include "server/core/datefunc.h"
#include "server/status/OVCloudStatus.h"

using namespace std::chrono_literals;
namespace web = platform::web;

namespace {

const char* kUpdatePage =
    "<html><head>\r\n"
    "<META HTTP-EQUIV=\"dfs-version\" CONTENT=\"2.5.1.100\">\r\n"
    "<meta http-equiv=\"dfs-versiondate\" CONTENT=\"24.12.2024 13:45\">\n"
    "<META HTTP-EQUIV=\"dfs-patchlevel\" CONTENT=\"91\">\r\n"
    "<META HTTP-EQUIV=\"dfs-isbeta\" CONTENT=\"1\">\r\n"
    "</head></html>";

// Pages for the checks, counting the requests each path gets.
class CheckPages {
 public:
  CheckPages() {
    web::HttpServerOptions options;
    options.bindings.push_back(web::Binding{"127.0.0.1", 0, false, nullptr});
    options.workerThreads = 2;
    options.ioThreads = 1;
    server_ = std::make_unique<web::HttpServer>(std::move(options), [this](web::WebContext& context) {
      const std::string path = context.request().path;
      {
        std::lock_guard lock(mutex_);
        ++hits_[path];
      }
      auto& response = context.response();
      response.contentType = "text/html";
      if (path == "/ip")
        response.body = "<html>Current IP Address: 203.0.113.9</html>";
      else if (path == "/noip")
        response.body = "<html>no address here</html>";
      else if (path == "/ipfail")
        response.status = 500, response.body = "203.0.113.10";
      else if (path == "/updates/check_update_ovweb.php")
        response.body = kUpdatePage;
      else
        response.status = 404;
      response.answered = true;
    });
    server_->Start();
    port_ = server_->BoundPorts().at(0);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> hits_;
  unsigned short port_ = 0;
  // Declared last so it stops first: a request the stopped thread abandoned may still reach the handler,
  // which counts into the members above.
  std::unique_ptr<web::HttpServer> server_;
};

// A listener that accepts connections and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      int client = accept(fd_, nullptr, nullptr);
      if (client >= 0) {
        connected_ = true;
        clients_.push_back(client);
      }
    });
  }
  ~SilentServer() {
    shutdown(fd_, SHUT_RDWR);
    acceptor_.join();
    for (int client : clients_) close(client);
    close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hangs"; }
  bool Connected() const { return connected_; }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
  std::thread acceptor_;
  std::vector<int> clients_;
  std::atomic<bool> connected_{false};
};

TOVStatusConfiguration FastConfig(int ipInterval, int updateInterval) {
  TOVStatusConfiguration config;
  config.ServiceName = "OVStatusThreadTest" + std::to_string(getpid());
  config.CheckIPInterval = ipInterval;
  config.CheckUpdateInterval = updateInterval;
  config.PassPeriod = 20ms;
  return config;
}

// Runs the thread until it has made at least `passes` passes; returns the passes it made in all.
int RunPasses(const std::shared_ptr<TOVCloudStatus>& status, int passes) {
  TOVCheckStatusThread thread(status);
  thread.Start();
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (thread.Passes() < passes && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  thread.Stop();
  return thread.Passes();
}

}  // namespace

TEST(StatusChecks, ExternalIPIsTheFirstAddressOfTheEchoPage) {
  CheckPages pages;
  auto config = FastConfig(0, 0);
  config.ExternalIPUrl = pages.Url("/ip");
  TOVCloudStatus status(config);
  double before = OVNow().toDays();
  status.CheckExternalIP();
  EXPECT_EQ(status.ExternalIP(), "203.0.113.9");
  EXPECT_GE(status.DateTimeExternalIPCheck(), before - 1.0 / 86400);
}

TEST(StatusChecks, AFailedEchoLeavesTheAddressEmpty) {
  CheckPages pages;
  for (const char* path : {"/ipfail", "/noip", "/missing"}) {
    SCOPED_TRACE(path);
    auto config = FastConfig(0, 0);
    config.ExternalIPUrl = pages.Url("/ip");
    TOVCloudStatus status(config);
    status.CheckExternalIP();
    ASSERT_EQ(status.ExternalIP(), "203.0.113.9");
    double checked = status.DateTimeExternalIPCheck();
    const_cast<TOVStatusConfiguration&>(status.Config()).ExternalIPUrl = pages.Url(path);
    status.CheckExternalIP();
    EXPECT_EQ(status.ExternalIP(), "");
    EXPECT_EQ(status.DateTimeExternalIPCheck(), checked) << "only a successful check is stamped";
  }
}

TEST(StatusChecks, UpdatePageSetsVersionDateAndPatchlevel) {
  CheckPages pages;
  auto config = FastConfig(-1, 0);
  config.UpdateUrl = pages.Url("/updates/check_update_ovweb.php");
  TOVCloudStatus status(config);
  status.CheckUpdate();
  TOVUpdateInfo info = status.UpdateInfo();
  EXPECT_EQ(info.Version, "2.5.1.100");
  EXPECT_EQ(info.VersionDate, TDateTime::fromParts(2024, 12, 24, 13, 45).toDays());
  EXPECT_EQ(info.Patchlevel, 91);

  // An unreachable page keeps what was found.
  const_cast<TOVStatusConfiguration&>(status.Config()).UpdateUrl = pages.Url("/missing");
  status.CheckUpdate();
  EXPECT_EQ(status.UpdateInfo().Version, "2.5.1.100");
}

struct ScheduleCase {
  const char* name;
  int ipInterval;
  int updateInterval;
  const char* echoPath;  // nullptr: no address set
  // expected requests after `passes` passes
  int (*ipHits)(int passes);
  int (*updateHits)(int passes);
};

class StatusSchedule : public testing::TestWithParam<ScheduleCase> {};

TEST_P(StatusSchedule, ChecksRunAtTheirIntervals) {
  const ScheduleCase& c = GetParam();
  CheckPages pages;
  auto config = FastConfig(c.ipInterval, c.updateInterval);
  if (c.echoPath) config.ExternalIPUrl = pages.Url(c.echoPath);
  config.UpdateUrl = pages.Url("/updates/check_update_ovweb.php");
  auto status = std::make_shared<TOVCloudStatus>(config);
  int passes = RunPasses(status, 12);
  ASSERT_GE(passes, 12);
  std::string echo = c.echoPath ? c.echoPath : "/ip";
  // The stop may fall into the last pass before or after its checks: that pass may or may not count.
  int ipHits = pages.Hits(echo);
  int updateHits = pages.Hits("/updates/check_update_ovweb.php");
  EXPECT_TRUE(ipHits == c.ipHits(passes) || ipHits == c.ipHits(passes - 1)) << ipHits << " after " << passes;
  EXPECT_TRUE(updateHits == c.updateHits(passes) || updateHits == c.updateHits(passes - 1))
      << updateHits << " after " << passes;
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, StatusSchedule,
    testing::Values(
        // -1: never asked for the address; update checks off: the page is read once at the start.
        ScheduleCase{"NoIPChecks", -1, 0, "/ip", [](int) { return 0; }, [](int) { return 1; }},
        // 0: asked once at the start, and never again once found.
        ScheduleCase{"IPOnceFound", 0, 0, "/ip", [](int) { return 1; }, [](int) { return 1; }},
        // 0 with a failing echo: asked at the start and in every pass.
        ScheduleCase{"IPFailingEveryPass", 0, 0, "/ipfail", [](int p) { return p + 1; }, [](int) { return 1; }},
        // 5: at the start, then every fifth pass; updates every third pass after the first read.
        ScheduleCase{"Every5th", 5, 3, "/ip", [](int p) { return 1 + p / 5; }, [](int p) { return 1 + p / 3; }},
        // No address configured: no request at all.
        ScheduleCase{"NoAddress", 0, 0, nullptr, [](int) { return 0; }, [](int) { return 1; }}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

TEST(StatusSchedule, TheRecordIsRewrittenEveryPass) {
  auto config = FastConfig(-1, -1);
  auto status = std::make_shared<TOVCloudStatus>(config);
  TOVCheckStatusThread thread(status);
  thread.Start();
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (thread.Passes() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  thread.Stop();
  EXPECT_GE(thread.Passes(), 3);
  // Written under the service's name while the thread ran; the status closes it.
  status->MMFClose();
}

TEST(StatusSchedule, StopAbortsAHangingRequestAtOnce) {
  SilentServer silent;
  auto config = FastConfig(0, 0);
  config.ExternalIPUrl = silent.Url();
  config.Http.connectTimeout = 20s;
  config.Http.totalTimeout = 60s;
  auto status = std::make_shared<TOVCloudStatus>(config);
  TOVCheckStatusThread thread(status);
  thread.Start();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!silent.Connected() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(silent.Connected());
  std::this_thread::sleep_for(100ms);  // the request is now waiting for an answer that never comes
  auto start = std::chrono::steady_clock::now();
  thread.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(status->ExternalIP(), "");
}
