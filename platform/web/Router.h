// The route table: paths with ($name) parameters and the set of methods each route accepts.
// A literal segment wins over a parameter at the same place ("/api/projecttypes/paged" beats
// "/api/projecttypes/($projecttype_nr)"); literal segments compare without regard to case.
// The table is built once and then only read, from any number of threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

enum HttpMethod : std::uint32_t {
  kGet = 1u << 0,
  kPost = 1u << 1,
  kPut = 1u << 2,
  kDelete = 1u << 3,
  kPatch = 1u << 4,
  kHead = 1u << 5,
  kOptions = 1u << 6,
};
using MethodSet = std::uint32_t;

// "GET" → kGet; 0 for an unknown method.
MethodSet MethodFromName(std::string_view name);
// "GET, POST" for the Allow header, in a fixed order.
std::string MethodSetText(MethodSet methods);

struct RouteMatch {
  std::size_t routeIndex = 0;                     // index given to Router::Add
  std::map<std::string, std::string> pathParams;  // decoded values of ($name) segments
};

enum class RouteStatus { kFound, kNotFound, kMethodNotAllowed };

struct RouteResult {
  RouteStatus status = RouteStatus::kNotFound;
  RouteMatch match;       // with kFound
  MethodSet allowed = 0;  // with kMethodNotAllowed: the methods the path accepts
};

class Router {
 public:
  Router();
  ~Router();
  Router(Router&&) noexcept;
  Router& operator=(Router&&) noexcept;

  // Adds a route; routeIndex is handed back by Match. Throws std::invalid_argument for a pattern that
  // is not absolute, has an empty parameter name, or repeats a path+method already in the table.
  void Add(const std::string& pattern, MethodSet methods, std::size_t routeIndex);

  // rawPath: the request path as sent (percent-encoded, without the query). Empty segments are
  // ignored, so "/api/clients/" matches "/api/clients". Segments are split before decoding, so an
  // encoded "/" stays inside a parameter value.
  RouteResult Match(std::string_view method, std::string_view rawPath) const;

 private:
  struct Node;
  struct Search;
  static bool Walk(const Node* node, std::size_t depth, Search& search, RouteMatch& match);
  std::unique_ptr<Node> root_;
};

// Percent-decoding; '+' stays '+' (paths). Returns nullopt for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view text);
// Query decoding: '+' becomes a blank; a malformed escape is kept as it is.
std::string QueryDecode(std::string_view text);
// Encodes everything outside the unreserved set and '/' (for building Location and redirect URLs).
std::string PercentEncodePath(std::string_view path);

}  // namespace platform::web
