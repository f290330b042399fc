// The list benchmark's two sides (driven by bench/api.sh):
//
//   ov_api_bench serve <ini> <port>
//     the service's web module (its middleware chain with the real login, the REST controllers) on the
//     database of the ini, served on 127.0.0.1:<port> until SIGINT/SIGTERM;
//   ov_api_bench native <ini> <threads> <seconds> [visibility]
//     the very statements the service runs for GET /api/times?pagesize=50&pagenumber=2 of the administrator (the count
//     and the third page of 50), built by the service's own list builder, executed through the native client
//     (sqlite3 or libmariadb) by <threads> threads for <seconds>; prints "lists/s <rate>" and the statements;
//   ov_api_bench write <port> <rate> <seconds> <header> [--team "<user> <project> ..."] <method> <path> <body>
//                      [<method> <path> <body>...]
//     the writer: <rate> requests a second to 127.0.0.1:<port> for <seconds>, on a steady schedule, the
//     given requests in turn (a team's writes: a start, a stop, a comment), each with the header, the team's
//     members taking the turns ("@USER@" and "@PROJECT@" in a body: the member's user and project); four
//     connections share the members, so that one slow answer does not slow the rate; "@N@" in a body becomes
//     the write's number, "@NOW@" the local time of the write ("yyyy-mm-ddThh:nn:ss"), "@HOUR_AGO@" an hour
//     before it. Prints "writes <answered> failed <not 2xx or carrying "error">"; a write refused makes the exit
//     code 1, with the first refused request and its answer on standard error;
//   ov_api_bench scramble <password>
//     the password as the settings file stores it.
#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/vxScrambler.h"
#include "platform/db/ConnectionPool.h"
#include "platform/db/SqlText.h"
#include "platform/web/WebContext.h"
#include "server/core/OVDataModule.h"
#include "server/domain/Service.Times.h"

// The serving side lives in ApiBenchServe.cpp (the web module's header and the service headers each declare
// the token-lifetime unit, so they do not meet in one unit).
int Serve(const std::string& ini, unsigned short port);

namespace {

struct Statements {
  platform::db::PositionalSql count, page;
  std::vector<std::string> values;  // one per position of `page` (the count takes the same names)
};

Statements BuildStatements(int visibility) {
  TdmMain dm;
  platform::db::Connection& connection = dm.Connection();
  const std::string admin = connection.open("select user_nr from users where shortcut = 'admin'").value(0).asText();
  platform::web::WebContext context;
  auto& user = context.loggedUser();
  user.userName = "admin";
  user.customData = {{"ovuser_nr", admin}, {"ovusername", "admin"},    {"ovsecuritylevel", "0"},
                     {"ovisadmin", "1"},   {"ovmainworkgroup_nr", ""}, {"ovworkgroupmode", "0"}};
  TTimesServiceFilterParams filter;
  filter.visibility = static_cast<TOVVisibilityMode>(visibility);
  if (filter.visibility == ovvmOwn) filter.user_nr = admin;
  TOVDataset query;
  PrepareTimesQuery(connection, &context, query, filter, false, "", "");
  Statements statements;
  statements.count = connection.finalText(platform::db::countStatement(query.SQL));
  statements.page = connection.finalText(query.SQL, platform::db::Paging::page(2, 50));
  for (const auto& name : statements.page.names) statements.values.push_back(query.Params.find(name)->asText());
  return statements;
}

const std::string* ValueOf(const Statements& s, const std::string& name) {
  for (std::size_t i = 0; i < s.page.names.size(); ++i)
    if (s.page.names[i] == name) return &s.values[i];
  return nullptr;
}

double RunSqlite(const std::string& file, const Statements& s, int threads, double seconds) {
  std::atomic<long> lists{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      sqlite3* db = nullptr;
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      sqlite3_busy_timeout(db, 10000);
      sqlite3_stmt* count = nullptr;
      sqlite3_stmt* page = nullptr;
      sqlite3_prepare_v3(db, s.count.text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &count, nullptr);
      sqlite3_prepare_v3(db, s.page.text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &page, nullptr);
      if (!count || !page) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        std::abort();
      }
      auto bind = [&](sqlite3_stmt* st, const platform::db::PositionalSql& sql) {
        for (std::size_t i = 0; i < sql.names.size(); ++i) {
          const std::string* v = ValueOf(s, sql.names[i]);
          sqlite3_bind_text(st, static_cast<int>(i) + 1, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
        }
      };
      long done = 0;
      std::size_t checksum = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        bind(count, s.count);
        if (sqlite3_step(count) != SQLITE_ROW) std::abort();
        checksum += static_cast<std::size_t>(sqlite3_column_int64(count, 0));
        sqlite3_reset(count);
        bind(page, s.page);
        while (sqlite3_step(page) == SQLITE_ROW) {
          for (int c = 0; c < sqlite3_column_count(page); ++c) {
            if (sqlite3_column_type(page, c) == SQLITE_INTEGER)
              checksum += static_cast<std::size_t>(sqlite3_column_int64(page, c));
            else
              checksum +=
                  static_cast<std::size_t>(sqlite3_column_bytes(page, c)) + (sqlite3_column_text(page, c) ? 1 : 0);
          }
        }
        sqlite3_reset(page);
        ++done;
      }
      if (checksum == 42) std::puts("");
      sqlite3_finalize(count);
      sqlite3_finalize(page);
      sqlite3_close_v2(db);
      lists += done;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& w : workers) w.join();
  return static_cast<double>(lists) / seconds;
}

