// Memory of the service under large exports: the real OVCloudService program of this build (its own allocator
// set-up) on a fresh demo SQLite database, logged in as the administrator, answers rounds of parallel full
// exports of the time-record list (GET /api/times?outputmode=M&visibility=2&pagesize=0: every record) in each
// format. Prints the service's resident size idle, after each round (at once and after a pause) and its peak,
// with the seconds each round took and the answers each round got (exports beyond what the service makes at once
// and lets wait are answered 503). Meanwhile one client asks the plain list (GET /api/times, one page of 50)
// again and again: its median, 99th percentile and slowest answer show what the exports cost other users.
// Nothing else runs in the service's process, so its figures are the exports'.
// The environment reaches the service: LD_PRELOAD, MALLOC_ARENA_MAX or GLIBC_TUNABLES compare allocator set-ups.
// EXPORTS_AT_ONCE=n sets the service's [Connection] ExportsAtOnce (a large n: the exports unbounded, to compare).
// Then, as heavy as an export, rounds of 16, 32 and 64 parallel JSON lists of 100,000 records
// (GET /api/times?visibility=2&pagesize=100000, some 30 MB each as the administrator), which take export slots.
// With "documents": the administrator files a document of 10 MB (the upload bound, bytes that do not compress)
// through JSON-RPC DocumentAddFile, and rounds of 8, 16, 32 and 64 clients read it with DocumentGetContent again
// and again for some seconds (its answer some 13 MB): the answers each round got and the resident size, against
// [Connection] RequestBodyMemoryMB, which the reads count against (BODY_MEMORY_MB=n sets it). The peak counts
// from the service's start: run it alone.
// Run: build/bench/bench/export_memory_bench [parallel] [rounds] [pause seconds]
//      [pdf|xlsx|ods|csv|xls|lists|documents...]
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchService.h"
#include "bench/ProcessMemory.h"
#include "platform/base/Base64.h"
#include "platform/db/Connection.h"
#include "tests/support/Ports.h"

namespace {

namespace fs = std::filesystem;

struct Answer {
  int status = 0;
  std::size_t bytes = 0;  // of the body
  std::string body;       // kept only when asked for
};

// One request on a connection of its own, read to the end (the server closes it); the body is counted and
// dropped unless `keepBody`.
Answer Request(unsigned short port, const std::string& method, const std::string& target, const std::string& headers,
               bool keepBody = false, const std::string& body = {}) {
  Answer answer;
  const int fd = ovbench::ConnectLoopback(port);
  if (fd < 0) return answer;
  const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                              headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string head;
  bool inBody = false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    std::size_t from = 0;
    if (!inBody) {
      head.append(buffer.data(), static_cast<std::size_t>(n));
      const std::size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      inBody = true;
      if (head.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(head.c_str() + 9);
      from = static_cast<std::size_t>(n) - (head.size() - end - 4);
    }
    answer.bytes += static_cast<std::size_t>(n) - from;
    if (keepBody) answer.body.append(buffer.data() + from, static_cast<std::size_t>(n) - from);
  }
  ::close(fd);
  return answer;
}

std::map<std::string, double> Memory(pid_t pid) { return ovbench::ResidentMemory(std::to_string(pid)); }

struct Format {
  const char* name;
  int outputmode;
};
constexpr Format kFormats[] = {{"pdf", 1}, {"xlsx", 2}, {"ods", 3}, {"csv", 4}, {"xls", 5}};

}  // namespace

