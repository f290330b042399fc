#include "platform/web/WebContext.h"

#include <strings.h>

namespace platform::web {

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::optional<std::string> WebRequest::queryParam(const std::string& name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string WebRequest::queryParamOr(const std::string& name, const std::string& fallback) const {
  auto value = queryParam(name);
  return value ? *value : fallback;
}

std::optional<std::string> WebRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> WebSession::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string WebSession::value(const std::string& key) const { return get(key).value_or(std::string()); }

void WebSession::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
}

bool WebSession::contains(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) != 0;
}

std::shared_ptr<WebSession> WebContext::sessionOrCreate() {
  if (session_) return session_;
  session_ = sessionFactory_ ? sessionFactory_() : std::make_shared<WebSession>(std::string());
  sessionCreated_ = session_ != nullptr;
  return session_;
}

}  // namespace platform::web
