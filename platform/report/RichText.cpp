/*
 * Turns a rich-text document, either RTF or UTF-8 plain text, into one mini-HTML paragraph per
 * line or RTF paragraph, with all of its text escaped. RtfReader walks the RTF once, keeping a
 * stack of RtfState that is copied on each "{" and dropped on each "}", and writes runs of equal
 * looks as mini-HTML tags. EvaluateRichText later cuts that mini-HTML at its look tags and
 * evaluates the delimited expressions in each run of text between them. AddRichTextBand stores the
 * paragraphs as a one-field data set with a master-data band and an HTML memo, so the ReportRun
 * prints one paragraph per row.
 */
#include "platform/report/RichText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/report/ReportRun.h"
#include "platform/report/RowSet.h"

namespace platform::report {

namespace {

// NUL bytes, lead bytes outside the one-to-four-byte patterns, and sequences cut off at the end
// all fail; e.g. a lone 0xC3 as the last byte needs one more byte and returns false.
bool IsValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Code points of 0x10000 and above take four bytes, e.g. 0x20AC is 0x800 or more but below
// 0x10000, so it is written as three bytes.
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Windows-1252 codes 0x80-0x9F that differ from Latin-1.
unsigned Cp1252(unsigned char c) {
  static const unsigned kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  // Bytes outside 0x80–0x9F are returned unchanged, since their Latin-1 value is their code point.
  return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

// A document's text is text: it goes into the mini-HTML escaped, so that a "<b>" written in it prints as written
// and never becomes one of the engine's tags.
void AppendText(std::string& out, std::string_view text) { out += EscapeMiniHtml(text); }

// The character formatting in force at a point of the RTF text.
struct RtfState {
  bool bold = false, italic = false, underline = false;
  int color = 0;      // index into the colour table; 0: automatic
  int fontSize = 0;   // half points; 0: the memo's own size
  bool skip = false;  // inside a destination that prints nothing
  int unicodeSkip = 1;
};

// The reader keeps a reference to the RTF text, so that string must outlive it.
class RtfReader {
 public:
  explicit RtfReader(const std::string& rtf) : rtf_(rtf) {}

  // Paragraphs are collected as the text is read. The last one is closed at the end even without
  // \par, and trailing empty paragraphs are dropped.
  std::vector<std::string> Read() {
    std::vector<RtfState> stack{RtfState{}};
    for (pos_ = 0; pos_ < rtf_.size();) {
      const char c = rtf_[pos_];
      if (c == '{') {
        // The new group starts with its parent's looks, so any change inside it is undone at the
        // matching "}".
        stack.push_back(stack.back());
        ++pos_;
        // "{\*\dest ...}": an optional destination, skipped whole.
        if (rtf_.compare(pos_, 2, "\\*") == 0) stack.back().skip = true;
      } else if (c == '}') {
        // The base state is never popped, so an extra "}" is ignored instead of emptying the
        // stack.
        if (stack.size() > 1) stack.pop_back();
        ++pos_;
      } else if (c == '\\') {
        ControlWord(stack.back());
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        // Inside the colour table a ";" closes one entry. An entry with no colour words stays -1
        // and means automatic, as the leading ";" of a table usually does.
        if (inColorTable_ && c == ';') {
          colors_.push_back(color_);
          color_ = -1;
        } else if (!stack.back().skip) {
          Text(stack.back(), std::string(1, c));
        }
      }
    }
    EndParagraph();
    while (!paragraphs_.empty() && paragraphs_.back().empty()) paragraphs_.pop_back();
    return paragraphs_;
  }

 private:
  // Handles a control symbol (a backslash and one non-letter) or a control word with its optional
  // signed number. pos_ is left after whatever the word consumed.
  void ControlWord(RtfState& style) {
    ++pos_;
    if (pos_ >= rtf_.size()) return;
    const char c = rtf_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      if (c == '\'' && pos_ + 2 <= rtf_.size()) {
        const unsigned code = static_cast<unsigned>(std::strtoul(rtf_.substr(pos_, 2).c_str(), nullptr, 16));
        pos_ += 2;
        if (skipChars_ > 0) {
          --skipChars_;
        } else if (!style.skip) {
          std::string text;
          AppendUtf8(text, Cp1252(static_cast<unsigned char>(code)));
          Text(style, text);
        }
      } else if ((c == '\\' || c == '{' || c == '}') && !style.skip) {
        Text(style, std::string(1, c));
      } else if (c == '~' && !style.skip) {
        Text(style, "\xC2\xA0");
      }
      return;
    }
    std::size_t start = pos_;
    while (pos_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[pos_]))) ++pos_;
    const std::string word = rtf_.substr(start, pos_ - start);
    bool hasValue = false;
    long value = 0;
    if (pos_ < rtf_.size() && (rtf_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(rtf_[pos_])))) {
      char* end = nullptr;
      value = std::strtol(rtf_.c_str() + pos_, &end, 10);
      pos_ = static_cast<std::size_t>(end - rtf_.c_str());
      hasValue = true;
    }
    // The value makes the flag words switch off only on 0, so "\b" and "\b1" turn bold on and
    // "\b0" turns it off.
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    const bool on = !hasValue || value != 0;
    // These destinations hold no printable text, so the whole group they open is skipped.
    if (word == "fonttbl" || word == "stylesheet" || word == "info" || word == "pict" || word == "header" ||
        word == "footer" || word == "listtable" || word == "listoverridetable") {
      style.skip = true;
    } else if (word == "colortbl") {
      style.skip = true;
      inColorTable_ = true;
      colors_.clear();
      color_ = -1;
    } else if (word == "red" || word == "green" || word == "blue") {
      if (inColorTable_) {
        if (color_ < 0) color_ = 0;
        const int shift = word == "red" ? 16 : word == "green" ? 8 : 0;
        // The channels pack as 0xRRGGBB, e.g. \red255\green128\blue0 gives 0xFF8000.
        color_ |= static_cast<int>(value & 0xFF) << shift;
      }
    } else if (word == "b") {
      style.bold = on;
    } else if (word == "i") {
      style.italic = on;
    } else if (word == "ul") {
      style.underline = on;
    } else if (word == "ulnone") {
      style.underline = false;
    } else if (word == "plain") {
      style.bold = style.italic = style.underline = false;
      style.color = 0;
      style.fontSize = 0;
    } else if (word == "cf") {
      style.color = static_cast<int>(value);
    } else if (word == "fs") {
      // Font size is in half points; \fs0 or a bare \fs returns to the memo's own size.
      style.fontSize = hasValue && value > 0 ? static_cast<int>(value) : 0;
    } else if (word == "uc") {
      style.unicodeSkip = static_cast<int>(value);
    } else if (word == "u") {
      if (!style.skip) {
        std::string text;
        AppendUtf8(text, static_cast<unsigned>(value < 0 ? value + 65536 : value));
        Text(style, text);
      }
      skipChars_ = style.unicodeSkip;
    } else if (word == "par" || word == "row") {
      if (!style.skip) EndParagraph();
    } else if (word == "line") {
      if (!style.skip) Text(style, "\n");
    } else if (word == "tab" || word == "cell") {
      if (!style.skip) Text(style, "\t");
    }
    // Any control word outside a skipped group ends the colour table, so a later ";" is printed as
    // text.
    if (inColorTable_ && !style.skip) inColorTable_ = false;
  }

  // Wraps the text in tags for the current looks: font size outermost, then colour, then bold,
  // italic and underline, with closing tags in reverse. It then appends the text escaped.
  void Text(const RtfState& style, const std::string& text) {
    // Each call while skipping drops one whole call's text, which is one source character or one
    // \'hh byte.
    if (skipChars_ > 0) {
      --skipChars_;
      return;
    }
    inColorTable_ = false;
    std::string open, close;
    if (style.fontSize > 0) {
      char buf[40];
      // Half points become points, e.g. \fs23 gives size "11.5" and \fs24 gives "12".
      if (style.fontSize % 2 == 0)
        std::snprintf(buf, sizeof buf, "<font size=\"%d\">", style.fontSize / 2);
      else
        std::snprintf(buf, sizeof buf, "<font size=\"%d.5\">", style.fontSize / 2);
      open += buf;
      close = "</font>";
    }
    if (style.color > 0 && static_cast<std::size_t>(style.color) < colors_.size() &&
        colors_[static_cast<std::size_t>(style.color)] >= 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "<font color=\"#%06X\">",
                    static_cast<unsigned>(colors_[static_cast<std::size_t>(style.color)]));
      open += buf;
      close = "</font>" + close;
    }
    if (style.bold) open += "<b>", close = "</b>" + close;
    if (style.italic) open += "<i>", close = "</i>" + close;
    if (style.underline) open += "<u>", close = "</u>" + close;
    // Runs of the same looks are joined.
    if (open == lastOpen_ && current_.size() >= lastClose_.size() &&
        current_.compare(current_.size() - lastClose_.size(), lastClose_.size(), lastClose_) == 0) {
      // When the looks match the previous run, its closing tags are cut off and the new text
      // continues inside them; e.g. "<b>a</b>" followed by bold "b" becomes "<b>ab</b>".
      current_.erase(current_.size() - lastClose_.size());
    } else {
      current_ += open;
    }
    AppendText(current_, text);
    current_ += close;
    lastOpen_ = open;
    lastClose_ = close;
  }

  // The joining state is reset, so runs never join across paragraphs.
  void EndParagraph() {
    paragraphs_.push_back(std::move(current_));
    current_.clear();
    lastOpen_.clear();
    lastClose_.clear();
  }

  const std::string& rtf_;
  std::size_t pos_ = 0;
  std::vector<std::string> paragraphs_;
  std::string current_, lastOpen_, lastClose_;
  std::vector<int> colors_;
  int color_ = -1;
  bool inColorTable_ = false;
  int skipChars_ = 0;
};

}  // namespace

