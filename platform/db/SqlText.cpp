/*
 * Rewrites SQL text for three dialects without parsing it. skipQuotedOrComment and escapeEnd step
 * over quoted runs, comments and {…} escapes, so parameter scanning, top-level keyword search,
 * paging, count statements and escape translation react only to plain text. walkTopLevel also
 * records whether the text ends in a line comment, leaves something unclosed or holds a top-level
 * LIMIT escape. applyPaging, countStatement and translateEscapes use that record to decide whether
 * a clause can be appended at the end. Escape translation recurses through translate and
 * translateEscape with a depth bound, collecting one LIMIT clause that the outermost call appends.
 */
#include "platform/db/SqlText.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/db/Error.h"
#include "platform/db/Params.h"
#include "platform/db/Value.h"

namespace platform::db {

const char* dialectName(Dialect dialect) {
  switch (dialect) {
    case Dialect::SQLite: return "SQLite";
    case Dialect::MySQL: return "MySQL";
    case Dialect::MSSQL: return "MSSQL";
  }
  // A value outside the enumerators falls back to the SQLite name.
  return "SQLite";
}

namespace {

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// ASCII only: other bytes pass unchanged, so keyword matching never folds non-ASCII letters.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string upperCopy(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// When a quoted run or a comment starts at i, the index just past its end (the text's end when it is not
// closed); otherwise i. `lineComment` tells whether the run was a "--" comment.
std::size_t skipQuotedOrComment(std::string_view s, std::size_t i, bool* lineComment = nullptr) {
  if (lineComment) *lineComment = false;
  const std::size_t n = s.size();
  // Callers pass i < s.size(); s[i] is read unchecked.
  char c = s[i];
  // All dialects' quote forms are recognized whatever the target dialect.
  if (c == '\'' || c == '"' || c == '`' || c == '[') {
    char close = c == '[' ? ']' : c;
    std::size_t j = i + 1;
    while (j < n) {
      if (s[j] == close) {
        // A doubled closing quote is a quote inside (not for brackets' opening side, but "]]" likewise).
        if (j + 1 < n && s[j + 1] == close) {
          // Example: in 'it''s' the inner pair is stepped over together, and the last quote ends
          // the run.
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    // An unclosed run swallows the rest of the text.
    return n;
  }
  if (c == '-' && i + 1 < n && s[i + 1] == '-') {
    if (lineComment) *lineComment = true;
    std::size_t j = s.find('\n', i + 2);
    // Returns the newline's own index, so the newline stays part of the plain text after the
    // comment.
    return j == std::string_view::npos ? n : j;
  }
  if (c == '/' && i + 1 < n && s[i + 1] == '*') {
    std::size_t j = s.find("*/", i + 2);
    return j == std::string_view::npos ? n : j + 2;
  }
  return i;
}

// The index just past the '}' that closes the escape opened at i (s[i] == '{'); npos when unclosed.
std::size_t escapeEnd(std::string_view s, std::size_t i) {
  // The '{' at i raises depth to 1; nested braces count in and braces inside quotes or comments
  // are skipped, so {fn x('}')} closes at its last brace.
  int depth = 0;
  for (std::size_t j = i; j < s.size();) {
    std::size_t k = skipQuotedOrComment(s, j);
    if (k != j) {
      j = k;
      continue;
    }
    if (s[j] == '{')
      ++depth;
    else if (s[j] == '}' && --depth == 0)
      return j + 1;
    ++j;
  }
  return std::string_view::npos;
}

// Calls onParam(start, end) for each ":name" (start at ':'), in order.
template <class F>
void scanParams(std::string_view s, F&& onParam) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t k = skipQuotedOrComment(s, i);
    if (k != i) {
      i = k;
      continue;
    }
    if (s[i] == ':') {
      // A '::' or ':=' pair is stepped over whole, so in a::x the second colon never starts a
      // parameter.
      if (i + 1 < n && (s[i + 1] == ':' || s[i + 1] == '=')) {
        i += 2;
        continue;
      }
      // A name must start with a letter or underscore, so ':1' or a lone ':' stays plain text.
      if (i + 1 < n && isIdentStart(s[i + 1])) {
        std::size_t j = i + 2;
        while (j < n && isIdentChar(s[j])) ++j;
        // The end is exclusive: for "id = :user_id " start is the ':' and end the index of the
        // trailing blank.
        onParam(i, j);
        i = j;
        continue;
      }
    }
    ++i;
  }
}

}  // namespace

std::vector<std::string> paramNames(std::string_view sql) {
  std::vector<std::string> names;
  // Unique names in order of first use, compared without case: "a = :x or b = :X" gives just "x".
  scanParams(sql, [&](std::size_t b, std::size_t e) {
    std::string_view name = sql.substr(b + 1, e - b - 1);
    for (const auto& known : names)
      if (equalsNoCase(known, name)) return;
    names.emplace_back(name);
  });
  return names;
}

// Every occurrence becomes its own '?', duplicates included, so names holds one entry per
// placeholder: ":x + :x" gives "? + ?" with names x, x.
PositionalSql toPositional(std::string_view sql) {
  PositionalSql out;
  out.text.reserve(sql.size());
  std::size_t copied = 0;
  scanParams(sql, [&](std::size_t b, std::size_t e) {
    // The text between parameters, quotes and comments included, is copied verbatim.
    out.text.append(sql.substr(copied, b - copied));
    out.text.push_back('?');
    out.names.emplace_back(sql.substr(b + 1, e - b - 1));
    copied = e;
  });
  out.text.append(sql.substr(copied));
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Keywords and paging

namespace {

// Matches `word` (upper case, may hold single blanks standing for any white space) at i; the index past it
// or npos.
std::size_t matchWord(std::string_view s, std::size_t i, std::string_view word) {
  // The word must not continue an identifier on its left, so "XLIMIT" never matches LIMIT at its
  // 'L'.
  if (i > 0 && isIdentChar(s[i - 1])) return std::string_view::npos;
  std::size_t j = i;
  for (std::size_t w = 0; w < word.size(); ++w) {
    // A blank in word needs at least one whitespace character and takes all that follow: "ORDER
    // BY" matches "order\n  by".
    if (word[w] == ' ') {
      if (j >= s.size() || !isSpace(s[j])) return std::string_view::npos;
      while (j < s.size() && isSpace(s[j])) ++j;
      continue;
    }
    // word is expected in upper case; only the text is upper-cased here.
    if (j >= s.size() || upper(s[j]) != word[w]) return std::string_view::npos;
    ++j;
  }
  // Nor on its right: LIMIT does not match "LIMITS".
  if (j < s.size() && isIdentChar(s[j])) return std::string_view::npos;
  return j;
}

// The trailing state of a statement, which decides whether a clause may be appended after it.
struct TopLevelScan {
  bool endsInLineComment = false;
  bool unterminated = false;  // an unclosed quote, comment or escape
  // A {LIMIT…} escape outside parentheses, which already restricts the rows.
  bool hasLimitEscape = false;
};

// Walks the top level of a statement (outside brackets, quotes, comments and escapes), calling
// visit(index) at each character there; stops when visit returns true.
template <class F>
TopLevelScan walkTopLevel(std::string_view s, F&& visit) {
  TopLevelScan scan;
  int depth = 0;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    bool line = false;
    std::size_t k = skipQuotedOrComment(s, i, &line);
    if (k != i) {
      // Only a run that reaches the text's end can be unclosed or be a final line comment.
      if (k == n) {
        scan.endsInLineComment = line;
        char c = s[i];
        if (!line) {
          // Closed only when the last character closes it.
          bool closed = false;
          if (c == '/')
            closed = n - i >= 4 && s.substr(n - 2) == "*/";
          else {
            char close = c == '[' ? ']' : c;
            closed = n - i >= 2 && s[n - 1] == close;
            if (closed) {
              // Make sure the last quote is not the first half of a doubled quote: rescan cheaply.
              std::size_t j = i + 1;
              // Example: "'a'''" is closed, since its last two quotes pair and the final one
              // closes; "'a''" ends in a quote too, but that quote is doubled, so it stays
              // unterminated.
              closed = false;
              while (j < n) {
                if (s[j] == close) {
                  if (j + 1 < n && s[j + 1] == close) {
                    j += 2;
                    continue;
                  }
                  closed = j + 1 == n;
                  break;
                }
                ++j;
              }
            }
          }
          // A line comment at the end is never unterminated.
          if (!closed) scan.unterminated = true;
        }
      }
      i = k;
      continue;
    }
    char c = s[i];
    if (c == '{') {
      std::size_t e = escapeEnd(s, i);
      if (e == std::string_view::npos) {
        // Everything after an unclosed escape lies inside it, so the walk ends.
        scan.unterminated = true;
        return scan;
      }
      // Drops both braces: "{ limit(5) }" gives "limit(5)", which matches LIMIT because '(' ends
      // the word.
      std::string_view inner = trim(s.substr(i + 1, e - i - 2));
      if (depth == 0 && matchWord(inner, 0, "LIMIT") != std::string_view::npos) scan.hasLimitEscape = true;
      i = e;
      continue;
    }
    if (c == '(')
      ++depth;
    else if (c == ')')
      depth = std::max(0, depth - 1);
    else if (depth == 0 && visit(i))
      return scan;
    ++i;
  }
  return scan;
}

}  // namespace

// Returns the index of the first top-level occurrence; keyword may be any case, and a blank in it
// matches any run of whitespace.
std::size_t findTopLevelKeyword(std::string_view sql, std::string_view keyword) {
  std::string word = upperCopy(keyword);
  std::size_t found = std::string_view::npos;
  walkTopLevel(sql, [&](std::size_t i) {
    if (matchWord(sql, i, word) != std::string_view::npos) {
      found = i;
      return true;
    }
    return false;
  });
  return found;
}

// Page 3 of size 20 skips 60; a non-positive page or size skips 0.
std::int64_t pageSkip(std::int64_t page, std::int64_t size) {
  if (page <= 0 || size <= 0) return 0;
  // A product past the int64 range saturates at its maximum instead of overflowing.
  if (page > std::numeric_limits<std::int64_t>::max() / size) return std::numeric_limits<std::int64_t>::max();
  return page * size;
}

namespace {

// The statement without trailing blanks and semicolons; a line feed appended when it ends in a "--" comment
// so that an appended clause is not commented out.
std::string clauseBase(std::string_view sql, const TopLevelScan& scan) {
  // After a final line comment nothing is trimmed, since a ';' there is comment text; otherwise
  // "select 1 ;  " becomes "select 1".
  std::string_view s = sql;
  if (!scan.endsInLineComment)
    while (!s.empty() && (isSpace(s.back()) || s.back() == ';')) s.remove_suffix(1);
  std::string out(s);
  if (scan.endsInLineComment) out.push_back('\n');
  return out;
}

bool hasAnyTopLevel(std::string_view sql, std::initializer_list<std::string_view> words, TopLevelScan& scan) {
  bool found = false;
  // words must be upper case, as matchWord compares them against the upper-cased text.
  scan = walkTopLevel(sql, [&](std::size_t i) {
    for (auto w : words)
      if (matchWord(sql, i, w) != std::string_view::npos) {
        found = true;
        return true;
      }
    return false;
  });
  if (found) {
    // walkTopLevel stopped early; finish the scan for the trailing state.
    scan = walkTopLevel(sql, [](std::size_t) { return false; });
  }
  return found;
}

}  // namespace

// Returns false with out empty when the statement already limits rows or leaves something
// unclosed, as an appended clause could clash or fall inside a quote; max < 0 means no row limit.
bool applyPaging(std::string_view sql, Dialect dialect, std::int64_t skip, std::int64_t max, std::string& out) {
  out.clear();
  // A negative skip counts as 0.
  if (skip < 0) skip = 0;
  TopLevelScan scan;
  bool limited = hasAnyTopLevel(sql, {"LIMIT", "OFFSET", "FETCH", "TOP"}, scan);
  if (limited || scan.hasLimitEscape || scan.unterminated) return false;
  // Nothing to add: the text is returned as given, semicolons included.
  if (skip == 0 && max < 0) {
    out.assign(sql);
    return true;
  }
  std::string base = clauseBase(sql, scan);
  if (dialect == Dialect::MSSQL) {
    // T-SQL accepts OFFSET only after an ORDER BY, so a constant ordering is added when the
    // statement has none.
    if (findTopLevelKeyword(sql, "ORDER BY") == std::string_view::npos) {
      // SQL Server rejects an ORDER BY that names no column of a UNION's select list.
      TopLevelScan unused;
      if (hasAnyTopLevel(sql, {"UNION", "EXCEPT", "INTERSECT"}, unused)) return false;
      base += " ORDER BY (SELECT NULL)";
    }
    // Skip 40, max 20 appends " ORDER BY (SELECT NULL) OFFSET 40 ROWS FETCH NEXT 20 ROWS ONLY"
    // when no ORDER BY is present.
    base += " OFFSET " + std::to_string(skip) + " ROWS";
    if (max >= 0) base += " FETCH NEXT " + std::to_string(max) + " ROWS ONLY";
  } else if (dialect == Dialect::SQLite) {
    // SQLite reads LIMIT -1 as no limit: skip 10, max -1 appends " LIMIT -1 OFFSET 10".
    base += " LIMIT " + std::to_string(max < 0 ? -1 : max) + " OFFSET " + std::to_string(skip);
  } else {
    base += " LIMIT " + (max < 0 ? std::string("18446744073709551615") : std::to_string(max)) + " OFFSET " +
            std::to_string(skip);
  }
  out = std::move(base);
  return true;
}

namespace {

// The exact prefix inWrittenJoinOrder writes; FromWrittenJoinOrder and withSelectOption recognize
// it only by this exact text.
constexpr std::string_view kWrittenOrderPrefix = "/*M! SET STATEMENT join_cache_level=0 FOR */ ";
constexpr std::string_view kStraightJoin = " STRAIGHT_JOIN";

// Where STRAIGHT_JOIN goes in a SELECT starting at `start` (after DISTINCT or ALL, as MySQL's grammar
// wants it); npos when the text is no SELECT.
std::size_t StraightJoinPlace(std::string_view sql, std::size_t start) {
  // Returns the index just past SELECT, or past a DISTINCT or ALL that directly follows it:
  // "SELECT DISTINCT a" becomes "SELECT DISTINCT STRAIGHT_JOIN a".
  std::size_t at = matchWord(sql, start, "SELECT");
  if (at == std::string_view::npos) return at;
  std::size_t word = at;
  while (word < sql.size() && isSpace(sql[word])) ++word;
  for (std::string_view modifier : {"DISTINCT", "ALL"}) {
    if (std::size_t after = matchWord(sql, word, modifier); after != std::string_view::npos) return after;
  }
  return at;
}

// The statement inWrittenJoinOrder made `sql` from, when it made it.
bool FromWrittenJoinOrder(std::string_view sql, std::string& plain) {
  // Both the prefix and STRAIGHT_JOIN at its place must match exactly; anything else is plain
  // text.
  if (sql.substr(0, kWrittenOrderPrefix.size()) != kWrittenOrderPrefix) return false;
  std::string_view rest = sql.substr(kWrittenOrderPrefix.size());
  const std::size_t at = StraightJoinPlace(rest, 0);
  if (at == std::string_view::npos || rest.substr(at, kStraightJoin.size()) != kStraightJoin) return false;
  // Removes the prefix and the inserted word only, leaving the rest as inWrittenJoinOrder copied
  // it.
  plain = std::string(rest.substr(0, at)) + std::string(rest.substr(at + kStraightJoin.size()));
  return true;
}

}  // namespace

std::string inWrittenJoinOrder(std::string_view sql, Dialect dialect) {
  // Other dialects, and text not starting with SELECT, come back unchanged.
  if (dialect != Dialect::MySQL) return std::string(sql);
  std::size_t start = 0;
  while (start < sql.size() && isSpace(sql[start])) ++start;
  const std::size_t at = StraightJoinPlace(sql, start);
  if (at == std::string_view::npos) return std::string(sql);
  // Leading whitespace is dropped: "  select a from t" becomes the prefix followed by "select
  // STRAIGHT_JOIN a from t".
  return std::string(kWrittenOrderPrefix) + std::string(sql.substr(start, at - start)) + std::string(kStraightJoin) +
         std::string(sql.substr(at));
}

std::string withSelectOption(std::string_view sql, std::string_view option) {
  // Skips the written-order prefix, so the option goes right after SELECT and ahead of any
  // STRAIGHT_JOIN or DISTINCT: "SELECT a" with option X gives "SELECT X a".
  std::size_t start = sql.substr(0, kWrittenOrderPrefix.size()) == kWrittenOrderPrefix ? kWrittenOrderPrefix.size() : 0;
  while (start < sql.size() && isSpace(sql[start])) ++start;
  const std::size_t at = matchWord(sql, start, "SELECT");
  if (at == std::string_view::npos) return std::string(sql);
  return std::string(sql.substr(0, at)) + " " + std::string(option) + std::string(sql.substr(at));
}

std::string countStatement(std::string_view sql) {
  // The count of a statement in written join order is counted in that order too.
  if (std::string plain; FromWrittenJoinOrder(sql, plain))
    return inWrittenJoinOrder(countStatement(plain), Dialect::MySQL);
  // Past this point the text does not start with the written-order prefix and STRAIGHT_JOIN at its
  // place.
  TopLevelScan scan;
  bool limited = hasAnyTopLevel(sql, {"LIMIT", "OFFSET", "FETCH", "TOP"}, scan);
  std::string inner = clauseBase(sql, scan);
  // A limited or unclosed statement is wrapped whole so that its own limit still decides which
  // rows are counted; the derived table is named, as MySQL and SQL Server require.
  if (limited || scan.hasLimitEscape || scan.unterminated) return "select count(*) from (" + inner + ") ov_count";
  // ORDER BY does not change a count, so a top-level one is cut off together with everything after
  // it.
  std::size_t order = findTopLevelKeyword(inner, "ORDER BY");
  if (order != std::string_view::npos) {
    inner.resize(order);
    while (!inner.empty() && isSpace(inner.back())) inner.pop_back();
  }
  // A plain SELECT … FROM gets count(*) as its select list: no derived table, whose columns would need
  // distinct names on MySQL and SQL Server. Row-changing forms (DISTINCT, grouping, set operations) are
  // wrapped so that their rows are counted.
  std::size_t start = 0;
  while (start < inner.size() && isSpace(inner[start])) ++start;
  std::size_t afterSelect = matchWord(inner, start, "SELECT");
  if (afterSelect != std::string_view::npos) {
    std::size_t word = afterSelect;
    while (word < inner.size() && isSpace(inner[word])) ++word;
    const bool distinct = matchWord(inner, word, "DISTINCT") != std::string_view::npos;
    TopLevelScan unused;
    const bool grouped = hasAnyTopLevel(inner, {"GROUP BY", "HAVING", "UNION", "INTERSECT", "EXCEPT"}, unused);
    std::size_t from = findTopLevelKeyword(inner, "FROM");
    // "select a, b from t where x = 1" becomes "select count(*) from t where x = 1".
    if (!distinct && !grouped && from != std::string_view::npos)
      return inner.substr(0, afterSelect) + " count(*) " + inner.substr(from);
  }
  // Without FROM, or with DISTINCT, grouping or a set operation: "select distinct a from t"
  // becomes "select count(*) from (select distinct a from t) ov_count".
  return "select count(*) from (" + inner + ") ov_count";
}

// Splits on commas outside parentheses, quotes, comments and escapes and trims each piece: "a,
// f(b, c), " gives "a", "f(b, c)" and "". Blank text gives no pieces, while an empty piece between
// commas is kept.
std::vector<std::string_view> splitTopLevel(std::string_view s) {
  std::vector<std::string_view> args;
  if (trim(s).empty()) return args;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t k = skipQuotedOrComment(s, i);
    if (k != i) {
      i = k;
      continue;
    }
    char c = s[i];
    if (c == '{') {
      std::size_t e = escapeEnd(s, i);
      // An unclosed escape takes the rest of the text into the current piece.
      i = e == std::string_view::npos ? s.size() : e;
      continue;
    }
    if (c == '(')
      ++depth;
    else if (c == ')')
      --depth;
    else if (c == ',' && depth == 0) {
      args.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
    ++i;
  }
  args.push_back(trim(s.substr(start)));
  return args;
}

// ---------------------------------------------------------------------------------------------------------
// Escapes

namespace {

// Marked noreturn so that value-returning translators may end in a call to it.
[[noreturn]] void badEscape(std::string_view escape, std::string_view why) {
  throw DbError("Invalid escape sequence " + std::string(escape) + ": " + std::string(why));
}

std::string dateLiteral(std::string_view escape, std::string_view body, Dialect d, bool dateOnly) {
  body = trim(body);
  // Surrounding single quotes are optional; both quoted and bare bodies are accepted.
  if (body.size() >= 2 && body.front() == '\'' && body.back() == '\'') body = body.substr(1, body.size() - 2);
  auto dt = DateTime::parse(body);
  // A date escape must be exactly ten characters long, so a body with a time part is refused.
  if (!dt || (dateOnly && body.size() != 10)) badEscape(escape, "not a valid date");
  if (dateOnly) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt->year, dt->month, dt->day);
    std::string out = "'";
    out += buf;
    // SQL Server gets midnight joined with 'T', SQLite midnight joined with a blank, MySQL the
    // bare date.
    out += d == Dialect::MSSQL ? "T00:00:00'" : d == Dialect::SQLite ? " 00:00:00'" : "'";
    return out;
  }
  std::string out = "'";
  out += dt->toString();
  // Index 11 counts the opening quote, so this replaces toString's character at index 10.
  if (d == Dialect::MSSQL) out[11] = 'T';
  out += "'";
  return out;
}

std::string timeLiteral(std::string_view escape, std::string_view body) {
  body = trim(body);
  if (body.size() >= 2 && body.front() == '\'' && body.back() == '\'') body = body.substr(1, body.size() - 2);
  auto dt = DateTime::parse("2000-01-01 " + std::string(body));
  // The time is parsed after a fixed day, and its body must be eight characters long.
  if (!dt || body.size() != 8) badEscape(escape, "not a valid time");
  char buf[16];
  std::snprintf(buf, sizeof buf, "'%02d:%02d:%02d'", dt->hour, dt->minute, dt->second);
  return buf;
}

std::string quoteIdentifier(std::string_view escape, std::string_view name, Dialect d) {
  name = trim(name);
  if (name.empty()) badEscape(escape, "empty identifier");
  // Letters, digits, '_', '$', blanks and bytes of 0x80 or above pass; any other character, quotes
  // included, is refused, so the name never contains its own closing quote.
  for (char c : name)
    if (!isIdentChar(c) && c != '$' && c != ' ' && static_cast<unsigned char>(c) < 0x80)
      badEscape(escape, "identifier holds a character that needs quoting");
  // Opening and closing character: double quotes on SQLite, backticks on MySQL, brackets on SQL
  // Server.
  const char* quotes = d == Dialect::SQLite ? "\"\"" : d == Dialect::MySQL ? "``" : "[]";
  std::string out(1, quotes[0]);
  out += name;
  out += quotes[1];
  return out;
}

// The target type of CONVERT(x, TYPE): one of INTEGER, FLOAT, TEXT (length or -1), DATE, DATETIME.
std::string convertTo(std::string_view escape, const std::string& x, std::string_view typeText, Dialect d) {
  std::string t = upperCopy(trim(typeText));
  // The SQL_ prefix is optional: "sql_varchar(20)" and "VARCHAR(20)" both give VARCHAR with length
  // 20.
  if (t.rfind("SQL_", 0) == 0) t = t.substr(4);
  long length = -1;
  if (auto open = t.find('('); open != std::string::npos) {
    auto close = t.find(')', open);
    if (close == std::string::npos) badEscape(escape, "bad type length");
    std::string_view num = trim(std::string_view(t).substr(open + 1, close - open - 1));
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), length);
    // The length must be a whole number from 1 to 8000; any type may carry one, but only text
    // types use it.
    if (ec != std::errc() || p != num.data() + num.size() || length <= 0 || length > 8000)
      badEscape(escape, "bad type length");
    t = std::string(trim(std::string_view(t).substr(0, open)));
  }
  if (t == "INTEGER" || t == "INT" || t == "SMALLINT" || t == "BIGINT" || t == "TINYINT") {
    if (d == Dialect::SQLite) return "CAST(" + x + " AS INTEGER)";
    if (d == Dialect::MySQL) return "CAST(" + x + " AS SIGNED)";
    // TRY_CONVERT: a text that is no number gives NULL instead of failing the whole statement.
    return "TRY_CONVERT(BIGINT, " + x + ")";
  }
  if (t == "FLOAT" || t == "DOUBLE" || t == "REAL" || t == "NUMERIC" || t == "DECIMAL") {
    if (d == Dialect::SQLite) return "CAST(" + x + " AS REAL)";
    if (d == Dialect::MySQL) return "CAST(" + x + " AS DOUBLE)";
    return "TRY_CONVERT(FLOAT, " + x + ")";
  }
  if (t == "CHAR" || t == "VARCHAR" || t == "WCHAR" || t == "WVARCHAR" || t == "LONGVARCHAR" || t == "WLONGVARCHAR") {
    if (d == Dialect::SQLite)
      return length > 0 ? "substr(CAST(" + x + " AS TEXT), 1, " + std::to_string(length) + ")"
                        : "CAST(" + x + " AS TEXT)";
    if (d == Dialect::MySQL)
      return length > 0 ? "CAST(" + x + " AS CHAR(" + std::to_string(length) + "))" : "CAST(" + x + " AS CHAR)";
    // T-SQL CHAR without a length is char(30), blank-padded: always a variable text here.
    return "CAST(" + x + " AS NVARCHAR(" + (length > 0 ? std::to_string(length) : std::string("MAX")) + "))";
  }
  if (t == "DATE") {
    if (d == Dialect::SQLite) return "datetime(" + x + ", 'start of day')";
    return "CAST(" + x + " AS DATE)";
  }
  if (t == "TIMESTAMP" || t == "DATETIME") {
    if (d == Dialect::SQLite) return "datetime(" + x + ")";
    if (d == Dialect::MySQL) return "CAST(" + x + " AS DATETIME)";
    return "CAST(" + x + " AS DATETIME2(0))";
  }
  badEscape(escape, "unsupported CONVERT type " + t);
}

