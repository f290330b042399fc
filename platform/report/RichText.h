// Stored rich-text documents for report layouts: an RTF subset and plain text, turned into the engine's mini-HTML
// (<b> <i> <u> <font size="points"> <font color="#rrggbb">), one string per paragraph. A document in a binary format (the rich-text
// component's own, or anything else that is not text) is refused with RichTextError, never printed as garbage.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/Model.h"

namespace platform::report {

class RichTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// RTF when the bytes start with "{\rtf" (after blanks), else UTF-8 plain text whose lines are the paragraphs.
// RTF: groups, \b \i \ul \ulnone \plain \fs \cf with \colortbl, \par \line \tab, \uN (with its \ucN
// fallback skipped), \'hh (Windows-1252), \cell (a tab) and \row (a paragraph); font tables, style sheets,
// pictures and every \* destination are skipped. Text without \fs keeps the printing memo's size.
std::vector<std::string> RichTextParagraphs(const std::string& bytes);

// Replaces "[name]" in the mini-HTML by the value `lookup` gives for that name; a name lookup does not know, and
// every other bracketed text, stays as it stands: nothing in a stored document is evaluated.
std::string SubstituteRichTextVariables(const std::string& miniHtml,
                                        const std::function<std::optional<std::string>(const std::string&)>& lookup);

// Prints the paragraphs (mini-HTML, variables already substituted) as a master-data band of their own across the
// page's width: one stretching row per paragraph, so that a long document continues on the following pages,
// breaking between paragraphs; a paragraph taller than a page is split between its lines. The paragraphs become the band's data set under `name`; their text is printed
// as it stands, never evaluated.
Band* AddRichTextBand(Report& report, Page& page, const std::vector<std::string>& paragraphs, const std::string& name);

}  // namespace platform::report
