#include <gtest/gtest.h>

#include "platform/report/Expression.h"
#include "platform/report/Model.h"
#include "platform/report/ReportRun.h"

using namespace platform::report;

namespace {

// A report with one data set "sqlquery" of three rows and a master band over it.
class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = std::make_shared<FunctionRegistry>(FunctionRegistry::WithBuiltins());
    registry->add("Twice",
                  [](const std::vector<Value>& a, const FormatSettings&) -> Value { return a.at(0).toInt() * 2; });
    registry->add("Join", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
      std::string out;
      for (const Value& v : a) out += ValueToText(v, fs) + "|";
      return out;
    });
    report_ = std::make_unique<Report>(registry);
    auto rows = std::make_shared<MemoryRowSet>(
        std::vector<std::pair<std::string, FieldType>>{{"Day1", FieldType::Integer},
                                                       {"TotalMinutes", FieldType::Integer},
                                                       {"Name", FieldType::Text},
                                                       {"Month", FieldType::Integer},
                                                       {"ItemDate", FieldType::Date},
                                                       {"Comment", FieldType::Text}});
    rows->addRow({int64_t(30), int64_t(90), "Müller", int64_t(3), DateTime{EncodeDate(2021, 3, 1)}, Value()});
    rows->addRow({int64_t(0), int64_t(60), "O'Brien", int64_t(12), DateTime{EncodeDate(2021, 12, 24)}, "x"});
    rows->addRow({int64_t(15), int64_t(45), "[reporttitle]", int64_t(1), Value(), "y"});
    rows_ = rows;
    report_->dataPage = std::make_unique<DataPage>();
    report_->dataPage->dataSets["sqlquery"] = rows;
    Page* page = report_->addPage("Page1");
    Band* master = page->addBand(BandKind::MasterData, "MasterData", 0, 20);
    master->dataSet = rows;
    master->dataSetName = "sqlquery";
    report_->setVariable("reporttitle", QuotedLiteral("O'Brien & <Co>"));
    band_ = master;
  }

  std::string Eval(const std::string& text, size_t row = 0, DisplayFormat format = {}, bool hideZeros = false) {
    Memo memo;
    memo.text = text;
    memo.displayFormat = format;
    memo.hideZeros = hideZeros;
    memo.band = band_;
    ReportRun run(*report_);
    run.setRow(rows_.get(), row);
    return run.evaluateMemo(memo).text;
  }

  std::unique_ptr<Report> report_;
  std::shared_ptr<const RowSet> rows_;
  Band* band_ = nullptr;
};

