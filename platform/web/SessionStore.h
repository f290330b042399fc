// Where web sessions live between requests. The engine reads the session id from its cookie,
// asks the store, and creates a session only when a request first uses one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/web/WebContext.h"

namespace platform::web {

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  // The session of that id, or nullptr when unknown (or expired, for stores that expire).
  virtual std::shared_ptr<WebSession> Find(const std::string& id) = 0;
  // A new session with a fresh unguessable id, already stored.
  virtual std::shared_ptr<WebSession> Create() = 0;
  virtual void Remove(const std::string& id) = 0;
};

// Sessions in the memory of the process. makeSession builds the session object for a new id, so a
// subclass of WebSession with typed accessors can be kept (default: a plain WebSession).
class MemorySessionStore : public SessionStore {
 public:
  using SessionMaker = std::function<std::shared_ptr<WebSession>(const std::string& id)>;
  explicit MemorySessionStore(SessionMaker makeSession = nullptr);

  std::shared_ptr<WebSession> Find(const std::string& id) override;
  std::shared_ptr<WebSession> Create() override;
  void Remove(const std::string& id) override;
  std::size_t Size() const;

 protected:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<WebSession>> sessions_;

 private:
  SessionMaker makeSession_;
};

// 32 random bytes from the system's generator as 64 hex digits.
std::string NewSessionId();

}  // namespace platform::web
