// libFuzzer target for the SQL text scanner: parameters, quotes, escapes, paging clause, count statement.
// Besides "no crash, no sanitizer report" it checks properties that must hold on every input:
//   - a ":name" inside a quoted string is never taken as a parameter: the quoted strings of a statement
//     are the same, in the same order, before and after the parameters are made positional;
//   - each parameter becomes exactly one '?', and paramNames lists each of their names once;
//   - escape translation never makes a parameter out of anything but a parameter of the input;
//   - a text without escapes is left as it is.
// Built and run by bench/fuzz-db.sh.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Error.h"
#include "platform/db/Params.h"
#include "platform/db/SqlText.h"

using namespace platform::db;

namespace {

// The single-quoted strings of a text (with their quotes), written independently of the scanner from the
// lexical rules: '…' with '' inside; "…", `…`, […] and comments hide quotes.
std::vector<std::string> quotedStrings(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\'') {
      std::size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) break;
        if (s[j] == '\'') {
          if (j + 1 < s.size() && s[j + 1] == '\'') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out.emplace_back(s.substr(i, j - i));
      i = j;
    } else if (c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      while (j < s.size()) {
        if (s[j] == close) {
          if (j + 1 < s.size() && s[j + 1] == close) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      i = j > s.size() ? s.size() : j;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      std::size_t e = s.find('\n', i);
      i = e == std::string_view::npos ? s.size() : e;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      std::size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
    } else {
      ++i;
    }
  }
  return out;
}

void failed(int line) {
  std::fprintf(stderr, "property of line %d does not hold\n", line);
  std::abort();
}
#define check(condition) \
  if (!(condition)) failed(__LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view sql(reinterpret_cast<const char*>(data), size);

  PositionalSql positional = toPositional(sql);
  check(quotedStrings(sql) == quotedStrings(positional.text));
  std::vector<std::string> names = paramNames(sql);
  for (const auto& n : positional.names) {
    bool listed = false;
    for (const auto& m : names) listed = listed || equalsNoCase(n, m);
    check(listed);
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = i + 1; j < names.size(); ++j) check(!equalsNoCase(names[i], names[j]));
  // Each name became one '?': the text shrank by exactly the names' lengths plus their colons.
  std::size_t removed = 0;
  for (const auto& n : positional.names) removed += n.size();
  check(positional.text.size() + removed == sql.size());

  for (Dialect d : {Dialect::SQLite, Dialect::MySQL, Dialect::MSSQL}) {
    try {
      std::string out = translateEscapes(sql, d);
      if (sql.find('{') == std::string_view::npos) check(out == sql);
      for (const auto& n : paramNames(out)) {
        bool known = false;
        for (const auto& m : names) known = known || equalsNoCase(n, m);
        check(known);
      }
    } catch (const DbError&) {}
    std::string paged;
    if (applyPaging(sql, d, 40, 20, paged)) check(paged.size() >= 1 || sql.empty());
    (void)countStatement(sql);
  }
  (void)findTopLevelKeyword(sql, "order by");
  return 0;
}
