// Stored rich-text documents for report layouts: an RTF subset and plain text, turned into the engine's mini-HTML
// (<b> <i> <u> <font size="points"> <font color="#rrggbb">), one string per paragraph. A document in a binary format (the rich-text
// component's own, or anything else that is not text) is refused with RichTextError, never printed as garbage.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/Model.h"

namespace platform::report {

class RichTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// RTF when the bytes start with "{\rtf" (after blanks), else UTF-8 plain text whose lines are the paragraphs. The
// document's text is escaped (EscapeMiniHtml): only its looks become tags.
// RTF: groups, \b \i \ul \ulnone \plain \fs \cf with \colortbl, \par \line \tab, \uN (with its \ucN
// fallback skipped), \'hh (Windows-1252), \cell (a tab) and \row (a paragraph); font tables, style sheets,
// pictures and every \* destination are skipped. Text without \fs keeps the printing memo's size.
std::vector<std::string> RichTextParagraphs(const std::string& bytes);

// What opens and what closes an expression in a document: the text split at "," (strictly: blanks belong to the
// delimiters), the first part opening, the second closing. With fewer than two parts, or an empty one, no
// expression is ever found: a single text switches evaluation off.
struct RichTextDelimiters {
  std::string open, close;
  bool on() const { return !open.empty() && !close.empty(); }
  static RichTextDelimiters Parse(const std::string& delimiters);
};

// Replaces each expression of the mini-HTML by the text `evaluate` gives for it. Every run of text between two
// looks tags is searched on its own, as the document's text items are, in its text as written ("&lt;" is "<"
// again): from an opening delimiter to the next closing one, and on behind the inserted value (a value is never
// searched again, and goes in escaped). An opening delimiter
// without a closing one leaves the rest of the run as it stands. What `evaluate` throws propagates.
std::string EvaluateRichText(const std::string& miniHtml, const RichTextDelimiters& delimiters,
                             const std::function<std::string(const std::string& expression)>& evaluate);

// Prints the paragraphs (mini-HTML, variables already substituted) as a master-data band of their own across the
// page's width: one stretching row per paragraph, so that a long document continues on the following pages,
// breaking between paragraphs; a paragraph taller than a page is split between its lines. The paragraphs become the band's data set under `name`; their text is printed
// as it stands, never evaluated.
Band* AddRichTextBand(Report& report, Page& page, const std::vector<std::string>& paragraphs, const std::string& name);

}  // namespace platform::report
