// Throughput of the database layer against the native SQLite API on a representative list request: the
// count of a time-record list and one page of 50 rows, with joins and the user filter. Both sides run the
// same final SQL text with the same bound values, each thread on its own connection.
//
//   db_bench [seconds-per-run] [sqlite-file]
//
// Without a file it builds one with ~20,000 time records in a temporary folder; with one (the demo database
// that ovcreatedb --demo writes) it lists the time records of its busiest users.

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/ConnectionPool.h"
#include "platform/db/Error.h"

using namespace platform::db;
using Clock = std::chrono::steady_clock;

namespace {

const char* kListSql =
    "select t.times_nr, t.itemdate, t.fromtime, t.tilltime, t.minutesneeded, t.comment, t.state, "
    "p.projectname, pp.projectname as mainprojectname, c.clientname, u.lastname, u.firstname "
    "from times t "
    "inner join projects p on t.project_nr = p.project_nr "
    "inner join projects pp on p.parent_project_nr = pp.project_nr "
    "inner join clients c on p.client_nr = c.client_nr "
    "inner join users u on t.user_nr = u.user_nr "
    "where t.storniert is null and t.user_nr = :user_nr and t.itemdate >= :fromdate "
    "order by t.fromtime desc";

// Builds a braced key from two hex fields: kind fills the first group of eight digits and n the
// last group of twelve, so guid(2, 3) gives {00000002-0000-4000-8000-000000000003}. Each table
// uses its own kind (1 clients, 2 users, 3 projects, 4 times), so keys never collide across
// tables.
std::string guid(int kind, int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-0000-4000-8000-%012X}", kind, n);
  return buf;
}

// Creates the schema and fills it with 20 clients, 10 users, 200 projects and 20,000 time records.
// The index on (user_nr, itemdate) matches the list's filter, and the one on fromtime matches its
// ordering.
void createDatabase(const std::string& file) {
  ConnectionDefinition def;
  def.name = "SETUP";
  def.driver = "SQLITE";
  def.database = file;
  def.createDatabase = true;
  auto c = connect(def);
  c->execute(
      "create table clients (client_nr VARCHAR(38) COLLATE NOCASE primary key, clientname VARCHAR(200), storniert "
      "DATETIME)");
  c->execute(
      "create table users (user_nr VARCHAR(38) COLLATE NOCASE primary key, firstname VARCHAR(100), lastname "
      "VARCHAR(100), storniert DATETIME)");
  c->execute(
      "create table projects (project_nr VARCHAR(38) COLLATE NOCASE primary key, client_nr VARCHAR(38) COLLATE NOCASE, "
      "parent_project_nr VARCHAR(38) COLLATE NOCASE, user_nr VARCHAR(38) COLLATE NOCASE, projectname VARCHAR(200), "
      "storniert DATETIME)");
  c->execute(
      "create table times (times_nr VARCHAR(38) COLLATE NOCASE primary key, project_nr VARCHAR(38) COLLATE NOCASE, "
      "user_nr VARCHAR(38) COLLATE NOCASE, itemdate DATETIME, fromtime DATETIME, tilltime DATETIME, minutesneeded "
      "INTEGER, "
      "state INTEGER, comment TEXT, storniert DATETIME)");
  // Indexes are made before the inserts, so they are filled along with the data.
  c->execute("create index times_user on times (user_nr, itemdate)");
  c->execute("create index times_project on times (project_nr)");
  c->execute("create index times_fromtime on times (fromtime)");
  Transaction tx(*c);
  for (int i = 0; i < 20; ++i)
    c->execute("insert into clients values (:k, :n, null)", {{"k", guid(1, i)}, {"n", "Client " + std::to_string(i)}});
  for (int i = 0; i < 10; ++i)
    c->execute("insert into users values (:k, :f, :l, null)",
               {{"k", guid(2, i)}, {"f", "First" + std::to_string(i)}, {"l", "Last" + std::to_string(i)}});
  for (int i = 0; i < 200; ++i) {
    // Each run of five projects shares its first one as parent: i=7 gives parent 5, and project 5
    // is its own parent. The self-join on parent_project_nr therefore keeps every project.
    std::string parent = guid(3, i - i % 5);
    c->execute("insert into projects values (:k, :c, :p, :u, :n, null)", {{"k", guid(3, i)},
                                                                          {"c", guid(1, i % 20)},
                                                                          {"p", parent},
                                                                          {"u", guid(2, i % 10)},
                                                                          {"n", "Project " + std::to_string(i)}});
  }
  for (int i = 0; i < 20000; ++i) {
    // Gives 27 records per day, so the 20,000 records cover about 740 days.
    const int day = i / 27;  // about two years of records
    DateTime d{2024, 1, 1, 8, 0, 0};
    d.day += day;
    // Normalise day overflow month by month (30-day months are close enough for test data).
    while (d.day > 28) {
      d.day -= 28;
      if (++d.month > 12) d.month = 1, ++d.year;
    }
    DateTime from = d, till = d;
    // Start hours run from 8 to 15 and each record lasts one hour, which matches the constant 60
    // in minutesneeded.
    from.hour = 8 + i % 8;
    till.hour = from.hour + 1;
    DateTime item = d;
    item.hour = 0;
    // Project, user and state cycle with i. Every 50th record (i % 50 == 0) gets a storniert date,
    // and the list's storniert filter drops it. Since every such i is also a multiple of 10, all
    // 400 removed records belong to user 0: that user lists 1,600 records and each other user
    // 2,000.
    c->execute("insert into times values (:k, :p, :u, :item, :from, :till, 60, :state, :comment, :del)",
               {{"k", guid(4, i)},
                {"p", guid(3, i % 200)},
                {"u", guid(2, i % 10)},
                {"item", item},
                {"from", from},
                {"till", till},
                {"state", i % 3},
                {"comment", "Work item " + std::to_string(i)},
                {"del", i % 50 == 0 ? Value(DateTime{2025, 1, 1}) : Value::null(FieldType::DateTime)}});
  }
  tx.commit();
}

