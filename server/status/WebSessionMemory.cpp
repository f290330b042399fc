#include "server/status/WebSessionMemory.h"

TOVMemorySessionStore::TOVMemorySessionStore(std::chrono::milliseconds idleTimeout, Clock clock)
    : idleTimeout_(idleTimeout),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void TOVMemorySessionStore::Expire(std::chrono::steady_clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second.lastUse >= idleTimeout_)
      it = sessions_.erase(it);
    else
      ++it;
  }
  lastSweep_ = now;
}

std::shared_ptr<platform::web::WebSession> TOVMemorySessionStore::Find(const std::string& id) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  if (now - it->second.lastUse >= idleTimeout_) {
    sessions_.erase(it);
    return nullptr;
  }
  it->second.lastUse = now;
  return it->second.session;
}

std::shared_ptr<platform::web::WebSession> TOVMemorySessionStore::Create() {
  auto session = std::make_shared<TWebSessionMemoryController>(platform::web::NewSessionId());
  auto now = clock_();
  std::lock_guard lock(mutex_);
  // A sweep at most once a minute (or per idle time when shorter) keeps creation cheap under load.
  if (now - lastSweep_ >= std::min<std::chrono::milliseconds>(idleTimeout_, std::chrono::minutes(1))) Expire(now);
  sessions_[session->id()] = Entry{session, now};
  return session;
}

void TOVMemorySessionStore::Remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  sessions_.erase(id);
}

std::size_t TOVMemorySessionStore::Size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::shared_ptr<platform::web::SessionStore> OVCreateMemorySessionStore(int idleMinutes) {
  std::chrono::minutes idle = idleMinutes >= 1 ? std::chrono::minutes(idleMinutes) : kOVDefaultSessionTimeout;
  return std::make_shared<TOVMemorySessionStore>(idle);
}
