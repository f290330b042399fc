// Journey: a restart while requests run. The real service program on a real SQLite file; clients print lists (PDF
// and XLSX) and read lists in parallel, and the service is stopped (SIGTERM) while they run, then started again.
// A graceful stop answers every request that was sent before it, whole; a stop whose grace period ends first cuts
// them and says so in its exit code. Neither leaves a report file in the program folder.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpClient.h"
#include "tests/support/Ports.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempFolder.h"

using namespace ovtest;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A request written whole on a connection of its own; its answer is read afterwards, on a thread of its own, to
// the server's close.
class SentRequest {
 public:
  SentRequest(unsigned short port, std::string target, const std::string& token) : target_(std::move(target)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    timeval timeout{180, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const std::string request = "GET " + target_ + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthentication: bearer " + token +
                                "\r\nConnection: close\r\n\r\n";
    sent_ = ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    reader_ = std::thread([this] { Read(); });
  }
  ~SentRequest() {
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }
  bool Sent() const { return sent_; }
  const std::string& Target() const { return target_; }
  // Waits for the whole answer.
  const HttpAnswer& Answer() {
    if (reader_.joinable()) reader_.join();
    return answer_;
  }
  Clock::time_point AnsweredAt() {
    Answer();
    return answeredAt_;
  }

 private:
  void Read() {
    std::string raw;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<std::size_t>(n));
    answeredAt_ = Clock::now();
    answer_ = ParseRawAnswer(raw);
  }
  std::string target_;
  int fd_ = -1;
  bool sent_ = false;
  std::thread reader_;
  HttpAnswer answer_;
  Clock::time_point answeredAt_;
};

// The report files lying in the program folder.
std::vector<std::string> ReportFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("report", 0) == 0) names.push_back(name);
  }
  return names;
}

// A program folder with the demo database and the service's settings, with the stop's grace period.
struct DemoService {
  DemoService() {
    const fs::path database = temp.Dir() / "demo.sqlite";
    EXPECT_EQ(CreateSqliteDatabase(database, true), 0);
    port = FreePort();
    service = std::make_unique<ServiceProcess>(temp.Dir() / "program", Settings(120), port);
  }
  // The exports at once and the share of the workers per caller are set here, not left to the machine's cores: the
  // journey runs three exports and a list of one user side by side, which the defaults of a two-core machine (one
  // export slot and one waiting; two of the eight workers per caller, the others waiting a few seconds at most)
  // refuse in part.
  std::string Settings(int graceSeconds) const {
    return "[database]\nDriverID=SQLITE\nDatabase=" + (temp.Dir() / "demo.sqlite").string() +
           "\n[connection]\nIP=127.0.0.1\nport=" + std::to_string(port) +
           "\nStopGraceSeconds=" + std::to_string(graceSeconds) + "\nExportsAtOnce=4\nCallerShare=50\n";
  }
  // Takes effect at the next start.
  void SetGrace(int graceSeconds) const {
    TempFolder::WriteFile(service->folder() / "ovcloudservice.ini", Settings(graceSeconds));
  }
  std::string Login() const {
    const HttpAnswer login =
        Call(port, "POST", "/api/login", "", "", {{"jwtusername", "admin"}, {"jwtpassword", "admin"}});
    EXPECT_EQ(login.status, 200) << login.body;
    return login.json.value("token", "");
  }
  // Prints and lists sent side by side; returns once every one of them is written to the service.
  std::vector<std::unique_ptr<SentRequest>> SendRequests(const std::string& token, int pdfs, int workbooks,
                                                         int lists) const {
    std::vector<std::unique_ptr<SentRequest>> requests;
    for (int i = 0; i < pdfs; ++i)
      requests.push_back(std::make_unique<SentRequest>(port, "/api/times?outputmode=1", token));
    for (int i = 0; i < workbooks; ++i)
      requests.push_back(std::make_unique<SentRequest>(port, "/api/times?outputmode=2", token));
    for (int i = 0; i < lists; ++i)
      requests.push_back(std::make_unique<SentRequest>(port, "/api/times?pagesize=200", token));
    for (const auto& request : requests) EXPECT_TRUE(request->Sent()) << request->Target();
    return requests;
  }
  // Waits until a print writes its file: the requests are at work in the service.
  bool PrintsUnderWay() const {
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < deadline) {
      if (!ReportFiles(service->folder()).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // After the restart: a login and a list are answered.
  void Answers() const {
    const HttpAnswer list = Call(port, "GET", "/api/times?pagesize=5", Login());
    EXPECT_EQ(list.status, 200) << list.body.substr(0, 300);
    EXPECT_EQ(list.json.size(), 5u);
  }
  TempFolder temp;
  unsigned short port = 0;
  std::unique_ptr<ServiceProcess> service;
};

// Whole: the status, the length the header gives, and the form of the file.
void ExpectWholeAnswer(SentRequest& request) {
  const HttpAnswer& answer = request.Answer();
  SCOPED_TRACE(request.Target());
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body.size()));
  EXPECT_EQ(answer.header("Connection"), "close");
  if (request.Target().find("outputmode=1") != std::string::npos) {
    EXPECT_EQ(answer.body.rfind("%PDF-", 0), 0u);
    EXPECT_NE(answer.body.find("%%EOF", answer.body.size() - 32), std::string::npos);
  } else if (request.Target().find("outputmode=2") != std::string::npos) {
    EXPECT_EQ(answer.body.rfind("PK", 0), 0u);
  } else {
    EXPECT_TRUE(answer.json.is_array()) << answer.body.substr(0, 300);
  }
}

}  // namespace

// An administrator restarts the service while users print and read lists: every request sent before the stop is
// answered whole, the stop ends with exit code 0 and the service answers again after the start. With no grace
// period set, the next stop cuts the prints under way: exit code 1, and again no report file stays.
TEST(Journey, ARestartWhileRequestsRun) {
  DemoService demo;
  ASSERT_TRUE(demo.service->Start());
  {
    auto requests = demo.SendRequests(demo.Login(), 2, 1, 1);
    ASSERT_TRUE(demo.PrintsUnderWay());
    const Clock::time_point stopped = Clock::now();
    EXPECT_EQ(demo.service->Stop(), 0);
    int answeredAfterTheStop = 0;
    for (auto& request : requests) {
      ExpectWholeAnswer(*request);
      if (request->AnsweredAt() > stopped) ++answeredAfterTheStop;
    }
    EXPECT_GT(answeredAfterTheStop, 0) << "the stop came after every answer";
    EXPECT_EQ(ReportFiles(demo.service->folder()), std::vector<std::string>{});
  }

  demo.SetGrace(0);
  ASSERT_TRUE(demo.service->Start());
  demo.Answers();
  {
    auto requests = demo.SendRequests(demo.Login(), 2, 0, 0);
    ASSERT_TRUE(demo.PrintsUnderWay());
    EXPECT_EQ(demo.service->Stop(), 1);
    for (auto& request : requests) request->Answer();
    EXPECT_EQ(ReportFiles(demo.service->folder()), std::vector<std::string>{});
  }

  ASSERT_TRUE(demo.service->Start());
  demo.Answers();
  EXPECT_EQ(demo.service->Stop(), 0);
  EXPECT_EQ(ReportFiles(demo.service->folder()), std::vector<std::string>{});
}
