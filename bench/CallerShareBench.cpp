// One caller's flood beside another caller's requests: the real OVCloudService program of this build on a fresh
// demo SQLite database. The administrator files a 10 MB document (JSON-RPC DocumentAddFile); then, for each
// flood, N clients of the administrator (one token, address 127.0.0.1) send requests again and again for the
// given seconds: reads of that document (DocumentGetContent), or password changes with a wrong old password
// (UserSetPasswordCurrentUser: the new password, then the old one). Meanwhile another caller (the user demo, from 127.0.0.2) does rounds of GET
// /api/system, his login and a list (GET /api/clients), one after the other. Prints that caller's longest and
// median round, his rounds and failures, and the flood's answers (200 and 503 counts, others), once with the
// share of the workers per caller switched off ([Connection] CallerShare=0) and once with it at the default.
// Run: build/bench/bench/caller_share_bench [seconds per flood] [clients...]   (defaults: 20, 32 64)
// SHARES="0 25" sets the CallerShare values compared.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/BenchService.h"
#include "platform/base/Base64.h"
#include "tests/support/KeptConnection.h"
#include "tests/support/Ports.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Answer {
  int status = 0;
  std::string body;
};

// A kept-alive connection from a local address of its own choice; a new one when the server closed the last.
class Client {
 public:
  Client(unsigned short port, std::string from) : connection_(port, std::move(from), 120) {}

  Answer Send(const std::string& method, const std::string& target, const std::string& headers,
              const std::string& body = {}) {
    const std::string raw = connection_.Exchange(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                                                 true);
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return {};
    return {raw.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(raw.c_str() + 9) : 0, raw.substr(end + 4)};
  }

 private:
  ovtest::KeptConnection connection_;
};

std::string TokenOf(const Answer& login) {
  const Json json = Json::parse(login.body, nullptr, false);
  return json.is_object() ? json.value("token", "") : "";
}

// The settings of a service on `database` with this share of the workers per caller.
std::string Settings(unsigned short port, const std::string& database, int share) {
  return "[general]\nServicename=OVCallerShareBench\nuselogger=0\nuseauthorization=1\n[Connection]\n"
         "BindToLocalhost=1\nIP=127.0.0.1\nPort=" +
         std::to_string(port) + "\nCallerShare=" + std::to_string(share) + "\n[database]\nDriverID=SQLITE\nDatabase=" +
         database + "\n";
}

struct Flood {
  const char* name;
  std::string body;  // the JSON-RPC request each flooding client sends again and again
};

