// The memory session type "memoryController": TWebSessionMemoryController with the logged user's
// values, kept in TOVMemorySessionStore.
//
// A session exists only once something was written to it (WebContext::sessionOrCreate), and the store
// forgets a session that no request used for the idle time, so sessions cannot pile up without bound.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/web/SessionStore.h"

class TWebSessionMemoryController : public platform::web::WebSession {
 public:
  explicit TWebSessionMemoryController(std::string sessionId) : WebSession(std::move(sessionId)) {}

  std::string GetOVUser_Nr() const { return value("ovuser_nr"); }
  void SetOVUser_Nr(const std::string& v) { set("ovuser_nr", v); }
  std::string GetUsername() const { return value("username"); }
  void SetUsername(const std::string& v) { set("username", v); }
  std::string GetLoginname() const { return value("loginname"); }
  void SetLoginname(const std::string& v) { set("loginname", v); }
};

// Default idle time after which a memory session is forgotten.
inline constexpr std::chrono::minutes kOVDefaultSessionTimeout{60};

class TOVMemorySessionStore : public platform::web::SessionStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // idleTimeout: how long an unused session lives; clock: for tests (default: steady_clock::now).
  explicit TOVMemorySessionStore(std::chrono::milliseconds idleTimeout = kOVDefaultSessionTimeout, Clock clock = {});

  // Finding a session counts as its use.
  std::shared_ptr<platform::web::WebSession> Find(const std::string& id) override;
  // Also forgets the sessions whose idle time has passed.
  std::shared_ptr<platform::web::WebSession> Create() override;
  void Remove(const std::string& id) override;
  std::size_t Size() const;

 private:
  struct Entry {
    std::shared_ptr<TWebSessionMemoryController> session;
    std::chrono::steady_clock::time_point lastUse;
  };
  void Expire(std::chrono::steady_clock::time_point now);

  std::chrono::milliseconds idleTimeout_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> sessions_;
  std::chrono::steady_clock::time_point lastSweep_{};
};

// A store of the memory session type for the web engine; idleMinutes below 1 count as the default.
std::shared_ptr<platform::web::SessionStore> OVCreateMemorySessionStore(int idleMinutes);
