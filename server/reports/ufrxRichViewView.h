#pragma once
// The rich-text report object: a stored document printed across the page as a band of its own, continuing
// over as many pages as it needs. The document is RTF or plain text; the rich-text component's own binary
// format cannot be read here and is refused with platform::report::RichTextError. Each expression between the
// object's delimiters is evaluated by the report's expression evaluator (variables, fields, the report-script
// functions) and replaced by its value as text; an expression that does not evaluate throws
// platform::report::ExpressionError, so the report fails rather than print a wrong text.

#include <istream>
#include <string>
#include <vector>

#include "platform/report/Model.h"

class TfrxRichViewView {
 public:
  // Opening and closing delimiter of expressions, separated by ","; a single text switches evaluation off.
  std::string ExpressionDelimiters = "[,]";
  // Where the document comes from, in this order: a field of a data set of the report (its current row), a
  // file, the object's own content.
  std::string DataSetName, DataField;
  std::string FileName;
  std::string Content;

  // Loads the document from the first source that is set, then evaluates it.
  void GetData(platform::report::Report& report);
  void LoadFromFile(platform::report::Report& report, const std::string& fileName);
  void LoadContentFromStream(platform::report::Report& report, std::istream& stream);
  // Replaces the expressions of the loaded document by their values.
  void EvaluateContent(platform::report::Report& report);

  // The loaded document, one mini-HTML text per paragraph.
  const std::vector<std::string>& Paragraphs() const { return paragraphs_; }

  // Loads and evaluates the document (GetData) and adds it to the page as a band named `name`.
  platform::report::Band* AddToPage(platform::report::Report& report, platform::report::Page& page,
                                    const std::string& name);

 private:
  void Load(platform::report::Report& report, const std::string& bytes);
  std::vector<std::string> paragraphs_;
};