// One run: `clients` clients of the flooding token send `flood` for `seconds` while the other caller does his
// rounds; prints one line.
void Run(unsigned short port, int share, const Flood& flood, int clients, double seconds, const std::string& auth) {
  std::atomic<bool> flooding{true};
  std::mutex countMutex;
  std::map<int, int> statuses;
  std::vector<std::thread> flooders;
  for (int c = 0; c < clients; ++c) {
    flooders.emplace_back([&] {
      Client client(port, "127.0.0.1");
      std::map<int, int> own;
      while (flooding) {
        const Answer answer =
            client.Send("POST", "/api/jsonrpc", auth + "Content-Type: application/json\r\n", flood.body);
        ++own[answer.status];
        // A busy answer names when to come again; a client that follows it keeps coming all the same.
        if (answer.status == 503) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::lock_guard lock(countMutex);
      for (const auto& [status, count] : own) statuses[status] += count;
    });
  }
  // The other caller: a round is GET /api/system, his login and a list, each on its connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<double> rounds;
  int failures = 0;
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  Client other(port, "127.0.0.2");
  while (Clock::now() < until) {
    const auto started = Clock::now();
    const Answer system = other.Send("GET", "/api/system", "");
    const Answer login = other.Send("POST", "/api/login", "jwtusername: demo\r\njwtpassword: demo\r\n");
    const Answer list =
        other.Send("GET", "/api/clients?pagesize=50", "Authentication: bearer " + TokenOf(login) + "\r\n");
    rounds.push_back(std::chrono::duration<double>(Clock::now() - started).count());
    if (system.status != 200 || login.status != 200 || list.status != 200) ++failures;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  flooding = false;
  for (auto& flooder : flooders) flooder.join();
  std::sort(rounds.begin(), rounds.end());
  const double median = rounds.empty() ? 0 : rounds[rounds.size() / 2];
  const double longest = rounds.empty() ? 0 : rounds.back();
  int other503 = 0;
  std::string others;
  for (const auto& [status, count] : statuses) {
    if (status == 200) continue;
    if (status == 503) {
      other503 = count;
      continue;
    }
    others += std::to_string(status) + " x" + std::to_string(count) + " ";
  }
  std::printf("%-9s %-10s %7d %10.2f %10.3f %6zu %8d %10d %10d  %s\n",
              share == 0 ? "off" : (std::to_string(share) + " %").c_str(), flood.name, clients, longest, median,
              rounds.size(), failures, statuses[200], other503, others.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20.0;
  std::vector<int> crowds;
  for (int i = 2; i < argc; ++i) crowds.push_back(std::max(1, std::atoi(argv[i])));
  if (crowds.empty()) crowds = {32, 64};
  std::vector<int> shares;
  std::istringstream shareText(std::getenv("SHARES") ? std::getenv("SHARES") : "0 25");
  for (int share; shareText >> share;) shares.push_back(share);

  const fs::path built = ovbench::BuiltService();
  if (built.empty()) return 1;
  const fs::path folder = fs::temp_directory_path() / ("ov_caller_share_bench_" + std::to_string(::getpid()));
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{folder};
  fs::create_directories(folder);
  const std::string database = (folder / "demo.sqlite").string();
  const std::string project =
      ovbench::CreateDemoDatabase(database)
          ->open("select min(project_nr) from projects where project_nr <> parent_project_nr")
          .value(0)
          .asText();

  std::printf(
      "OVCloudService, demo database, %u cores; each flood %.0f s from 127.0.0.1 (the administrator's token); "
      "the other caller (demo, 127.0.0.2) does rounds of GET /api/system, login and a list\n",
      std::thread::hardware_concurrency(), seconds);
  std::printf("%-9s %-10s %7s %10s %10s %6s %8s %10s %10s  %s\n", "share", "flood", "clients", "longest s", "median s",
              "rounds", "failed", "flood 200", "flood 503", "flood other");
  for (const int share : shares) {
    // Each service on a copy of the fresh database: the wrong old passwords of one run leave the administrator
    // locked out for a while.
    const fs::path runFolder = folder / ("share" + std::to_string(share));
    fs::create_directories(runFolder);
    fs::copy_file(database, runFolder / "demo.sqlite", fs::copy_options::overwrite_existing);
    const unsigned short port = ovtest::FreePort();
    ovbench::RunningService service(built, runFolder, port, Settings(port, (runFolder / "demo.sqlite").string(), share));
    if (!service.ready()) {
      std::fprintf(stderr, "the service did not start:\n%s", service.Output().c_str());
      return 1;
    }
    Client admin(port, "127.0.0.1");
    const std::string auth = "Authentication: bearer " +
                             TokenOf(admin.Send("POST", "/api/login", "jwtusername: admin\r\njwtpassword: admin\r\n")) +
                             "\r\n";
    // The document of 10 MB the reads ask for.
    std::string file(10u << 20, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 7919) >> 3);
    const Json add = {
        {"jsonrpc", "2.0"},
        {"method", "DocumentAddFile"},
        {"params", Json::array({"", project, "", "Bench", "bench.bin", "", platform::Base64Encode(file)})},
        {"id", 1}};
    const Answer filed = admin.Send("POST", "/api/jsonrpc", auth + "Content-Type: application/json\r\n", add.dump());
    const Json result = Json::parse(filed.body, nullptr, false);
    const std::string document =
        result.is_object() && result.contains("result") && result["result"].is_string()
            ? Json::parse(result["result"].get<std::string>(), nullptr, false).value("document_nr", "")
            : "";
    if (document.empty()) {
      std::fprintf(stderr, "DocumentAddFile failed: %d %s\n", filed.status, filed.body.substr(0, 300).c_str());
      return 1;
    }
    const Flood floods[] = {
        {"documents",
         Json{{"jsonrpc", "2.0"}, {"method", "DocumentGetContent"}, {"params", Json::array({document})}, {"id", 1}}
             .dump()},
        {"passwords", Json{{"jsonrpc", "2.0"},
                           {"method", "UserSetPasswordCurrentUser"},
                           {"params", Json::array({"Neu-1234", "wrong"})},
                           {"id", 1}}
                          .dump()},
    };
    for (const Flood& flood : floods)
      for (const int clients : crowds) Run(port, share, flood, clients, seconds, auth);
  }
  return 0;
}
