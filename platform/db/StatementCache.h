#pragma once
// Internal: a least-recently-used map from final SQL text to a driver's prepared statement.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform::db::detail {

template <class Statement>
class StatementCache {
 public:
  // The statement of a text, now the most recently used; nullptr when not cached.
  Statement* find(const std::string& sql) {
    auto it = index_.find(sql);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->second;
  }

  // Adds a statement, dropping the least recently used ones beyond `capacity` (at least the new one stays).
  Statement& insert(const std::string& sql, Statement statement, std::size_t capacity) {
    entries_.emplace_front(sql, std::move(statement));
    index_[entries_.front().first] = entries_.begin();
    while (entries_.size() > 1 && entries_.size() > capacity) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
    return entries_.front().second;
  }

  void erase(const std::string& sql) {
    auto it = index_.find(sql);
    if (it == index_.end()) return;
    entries_.erase(it->second);
    index_.erase(it);
  }

  void trim(std::size_t capacity) {
    while (!entries_.empty() && entries_.size() > capacity) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }
  std::size_t size() const { return entries_.size(); }

 private:
  std::list<std::pair<std::string, Statement>> entries_;
  std::unordered_map<std::string, typename std::list<std::pair<std::string, Statement>>::iterator> index_;
};

}  // namespace platform::db::detail
