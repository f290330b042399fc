#include "platform/db/CountCache.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/SqlText.h"

namespace platform::db {

namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every word of the text, quoted parts included, in lower case: a table named anywhere (also as a quoted
// identifier or an escape's argument) is among them. More words than tables only make the check stricter.
std::vector<std::string> Words(std::string_view sql) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < sql.size();) {
    if (!IsWordChar(sql[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < sql.size() && IsWordChar(sql[end])) ++end;
    std::string word(sql.substr(i, end - i));
    for (char& c : word)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    words.push_back(std::move(word));
    i = end;
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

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
    : markerSql_("select tablename, changecount from " + markerTable), capacity_(capacity < 1 ? 1 : capacity) {}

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

std::int64_t CountCache::count(Connection& connection, std::string_view sql, const Params& params) {
  auto counted = [&](bool cacheable) {
    if (!cacheable) {
      std::lock_guard lock(mutex_);
      ++stats_.uncacheable;
    }
    return connection.uncachedCount(sql, params);
  };
  // Inside a transaction the count must see the transaction's own rows, which no other session sees.
  if (connection.inTransaction()) return counted(false);
  std::string key;
  if (!AppendKey(key, sql, params)) return counted(false);
  {
    std::lock_guard lock(mutex_);
    if (std::chrono::steady_clock::now() < absentUntil_) {
      ++stats_.uncacheable;
      return connection.uncachedCount(sql, params);
    }
  }

  // The markers are read before the count: a change committed in between is then newer than the stored
  // markers, and the next request counts again.
  std::unordered_map<std::string, std::int64_t> tracked;
  std::vector<std::string> untracked;
  if (!readMarkers(connection, tracked, untracked)) return counted(false);
  std::shared_ptr<const std::vector<std::string>> words;
  {
    std::lock_guard lock(mutex_);
    if (auto found = words_.find(std::string(sql)); found != words_.end()) words = found->second;
  }
  if (!words) {
    words = std::make_shared<const std::vector<std::string>>(Words(sql));
    std::lock_guard lock(mutex_);
    if (words_.size() >= capacity_) words_.clear();
    words_.emplace(std::string(sql), words);
  }
  Markers used;
  for (const std::string& word : *words) {
    if (IsVolatile(word) || std::find(untracked.begin(), untracked.end(), word) != untracked.end())
      return counted(false);
    if (auto found = tracked.find(word); found != tracked.end()) used.emplace_back(word, found->second);
  }
  if (used.empty()) return counted(false);

  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.markers == used) {
      ages_.splice(ages_.end(), ages_, found->second.age);
      ++stats_.hits;
      return found->second.count;
    }
    ++stats_.misses;
  }
  const std::int64_t count = connection.uncachedCount(sql, params);
  store(std::move(key), count, std::move(used));
  return count;
}

}  // namespace platform::db
