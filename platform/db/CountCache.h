#pragma once
// Exact row counts of list statements kept between requests while nothing they read has changed.
//
// The database itself says what changed: a marker table (one row per table: its name and a number that
// triggers on the table raise with every inserted, updated or deleted row) is maintained by the server for
// every writer alike: this process, a second service on the same database and any other program. A count
// is reused only while the marker of every table its statement names still holds the number read before
// the count was taken, so a change committed by anyone is in the very next count. Tables whose marker is
// NULL (written on every request, so not worth a trigger) and statements that read the clock or random
// numbers are always counted afresh, and so is everything inside a transaction (its own uncommitted rows).
// A database without the marker table simply counts every time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/Params.h"

namespace platform::db {

class Connection;

// Thread-safe: one cache serves every connection of one database (a pool's connections).
class CountCache {
 public:
  static constexpr std::string_view kDefaultMarkerTable = "changecounters";

  explicit CountCache(std::string markerTable = std::string(kDefaultMarkerTable), std::size_t capacity = 1024);

  // The number of rows of `sql` (as Connection::count gives it), from the cache when still valid.
  std::int64_t count(Connection& connection, std::string_view sql, const Params& params);

  struct Stats {
    std::uint64_t hits = 0, misses = 0, uncacheable = 0;
  };
  Stats stats() const;

 private:
  using Markers = std::vector<std::pair<std::string, std::int64_t>>;  // table → change number, sorted
  struct Entry {
    std::int64_t count = 0;
    Markers markers;  // of the tables the statement names
    std::list<std::string>::iterator age;
  };

  // The marker rows, or false when the database has no marker table (then re-checked after a while).
  bool readMarkers(Connection& connection, std::unordered_map<std::string, std::int64_t>& tracked,
                   std::vector<std::string>& untracked);
  void store(std::string key, std::int64_t count, Markers markers);

  const std::string markerSql_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  // The words of each statement counted (see Words in the source), kept under the same bound as the counts.
  std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>> words_;
  std::list<std::string> ages_;  // least recently used first
  std::chrono::steady_clock::time_point absentUntil_{};
  Stats stats_;
};

}  // namespace platform::db