struct Figures {
  double listsPerSecond;
};

// The users the threads list for, and the page they read.
std::vector<std::string> gUsers;
DateTime gFrom{2024, 6, 1};
std::int64_t gPage = 3;

// Thread t lists for user t % gUsers.size(). With 8 threads and 10 users, users 0 to 7 are used;
// with fewer users, threads share them.
Params listParams(int thread) {
  return Params{{"user_nr", gUsers[static_cast<std::size_t>(thread) % gUsers.size()]}, {"fromdate", gFrom}};
}

// On a given database (the demo data): the users with the most time records, and a page that is full.
void chooseUsers() {
  auto c = ConnectionPool::instance().acquire("BENCH");
  // Users come back busiest first, so the last one chosen has the fewest records of those chosen.
  Query q =
      c->open("select user_nr, count(*) as n from times where storniert is null group by user_nr order by n desc");
  // Takes at most 8 users with at least 400 live records.
  for (; !q.eof() && gUsers.size() < 8; q.next())
    if (q["n"].asInt() >= 400) gUsers.push_back(q["user_nr"].asText());
  // If no user reaches 400, falls back to the busiest user so there is still something to list.
  if (gUsers.empty() && !q.isEmpty()) {
    q.first();
    gUsers.push_back(q["user_nr"].asText());
  }
  if (gUsers.empty()) {
    std::fprintf(stderr, "no time records in the database\n");
    std::exit(2);
  }
  // Moves the start date back to 2000 so every record of a user is counted and listed.
  gFrom = DateTime{2000, 1, 1};
  // Counts the list for the last chosen user, the smallest one, so the chosen page is full for
  // every thread.
  std::int64_t fewest = c->count(kListSql, listParams(static_cast<int>(gUsers.size()) - 1));
  // With 120 records this gives min(3, 120/50 - 1) = 1. Below 100 records the result is negative
  // and is clamped to 0 on the next line.
  gPage = std::min<std::int64_t>(3, fewest / 50 - 1);
  if (gPage < 0) gPage = 0;
}

// Our layer: a pooled connection per request, count + one page of 50.
Figures runLayer(int threads, double seconds) {
  // Each worker counts into a local variable and adds to the shared atomic only once at the end,
  // so the counter itself adds no contention to the measured loop.
  std::atomic<long> lists{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      Params params = listParams(t);
      long done = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        // A connection is acquired on each pass, so the cost of taking it from the pool is part of
        // the measurement.
        PooledConnection c = ConnectionPool::instance().acquire("BENCH");
        std::int64_t total = c->count(kListSql, params);
        Query page = c->open(kListSql, params, Paging::page(gPage, 50));
        // Aborting on an empty count or page keeps a wrong user, date or page from showing up as
        // cheap, fast lists.
        if (total <= 0 || page.recordCount() == 0) std::abort();
        ++done;
      }
      lists += done;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& w : workers) w.join();
  // Divides by the requested duration, not by the measured one.
  return {static_cast<double>(lists) / seconds};
}

