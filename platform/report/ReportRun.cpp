/*
 * Carries the evaluation state of one report run. The constructor reads the report script once
 * into ScriptEffects, which beforeBand, memoFill and memoTextColor then apply natively instead of
 * running the script. evaluateMemo splits a memo's text into literal and expression parts,
 * evaluates each part against this object as the EvalScope, and formats the result. field,
 * variable and sum resolve names through lookups cached per run, and setRow steers which row field
 * reads. The mini-HTML helpers at the end turn memo text into pango markup or plain text, passing
 * only a fixed set of tags and character names.
 */
#include "platform/report/ReportRun.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/base/Text.h"

namespace platform::report {

namespace {

// Seconds are kept, so the value is the local time of construction in the same date encoding that
// EncodeDate and EncodeTime produce.
double NowLocal() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec);
}

// A zero that is text or boolean is not hidden by hideZeros; only numbers and dates count.
bool IsZero(const Value& v) { return (v.isNumeric() || v.isDate()) && v.toDouble() == 0; }

}  // namespace

// Matching is done on the lower-cased script, so the procedure names and assignments are found in
// any letter case.
ScriptEffects ScriptEffects::FromScript(const std::string& script) {
  ScriptEffects e;
  std::string lower = LowerName(script);
  e.flipsMasterTag = lower.find("procedure masterdataonbeforeprint") != std::string::npos;
  const size_t label = lower.find("procedure memlabelonbeforeprint");
  // Both assignments only need to appear somewhere after the procedure's start, not necessarily
  // inside its body.
  e.checksHeadingWidth = label != std::string::npos &&
                         lower.find("iscolumnheadertoowide := true", label) != std::string::npos &&
                         lower.find("font.color := clred", label) != std::string::npos;
  size_t memo = lower.find("procedure memoonbeforeprint");
  if (memo != std::string::npos) {
    e.memoHandler = true;
    // The memo procedure's body runs up to the first "\nend;" after it, or to the end of the
    // script when there is none, so a colour assigned in a later procedure is not picked up.
    size_t end = lower.find("\nend;", memo);
    std::string body = lower.substr(memo, end == std::string::npos ? std::string::npos : end - memo);
    const std::string assign = "tfrxmemoview(sender).color := ";
    size_t at = body.find(assign);
    if (at != std::string::npos) {
      const char* digits = body.c_str() + at + assign.size();
      // Only a decimal number is read here; anything else leaves memoAlternateColor at kColorNone,
      // which memoFill treats as no effect.
      if (std::isdigit(static_cast<unsigned char>(*digits))) {
        long bgr = std::strtol(digits, nullptr, 10);  // a TColor is 0x00BBGGRR
        // The red and blue bytes trade places, e.g. 16744512 (0xFF8040) becomes 0x4080FF.
        e.memoAlternateColor = static_cast<Color>(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
      }
    }
  }
  return e;
}

// now_ is taken once, so every Date and Time in one run shows the same moment.
ReportRun::ReportRun(const Report& report)
    : report_(report), effects_(ScriptEffects::FromScript(report.script)), now_(NowLocal()) {}

// Data-page sets are searched first and bands only when no data-page set matches. Within each
// search the last case-insensitive match wins, because the loops do not stop early.
const RowSet* ReportRun::findDataSet(std::string_view name) const {
  std::string key = LowerName(name);
  auto cached = dataSetCache_.find(key);
  if (cached != dataSetCache_.end()) return cached->second;
  const RowSet* found = nullptr;
  if (report_.dataPage) {
    for (const auto& [n, rs] : report_.dataPage->dataSets)
      if (platform::equalsNoCase(n, name)) found = rs.get();
  }
  if (!found) {
    for (const auto& page : report_.pages)
      for (const auto& band : page->bands)
        if (band->dataSet && platform::equalsNoCase(band->dataSetName, name)) found = band->dataSet.get();
  }
  // Misses are cached as nullptr as well, so a name that resolves to nothing is not searched again
  // during the run.
  const_cast<ReportRun*>(this)->dataSetCache_[key] = found;
  return found;
}

// A band's own set takes precedence over its name, and a band with neither gives nullptr.
const RowSet* ReportRun::dataSetOf(const Band& band) const {
  if (band.dataSet) return band.dataSet.get();
  if (band.dataSetName.empty()) return nullptr;
  return findDataSet(band.dataSetName);
}

// Every name under which this RowSet is already registered moves to the new row first. The set's
// data-page names and band names are then added, so field finds the row by any of them.
void ReportRun::setRow(const RowSet* rows, size_t row) {
  if (!rows) return;
  for (auto& [name, current] : currentRows_)
    if (current.first == rows) current.second = row;
  // register every name the set is known by
  if (report_.dataPage)
    for (const auto& [n, rs] : report_.dataPage->dataSets)
      if (rs.get() == rows) currentRows_[LowerName(n)] = {rows, row};
  for (const auto& page : report_.pages)
    for (const auto& band : page->bands)
      if (band->dataSet.get() == rows && !band->dataSetName.empty())
        currentRows_[LowerName(band->dataSetName)] = {rows, row};
}

// Each call toggles the band's tag, starting from band.tag. With band.tag 0 the first row gets 1,
// the second 0, the third 1, and so on, and memoFill reads this value.
void ReportRun::beforeBand(const Band& band) {
  if (effects_.flipsMasterTag && platform::equalsNoCase(band.onBeforePrint, "MasterDataOnBeforePrint")) {
    auto it = tags_.find(&band);
    int tag = it == tags_.end() ? band.tag : it->second;
    tags_[&band] = tag == 0 ? 1 : 0;
  }
}

// Falls back to the memo's own fill unless the script declared a memo handler, this memo names
// that event, and a colour was found in it.
Color ReportRun::memoFill(const Memo& memo) const {
  if (!effects_.memoHandler || !platform::equalsNoCase(memo.onBeforePrint, "MemoOnBeforePrint")) return memo.fill;
  if (effects_.memoAlternateColor == kColorNone) return memo.fill;  // the procedure has an empty body
  // The band named "MasterData" is preferred, and the memo's own band is used when there is none.
  // When neither exists the tag is taken as 0.
  const Band* master = report_.findBand("MasterData");
  if (!master) master = memo.band;
  auto it = tags_.find(master);
  int tag = it == tags_.end() ? (master ? master->tag : 0) : it->second;
  // With the MasterData band starting at tag 0, rows 1, 3, 5 print white and rows 2, 4 in the
  // alternate colour.
  return tag == 0 ? effects_.memoAlternateColor : kColorWhite;
}

Color ReportRun::memoTextColor(const Memo& memo, double left, double width, double bandWidth) const {
  if (!effects_.checksHeadingWidth || !platform::equalsNoCase(memo.onBeforePrint, "memLabelOnBeforePrint"))
    return kColorNone;
  constexpr double kTolerance = 0.5;  // report units: rounding of placed widths
  // With bandWidth 100 and left 10, a width of 90.4 ends at 100.4 and keeps the memo's colour,
  // while a width of 91 ends at 101, past 100.5, and gives red.
  const bool tooWide = left < -kTolerance || width <= 0 || left + width > bandWidth + kTolerance;
  return tooWide ? Color{0xFF0000} : kColorNone;
}

// The parse is cached per Memo address for the whole run, so a memo's text is split into parts
// once however many rows print it.
const MemoText& ReportRun::memoText(const Memo& memo) {
  auto it = texts_.find(&memo);
  if (it != texts_.end()) return it->second;
  MemoText parsed;
  if (memo.allowExpressions)
    parsed = MemoText::Parse(memo.text);
  else if (!memo.text.empty())
    parsed = MemoText::Parse("");  // empty; literal handled by caller
  return texts_.emplace(&memo, std::move(parsed)).first->second;
}

// Null prints empty before anything else, then a zero under hideZeros, and only then is a display
// format tried. A format whose kind does not match the value's type falls through to plain text.
std::string ReportRun::FormatValue(const Value& v, const Memo& memo, const FormatSettings& fs) {
  if (v.isNull()) return "";
  if (memo.hideZeros && IsZero(v)) return "";
  const DisplayFormat& df = memo.displayFormat;
  if (df.format.empty() || df.kind == DisplayFormat::Kind::Text) return ValueToText(v, fs);
  try {
    if (df.kind == DisplayFormat::Kind::Numeric && (v.isNumeric() || v.isDate())) return FormatText(df.format, {v}, fs);
    if (df.kind == DisplayFormat::Kind::DateTime && (v.isNumeric() || v.isDate()))
      return FormatDateTime(df.format, v.toDouble(), fs);
  } catch (const std::invalid_argument&) {
    // a format that does not fit the value prints the value plainly, as the engine did
  }
  return ValueToText(v, fs);
}

ReportRun::MemoValue ReportRun::evaluateMemo(const Memo& memo, bool asMarkup) {
  MemoValue out;
  if (!memo.allowExpressions) {
    out.text = memo.text;
  } else {
    const MemoText& parts = memoText(memo);
    // Only a text that is exactly one expression, with no literal around it, keeps the
    // expression's typed value, e.g. "[x]" but not "Total: [x]".
    out.singleExpression = parts.parts().size() == 1 && parts.parts()[0].expression;
    for (const auto& part : parts.parts()) {
      if (!part.expression) {
        out.text += part.literal;
        continue;
      }
      Value v = part.expression->evaluate(*this);
      out.text += FormatValue(v, memo, report_.formats);
      // singleExpression means this loop runs once, so the value stored is the only one evaluated.
      if (out.singleExpression) out.value = std::move(v);
    }
  }
  // Every other memo, including one that does not allow expressions, reports its text as its
  // value.
  if (!out.singleExpression) out.value = out.text;
  // The comparison is with the memo's previous raw text, before any HTML conversion. An empty text
  // is never blanked, but it is stored and so ends a run of repeats.
  if (memo.suppressRepeated) {
    std::string& last = lastTexts_[&memo];
    if (out.text == last && !out.text.empty()) {
      last = out.text;
      out.text.clear();
      out.value = Value();
    } else {
      last = out.text;
    }
  }
  // A memo that is one expression keeps its typed value, and only the text is converted. For other
  // memos the value follows the converted text.
  if (memo.allowHtml) {
    out.markup = asMarkup;
    out.text = asMarkup ? MiniHtmlToMarkup(out.text) : MiniHtmlToPlain(out.text);
    if (!out.singleExpression) out.value = out.text;
  }
  return out;
}

// Unknown sets and fields throw even when the set is empty. An empty set yields a null Value.
Value ReportRun::field(std::string_view dataSet, std::string_view fieldName) {
  const RowSet* rows = findDataSet(dataSet);
  if (!rows) throw ExpressionError("Undeclared data set: '" + std::string(dataSet) + "'");
  int index = rows->fieldIndex(fieldName);
  if (index < 0)
    throw ExpressionError("Field '" + std::string(fieldName) + "' not found in '" + std::string(dataSet) + "'");
  if (rows->rowCount() == 0) return Value();
  auto it = currentRows_.find(LowerName(dataSet));
  // A set that setRow never reached reads its first row, and a row past the end reads the last
  // one; e.g. with 3 rows and current row 5, row 2 is read.
  size_t row = it == currentRows_.end() ? 0 : it->second.second;
  if (row >= rows->rowCount()) row = rows->rowCount() - 1;
  return rows->value(row, static_cast<size_t>(index));
}

// The built-in names are checked first, so a report variable called "Date" or "Page" is never
// reached.
Value ReportRun::variable(std::string_view name) {
  std::string key = LowerName(name);
  // The whole part of now_ is the date and the fraction is the time of day.
  if (key == "date") return DateTime{std::floor(now_)};
  if (key == "time") return DateTime{now_ - std::floor(now_)};
  if (key == "page#" || key == "page") return static_cast<int64_t>(page_);
  if (key == "totalpages#" || key == "totalpages") return static_cast<int64_t>(totalPages_);
  if (key == "line#" || key == "line") return static_cast<int64_t>(line_);
  auto it = variables_.find(key);
  if (it == variables_.end()) {
    const std::string* text = report_.variable(name);
    if (!text) throw ExpressionError("Undeclared identifier: '" + std::string(name) + "'");
    // A declared variable's text is parsed once and cached; an empty text is parsed as an empty
    // string literal. It is evaluated afresh on each call, so it follows the current row.
    it = variables_.emplace(key, Expression::Parse(text->empty() ? "''" : *text)).first;
  }
  return it->second.evaluate(*this);
}

const FunctionRegistry::Function* ReportRun::function(std::string_view name) {
  return report_.functions ? report_.functions->find(name) : nullptr;
}

// Sums over every row of the band's data set, "MasterData" when no band is named. A band without a
// data set sums to integer 0.
Value ReportRun::sum(const Expression& inner, std::string_view bandName, int flags) {
  (void)flags;  // invisible rows are always counted: the builders never hide rows
  // The result is cached by the inner expression's id for the rest of the run, so later calls
  // return the first total even for another band name.
  auto cached = sums_.find(inner.id());
  if (cached != sums_.end()) return cached->second;
  const Band* band = bandName.empty() ? report_.findBand("MasterData") : report_.findBand(bandName);
  if (!band) throw ExpressionError("Undeclared identifier: '" + std::string(bandName) + "'");
  const RowSet* rows = dataSetOf(*band);
  bool isFloat = false;
  int64_t intSum = 0;
  double floatSum = 0;
  if (rows) {
    // The current rows are saved and restored, so summing inside a row leaves field reading that
    // same row afterwards.
    auto saved = currentRows_;
    for (size_t r = 0; r < rows->rowCount(); ++r) {
      setRow(rows, r);
      Value v = inner.evaluate(*this);
      if (v.isNull()) continue;
      // Int and Bool stay exact while the total is integral. floatSum collects every value, so
      // values 1 and 2.5 give 3.5 as a double.
      if (v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Bool)
        intSum += v.toInt();
      else
        isFloat = true;
      floatSum += v.toDouble();
    }
    currentRows_ = std::move(saved);
  }
  Value result = isFloat ? Value(floatSum) : Value(intSum);
  sums_.emplace(inner.id(), result);
  return result;
}

// ---------------------------------------------------------------- mini-HTML

namespace {

// The three names mini-HTML knows, and with `quotes` the two more that pango markup knows.
std::string EscapeByName(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += quotes ? "&quot;" : "\""; break;
      case '\'': out += quotes ? "&apos;" : "'"; break;
      default: out += c;
    }
  }
  return out;
}

