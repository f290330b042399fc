#include "platform/db/CountCache.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "platform/base/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/SqlText.h"

namespace platform::db {

namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// What a counting statement reads, as far as the markers can tell: every word of the text, quoted parts
// included, in lower case (a table named anywhere, also as a quoted identifier or an escape's argument, is
// among them; more words than tables and columns only make the check stricter), and whether it reads whole
// rows ("t.*", "*" other than in "count(*)", a natural join), which reads every column of its tables.
struct CountCache::Reads {
  std::vector<std::string> words;  // sorted
  bool wholeRows = false;
  // The statement's first table when each of its rows stems from one row of it, and the statement counting
  // only the rows above the rowid kSinceParam.
  std::string appendedTable, appendedSql;
};

namespace {

constexpr std::string_view kSinceParam = "ovappendedsince";

}  // namespace

CountCache::Reads CountCache::ReadsOf(std::string_view sql) {
  Reads reads;
  // The stars that open and close a comment ("/*", "*/", as the lexical rules of SqlText.h find comments:
  // not inside quotes) read nothing; every other star counts, also inside comments and quotes.
  std::vector<bool> commentEnd(sql.size(), false);
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      while (j < sql.size() && (sql[j] != close || (j + 1 < sql.size() && sql[j + 1] == close)))
        j += sql[j] == close ? 2 : 1;
      i = j + 1;
    } else if (c == '-' && next == '-') {
      const std::size_t end = sql.find('\n', i + 2);
      i = end == std::string_view::npos ? sql.size() : end;
    } else if (c == '/' && next == '*') {
      commentEnd[i + 1] = true;
      const std::size_t end = sql.find("*/", i + 2);
      if (end != std::string_view::npos) commentEnd[end] = true;
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      ++i;
    }
  }
  for (std::size_t i = 0; i < sql.size();) {
    if (sql[i] == '*' && !commentEnd[i]) {
      const std::size_t before = sql.find_last_not_of(" \t\r\n", i == 0 ? 0 : i - 1);
      const std::size_t after = sql.find_first_not_of(" \t\r\n", i + 1);
      const bool countAll = i > 0 && before != std::string_view::npos && sql[before] == '(' &&
                            after != std::string_view::npos && sql[after] == ')';
      if (!countAll) reads.wholeRows = true;
    }
    if (!IsWordChar(sql[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < sql.size() && IsWordChar(sql[end])) ++end;
    std::string word(sql.substr(i, end - i));
    for (char& c : word)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    reads.words.push_back(std::move(word));
    i = end;
  }
  std::sort(reads.words.begin(), reads.words.end());
  reads.words.erase(std::unique(reads.words.begin(), reads.words.end()), reads.words.end());
  // A natural join compares every column the two tables share without naming any.
  if (std::binary_search(reads.words.begin(), reads.words.end(), "natural")) reads.wholeRows = true;
  FindAppendedTable(reads, sql);
  return reads;
}

// "select count(*) from <table> [[as] <alias>] …" (countStatement's form of a plain list) with the table named
// nowhere else: every row it counts joins one row of the table to rows of the others, and whether it counts
// depends on that row and the others alone. Not so when the table can be the missing side of an outer join
// (a RIGHT or FULL join), nor for a grouped, distinct or limited list (countStatement wraps those in a
// derived table, which is no table here).
void CountCache::FindAppendedTable(Reads& reads, std::string_view sql) {
  auto skipSpace = [&](std::size_t i) {
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n')) ++i;
    return i;
  };
  auto wordAt = [&](std::size_t i) {
    std::size_t end = i;
    while (end < sql.size() && IsWordChar(sql[end])) ++end;
    return sql.substr(i, end - i);
  };
  for (const char* join : {"right", "full"})
    if (std::binary_search(reads.words.begin(), reads.words.end(), join)) return;
  const std::size_t from = findTopLevelKeyword(sql, "FROM");
  if (from == std::string_view::npos) return;
  std::string selected;
  for (char c : sql.substr(0, from))
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') selected += c;
  if (platform::lowerAscii(selected) != "selectcount(*)") return;
  std::size_t at = skipSpace(from + 4);
  const std::string table = platform::lowerAscii(wordAt(at));
  if (table.empty() || (at + table.size() < sql.size() && sql[at + table.size()] == '.')) return;
  at = skipSpace(at + table.size());
  std::string alias = platform::lowerAscii(wordAt(at));
  if (alias == "as") alias = platform::lowerAscii(wordAt(skipSpace(at + 2)));
  static constexpr std::array<std::string_view, 10> kNoAlias = {"where",   "join", "inner", "left",    "cross",
                                                                "natural", "on",   "using", "indexed", "not"};
  if (std::find(kNoAlias.begin(), kNoAlias.end(), alias) != kNoAlias.end()) alias.clear();
  // Named once: no subquery or second reference reads it.
  std::size_t named = 0;
  for (std::size_t i = 0; i < sql.size();) {
    if (!IsWordChar(sql[i])) {
      ++i;
      continue;
    }
    const std::string_view word = wordAt(i);
    if (platform::lowerAscii(word) == table) ++named;
    i += word.size();
  }
  if (named != 1) return;
  for (const std::string& name : paramNames(sql))
    if (platform::lowerAscii(name) == kSinceParam) return;
  const std::string above = (alias.empty() ? table : alias) + ".rowid > :" + std::string(kSinceParam);
  const std::size_t where = findTopLevelKeyword(sql, "WHERE");
  // The line breaks end a line comment the conditions may end with.
  reads.appendedSql = where == std::string_view::npos ? std::string(sql) + "\nwhere " + above
                                                      : std::string(sql.substr(0, where)) + "where (" +
                                                            std::string(sql.substr(where + 5)) + "\n) and " + above;
  reads.appendedTable = table;
}

// Whether a statement that reads `reads` depends on a marker: a table's own ("times") when it names the
// table; a column's ("times.comment") when it names both, or names the table and reads whole rows.
bool CountCache::DependsOn(const Reads& reads, std::string_view marker) {
  auto names = [&](std::string_view word) {
    return std::binary_search(reads.words.begin(), reads.words.end(), word,
                              [](std::string_view a, std::string_view b) { return a < b; });
  };
  // A table's append mark ("times+") with the table.
  if (!marker.empty() && marker.back() == '+') return names(marker.substr(0, marker.size() - 1));
  const std::size_t dot = marker.find('.');
  if (dot == std::string_view::npos) return names(marker);
  return names(marker.substr(0, dot)) && (reads.wholeRows || names(marker.substr(dot + 1)));
}

namespace {

// Functions whose result changes without any table changing: a statement using one is never reused.
constexpr std::array<std::string_view, 21> kVolatileWords = {
    "now",           "curdate", "curtime",     "current_date", "current_time",   "current_timestamp", "getdate",
    "getutcdate",    "sysdate", "sysdatetime", "localtime",    "localtimestamp", "utc_date",          "utc_time",
    "utc_timestamp", "rand",    "random",      "newid",        "uuid",           "unix_timestamp",    "current_user"};

bool IsVolatile(const std::string& word) {
  return std::find(kVolatileWords.begin(), kVolatileWords.end(), word) != kVolatileWords.end();
}

// The cache key: the statement and each of its parameters' kind and exact value. False for a value kind
// whose text form could make two different values look alike.
bool AppendKey(std::string& key, std::string_view sql, const Params& params) {
  key.assign(sql);
  for (const std::string& name : paramNames(sql)) {
    key += '\x1e';
    key += name;
    const Value* value = params.find(name);
    if (value == nullptr || value->isNull()) {
      key += "\x1fN";
      continue;
    }
    key += '\x1f';
    key += std::to_string(static_cast<int>(value->type()));
    key += '\x1f';
    switch (value->type()) {
      case FieldType::Integer:
      case FieldType::Boolean:
      case FieldType::Text: key += value->asText(); break;
      case FieldType::DateTime: {
        const DateTime d = value->asDateTime();
        key += d.toString() + "." + std::to_string(d.millisecond);
        break;
      }
      case FieldType::Float: {
        char text[64];
        std::snprintf(text, sizeof text, "%a", value->asFloat());
        key += text;
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace

CountCache::CountCache(std::string markerTable, std::size_t capacity)
    : markerSql_(markerTable.empty() ? std::string() : "select tablename, changecount from " + markerTable),
      capacity_(capacity < 1 ? 1 : capacity) {}

CountCache::Stats CountCache::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

bool CountCache::readMarkers(Connection& connection, std::unordered_map<std::string, std::int64_t>& tracked,
                             std::vector<std::string>& untracked) {
  Query rows;
  try {
    rows = connection.open(markerSql_);
  } catch (const DbError&) {
    if (connection.isBroken()) throw;
    std::lock_guard lock(mutex_);
    absentUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    return false;
  }
  for (const auto& row : rows.rows()) {
    std::string table = row[0].asText();
    for (char& c : table)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (row[1].isNull())
      untracked.push_back(std::move(table));
    else
      tracked.emplace(std::move(table), row[1].asInt());
  }
  return true;
}

void CountCache::store(std::string key, std::int64_t count, Markers markers) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    ages_.erase(found->second.age);
    entries_.erase(found);
  }
  while (entries_.size() >= capacity_ && !ages_.empty()) {
    entries_.erase(ages_.front());
    ages_.pop_front();
  }
  ages_.push_back(key);
  entries_.emplace(std::move(key), Entry{count, std::move(markers), std::prev(ages_.end())});
}

bool CountCache::markersHold(Connection& connection, const Markers& used) {
  std::unordered_map<std::string, std::int64_t> tracked;
  std::vector<std::string> untracked;
  if (!readMarkers(connection, tracked, untracked)) return false;
  for (const auto& [marker, number] : used) {
    auto found = tracked.find(marker);
    if (found == tracked.end() || found->second != number) return false;
  }
  return true;
}

std::int64_t CountCache::shared(Connection& connection, const std::string& key, const Markers* markers,
                                const std::function<std::int64_t()>& countNow) {
  std::optional<std::string> since;
  if (markers) {
    since.emplace();
    for (const auto& [table, number] : *markers) *since += table + '=' + std::to_string(number) + ';';
  }
  CountFlights::Answer answer = CountFlights::Answer::Counted;
  const std::int64_t count = flights_.count(
      key, since,
      [&] {
        const std::int64_t counted = countNow();
        // Kept before the other requests get it: one that comes after them finds it. Only when nothing it
        // depends on changed while it ran: then it is the count of exactly those markers.
        if (markers && markersHold(connection, *markers)) store(key, counted, *markers);
        return counted;
      },
      &answer);
  std::lock_guard lock(mutex_);
  ++(answer == CountFlights::Answer::Joined ? stats_.shared : markers ? stats_.misses : stats_.uncacheable);
  return count;
}

std::int64_t CountCache::count(Connection& connection, std::string_view sql, const Params& params) {
  auto countNow = [&] { return connection.uncachedCount(sql, params); };
  auto noteUncacheable = [&] {
    std::lock_guard lock(mutex_);
    ++stats_.uncacheable;
  };
  // Inside a transaction the count must see the transaction's own rows, which no other session sees.
  if (connection.inTransaction()) {
    noteUncacheable();
    return countNow();
  }
  std::string key;
  if (!AppendKey(key, sql, params)) {
    noteUncacheable();
    return countNow();
  }
  // Counted afresh, and shared with the requests that wait for the same count.
  auto unkept = [&] { return shared(connection, key, nullptr, countNow); };
  if (markerSql_.empty()) return unkept();
  bool absent = false;
  {
    std::lock_guard lock(mutex_);
    absent = std::chrono::steady_clock::now() < absentUntil_;
  }
  if (absent) return unkept();

  // The markers are read before the count: a change committed in between is then newer than the stored
  // markers, and the next request counts again.
  std::unordered_map<std::string, std::int64_t> tracked;
  std::vector<std::string> untracked;
  if (!readMarkers(connection, tracked, untracked)) return unkept();
  std::shared_ptr<const Reads> reads;
  {
    std::lock_guard lock(mutex_);
    if (auto found = reads_.find(std::string(sql)); found != reads_.end()) reads = found->second;
  }
  if (!reads) {
    // What the count reads: a list's select list is none of it, unless its rows are distinct or grouped.
    reads = std::make_shared<const Reads>(ReadsOf(countStatement(sql)));
    std::lock_guard lock(mutex_);
    if (reads_.size() >= capacity_) reads_.clear();
    reads_.emplace(std::string(sql), reads);
  }
  for (const std::string& word : reads->words)
    if (IsVolatile(word)) return unkept();
  for (const std::string& marker : untracked)
    if (DependsOn(*reads, marker)) return unkept();
  Markers used;
  for (const auto& [marker, number] : tracked)
    if (DependsOn(*reads, marker)) used.emplace_back(marker, number);
  std::sort(used.begin(), used.end());
  if (used.empty()) return unkept();

  // A kept count whose markers differ from these only in the append mark of the statement's first table is
  // carried forward by the rows added since: those above the mark it was kept with.
  std::optional<std::pair<std::int64_t, std::int64_t>> carry;  // the kept count and its mark
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.markers == used) {
      ages_.splice(ages_.end(), ages_, found->second.age);
      ++stats_.hits;
      return found->second.count;
    }
    if (found != entries_.end() && !reads->appendedTable.empty() && connection.dialect() == Dialect::SQLite) {
      const Markers& kept = found->second.markers;
      const std::string mark = reads->appendedTable + "+";
      bool onlyAppended = kept.size() == used.size();
      for (std::size_t i = 0; onlyAppended && i < used.size(); ++i) {
        if (kept[i].first != used[i].first)
          onlyAppended = false;
        else if (kept[i].second == used[i].second)
          continue;
        else if (kept[i].first == mark && kept[i].second < used[i].second)
          carry.emplace(found->second.count, kept[i].second);
        else
          onlyAppended = false;
      }
      if (!onlyAppended) carry.reset();
    }
  }
  if (carry) {
    Params since = params;
    since.set(kSinceParam, Value(carry->second));
    return shared(connection, key, &used, [&] {
      std::int64_t added = 0;
      try {
        added = connection.uncachedCount(reads->appendedSql, since);
      } catch (const DbError&) {
        // A statement this reading of it does not fit: counted whole.
        if (connection.isBroken() || connection.inTransaction()) throw;
        return countNow();
      }
      std::lock_guard lock(mutex_);
      ++stats_.carried;
      return carry->first + added;
    });
  }
  return shared(connection, key, &used, countNow);
}

}  // namespace platform::db