double RunMariaDb(const platform::db::ConnectionDefinition& d, const Statements& s, int threads, double seconds) {
  std::atomic<long> lists{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      mysql_thread_init();
      MYSQL* db = mysql_init(nullptr);
      const auto socket = d.options.find("Socket");
      if (!mysql_real_connect(db, d.server.empty() ? nullptr : d.server.c_str(), d.user.c_str(), d.password.c_str(),
                              d.database.c_str(), static_cast<unsigned>(d.port),
                              socket == d.options.end() ? nullptr : socket->second.c_str(), CLIENT_FOUND_ROWS)) {
        std::fprintf(stderr, "connect failed: %s\n", mysql_error(db));
        std::abort();
      }
      auto prepare = [&](const platform::db::PositionalSql& sql) {
        MYSQL_STMT* st = mysql_stmt_init(db);
        if (mysql_stmt_prepare(st, sql.text.c_str(), sql.text.size()) != 0) {
          std::fprintf(stderr, "prepare failed: %s\n", mysql_stmt_error(st));
          std::abort();
        }
        return st;
      };
      MYSQL_STMT* count = prepare(s.count);
      MYSQL_STMT* page = prepare(s.page);
      auto run = [&](MYSQL_STMT* st, const platform::db::PositionalSql& sql) {
        std::vector<MYSQL_BIND> binds(sql.names.size());
        std::vector<unsigned long> lengths(sql.names.size());
        for (std::size_t i = 0; i < sql.names.size(); ++i) {
          const std::string* v = ValueOf(s, sql.names[i]);
          binds[i] = MYSQL_BIND{};
          binds[i].buffer_type = MYSQL_TYPE_STRING;
          binds[i].buffer = const_cast<char*>(v->data());
          lengths[i] = v->size();
          binds[i].length = &lengths[i];
          binds[i].buffer_length = v->size();
        }
        if (!binds.empty()) mysql_stmt_bind_param(st, binds.data());
        if (mysql_stmt_execute(st) != 0 || mysql_stmt_store_result(st) != 0) std::abort();
        // Every value of every row fetched as text, as a client reading the page would.
        const unsigned columns = mysql_stmt_field_count(st);
        std::vector<MYSQL_BIND> out(columns);
        std::vector<std::vector<char>> buffers(columns, std::vector<char>(256));
        std::vector<unsigned long> outLengths(columns);
        std::vector<my_bool> nulls(columns);
        for (unsigned c = 0; c < columns; ++c) {
          out[c] = MYSQL_BIND{};
          out[c].buffer_type = MYSQL_TYPE_STRING;
          out[c].buffer = buffers[c].data();
          out[c].buffer_length = buffers[c].size();
          out[c].length = &outLengths[c];
          out[c].is_null = &nulls[c];
        }
        mysql_stmt_bind_result(st, out.data());
        while (true) {
          const int status = mysql_stmt_fetch(st);
          if (status == MYSQL_NO_DATA || status == 1) break;
        }
        mysql_stmt_free_result(st);
      };
      long done = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        run(count, s.count);
        run(page, s.page);
        ++done;
      }
      mysql_stmt_close(count);
      mysql_stmt_close(page);
      mysql_close(db);
      mysql_thread_end();
      lists += done;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& w : workers) w.join();
  return static_cast<double>(lists) / seconds;
}

// One request on a connection of its own ("Connection: close"): whether it was answered with a 2xx status and
// a body without "error"; `answer` holds what came back.
bool SendOnce(unsigned short port, const std::string& request, std::string& answer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  answer.clear();
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[16384];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer.rfind("HTTP/1.1 2", 0) == 0 && answer.find("\"error\"") == std::string::npos;
}

struct WriteRequest {
  std::string method, path, body;
};