// The character that the name at text[i] ("&lt;", "&gt;", "&amp;") stands for and the name's length; 0 when no
// such name starts there.
size_t CharacterName(const std::string& text, size_t i, char& character) {
  static constexpr std::pair<std::string_view, char> kNames[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
  for (const auto& [name, c] : kNames) {
    if (text.compare(i, name.size(), name) == 0) {
      character = c;
      return name.size();
    }
  }
  return 0;
}

// Recognises one allowed tag at text[i] ("<b>", "</font>", "<font color=...>"); returns its length or 0.
size_t AllowedTag(const std::string& text, size_t i, std::string& pangoTag, std::string& closes) {
  // A tag longer than 40 characters between "<" and ">" is never recognised and is escaped
  // instead.
  size_t end = text.find('>', i);
  if (end == std::string::npos || end - i > 40) return 0;
  // The tag is lower-cased before matching, so "<B>" is accepted and a colour name comes out in
  // lower case.
  std::string tag = LowerName(text.substr(i + 1, end - i - 1));
  static const char* kSimple[] = {"b", "i", "u", "sub", "sup"};
  for (const char* simple : kSimple) {
    if (tag == simple) {
      pangoTag = "<" + tag + ">";
      closes.clear();
      return end - i + 1;
    }
    if (tag == std::string("/") + simple) {
      pangoTag = "</" + std::string(simple) + ">";
      closes = simple;
      return end - i + 1;
    }
  }
  if (tag == "/font") {
    pangoTag = "</span>";
    closes = "font";
    return end - i + 1;
  }
  // The size has no other attributes next to it: anything left after the number makes strtod stop
  // early, and the tag is rejected.
  if (tag.rfind("font size=", 0) == 0) {
    std::string size = tag.substr(10);
    if (!size.empty() && (size.front() == '"' || size.front() == '\'')) size = size.substr(1);
    if (!size.empty() && (size.back() == '"' || size.back() == '\'')) size.pop_back();
    char* stop = nullptr;
    const double points = size.empty() ? 0 : std::strtod(size.c_str(), &stop);
    // Points as memo fonts count them; bounded, so that no text can blow a page up.
    if (!stop || *stop != '\0' || !(points >= 1 && points <= 200)) return 0;
    // The size goes to pango in 1024ths at 96/72 of the given points, e.g. 12 points gives
    // lround(12 × 96 / 72 × 1024) = 16384.
    pangoTag = "<span size=\"" + std::to_string(std::lround(points * 96.0 / 72.0 * 1024)) + "\">";
    closes.clear();
    return end - i + 1;
  }
  if (tag.rfind("font color=", 0) == 0) {
    std::string colour = tag.substr(11);
    if (!colour.empty() && (colour.front() == '"' || colour.front() == '\'')) colour = colour.substr(1);
    if (!colour.empty() && (colour.back() == '"' || colour.back() == '\'')) colour.pop_back();
    // A colour is either "#" and six hex digits, or a name of 1 to 19 letters. Quotes, spaces or
    // other attributes make the tag unrecognised.
    bool hex = colour.size() == 7 && colour[0] == '#';
    for (size_t k = 1; hex && k < 7; ++k) hex = std::isxdigit(static_cast<unsigned char>(colour[k])) != 0;
    bool named = !colour.empty() && colour.size() < 20;
    for (char ch : colour) named = named && std::isalpha(static_cast<unsigned char>(ch));
    if (!hex && !named) return 0;
    pangoTag = "<span foreground=\"" + colour + "\">";
    closes.clear();
    return end - i + 1;
  }
  return 0;
}

}  // namespace