// Checks the count and returns the first argument, or an empty string when none is expected.
std::string need(std::string_view escape, const std::vector<std::string>& a, std::size_t n) {
  if (a.size() != n) badEscape(escape, "expects " + std::to_string(n) + " argument(s)");
  return n ? a[0] : std::string();
}

std::string datePart(const char* sqliteFormat, const char* other, const std::string& x, Dialect d) {
  // strftime yields text, so it is cast to INTEGER: a month "07" becomes 7.
  if (d == Dialect::SQLite) return std::string("CAST(strftime('") + sqliteFormat + "', " + x + ") AS INTEGER)";
  return std::string(other) + "(" + x + ")";
}

std::string translateFunction(std::string_view escape, const std::string& name, const std::vector<std::string>& a,
                              Dialect d) {
  // name arrives upper-cased and the arguments already translated; each branch writes the
  // dialect's own form.
  const bool lite = d == Dialect::SQLite, my = d == Dialect::MySQL;
  // SQLite's own upper()/lower() change ASCII letters only; the driver registers Unicode-aware ones.
  if (name == "UCASE" || name == "UPPER") return (lite ? "ov_upper(" : "UPPER(") + need(escape, a, 1) + ")";
  if (name == "LCASE" || name == "LOWER") return (lite ? "ov_lower(" : "LOWER(") + need(escape, a, 1) + ")";
  // The text as a case-insensitive search compares it: Unicode case folding, then compared character by
  // character, so that "ÜBER" finds "über" but "uber" does not, alike on every database. MySQL's own collations
  // would also equal "u" and "ü"; its binary collation on the lower-cased text does not.
  if (name == "FOLD") {
    const std::string x = need(escape, a, 1);
    if (lite) return "ov_fold(" + x + ")";
    if (my) return "LOWER(CONVERT(" + x + " USING utf8mb4)) COLLATE utf8mb4_bin";
    return "LOWER(" + x + ")";
  }
  if (name == "LTRIM") return "LTRIM(" + need(escape, a, 1) + ")";
  if (name == "RTRIM") return "RTRIM(" + need(escape, a, 1) + ")";
  if (name == "TRIM")
    return lite || my ? "TRIM(" + need(escape, a, 1) + ")" : "LTRIM(RTRIM(" + need(escape, a, 1) + "))";
  if (name == "LENGTH" || name == "CHAR_LENGTH") {
    // Characters without trailing blanks, as SQL Server's LEN counts them.
    std::string x = need(escape, a, 1);
    if (lite) return "length(rtrim(" + x + "))";
    if (my) return "CHAR_LENGTH(RTRIM(" + x + "))";
    return "LEN(" + x + ")";
  }
  if (name == "OCTET_LENGTH") {
    // The bytes of a blob, without reading them out.
    std::string x = need(escape, a, 1);
    if (lite) return "length(" + x + ")";
    if (my) return "OCTET_LENGTH(" + x + ")";
    return "DATALENGTH(" + x + ")";
  }
  if (name == "CONCAT") {
    if (a.size() < 2) badEscape(escape, "expects at least 2 arguments");
    // Only MySQL gets CONCAT(); {fn CONCAT(a, b, c)} gives "(a || b || c)" on SQLite and "(a + b +
    // c)" on SQL Server.
    std::string out = my ? "CONCAT(" : "(";
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i) out += my ? ", " : (lite ? " || " : " + ");
      out += a[i];
    }
    return out + ")";
  }
  if (name == "IFNULL" || name == "COALESCE") {
    if (a.size() < 2) badEscape(escape, "expects at least 2 arguments");
    std::string out = "COALESCE(";
    for (std::size_t i = 0; i < a.size(); ++i) out += (i ? ", " : "") + a[i];
    return out + ")";
  }
  if (name == "SUBSTRING" || name == "SUBSTR") {
    if (a.size() != 2 && a.size() != 3) badEscape(escape, "expects 2 or 3 arguments");
    // SQL Server's SUBSTRING needs a third argument, so the two-argument form is given a fixed
    // one.
    if (a.size() == 2 && d == Dialect::MSSQL) return "SUBSTRING(" + a[0] + ", " + a[1] + ", 2147483647)";
    std::string out = std::string(lite ? "substr(" : "SUBSTRING(") + a[0] + ", " + a[1];
    if (a.size() == 3) out += ", " + a[2];
    return out + ")";
  }
  if (name == "LEFT") {
    if (a.size() != 2) badEscape(escape, "expects 2 arguments");
    return lite ? "substr(" + a[0] + ", 1, " + a[1] + ")" : "LEFT(" + a[0] + ", " + a[1] + ")";
  }
  if (name == "RIGHT") {
    if (a.size() != 2) badEscape(escape, "expects 2 arguments");
    // Starts at length - n + 1, but never before 1: "abcde" with 2 starts at 4 and gives "de"; an
    // n past the length starts at 1.
    return lite ? "substr(" + a[0] + ", max(length(" + a[0] + ") - (" + a[1] + ") + 1, 1))"
                : "RIGHT(" + a[0] + ", " + a[1] + ")";
  }
  if (name == "ABS") return "ABS(" + need(escape, a, 1) + ")";
  if (name == "ROUND") {
    if (a.size() != 2) badEscape(escape, "expects 2 arguments");
    return "ROUND(" + a[0] + ", " + a[1] + ")";
  }
  if (name == "CONVERT") {
    if (a.size() != 2) badEscape(escape, "expects 2 arguments");
    return convertTo(escape, a[0], a[1], d);
  }
  if (name == "DATABASE") {
    // Only checks that no arguments were given.
    need(escape, a, 0);
    return lite ? "'main'" : my ? "DATABASE()" : "DB_NAME()";
  }
  if (name == "NOW" || name == "CURRENT_TIMESTAMP") {
    need(escape, a, 0);
    return lite ? "datetime('now', 'localtime')" : my ? "NOW()" : "GETDATE()";
  }
  if (name == "CURDATE" || name == "CURRENT_DATE") {
    need(escape, a, 0);
    return lite ? "datetime('now', 'localtime', 'start of day')"
           : my ? "CURDATE()"
                : "CAST(CAST(GETDATE() AS DATE) AS DATETIME)";
  }
  if (name == "YEAR") return datePart("%Y", "YEAR", need(escape, a, 1), d);
  if (name == "MONTH") return datePart("%m", "MONTH", need(escape, a, 1), d);
  if (name == "DAYOFMONTH" || name == "DAY")
    return datePart("%d", lite || my ? "DAYOFMONTH" : "DAY", need(escape, a, 1), d);
  if (name == "HOUR" || name == "MINUTE" || name == "SECOND") {
    std::string x = need(escape, a, 1);
    // Only the SQLite branch of datePart runs here, so its other name is empty.
    if (lite) return datePart(name == "HOUR" ? "%H" : name == "MINUTE" ? "%M" : "%S", "", x, d);
    if (my) return name + "(" + x + ")";
    return "DATEPART(" + upperCopy(name) + ", " + x + ")";
  }
  if (name == "WEEK") {
    std::string x = need(escape, a, 1);
    if (lite) return "ov_isoweek(" + x + ")";
    // Mode 3 numbers weeks as ISO weeks, like SQL Server's ISO_WEEK.
    if (my) return "WEEK(" + x + ", 3)";
    return "DATEPART(ISO_WEEK, " + x + ")";
  }
  if (name == "DAYOFWEEK") {
    std::string x = need(escape, a, 1);
    // strftime '%w' gives 0 for Sunday, so +1 yields 1 for Sunday through 7 for Saturday.
    if (lite) return "(CAST(strftime('%w', " + x + ") AS INTEGER) + 1)";
    if (my) return "DAYOFWEEK(" + x + ")";
    // Independent of SET DATEFIRST, which a login's language changes.
    return "((DATEPART(WEEKDAY, " + x + ") + @@DATEFIRST - 1) % 7 + 1)";
  }
  badEscape(escape, "unknown function " + name);
}

