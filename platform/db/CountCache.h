#pragma once
// Exact row counts of list statements, kept between requests while nothing they read has changed, and
// counted once for all the requests that wait for the same count at the same time.
//
// Kept: the database itself says what changed. A marker table (one row per table: its name and a number that
// triggers on the table raise with every inserted, updated or deleted row) is maintained by the server for
// every writer alike: this process, a second service on the same database and any other program. Columns
// that change often may have markers of their own ("times.comment", raised when an update changes the
// column); the table's marker then leaves out updates that change only such columns. A count is reused only
// while the marker of every table its statement names, and of every such column of those tables it names
// (of all of them when it reads whole rows), still holds the number read before the count was taken, so a
// change committed by anyone is in the very next count. Tables whose marker is
// NULL (written on every request, so not worth a trigger) and statements that read the clock or random
// numbers are always counted afresh, and so is everything inside a transaction (its own uncommitted rows).
// A database without the marker table simply counts every time; so does a cache made without one (a server
// that keeps counts itself, such as MariaDB's query cache, or none that could be checked).
//
// Carried forward (SQLite): a table that marks appends ("times+", the highest rowid added after every row the
// table ever had; see db/README.md) takes new rows without raising its own marker. A kept count of a statement
// whose rows each stem from one row of that table (its first table, named once, not the right side of a
// join, no grouping) then still holds for the rows up to the kept mark, and the rows above it are exactly
// those added since: their count is added to it. Any other change of the table raises its own marker and the
// statement is counted afresh.
//
// A count is kept only when the markers it depends on still hold after it ran: a kept count then stands for
// exactly the rows of those markers, which is what carrying it forward needs.
//
// Shared: a request that needs a count the cache cannot give joins the requests waiting for the same count
// (CountFlights.h): one count of a statement runs at a time, and it holds every change committed before each
// request it answers. Where counts are kept, a request may also join the count running now when that one read
// the same markers, which say that nothing it reads has changed since it began.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/CountFlights.h"
#include "platform/db/Params.h"

namespace platform::db {

class Connection;

// Thread-safe: one cache serves every connection of one database (a pool's connections).
class CountCache {
 public:
  static constexpr std::string_view kDefaultMarkerTable = "changecounters";

  // An empty `markerTable` keeps no counts: it only shares them.
  explicit CountCache(std::string markerTable = std::string(kDefaultMarkerTable), std::size_t capacity = 1024);

  // The number of rows of `sql` (as Connection::count gives it), from the cache when still valid.
  std::int64_t count(Connection& connection, std::string_view sql, const Params& params);

  struct Stats {
    // Counts given from the cache; counted while it could have kept them; counted while nothing could be
    // kept; and answers taken from another request's count (of either of the last two kinds).
    // Counts carried forward by the rows added since are among the misses, and counted in `carried` too.
    std::uint64_t hits = 0, misses = 0, uncacheable = 0, shared = 0, carried = 0;
  };
  Stats stats() const;

 private:
  using Markers = std::vector<std::pair<std::string, std::int64_t>>;  // marker → change number, sorted
  struct Reads;
  // What a counting statement reads, and whether that depends on a marker ("times", "times.comment").
  static Reads ReadsOf(std::string_view sql);
  static bool DependsOn(const Reads& reads, std::string_view marker);
  // For a statement whose rows each stem from one row of its first table: that table and the count of only
  // the rows above a rowid (the parameter kSinceParam); else `reads.appendedTable` stays empty.
  static void FindAppendedTable(Reads& reads, std::string_view countSql);
  // Whether the markers of `used` still hold.
  bool markersHold(Connection& connection, const Markers& used);
  struct Entry {
    std::int64_t count = 0;
    Markers markers;  // of the tables the statement names
    std::list<std::string>::iterator age;
  };
  // The marker rows, or false when the database has no marker table (then re-checked after a while).
  bool readMarkers(Connection& connection, std::unordered_map<std::string, std::int64_t>& tracked,
                   std::vector<std::string>& untracked);
  void store(std::string key, std::int64_t count, Markers markers);
  // The count of `key`, shared with the requests that wait for it; with `markers` (the count is kept) a new
  // count is stored under them.
  // The count is kept only when the markers still hold afterwards (read on `connection`).
  std::int64_t shared(Connection& connection, const std::string& key, const Markers* markers,
                      const std::function<std::int64_t()>& countNow);

  const std::string markerSql_;  // empty: no counts are kept
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  // What each statement counted reads (see Reads in the source), kept under the same bound as the counts.
  std::unordered_map<std::string, std::shared_ptr<const Reads>> reads_;
  std::list<std::string> ages_;  // least recently used first
  CountFlights flights_;
  std::chrono::steady_clock::time_point absentUntil_{};
  Stats stats_;
};

}  // namespace platform::db
