#include "platform/db/ConnectionDefinition.h"

#include <charconv>

#include "platform/db/Params.h"

namespace platform::db {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int toInt(std::string_view s, int fallback) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : fallback;
}

}  // namespace

ConnectionDefinition ConnectionDefinition::fromParameters(std::string name, std::string_view parameters) {
  ConnectionDefinition def;
  def.name = std::move(name);
  // Lines, or "; "-joined as the log shows them. A value holding ";" only survives the line form.
  const bool lines = parameters.find('\n') != std::string_view::npos;
  std::size_t pos = 0;
  while (pos <= parameters.size()) {
    std::size_t end = parameters.find(lines ? '\n' : ';', pos);
    if (end == std::string_view::npos) end = parameters.size();
    std::string_view item = trimmed(parameters.substr(pos, end - pos));
    pos = end + 1;
    std::size_t eq = item.find('=');
    if (item.empty() || eq == std::string_view::npos) continue;
    std::string_view key = trimmed(item.substr(0, eq));
    std::string value(item.substr(eq + 1));
    if (equalsNoCase(key, "DriverID"))
      def.driver = std::string(trimmed(value));
    else if (equalsNoCase(key, "Database"))
      def.database = value;
    else if (equalsNoCase(key, "Server"))
      def.server = std::string(trimmed(value));
    else if (equalsNoCase(key, "User_Name"))
      def.user = value;
    else if (equalsNoCase(key, "Password"))
      def.password = value;
    else if (equalsNoCase(key, "Port"))
      def.port = toInt(trimmed(value), 0);
    else if (equalsNoCase(key, "Pool_MaximumItems"))
      def.poolSize = toInt(trimmed(value), def.poolSize);
    else if (equalsNoCase(key, "NetworkTimeout"))
      def.setNetworkTimeout(toInt(trimmed(value), 0));
    else if (equalsNoCase(key, "Pooled") || equalsNoCase(key, "OSAuthent"))
      continue;
    else
      def.options[std::string(key)] = value;
  }
  return def;
}

void ConnectionDefinition::setNetworkTimeout(int seconds) {
  // Zero or less would mean "wait forever" to the client library: keep the default instead.
  if (seconds > 0) networkTimeout = std::chrono::seconds(seconds);
}

std::string ConnectionDefinition::option(std::string_view key, std::string fallback) const {
  for (const auto& [k, v] : options)
    if (equalsNoCase(k, key)) return v;
  return fallback;
}

}  // namespace platform::db