std::string translate(std::string_view sql, Dialect d, std::string* limitSuffix, int depth);

std::string translateEscape(std::string_view escape, Dialect d, std::string* limitSuffix, int parenDepth, int depth) {
  // depth counts nested escapes and argument translations; past 64 the escape is refused, quoting
  // only its first 40 characters.
  if (depth > 64) badEscape(escape.substr(0, 40), "nested too deeply");
  std::string_view body = trim(escape.substr(1, escape.size() - 2));
  std::size_t w = 0;
  while (w < body.size() && isIdentChar(body[w])) ++w;
  std::string word = upperCopy(body.substr(0, w));
  std::string_view rest = body.substr(w);
  if (word.empty()) badEscape(escape, "no keyword");
  // A blank after the keyword marks a keyword escape taking the rest as its argument; otherwise
  // the body must be a call written directly.
  if (!rest.empty() && isSpace(rest.front())) {
    std::string_view arg = trim(rest);
    if (word == "DT" || word == "TS") return dateLiteral(escape, arg, d, false);
    if (word == "D") return dateLiteral(escape, arg, d, true);
    if (word == "T") return timeLiteral(escape, arg);
    if (word == "ID") return quoteIdentifier(escape, arg, d);
    // FN wraps its argument in braces and translates it as a direct call one level deeper: "{fn
    // UCASE(x)}" becomes "{UCASE(x)}".
    if (word == "FN") return translateEscape("{" + std::string(arg) + "}", d, limitSuffix, parenDepth, depth + 1);
    // "{ NOW () }": a function name followed by blanks.
    rest = trim(rest);
  }
  // rest must be the whole parenthesized list: "{NOW()}" passes, while "{NOW}" and "{NOW() x}"
  // fail.
  if (rest.empty() || rest.front() != '(' || rest.back() != ')') badEscape(escape, "unknown escape");
  std::string_view argText = rest.substr(1, rest.size() - 2);
  if (word == "LIMIT") {
    std::string_view num = trim(argText);
    long long n = 0;
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
    if (ec != std::errc() || p != num.data() + num.size()) badEscape(escape, "LIMIT needs a whole number");
    // A negative count limits to zero rows.
    if (n < 0) n = 0;
    // On SQL Server the escape becomes TOP (n) in place, wherever it is written.
    if (d == Dialect::MSSQL) return "TOP (" + std::to_string(n) + ")";
    // Elsewhere the clause is kept for the end of the statement, so only a single LIMIT outside
    // parentheses in the outermost text is accepted; argument translation passes no limitSuffix.
    if (parenDepth != 0 || !limitSuffix) badEscape(escape, "LIMIT is only supported in the outer statement");
    if (!limitSuffix->empty()) badEscape(escape, "more than one LIMIT");
    *limitSuffix = " LIMIT " + std::to_string(n);
    return {};
  }
  // Parentheses must match inside the argument list (a ')' closing early would end the call).
  std::vector<std::string> args;
  // Each argument is translated by itself, so escapes nest, as in {UCASE({fn LCASE(x)})}.
  for (std::string_view a : splitTopLevel(argText)) args.push_back(translate(a, d, nullptr, depth + 1));
  return translateFunction(escape, word, args, d);
}

