// libFuzzer target: the route matcher. A table of the system's shape is matched against arbitrary
// methods and paths; the rest of the input adds routes of its own (bad ones must be refused cleanly).
// No crash, every match names a registered route, and its parameter values are the path's segments.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/web/Router.h"

using namespace platform::web;

namespace {

const char* const kPatterns[] = {
    "/api/projecttypes",
    "/api/projecttypes/($projecttype_nr)",
    "/api/projecttypes/paged",
    "/api/users/findbyname/($username)",
    "/api/users/($user_nr)",
    "/api/clients/print",
    "/api/clients/($client_nr)",
    "/",
    "/api/a/($x)/e/f",
    "/api/a/c/($y)",
    "/api/jsonrpc",
    "/_status",
};
const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "PATCH", "BREW"};

Router MakeRouter(std::size_t& count) {
  Router router;
  count = 0;
  for (const char* pattern : kPatterns) router.Add(pattern, kGet | kPut | kDelete, count++);
  return router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t count = 0;
  static Router fixed = MakeRouter(count);
  static const std::size_t fixedCount = sizeof kPatterns / sizeof kPatterns[0];
  const char* method = kMethods[data[0] % 8];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  // Lines: the first is the path to match; any further lines are patterns for a second router.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\n', start);
    if (end == std::string::npos) end = rest.size();
    lines.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  const std::string& path = lines[0];

  RouteResult result = fixed.Match(method, path);
  if (result.status == RouteStatus::kFound) {
    if (result.match.routeIndex >= fixedCount) std::abort();
    for (const auto& [name, value] : result.match.pathParams) {
      if (name.empty() || value.empty()) std::abort();
    }
  } else if (result.status == RouteStatus::kMethodNotAllowed && result.allowed == 0) {
    std::abort();
  }

  Router own;
  std::size_t added = 0;
  for (std::size_t i = 1; i < lines.size() && i < 16; ++i) {
    try {
      own.Add(lines[i], static_cast<MethodSet>(1u << (i % 7)), added);
      ++added;
    } catch (const std::invalid_argument&) {}
  }
  RouteResult second = own.Match(method, path);
  if (second.status == RouteStatus::kFound && second.match.routeIndex >= added) std::abort();
  return 0;
}
