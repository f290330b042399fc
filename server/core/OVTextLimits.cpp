/*
 * Rejects text parameters longer than their target column allows before an INSERT or UPDATE runs.
 * OVWrittenColumns uses TScanner to read the statement's table and the columns that are assigned
 * straight from a plain parameter. OVCheckWrittenTexts looks up each such parameter in the bound
 * params, takes the column's limit from the schema through OVTextMaxLength, and counts UTF-8
 * characters with OVTextLength. It throws EServiceInvalidParameter for the first value that is too
 * long. Statements the scanner cannot read, and columns the schema does not describe, pass
 * unchecked.
 */
#include "server/core/OVTextLimits.h"

#include <string>

#include "db/Schema.h"
#include "platform/base/Text.h"
#include "server/core/OVFuncs.h"

namespace {

// A braced GUID text: 32 hex digits, 4 hyphens and 2 braces.
constexpr std::size_t kGuidLength = 38;

bool IsNameChar(char c) {
  // The point counts as a name character, so a qualified name such as "dbo.t" is read as one plain
  // name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Reads one statement from left to right; positions never pass the end.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  // Takes the word (any case) when it comes next as a whole word.
  bool Word(std::string_view word) {
    SkipBlanks();
    // The match ignores case. The next check stops "update" from matching inside "updated".
    if (!platform::startsWithNoCase(text_.substr(pos_), word)) return false;
    const std::size_t end = pos_ + word.size();
    if (end < text_.size() && IsNameChar(text_[end])) return false;
    pos_ = end;
    return true;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // A table name: plain, quoted ("t", `t`, [t]) or the identifier escape {id t}.
  std::string_view Name() {
    SkipBlanks();
    if (Char('{')) {
      // In the "{id t}" escape, a brace not followed by "id", or a name not followed by "}", gives
      // an empty name.
      if (!Word("id")) return {};
      SkipBlanks();
      const std::string_view name = Plain();
      return Char('}') ? name : std::string_view();
    }
    if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '`' || text_[pos_] == '[')) {
      const char close = text_[pos_] == '[' ? ']' : text_[pos_];
      const std::size_t start = ++pos_;
      const std::size_t end = text_.find(close, start);
      // An unclosed quote gives an empty name.
      if (end == std::string_view::npos) return {};
      pos_ = end + 1;
      return text_.substr(start, end - start);
    }
    return Plain();
  }
  // The text up to the closing bracket of the one just read, split at its top-level commas.
  bool BracketList(std::vector<std::string_view>& items) { return List(items, true); }
  // The assignments of an UPDATE: up to a top-level WHERE (or the end), split at top-level commas.
  bool AssignmentList(std::vector<std::string_view>& items) { return List(items, false); }

 private:
  std::string_view Plain() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  bool List(std::vector<std::string_view>& items, bool bracketed) {
    int depth = 0;
    // Quotes are skipped whole and brackets raise the depth, so only top-level commas split. "a,
    // 'x,y', f(b,c))" gives "a", "'x,y'" and "f(b,c)".
    std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\'' || c == '"' || c == '`') {
        const std::size_t end = text_.find(c, pos_ + 1);
        // An unclosed quote makes the whole list unreadable, so the statement goes unchecked.
        if (end == std::string_view::npos) return false;
        pos_ = end + 1;
        continue;
      }
      if (depth == 0 && c == ',') {
        items.push_back(platform::trimmed(text_.substr(start, pos_ - start)));
        start = ++pos_;
        continue;
      }
      if (c == '(' || c == '{' || c == '[') {
        ++depth;
      } else if (c == ')' || c == '}' || c == ']') {
        if (depth == 0) {
          // At depth 0 only ")" may end a bracketed list. In an assignment list any stray closing
          // bracket fails.
          if (!bracketed || c != ')') return false;
          items.push_back(platform::trimmed(text_.substr(start, pos_ - start)));
          ++pos_;
          return true;
        }
        --depth;
      } else if (!bracketed && depth == 0 && (c == 'w' || c == 'W') && (pos_ == 0 || !IsNameChar(text_[pos_ - 1]))) {
        const std::size_t here = pos_;
        if (Word("where")) {
          items.push_back(platform::trimmed(text_.substr(start, here - start)));
          return true;
        }
        // Not the whole word WHERE (for example "whereby"), so the scan goes back and continues
        // one character at a time.
        pos_ = here;
      }
      ++pos_;
    }
    // A bracketed list that reaches the end without its ")" is unreadable.
    if (bracketed) return false;
    items.push_back(platform::trimmed(text_.substr(start)));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The parameter a value is, when it is one plain parameter (":NEW_COMMENT").