TEST_F(ExpressionTest, EvaluatesMemoTexts) {
  struct Case {
    const char* text;
    size_t row;
    const char* expected;
  } cases[] = {
      {"[<sqlquery.\"day1\">]", 0, "30"},
      {"[<sqlquery.\"DAY1\">]", 0, "30"},
      {"[<sqlquery.\"totalminutes\">/60]", 0, "1,5"},
      {"[sqlquery.\"Name\"]", 0, "Müller"},
      {"[<sqlquery.\"name\">]", 2, "[reporttitle]"},  // a field's text is never evaluated again
      {"[reporttitle]", 0, "O'Brien & <Co>"},
      {"[<reporttitle>]", 0, "O'Brien & <Co>"},
      {"[1+2*3]", 0, "7"},
      {"[(1+2)*3]", 0, "9"},
      {"[7 div 2] [7 mod 2]", 0, "3 1"},
      {"[-3+1]", 0, "-2"},
      {"[10/4]", 0, "2,5"},
      {"['a'+'b']", 0, "ab"},
      {"['it''s']", 0, "it's"},
      {"['a'#13#10'b']", 0, "a\r\nb"},
      {"[true]", 0, "True"},
      {"[Twice(Twice(<sqlquery.\"day1\">))]", 0, "120"},
      {"[Join(1, 'x', Twice(2))]", 0, "1|x|4|"},
      {"[join(1)]", 0, "1|"},
      {"[<sqlquery.\"comment\">]", 0, ""},
      {"[<sqlquery.\"comment\">+'!']", 0, "!"},
      {"[SUM(<sqlquery.\"totalminutes\">,MasterData,1)]", 0, "195"},
      {"[SUM(<sqlquery.\"totalminutes\">,MasterData,1)/60]", 1, "3,25"},
      {"[Twice(SUM(<sqlquery.\"day1\">,MasterData,1))]", 0, "90"},
      {"Gesamt: [SUM(<sqlquery.\"day1\">,MasterData,1)] min", 0, "Gesamt: 45 min"},
      {"[Page#] / [TotalPages#]", 0, "1 / 1"},
      {"a ['x]y'] b", 0, "a x]y b"},
      {"no [ closing", 0, "no [ closing"},
      {"plain text", 0, "plain text"},
      {"[<sqlquery.\"name\">]\r\n[<sqlquery.\"day1\">]", 1, "O'Brien\r\n0"},
      {"[Copy('abcdef', 2, 3)]", 0, "bcd"},
      {"[FormatFloat('0.00', 2)]", 0, "2,00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text, c.row), c.expected) << c.text;
}

TEST_F(ExpressionTest, AppliesDisplayFormats) {
  using K = DisplayFormat::Kind;
  struct Case {
    const char* text;
    size_t row;
    DisplayFormat format;
    bool hideZeros;
    const char* expected;
  } cases[] = {
      {"[<sqlquery.\"totalminutes\">/60]", 0, {K::Numeric, "%.2f"}, false, "1,50"},
      {"[<sqlquery.\"day1\">]", 1, {K::Numeric, "%.2f"}, true, ""},
      {"[<sqlquery.\"day1\">]", 1, {K::Numeric, "%.2f"}, false, "0,00"},
      {"[<sqlquery.\"day1\">]", 0, {K::Numeric, "%d%%"}, false, "30%"},
      {"[<sqlquery.\"day1\">]", 0, {K::Text, "%2.2n"}, false, "30"},
      {"[EncodeDate(2020,<sqlquery.\"month\">,1)]", 0, {K::DateTime, "mmmm"}, false, "März"},
      {"[<sqlquery.\"itemdate\">]", 1, {K::DateTime, "dddd, dd.MM.YYYY"}, false, "Freitag, 24.12.2021"},
      {"[<sqlquery.\"itemdate\">]", 1, {K::DateTime, "MMMM, YYYY"}, false, "Dezember, 2021"},
      {"[<sqlquery.\"itemdate\">]", 2, {K::DateTime, "dd.mm.yyyy"}, false, ""},
      {"[<sqlquery.\"name\">]", 0, {K::Numeric, "%.2f"}, false, "Müller"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text, c.row, c.format, c.hideZeros), c.expected) << c.text;
}

TEST_F(ExpressionTest, ReportsErrors) {
  const char* bad[] = {
      "[Unknown(1)]",              // not a registered function
      "[<sqlquery.\"nofield\">]",  // no such field
      "[<other.\"day1\">]",        // no such data set
      "[nosuchvariable]",
      "[1+]",
      "[(1+2]",
      "[1/0]",
      "[1 2]",
      "[SUM(1, NoBand, 1)]",
      "[EncodeDate(2021, 2, 30)]",
  };
  for (const char* text : bad) EXPECT_THROW(Eval(text), ExpressionError) << text;
}

TEST(ExpressionParseTest, QuotedLiteralRoundTrip) {
  EXPECT_EQ(QuotedLiteral("O'Brien"), "'O''Brien'");
  EXPECT_EQ(QuotedLiteral(""), "''");
  MemoText parsed = MemoText::Parse("x [1 + Length('b]c')] y");
  ASSERT_EQ(parsed.parts().size(), 3u);
  EXPECT_EQ(parsed.parts()[0].literal, "x ");
  EXPECT_NE(parsed.parts()[1].expression, nullptr);
  EXPECT_EQ(parsed.parts()[2].literal, " y");
}

TEST(ScriptEffectsTest, RecognisesAlternateRowColouring) {
  ScriptEffects none = ScriptEffects::FromScript("begin\r\nend.");
  EXPECT_FALSE(none.flipsMasterTag);
  EXPECT_FALSE(none.memoHandler);
  ScriptEffects e = ScriptEffects::FromScript(
      "procedure MasterDataOnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\nend;\r\n"
      "procedure MemoOnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n  if MasterData.tag = 0 then\r\n"
      "     TfrxmemoView(sender).color := 255\r\n  else \r\n     TfrxmemoView(sender).color := clWhite;\r\nend;\r\n");
  EXPECT_TRUE(e.flipsMasterTag);
  EXPECT_TRUE(e.memoHandler);
  EXPECT_EQ(e.memoAlternateColor, 0xFF0000);  // TColor 255 is red
}

}  // namespace