// The same final statements through sqlite3 directly: prepared once per thread, values bound, every column read.
Figures runNative(const std::string& file, int threads, double seconds) {
  // The exact texts our layer sends (escapes, paging and positional parameters applied).
  auto probe = ConnectionPool::instance().acquire("BENCH");
  // Takes the count text and the page text exactly as the layer finalises them. PositionalSql also
  // carries the parameter names in position order, which bindAll uses below.
  PositionalSql countSql = probe->finalText(countStatement(kListSql));
  PositionalSql pageSql = probe->finalText(kListSql, Paging::page(gPage, 50));
  probe.release();

  std::atomic<long> lists{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      sqlite3* db = nullptr;
      // NOMUTEX is enough here because each connection is opened and used by one thread only. The
      // busy timeout stops lock waits from turning into SQLITE_BUSY, which would hit the abort
      // below.
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      sqlite3_busy_timeout(db, 10000);
      sqlite3_stmt* count = nullptr;
      sqlite3_stmt* page = nullptr;
      // PERSISTENT hints that these statements will run many thousands of times.
      sqlite3_prepare_v3(db, countSql.text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &count, nullptr);
      sqlite3_prepare_v3(db, pageSql.text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &page, nullptr);
      if (!count || !page) std::abort();
      // user and from live for the whole thread, which SQLITE_STATIC binding requires while the
      // statements run.
      const std::string user = gUsers[static_cast<std::size_t>(t) % gUsers.size()];
      const std::string from = gFrom.toString();
      auto bindAll = [&](sqlite3_stmt* st, const PositionalSql& sql) {
        for (std::size_t i = 0; i < sql.names.size(); ++i) {
          // Each position is bound by its name: user_nr takes the user, and every other name takes
          // the start date.
          const std::string& v = sql.names[i] == "user_nr" ? user : from;
          sqlite3_bind_text(st, static_cast<int>(i) + 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        }
      };
      long done = 0;
      std::size_t checksum = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        bindAll(count, countSql);
        if (sqlite3_step(count) != SQLITE_ROW) std::abort();
        checksum += static_cast<std::size_t>(sqlite3_column_int64(count, 0));
        // The reset is needed before the next bind and step; otherwise the count statement could
        // not be run again.
        sqlite3_reset(count);
        bindAll(page, pageSql);
        int rows = 0;
        while (sqlite3_step(page) == SQLITE_ROW) {
          // Sums integer values and, for other columns, the byte length plus one for non-null
          // text. This forces each column to be read, as the layer does.
          for (int c = 0; c < sqlite3_column_count(page); ++c) {
            if (sqlite3_column_type(page, c) == SQLITE_INTEGER)
              checksum += static_cast<std::size_t>(sqlite3_column_int64(page, c));
            else
              checksum +=
                  static_cast<std::size_t>(sqlite3_column_bytes(page, c)) + (sqlite3_column_text(page, c) ? 1 : 0);
          }
          ++rows;
        }
        sqlite3_reset(page);
        if (rows == 0) std::abort();
        ++done;
      }
      if (checksum == 42) std::puts("");  // keeps the reads
      sqlite3_finalize(count);
      sqlite3_finalize(page);
      sqlite3_close_v2(db);
      lists += done;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& w : workers) w.join();
  return {static_cast<double>(lists) / seconds};
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  std::filesystem::path folder;
  std::string file;
  if (argc > 2) {
    file = argv[2];
  } else {
    // The process id in the folder name keeps concurrent runs apart.
    folder = std::filesystem::temp_directory_path() / ("ovdb_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    file = (folder / "bench.db").string();
    auto t0 = Clock::now();
    createDatabase(file);
    std::printf("created %s with 20000 time records in %.1f s\n", file.c_str(),
                std::chrono::duration<double>(Clock::now() - t0).count());
  }
  ConnectionDefinition def;
  def.name = "BENCH";
  def.driver = "SQLITE";
  def.database = file;
  // Sixteen connections cover the 8-thread runs, each holding one connection at a time.
  def.poolSize = 16;
  ConnectionPool::instance().addDefinition(def);
  // An empty folder means a file was given, so users are taken from its data; otherwise the 10
  // generated user keys are used.
  if (folder.empty())
    chooseUsers();
  else
    for (int i = 0; i < 10; ++i) gUsers.push_back(guid(2, i));

  std::printf("statement: count + page %lld of 50 of a time-record list (4 joins, user filter), %.1f s per side\n",
              static_cast<long long>(gPage), seconds);
  std::printf("%-8s %14s %14s %14s %8s\n", "threads", "layer st/s", "native st/s", "layer lists/s", "ratio");
  int status = 0;
  for (int threads : {1, 8}) {
    // Short alternating rounds, best of each side: other work on the machine disturbs both sides alike and
    // the best round is the least disturbed one.
    runLayer(threads, 0.25);  // warm-up: page cache, statement caches, pool
    // 3 seconds gives max(2, 6) = 6 rounds of 0.5 s per side, alternating native and layer, and
    // the best round of each side is kept.
    const int rounds = std::max(2, static_cast<int>(seconds / 0.5));
    Figures native{0}, layer{0};
    for (int round = 0; round < rounds; ++round) {
      native.listsPerSecond =
          std::max(native.listsPerSecond, runNative(file, threads, seconds / rounds).listsPerSecond);
      layer.listsPerSecond = std::max(layer.listsPerSecond, runLayer(threads, seconds / rounds).listsPerSecond);
    }
    // For example, 900 layer lists/s against 1,000 native gives 90%, which still meets the target.
    const double ratio = layer.listsPerSecond / native.listsPerSecond;
    // Statements per second are twice the lists, since each list is one count plus one page.
    std::printf("%-8d %14.0f %14.0f %14.0f %7.1f%%\n", threads, 2 * layer.listsPerSecond, 2 * native.listsPerSecond,
                layer.listsPerSecond, 100 * ratio);
    // The status stays 1 once any thread count falls below 90%.
    if (ratio < 0.9) status = 1;
  }
  std::printf("target: layer >= 90%% of native: %s\n", status == 0 ? "met" : "NOT met");
  // Only a database generated here is deleted; a given file is kept.
  if (!folder.empty()) std::filesystem::remove_all(folder);
  return 0;
}
