#include "platform/web/SessionStore.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "platform/base/Text.h"

namespace platform::web {

std::string NewSessionId() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("No random bytes for a session id");
  return platform::hexLower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

MemorySessionStore::MemorySessionStore(SessionMaker makeSession) : makeSession_(std::move(makeSession)) {}

std::shared_ptr<WebSession> MemorySessionStore::Find(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

std::shared_ptr<WebSession> MemorySessionStore::Create() {
  std::string id = NewSessionId();
  auto session = makeSession_ ? makeSession_(id) : std::make_shared<WebSession>(id);
  std::lock_guard lock(mutex_);
  sessions_[id] = session;
  return session;
}

void MemorySessionStore::Remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  sessions_.erase(id);
}

std::size_t MemorySessionStore::Size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace platform::web
