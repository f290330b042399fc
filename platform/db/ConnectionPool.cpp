#include "platform/db/ConnectionPool.h"

#include <condition_variable>
#include <vector>

#include "platform/db/Error.h"
#include "platform/db/Params.h"

namespace platform::db {

struct PoolState {
  explicit PoolState(ConnectionDefinition def) : definition(std::move(def)) {}

  struct Idle {
    std::unique_ptr<Connection> connection;
    std::chrono::steady_clock::time_point since;
  };

  const ConnectionDefinition definition;
  // Every connection of the definition shares them: counts stay valid across the requests of all of them
  // (SQLite: kept by the change counters), and concurrent requests for the same count wait for one.
  const std::shared_ptr<CountCache> keptCounts = std::make_shared<CountCache>();
  const std::shared_ptr<CountCache> sharedCounts = std::make_shared<CountCache>("");
  std::mutex mutex;
  std::condition_variable freed;
  std::vector<Idle> idle;  // most recently returned last
  int lent = 0;            // connections handed out or being opened
  bool removed = false;

  void giveBack(std::unique_ptr<Connection> connection) {
    if (connection && connection->isBroken()) connection.reset();
    if (connection && connection->inTransaction()) {
      try {
        connection->rollback();
      } catch (...) {
        connection.reset();  // a session in an unknown state is not reused
      }
    }
    std::lock_guard lock(mutex);
    --lent;
    if (connection && !removed) idle.push_back({std::move(connection), std::chrono::steady_clock::now()});
    freed.notify_one();
  }
};

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    release();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

void PooledConnection::release() {
  if (pool_) pool_->giveBack(std::move(connection_));
  pool_.reset();
  connection_.reset();
}

ConnectionPool& ConnectionPool::instance() {
  static ConnectionPool pool;
  return pool;
}

ConnectionPool::~ConnectionPool() = default;

bool ConnectionPool::addDefinition(ConnectionDefinition definition) {
  std::lock_guard lock(mutex_);
  for (const auto& [name, state] : pools_)
    if (equalsNoCase(name, definition.name)) return false;
  std::string name = definition.name;
  pools_.emplace_back(std::move(name), std::make_shared<PoolState>(std::move(definition)));
  return true;
}

bool ConnectionPool::hasDefinition(std::string_view name) const { return findDefinition(name).has_value(); }

std::optional<ConnectionDefinition> ConnectionPool::findDefinition(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [n, state] : pools_)
    if (equalsNoCase(n, name)) return state->definition;
  return std::nullopt;
}

bool ConnectionPool::removeDefinition(std::string_view name) {
  std::shared_ptr<PoolState> state;
  {
    std::lock_guard lock(mutex_);
    for (auto it = pools_.begin(); it != pools_.end(); ++it)
      if (equalsNoCase(it->first, name)) {
        state = it->second;
        pools_.erase(it);
        break;
      }
  }
  if (!state) return false;
  std::vector<PoolState::Idle> closing;
  {
    std::lock_guard lock(state->mutex);
    state->removed = true;
    closing.swap(state->idle);
  }
  return true;
}

std::size_t ConnectionPool::idleCount(std::string_view name) const {
  std::shared_ptr<PoolState> state;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [n, s] : pools_)
      if (equalsNoCase(n, name)) state = s;
  }
  if (!state) return 0;
  std::lock_guard lock(state->mutex);
  return state->idle.size();
}

PooledConnection ConnectionPool::acquire(std::string_view name) {
  std::shared_ptr<PoolState> state;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [n, s] : pools_)
      if (equalsNoCase(n, name)) state = s;
  }
  if (!state) throw DbError("Connection definition '" + std::string(name) + "' not found");

  // A connection idle for longer than this is checked before it is lent again (servers drop idle sessions).
  constexpr auto kCheckAfter = std::chrono::seconds(5);
  const int limit = state->definition.poolSize > 0 ? state->definition.poolSize : 1;
  const auto deadline = std::chrono::steady_clock::now() + state->definition.acquireTimeout;
  {
    std::unique_ptr<Connection> connection;
    bool check = false;
    {
      std::unique_lock lock(state->mutex);
      while (state->idle.empty() && state->lent + static_cast<int>(state->idle.size()) >= limit) {
        if (state->freed.wait_until(lock, deadline) == std::cv_status::timeout && state->idle.empty() &&
            state->lent >= limit)
          throw DbError("No free connection of '" + state->definition.name + "' within " +
                        std::to_string(state->definition.acquireTimeout.count()) + " ms (pool size " +
                        std::to_string(limit) + ")");
      }
      ++state->lent;
      if (!state->idle.empty()) {
        check = std::chrono::steady_clock::now() - state->idle.back().since > kCheckAfter;
        connection = std::move(state->idle.back().connection);
        state->idle.pop_back();
      }
    }
    try {
      if (connection && check && !connection->isAlive()) connection.reset();
      if (!connection) {
        connection = connect(state->definition);
        // Only SQLite databases keep change counters; elsewhere the cache would read them (all NULL) before
        // every count only to count anyway, and only shares counts (MariaDB keeps them in its query cache).
        connection->setCountCache(connection->dialect() == Dialect::SQLite ? state->keptCounts : state->sharedCounts);
      }
    } catch (...) {
      std::lock_guard lock(state->mutex);
      --state->lent;
      state->freed.notify_one();
      throw;
    }
    return PooledConnection(state, std::move(connection));
  }
}

}  // namespace platform::db