int main(int argc, char** argv) {
  const int parallel = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const double pause = argc > 3 ? std::atof(argv[3]) : 2.0;
  std::vector<Format> formats;
  bool lists = false, documents = false;
  for (int i = 4; i < argc; ++i) {
    for (const Format& f : kFormats)
      if (std::strcmp(argv[i], f.name) == 0) formats.push_back(f);
    if (std::strcmp(argv[i], "lists") == 0) lists = true;
    if (std::strcmp(argv[i], "documents") == 0) documents = true;
  }
  if (formats.empty() && !lists && !documents) {
    formats.assign(std::begin(kFormats), std::end(kFormats));
    lists = true;
  }

  const fs::path built = ovbench::BuiltService();
  if (built.empty()) return 1;
  const fs::path folder = fs::temp_directory_path() / ("ov_export_memory_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The folder goes, and the service is ended before it, however the bench ends.
  struct Cleanup {
    const fs::path& folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{folder};

  const std::string database = (folder / "demo.sqlite").string();
  std::string projectNr;  // the project the bench's document is filed on
  {
    const platform::db::Query project = ovbench::CreateDemoDatabase(database)->open(
        "select project_nr from projects where storniert is null order by projectnumber");
    if (!project.eof()) projectNr = project.value(0).asText();
  }
  const unsigned short port = ovtest::FreePort();
  std::ostringstream settings;
  settings << "[general]\nServicename=OVExportMemoryBench\nuselogger=0\nuseauthorization=1\n"
           << "[Connection]\nBindToLocalhost=1\nIP=127.0.0.1\nPort=" << port << "\n"
           << (std::getenv("EXPORTS_AT_ONCE") ? std::string("ExportsAtOnce=") + std::getenv("EXPORTS_AT_ONCE") + "\n"
                                              : "")
           << (std::getenv("BODY_MEMORY_MB") ? std::string("RequestBodyMemoryMB=") + std::getenv("BODY_MEMORY_MB") + "\n"
                                             : "")
           << "[database]\nDriverID=SQLITE\nDatabase=" << database << "\n";
  // The service program of this build, hard-linked into a program folder of its own beside its settings.
  const ovbench::RunningService service(built, folder, port, settings.str());
  if (!service.ready()) {
    std::fprintf(stderr, "the service did not start:\n%s", service.Output().c_str());
    return 1;
  }
  const pid_t pid = service.pid();

  const Answer login = Request(port, "POST", "/api/login", "jwtusername: admin\r\njwtpassword: admin\r\n", true);
  const std::size_t at = login.body.find("\"token\":\"");
  if (login.status != 200 || at == std::string::npos) {
    std::fprintf(stderr, "login failed: %d %s\n", login.status, login.body.c_str());
    return 1;
  }
  const std::size_t start = at + 9;
  const std::string auth =
      "Authentication: bearer " + login.body.substr(start, login.body.find('"', start) - start) + "\r\n";

  const auto idle = Memory(pid);
  std::printf(
      "OVCloudService, demo database; %d parallel full exports of /api/times (visibility=2, pagesize=0) per "
      "round, %d rounds per format, RSS again %.1f s after each round\n",
      parallel, rounds, pause);
  std::printf("idle: RSS %.1f MiB\n", idle.at("VmRSS"));
  std::printf("%-5s %5s %-18s %9s %8s %11s %13s %12s %26s\n", "", "round", "answers", "MB each", "seconds",
              "RSS at once", "RSS after", "peak RSS", "plain list ms p50/p99/max");
  // One round: `count` parallel requests of `target` while the plain list is asked again and again; false when the
  // service ended.
  auto runRound = [&](const char* label, const std::string& target, int count, int round) {
    std::vector<Answer> answers(static_cast<std::size_t>(count));
    const auto begin = std::chrono::steady_clock::now();
    std::atomic<bool> exporting{true};
    std::vector<double> listMs;
    std::thread plain([&] {
      while (exporting) {
        const auto sent = std::chrono::steady_clock::now();
        Request(port, "GET", "/api/times?pagesize=50&visibility=2", auth);
        listMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
      }
    });
    std::vector<std::thread> clients;
    for (auto& answer : answers) clients.emplace_back([&] { answer = Request(port, "GET", target, auth); });
    for (auto& client : clients) client.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    exporting = false;
    plain.join();
    std::sort(listMs.begin(), listMs.end());
    auto percentile = [&](double p) {
      return listMs.empty() ? 0.0 : listMs[std::min(listMs.size() - 1, static_cast<std::size_t>(p * listMs.size()))];
    };
    const auto now = Memory(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    const auto later = Memory(pid);
    if (!now.count("VmRSS") || !later.count("VmRSS")) {
      std::fprintf(stderr, "the service ended:\n%s", service.Output().c_str());
      return false;
    }
    std::map<int, int> statuses;
    for (const Answer& a : answers) ++statuses[a.status];
    std::string counts;
    for (const auto& [status, number] : statuses)
      counts += std::to_string(status) + " x" + std::to_string(number) + " ";
    std::size_t largest = 0;
    for (const Answer& a : answers)
      if (a.status == 200) largest = std::max(largest, a.bytes);
    std::printf("%-5s %5d %-18s %9.2f %8.2f %7.1f MiB %9.1f MiB %8.1f MiB %10.0f/%.0f/%.0f (%zu)\n", label, round,
                counts.c_str(), static_cast<double>(largest) / 1e6, seconds, now.at("VmRSS"), later.at("VmRSS"),
                later.at("VmHWM"), percentile(0.5), percentile(0.99), listMs.empty() ? 0.0 : listMs.back(),
                listMs.size());
    std::fflush(stdout);
    return true;
  };
  for (const Format& format : formats) {
    const std::string target =
        "/api/times?outputmode=" + std::to_string(format.outputmode) + "&visibility=2&pagesize=0";
    for (int round = 1; round <= rounds; ++round)
      if (!runRound(format.name, target, parallel, round)) return 1;
  }
  if (lists) {
    // The peak (VmHWM) counts from the service's start: with exports before, it is theirs.
    std::printf("JSON lists of 100,000 records (pagesize=100000); the round column gives the parallel lists\n");
    for (const int count : {16, 32, 64})
      if (!runRound("list", "/api/times?visibility=2&pagesize=100000", count, count)) return 1;
  }
  if (documents) {
    // Bytes that do not compress, as most stored files.
    std::string file(10'000'000, '\0');
    std::uint64_t state = 88172645463325252ull;
    for (char& c : file) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = static_cast<char>(state >> 24);
    }
    const std::string json = "Content-Type: application/json\r\n";
    const Answer filed =
        Request(port, "POST", "/api/jsonrpc", auth + json, true,
                R"({"jsonrpc":"2.0","method":"DocumentAddFile","params":["",")" + projectNr +
                    R"(","","Bench","bench.bin","",")" + platform::Base64Encode(file) + R"("],"id":1})");
    file = std::string();
    const std::size_t key = filed.body.find("document_nr");
    const std::size_t open = key == std::string::npos ? key : filed.body.find('{', key);
    const std::size_t close = open == std::string::npos ? open : filed.body.find('}', open);
    if (filed.status != 200 || close == std::string::npos) {
      std::fprintf(stderr, "DocumentAddFile failed: %d %s\n", filed.status, filed.body.substr(0, 300).c_str());
      return 1;
    }
    const std::string read = R"({"jsonrpc":"2.0","method":"DocumentGetContent","params":[")" +
                             filed.body.substr(open, close + 1 - open) + R"("],"id":1})";
    const auto before = Memory(pid);
    std::printf("DocumentGetContent of a 10 MB document, clients reading for %.0f s; RSS before %.1f MiB\n", 5.0,
                before.at("VmRSS"));
    std::printf("%8s %-28s %12s %12s\n", "clients", "answers", "RSS after", "peak RSS");
    for (const int count : {8, 16, 32, 64}) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      std::vector<std::map<int, int>> statuses(static_cast<std::size_t>(count));
      std::vector<std::thread> clients;
      for (auto& counts : statuses)
        clients.emplace_back([&, &counts = counts] {
          while (std::chrono::steady_clock::now() < until)
            ++counts[Request(port, "POST", "/api/jsonrpc", auth + json, false, read).status];
        });
      for (auto& client : clients) client.join();
      std::map<int, int> total;
      for (const auto& counts : statuses)
        for (const auto& [status, number] : counts) total[status] += number;
      std::string seen;
      for (const auto& [status, number] : total) seen += std::to_string(status) + " x" + std::to_string(number) + " ";
      const auto now = Memory(pid);
      if (!now.count("VmRSS")) {
        std::fprintf(stderr, "the service ended:\n%s", service.Output().c_str());
        return 1;
      }
      std::printf("%8d %-28s %8.1f MiB %8.1f MiB\n", count, seen.c_str(), now.at("VmRSS"), now.at("VmHWM"));
      std::fflush(stdout);
    }
  }
  return 0;
}