std::string translate(std::string_view sql, Dialect d, std::string* limitSuffix, int depth) {
  // Without a '{' there can be no escape, so the text is returned unchanged.
  if (sql.find('{') == std::string_view::npos) return std::string(sql);
  std::string out;
  out.reserve(sql.size() + 32);
  // Counts parentheses outside quotes and comments, telling a LIMIT escape whether it stands in
  // the outer statement.
  int paren = 0;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    std::size_t k = skipQuotedOrComment(sql, i);
    if (k != i) {
      // Quoted runs and comments are copied untouched, so braces in them are never escapes.
      out.append(sql.substr(i, k - i));
      i = k;
      continue;
    }
    char c = sql[i];
    if (c == '{') {
      std::size_t e = escapeEnd(sql, i);
      // The message quotes at most 40 characters from the escape's start.
      if (e == std::string_view::npos) badEscape(sql.substr(i, std::min<std::size_t>(40, n - i)), "not closed");
      std::string piece = translateEscape(sql.substr(i, e - i), d, limitSuffix, paren, depth);
      // Keep words apart: "x{LIMIT(1)}" must not glue "TOP" to "x" (or to a parameter's name).
      const bool nextIsWord = e < n && isIdentChar(sql[e]);
      // An empty piece, a LIMIT moved to the end, looks at the next character instead:
      // "x{LIMIT(1)}y" keeps "x y".
      const bool startsWord = piece.empty() ? nextIsWord : isIdentChar(piece.front());
      if (startsWord && !out.empty() && (isIdentChar(out.back()) || out.back() == ':')) out.push_back(' ');
      // Two equal quotes side by side would read as one doubled quote, so "'a'{d '…'}" keeps a
      // blank between them.
      if (!piece.empty() && !out.empty() && out.back() == piece.front() &&
          (piece.front() == '\'' || piece.front() == '"' || piece.front() == '`'))
        out.push_back(' ');
      out += piece;
      if (!piece.empty() && isIdentChar(piece.back()) && nextIsWord) out.push_back(' ');
      // Nor may a quote of the translation pair with a quote next to it ("[x]" + "]" reads as one name).
      auto isQuote = [](char q) { return q == '\'' || q == '"' || q == '`' || q == ']'; };
      if (!piece.empty() && isQuote(piece.back()) && e < n && sql[e] == piece.back()) out.push_back(' ');
      i = e;
      continue;
    }
    if (c == '(')
      ++paren;
    else if (c == ')')
      --paren;
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace

std::string translateEscapes(std::string_view sql, Dialect dialect) {
  std::string limit;
  // limit receives the clause of a LIMIT escape, if any.
  std::string out = translate(sql, dialect, &limit, 0);
  if (!limit.empty()) {
    // The translated text is rescanned so the clause lands after trimmed semicolons, or on a new
    // line after a final line comment: "select a from t {LIMIT(3)};" becomes "select a from t
    // LIMIT 3".
    TopLevelScan scan = walkTopLevel(out, [](std::size_t) { return false; });
    out = clauseBase(out, scan) + limit;
  }
  return out;
}

}  // namespace platform::db