std::string_view PlainParameter(std::string_view value) {
  // Only ":" followed by name characters without a point counts, so "upper(:A)" or ":A || 'x'" is
  // not recorded and not checked.
  if (value.size() < 2 || value[0] != ':') return {};
  for (const char c : value.substr(1))
    if (!IsNameChar(c) || c == '.') return {};
  return value.substr(1);
}

// "t.column" or "column" → "column".
std::string_view BareColumn(std::string_view column) {
  column = platform::trimmed(column);
  const std::size_t point = column.rfind('.');
  if (point != std::string_view::npos) column = column.substr(point + 1);
  // Strips one pair of quoting characters after the qualifier: `t."Name"` gives "Name".
  if (column.size() >= 2 && (column.front() == '"' || column.front() == '`' || column.front() == '['))
    column = column.substr(1, column.size() - 2);
  return column;
}

}  // namespace

std::optional<std::size_t> OVTextMaxLength(std::string_view table, std::string_view column) {
  // An unknown table or column gives nullopt, and the caller then skips that column.
  const schema::Table* described = schema::FindTable(table);
  const schema::Column* declared = described ? described->column(column) : nullptr;
  if (!declared) return std::nullopt;
  switch (declared->type) {
    case schema::ColumnType::Guid: return kGuidLength;
    // A text column's limit is its declared size in characters.
    case schema::ColumnType::Text: return static_cast<std::size_t>(declared->size);
    case schema::ColumnType::Memo: return kOVMemoMaxLength;
    default: return std::nullopt;
  }
}

std::size_t OVTextLength(std::string_view text) {
  std::size_t characters = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "Größe" is 7 bytes and 5
  // characters.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return characters;
}

std::optional<TOVWrittenColumns> OVWrittenColumns(std::string_view sql) {
  TScanner scan(sql);
  TOVWrittenColumns written;
  // Only "insert into t (columns) values (values)" is read, with equal counts. "insert ... select"
  // fails at "values" and gives nullopt.
  if (scan.Word("insert")) {
    if (!scan.Word("into")) return std::nullopt;
    written.table = scan.Name();
    std::vector<std::string_view> columns, values;
    if (!scan.Char('(') || !scan.BracketList(columns)) return std::nullopt;
    if (!scan.Word("values") || !scan.Char('(') || !scan.BracketList(values)) return std::nullopt;
    if (columns.size() != values.size()) return std::nullopt;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string_view parameter = PlainParameter(values[i]);
      // Columns whose value is an expression or a literal are left out.
      if (!parameter.empty()) written.columns.push_back({BareColumn(columns[i]), parameter});
    }
    return written;
  }
  if (scan.Word("update")) {
    // The one-row form of SQL Server: "update top (1) t set ...".
    if (scan.Word("top")) {
      std::vector<std::string_view> ignored;
      if (!scan.Char('(') || !scan.BracketList(ignored)) return std::nullopt;
    }
    written.table = scan.Name();
    std::vector<std::string_view> assignments;
    if (!scan.Word("set") || !scan.AssignmentList(assignments)) return std::nullopt;
    for (const std::string_view assignment : assignments) {
      // The first "=" splits column from value; an item without one is skipped.
      const std::size_t equals = assignment.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string_view parameter = PlainParameter(platform::trimmed(assignment.substr(equals + 1)));
      if (!parameter.empty()) written.columns.push_back({BareColumn(assignment.substr(0, equals)), parameter});
    }
    return written;
  }
  return std::nullopt;
}

void OVCheckWrittenTexts(std::string_view sql, const platform::db::Params& params) {
  const std::optional<TOVWrittenColumns> written = OVWrittenColumns(sql);
  // Statements that are not a readable INSERT or UPDATE are not checked.
  if (!written) return;
  for (const TOVWrittenColumn& column : written->columns) {
    const platform::db::Value* value = params.find(column.parameter);
    // Missing, null and non-text parameters are not checked.
    if (!value || value->isNull() || value->type() != platform::db::FieldType::Text) continue;
    const std::string_view text = value->bytes();
    // No text shorter in bytes than its bound has more characters than that.
    const std::optional<std::size_t> bound = OVTextMaxLength(written->table, column.column);
    // Characters are counted only when the byte count exceeds the bound. With a bound of 40, a
    // value of 35 ASCII characters and 5 "ä" is 45 bytes but 40 characters, so it passes.
    if (!bound || text.size() <= *bound) continue;
    const std::size_t length = OVTextLength(text);
    if (length <= *bound) continue;
    // The first too-long column aborts the statement; its name is reported in lower case, with the
    // bound and the length in characters.
    throw EServiceInvalidParameter("Field \"" + platform::lowerAscii(column.column) + "\" is too long: at most " +
                                   std::to_string(*bound) + " characters (" + std::to_string(length) + " given)");
  }
}
