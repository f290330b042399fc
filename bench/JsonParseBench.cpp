// The bounded parse of outside JSON on texts of one size in different shapes: a flat object, objects in an
// object, objects in an array, long member names, one name given again and again, arrays in an array; each
// beside an array of numbers of the same size, into the ordered object the service reads bodies with and into
// the sorted one. Prints the median time of each and its ratio to the array's.
// Run: build/bench/bench/json_parse_bench [megabytes ...] (fractions allowed; default 1 16 64) [runs=N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/JsonParse.h"

namespace {

struct Shape {
  const char* name;
  char open, close;
  std::function<std::string(std::size_t)> element;  // the i-th element, without separator
};

std::string Name(std::size_t i) { return "\"k" + std::to_string(i) + "\""; }

const Shape kShapes[] = {
    {"array of numbers", '[', ']', [](std::size_t i) { return std::to_string(i); }},
    {"flat object", '{', '}', [](std::size_t i) { return Name(i) + ":" + std::to_string(i); }},
    {"objects in an object", '{', '}', [](std::size_t i) { return Name(i) + ":{\"a\":" + std::to_string(i) + "}"; }},
    {"objects in an array", '[', ']', [](std::size_t i) { return "{\"a\":" + std::to_string(i) + "}"; }},
    {"long member names", '{', '}',
     [](std::size_t i) { return "\"" + std::string(1000, 'n') + std::to_string(i) + "\":" + std::to_string(i); }},
    {"one name again and again", '{', '}', [](std::size_t i) { return "\"k\":" + std::to_string(i); }},
    {"arrays in an array", '[', ']', [](std::size_t i) { return "[" + std::to_string(i) + "]"; }},
};

// The shape's text of about `bytes`, and its element count.
std::string Text(const Shape& shape, std::size_t bytes, std::size_t& elements) {
  std::string text(1, shape.open);
  text.reserve(bytes + 2048);
  for (elements = 0; text.size() < bytes; ++elements) {
    if (elements) text += ',';
    text += shape.element(elements);
  }
  text += shape.close;
  return text;
}

// Median seconds of `runs` parses.
template <class BasicJson>
double Seconds(const std::string& text, int runs) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    BasicJson value;
    const auto start = std::chrono::steady_clock::now();
    const auto result = platform::parseJson(text, value);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (result != platform::JsonParseResult::Parsed) {
      std::fprintf(stderr, "not parsed: %s\n", platform::describe(result).c_str());
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> sizes;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("runs=", 0) == 0)
      runs = std::max(1, std::atoi(arg.c_str() + 5));
    else
      sizes.push_back(std::atof(arg.c_str()));
  }
  if (sizes.empty()) sizes = {1, 16, 64};

  std::printf("%-26s %9s %10s %12s %7s %12s %7s\n", "shape", "MB", "elements", "ordered ms", "x array", "sorted ms",
              "x array");
  for (const double megabytes : sizes) {
    const auto bytes = static_cast<std::size_t>(megabytes * 1e6);
    double arrayOrdered = 0, arraySorted = 0;
    for (const Shape& shape : kShapes) {
      std::size_t elements = 0;
      const std::string text = Text(shape, bytes, elements);
      const double ordered = Seconds<nlohmann::ordered_json>(text, runs);
      const double sorted = Seconds<nlohmann::json>(text, runs);
      if (&shape == &kShapes[0]) arrayOrdered = ordered, arraySorted = sorted;
      std::printf("%-26s %9.2f %10zu %12.1f %7.1f %12.1f %7.1f\n", shape.name, static_cast<double>(text.size()) / 1e6,
                  elements, ordered * 1e3, ordered / arrayOrdered, sorted * 1e3, sorted / arraySorted);
      std::fflush(stdout);
    }
  }
  return 0;
}