std::string EscapeMarkup(const std::string& text) { return EscapeByName(text, true); }

std::string EscapeMiniHtml(std::string_view text) { return EscapeByName(text, false); }

// Accepted tags are tracked on a stack. A closing tag is written only when it matches the
// innermost open tag, and tags still open at the end are closed innermost first.
std::string MiniHtmlToMarkup(const std::string& text) {
  std::string out;
  std::vector<std::string> open;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      std::string pangoTag, closes;
      size_t len = AllowedTag(text, i, pangoTag, closes);
      if (len) {
        // An opening tag is recorded by its mini-HTML name, "font" for a span and the letters
        // inside the brackets otherwise, so that the closing tag's name can be matched against it.
        std::string name =
            closes.empty() ? (pangoTag.rfind("<span", 0) == 0 ? "font" : pangoTag.substr(1, pangoTag.size() - 2)) : "";
        if (closes.empty()) {
          open.push_back(name);
          out += pangoTag;
        } else if (!open.empty() && open.back() == closes) {
          open.pop_back();
          out += pangoTag;
        }  // an unbalanced closing tag is dropped, so the markup always parses
        i += len;
        continue;
      }
    }
    // CR LF, LF and a CR alone each break the line, as in a plain text.
    if (text[i] == '\r') {
      // The CR of a CR LF pair is dropped and its LF is written by the code below, so each pair
      // gives exactly one line break.
      if (i + 1 == text.size() || text[i + 1] != '\n') out += '\n';
      ++i;
      continue;
    }
    char named = 0;
    if (size_t len = text[i] == '&' ? CharacterName(text, i, named) : 0) {
      out.append(text, i, len);  // pango markup knows the same three names
      i += len;
      continue;
    }
    // Everything else, including an unrecognised "<" or a lone "&", passes through EscapeMarkup,
    // so it reaches pango as text.
    std::string one(1, text[i]);
    out += EscapeMarkup(one);
    ++i;
  }
  while (!open.empty()) {
    out += open.back() == "font" ? "</span>" : "</" + open.back() + ">";
    open.pop_back();
  }
  return out;
}

// Recognised tags are removed and the three names become their characters. Any other "<" or "&" is
// copied as it stands.
std::string MiniHtmlToPlain(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      std::string pangoTag, closes;
      if (size_t len = AllowedTag(text, i, pangoTag, closes)) {
        i += len;
        continue;
      }
    }
    char named = 0;
    if (size_t len = text[i] == '&' ? CharacterName(text, i, named) : 0) {
      out += named;
      i += len;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace platform::report