// Leading whitespace is ignored when looking for the "{\rtf" signature. An empty input gives no
// paragraphs, because its single empty line is removed at the end.
std::vector<std::string> RichTextParagraphs(const std::string& bytes) {
  std::size_t start = 0;
  while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[start]))) ++start;
  if (bytes.compare(start, 5, "{\\rtf") == 0) return RtfReader(bytes).Read();
  if (!IsValidUtf8(bytes))
    throw RichTextError(
        "The rich-text document is in a binary format that cannot be read here (such as the rich-text "
        "component's own); store it as RTF or plain text");
  std::vector<std::string> paragraphs;
  std::string line;
  // The loop runs one step past the end, so the last line is closed even without a final LF. A CR
  // before each LF is removed, so CR LF files split like LF ones.
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string escaped;
      AppendText(escaped, line);
      paragraphs.push_back(std::move(escaped));
      line.clear();
    } else {
      line += bytes[i];
    }
  }
  while (!paragraphs.empty() && paragraphs.back().empty()) paragraphs.pop_back();
  return paragraphs;
}

// The text splits at its first comma into opening and closing delimiters, and anything after a
// second comma is ignored; e.g. "[,]" gives "[" and "]". Without a comma the default-constructed
// value is returned.
RichTextDelimiters RichTextDelimiters::Parse(const std::string& delimiters) {
  const std::size_t comma = delimiters.find(',');
  if (comma == std::string::npos) return {};
  const std::size_t next = delimiters.find(',', comma + 1);
  return {delimiters.substr(0, comma),
          delimiters.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1)};
}

