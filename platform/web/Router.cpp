#include "platform/web/Router.h"
#include "platform/base/Text.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace platform::web {

namespace {

constexpr std::size_t kMaxSegments = 64;

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

struct Router::Node {
  struct Endpoint {
    MethodSet methods;
    std::size_t routeIndex;
    std::vector<std::string> paramNames;
  };
  std::map<std::string, std::unique_ptr<Node>> literals;  // lower-case segment
  std::unique_ptr<Node> parameter;
  std::vector<Endpoint> endpoints;
};

MethodSet MethodFromName(std::string_view name) {
  static const std::pair<const char*, MethodSet> kNames[] = {
      {"GET", kGet},     {"POST", kPost}, {"PUT", kPut},         {"DELETE", kDelete},
      {"PATCH", kPatch}, {"HEAD", kHead}, {"OPTIONS", kOptions},
  };
  for (const auto& [text, method] : kNames) {
    if (name == text) return method;
  }
  return 0;
}

std::string MethodSetText(MethodSet methods) {
  static const std::pair<MethodSet, const char*> kNames[] = {
      {kGet, "GET"},     {kHead, "HEAD"},     {kPost, "POST"},       {kPut, "PUT"},
      {kPatch, "PATCH"}, {kDelete, "DELETE"}, {kOptions, "OPTIONS"},
  };
  std::string text;
  for (const auto& [method, name] : kNames) {
    if (methods & method) {
      if (!text.empty()) text += ", ";
      text += name;
    }
  }
  return text;
}

Router::Router() : root_(std::make_unique<Node>()) {}
Router::~Router() = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(Router&&) noexcept = default;

void Router::Add(const std::string& pattern, MethodSet methods, std::size_t routeIndex) {
  if (pattern.empty() || pattern[0] != '/') throw std::invalid_argument("Route must start with '/': " + pattern);
  if (methods == 0) throw std::invalid_argument("Route without methods: " + pattern);
  Node* node = root_.get();
  std::vector<std::string> names;
  for (std::string_view segment : SplitPath(pattern)) {
    if (segment.size() >= 3 && segment.substr(0, 2) == "($" && segment.back() == ')') {
      std::string name(segment.substr(2, segment.size() - 3));
      if (name.empty()) throw std::invalid_argument("Empty parameter name in route: " + pattern);
      if (std::find(names.begin(), names.end(), name) != names.end())
        throw std::invalid_argument("Repeated parameter in route: " + pattern);
      names.push_back(name);
      if (!node->parameter) node->parameter = std::make_unique<Node>();
      node = node->parameter.get();
    } else {
      auto& child = node->literals[platform::lowerAscii(segment)];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
    }
  }
  for (const auto& endpoint : node->endpoints) {
    if (endpoint.methods & methods)
      throw std::invalid_argument("Duplicate route: " + MethodSetText(methods) + " " + pattern);
  }
  node->endpoints.push_back(Node::Endpoint{methods, routeIndex, std::move(names)});
}

struct Router::Search {
  const std::vector<std::string>& segments;
  const std::vector<std::string>& lowered;
  MethodSet method;
  std::vector<const std::string*> values;
  MethodSet allowed = 0;
};

RouteResult Router::Match(std::string_view method, std::string_view rawPath) const {
  RouteResult result;
  MethodSet wanted = MethodFromName(method);
  if (wanted == 0) {
    // An unknown method may still hit a known path: that is 405, not 404.
    wanted = 1u << 31;
  }
  auto rawSegments = SplitPath(rawPath);
  if (rawSegments.size() > kMaxSegments) return result;
  std::vector<std::string> segments, lowered;
  segments.reserve(rawSegments.size());
  for (auto raw : rawSegments) {
    auto decoded = PercentDecode(raw);
    if (!decoded) return result;
    lowered.push_back(platform::lowerAscii(*decoded));
    segments.push_back(std::move(*decoded));
  }
  Search search{segments, lowered, wanted, {}, 0};
  if (Walk(root_.get(), 0, search, result.match)) {
    result.status = RouteStatus::kFound;
    return result;
  }
  if (search.allowed != 0) {
    result.status = RouteStatus::kMethodNotAllowed;
    result.allowed = search.allowed;
    if (result.allowed & kGet) result.allowed |= kHead;
  }
  return result;
}

// Depth first, literal child before parameter child, so the first endpoint found is the one whose
// leftmost differing segment is literal.
bool Router::Walk(const Node* node, std::size_t depth, Search& search, RouteMatch& match) {
  if (depth == search.segments.size()) {
    for (const auto& endpoint : node->endpoints) {
      MethodSet accepted = endpoint.methods;
      if (accepted & kGet) accepted |= kHead;
      if (accepted & search.method) {
        match.routeIndex = endpoint.routeIndex;
        match.pathParams.clear();
        for (std::size_t i = 0; i < endpoint.paramNames.size() && i < search.values.size(); ++i)
          match.pathParams[endpoint.paramNames[i]] = *search.values[i];
        return true;
      }
      search.allowed |= endpoint.methods;
    }
    return false;
  }
  auto literal = node->literals.find(search.lowered[depth]);
  if (literal != node->literals.end() && Walk(literal->second.get(), depth + 1, search, match)) return true;
  if (node->parameter) {
    search.values.push_back(&search.segments[depth]);
    bool found = Walk(node->parameter.get(), depth + 1, search, match);
    search.values.pop_back();
    if (found) return true;
  }
  return false;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string QueryDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string PercentEncodePath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace platform::web
