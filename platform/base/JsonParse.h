// The one parse of JSON that comes from outside the process (request bodies, token headers, files that people
// edit), with a bound on how deeply arrays and objects nest.
//
// The library's parser keeps its own stack on the heap, but nearly everything done with a value afterwards
// recurses once per level: copying, printing, comparing, and an ordered object even copies its members when it
// grows while it is being parsed. A body of a few hundred kilobytes nested a hundred thousand levels deep
// overflows a thread's stack in any of them. This parse refuses such a text while it reads it, so no value
// deeper than the bound is ever built and everything downstream may recurse freely.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/base/MemoryBudget.h"

namespace platform {

// Deepest nesting of arrays and objects accepted: "[]" and "{}" are one level, "[{}]" two. What the service
// reads nests a handful of levels (a JSON-RPC request with an object parameter holding a list: four), so 256
// leaves room for any legitimate document, while a copy or print of a value that deep takes a few hundred
// kilobytes of stack at most, even under the sanitizers, well inside the 8 MB a request thread has.
inline constexpr int kJsonNestingLimit = 256;

enum class JsonParseResult {
  Parsed,
  Malformed,
  TooDeep,
  TooLarge,  // the budget refused the memory the value takes: it never could have it
  Busy,      // the budget refused the memory the value takes: others hold it now
};

// Parses `text` as one JSON value (no comments, UTF-8 checked) into `value`. On failure `value` is discarded and
// the result says why; a text that nests too deeply is reported as such even when it is malformed further on.
// Never throws for any text.
//
// With a budget, the memory the value takes is counted against it as the value is built (an estimate of what the
// allocator hands out for each value: its string or container, the room each container has grown to, and the
// parser's own room for the longest token while it reads), and the parse stops at the first value the budget
// refuses. A value parsed stays counted (the caller gives it back when the value is gone); a parse that fails
// drops what it built and gives back all it counted before it returns.
JsonParseResult parseJson(std::string_view text, nlohmann::json& value, MemoryBudget* budget = nullptr);
JsonParseResult parseJson(std::string_view text, nlohmann::ordered_json& value, MemoryBudget* budget = nullptr);

// Frees a value, leaving null. The library's own destructor first moves the elements of each container it frees
// into a vector of its own (to free deep values without recursion): for a parsed body of a few million values, as
// much again as its largest container, which no budget counted. This frees from the innermost values outwards with
// nothing allocated; the values the parse builds nest at most kJsonNestingLimit deep, so its recursion is bounded.
void dropJson(nlohmann::json& value);
void dropJson(nlohmann::ordered_json& value);

// "malformed JSON", "JSON nested deeper than 256 levels" and the like, for error answers and log lines; empty for
// Parsed.
std::string describe(JsonParseResult result);

}  // namespace platform