namespace {

// The length of the looks tag (<b>, </i>, <font ...>, ...) that starts at `at`, or 0 when none does there.
std::size_t LooksTagLength(const std::string& html, std::size_t at) {
  // Only b, i, u, sub, sup and font are taken, opening or closing, and only font may carry
  // attributes; e.g. "<b class=x>" gives 0 and stays in the run.
  if (html[at] != '<') return 0;
  const std::size_t end = html.find('>', at);
  if (end == std::string::npos) return 0;
  std::string_view name(html.data() + at + 1, end - at - 1);
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  const std::size_t blank = name.find(' ');
  const std::string word = LowerName(name.substr(0, blank));
  const bool known = word == "b" || word == "i" || word == "u" || word == "sub" || word == "sup" || word == "font";
  return known && (blank == std::string_view::npos || word == "font") ? end - at + 1 : 0;
}

// One run of text between looks tags: its expressions are found and evaluated in the text as written (the
// characters the mini-HTML names, such as "<" in "&lt;", are themselves again), and what the run says goes back
// escaped, the values too.
std::string EvaluateRun(const std::string& run, const RichTextDelimiters& d,
                        const std::function<std::string(const std::string&)>& evaluate) {
  // A run with neither an opening delimiter nor an "&" cannot change, so it is returned as
  // written.
  if (run.find(d.open) == std::string::npos && run.find('&') == std::string::npos) return run;
  const std::string text = MiniHtmlToPlain(run);
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = text.find(d.open, from);
    // An opening delimiter without a matching closing one after it ends the search, and the rest
    // is written back as text.
    const std::size_t close = open == std::string::npos ? open : text.find(d.close, open + d.open.size());
    if (close == std::string::npos) break;
    AppendText(out, std::string_view(text).substr(from, open - from));
    AppendText(out, evaluate(text.substr(open + d.open.size(), close - open - d.open.size())));
    from = close + d.close.size();
  }
  AppendText(out, std::string_view(text).substr(from));
  return out;
}

}  // namespace

