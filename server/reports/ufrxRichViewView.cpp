#include "server/reports/ufrxRichViewView.h"

#include <fstream>
#include <iterator>

#include "platform/report/ReportRun.h"
#include "platform/report/RichText.h"

using namespace platform::report;

void TfrxRichViewView::GetData(Report& report) {
  if (!DataField.empty()) {
    ReportRun run(report);
    const Value value = run.field(DataSetName, DataField);
    Load(report, value.isString() ? value.str() : ReportRun::FormatValue(value, Memo{}, report.formats));
  } else if (!FileName.empty()) {
    LoadFromFile(report, FileName);
  } else if (!Content.empty()) {
    Load(report, Content);
  }
}

void TfrxRichViewView::LoadFromFile(Report& report, const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw RichTextError("The rich-text document " + fileName + " cannot be opened");
  LoadContentFromStream(report, in);
}

void TfrxRichViewView::LoadContentFromStream(Report& report, std::istream& stream) {
  Load(report, std::string(std::istreambuf_iterator<char>(stream), {}));
}

void TfrxRichViewView::Load(Report& report, const std::string& bytes) {
  paragraphs_ = RichTextParagraphs(bytes);
  EvaluateContent(report);
}

void TfrxRichViewView::EvaluateContent(Report& report) {
  const RichTextDelimiters delimiters = RichTextDelimiters::Parse(ExpressionDelimiters);
  if (!delimiters.on()) return;
  ReportRun run(report);
  const Memo plain;  // no display format: a value prints as the evaluator writes it
  for (std::string& paragraph : paragraphs_)
    paragraph = EvaluateRichText(paragraph, delimiters, [&](const std::string& expression) {
      return ReportRun::FormatValue(Expression::Parse(expression).evaluate(run), plain, report.formats);
    });
}

Band* TfrxRichViewView::AddToPage(Report& report, Page& page, const std::string& name) {
  GetData(report);
  return AddRichTextBand(report, page, paragraphs_, name);
}