// The writes of a team: its members in turn, each doing the given writes in order (a start, its stop, a
// comment). Each member's writes go out one after the other on one of four connections, so that a stop never
// overtakes its start, while the members write side by side.
int Write(unsigned short port, double rate, double seconds, const std::string& header,
          const std::vector<WriteRequest>& writes, const std::vector<std::pair<std::string, std::string>>& team) {
  const auto start = std::chrono::steady_clock::now();
  const auto step = std::chrono::duration<double>(1.0 / rate);
  const long total = static_cast<long>(rate * seconds);
  const long turn = static_cast<long>(writes.size());
  const long members = team.empty() ? 1 : static_cast<long>(team.size());
  std::atomic<long> answered{0}, failed{0};
  std::mutex refusedMutex;
  std::string firstRefused;  // the first refused request and its answer
  std::vector<std::thread> writers;
  for (long w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      // Turn g is member g % members's; this connection serves the members w, w + 4, … (without a team,
      // the turns w, w + 4, …).
      for (long g = 0; g * turn < total; ++g) {
        if ((team.empty() ? g : g % members) % 4 != w) continue;
        for (long n = g * turn; n < (g + 1) * turn && n < total; ++n) {
          std::this_thread::sleep_until(start +
                                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(step * n));
          const WriteRequest& write = writes[static_cast<std::size_t>(n % turn)];
          std::string text = write.body;
          auto replace = [&](const std::string& mark, const std::string& value) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
          };
          replace("@N@", std::to_string(n));
          if (!team.empty()) {
            replace("@USER@", team[static_cast<std::size_t>(g % members)].first);
            replace("@PROJECT@", team[static_cast<std::size_t>(g % members)].second);
          }
          for (const auto& [mark, before] : {std::pair<std::string, int>{"@NOW@", 0}, {"@HOUR_AGO@", 3600}}) {
            if (text.find(mark) == std::string::npos) continue;
            char time[32];
            const std::time_t clock = std::time(nullptr) - before;
            std::tm local{};
            localtime_r(&clock, &local);
            std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &local);
            replace(mark, time);
          }
          std::string request =
              write.method + " " + write.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
          if (!header.empty()) request += header + "\r\n";
          request +=
              "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
          ++answered;
          if (std::string answer; !SendOnce(port, request, answer)) {
            ++failed;
            std::lock_guard lock(refusedMutex);
            if (firstRefused.empty()) firstRefused = request + "\n-> " + (answer.empty() ? "no answer" : answer);
          }
        }
      }
    });
  for (auto& writer : writers) writer.join();
  std::printf("writes %ld failed %ld\n", answered.load(), failed.load());
  if (failed == 0) return 0;
  std::fprintf(stderr, "%ld of %ld writes were refused; the first:\n%s\n", failed.load(), answered.load(),
               firstRefused.c_str());
  return 1;
}

int Native(const std::string& ini, int threads, double seconds, int visibility) {
  OVDBSetupConnectionDef(ini);
  const Statements statements = BuildStatements(visibility);
  const auto definition = platform::db::ConnectionPool::instance().findDefinition(kOVConnectionDefName);
  double rate = 0;
  if (definition->driver == "SQLITE") {
    rate = RunSqlite(definition->database, statements, threads, seconds);
  } else {
    mysql_library_init(0, nullptr, nullptr);
    rate = RunMariaDb(*definition, statements, threads, seconds);
  }
  std::printf("lists/s %.1f\n", rate);
  std::fprintf(stderr, "count: %s\npage: %s\n", statements.count.text.c_str(), statements.page.text.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "scramble" && argc > 2) {
    std::printf("%s\n", EncryptString(argv[2]).c_str());
    return 0;
  }
  if (mode == "serve" && argc > 3) return Serve(argv[2], static_cast<unsigned short>(std::atoi(argv[3])));
  if (mode == "native" && argc > 4)
    return Native(argv[2], std::atoi(argv[3]), std::atof(argv[4]), argc > 5 ? std::atoi(argv[5]) : 2);
  if (mode == "write" && argc >= 9 && std::atof(argv[3]) > 0) {
    int first = 6;
    std::vector<std::pair<std::string, std::string>> team;
    if (std::string(argv[first]) == "--team" && first + 1 < argc) {
      std::istringstream members(argv[first + 1]);
      for (std::string user, project; members >> user >> project;) team.emplace_back(user, project);
      first += 2;
    }
    if ((argc - first) % 3 == 0 && argc > first) {
      std::vector<WriteRequest> writes;
      for (int i = first; i + 2 < argc; i += 3) writes.push_back({argv[i], argv[i + 1], argv[i + 2]});
      return Write(static_cast<unsigned short>(std::atoi(argv[2])), std::atof(argv[3]), std::atof(argv[4]), argv[5],
                   writes, team);
    }
  }
  std::fprintf(stderr,
               "usage: ov_api_bench serve <ini> <port>\n"
               "       ov_api_bench native <ini> <threads> <seconds> [visibility]\n"
               "       ov_api_bench write <port> <rate> <seconds> <header> [--team \"<user> <project> ...\"]"
               " <method> <path> <body> [<method> <path> <body>...]\n");
  return 2;
}