// The text is cut at every look tag, tags are copied unchanged, and each run between them is
// evaluated on its own. Delimiters that lie in different runs therefore never form an expression.
std::string EvaluateRichText(const std::string& miniHtml, const RichTextDelimiters& delimiters,
                             const std::function<std::string(const std::string& expression)>& evaluate) {
  if (!delimiters.on()) return miniHtml;
  std::string out, run;
  for (std::size_t i = 0; i < miniHtml.size();) {
    const std::size_t tag = LooksTagLength(miniHtml, i);
    if (tag == 0) {
      run += miniHtml[i++];
      continue;
    }
    out += EvaluateRun(run, delimiters, evaluate);
    run.clear();
    out.append(miniHtml, i, tag);
    i += tag;
  }
  return out + EvaluateRun(run, delimiters, evaluate);
}

// The data set has a single text field "paragraph" with one row per paragraph, and the band starts
// 0.5 cm high and stretches and splits over pages.
Band* AddRichTextBand(Report& report, Page& page, const std::vector<std::string>& paragraphs, const std::string& name) {
  auto rows =
      std::make_shared<MemoryRowSet>(std::vector<std::pair<std::string, FieldType>>{{"paragraph", FieldType::Text}});
  for (const std::string& paragraph : paragraphs) rows->addRow({Value(paragraph)});
  if (!report.dataPage) report.dataPage = std::make_unique<DataPage>();
  // A data set already registered under this name is replaced, and a data page is created when the
  // report has none.
  report.dataPage->dataSets[name] = rows;
  Band* band = page.addBand(BandKind::MasterData, name, 0, 0.5 * kUnitsPerCm);
  band->dataSet = rows;
  band->dataSetName = name;
  band->stretch = true;
  band->allowSplit = true;
  auto memo = std::make_unique<Memo>();
  memo->name = report.uniqueName("Memo");
  memo->font = page.font;
  // The memo's text is one expression reading the current row's paragraph. With allowHtml the
  // escaped mini-HTML stored in the row is turned into markup when the memo is evaluated.
  memo->text = "[<" + name + ".\"paragraph\">]";
  memo->allowHtml = true;
  memo->height = band->height;
  memo->bandAlign = BandAlign::Width;
  memo->stretch = StretchMode::Actual;
  return band->add(std::move(memo)), band;
}

}  // namespace platform::report
