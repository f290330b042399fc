#pragma once
// The process-wide registry of named connection definitions, each with its pool of open connections.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionDefinition.h"

namespace platform::db {

class ConnectionPool;
struct PoolState;

// A connection lent from the pool; back to the pool when destroyed (an open transaction is rolled back
// first; a connection that failed that is discarded). Move-only.
class PooledConnection {
 public:
  PooledConnection() = default;
  PooledConnection(PooledConnection&& other) noexcept { *this = std::move(other); }
  PooledConnection& operator=(PooledConnection&& other) noexcept;
  ~PooledConnection() { release(); }

  Connection* operator->() const { return connection_.get(); }
  Connection& operator*() const { return *connection_; }
  Connection* get() const { return connection_.get(); }
  explicit operator bool() const { return connection_ != nullptr; }
  // Returns the connection now.
  void release();

 private:
  friend class ConnectionPool;
  PooledConnection(std::shared_ptr<PoolState> pool, std::unique_ptr<Connection> connection)
      : pool_(std::move(pool)), connection_(std::move(connection)) {}
  std::shared_ptr<PoolState> pool_;
  std::unique_ptr<Connection> connection_;
};

// Thread-safe. Definitions are added once and never changed; connections are opened on demand up to the
// definition's pool size, reused most-recently-returned first, and checked with isAlive() when they were idle.
class ConnectionPool {
 public:
  // The process's registry.
  static ConnectionPool& instance();

  ConnectionPool() = default;
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Adds a definition under its name (case-insensitive); false, and nothing changed, when the name exists.
  bool addDefinition(ConnectionDefinition definition);
  bool hasDefinition(std::string_view name) const;
  std::optional<ConnectionDefinition> findDefinition(std::string_view name) const;
  // Removes a definition; connections lent out stay valid and are closed when returned.
  bool removeDefinition(std::string_view name);

  // A connection of the named definition. Throws DbError when the name is unknown, when the pool stays
  // exhausted for the definition's acquire timeout, or with the driver's message when opening fails.
  PooledConnection acquire(std::string_view name);

  // Idle connections of a definition (for tests and status pages).
  std::size_t idleCount(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<PoolState>>> pools_;
};

}  // namespace platform::db
