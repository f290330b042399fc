#include <gtest/gtest.h>

#include "platform/report/Model.h"
#include "platform/report/ReportRun.h"
#include "server/reports/OVFuncsFRUserFuncs.h"

using namespace platform::report;

namespace {

std::string Call(const std::string& name, std::vector<Value> args,
                 const FormatSettings& fs = FormatSettings::German()) {
  return ValueToText(TOVFRFunctionsNew::CallMethod(name, args, fs), fs);
}

TEST(ReportFunctionsTest, RegistersThirtyFunctionsInOrder) {
  const auto& f = TOVFRFunctionsNew::Functions();
  ASSERT_EQ(f.size(), 30u);
  EXPECT_STREQ(f.front().name, "OVShortenString");
  EXPECT_STREQ(f.front().declaration, "function OVShortenString(s: string;count: integer): string");
  EXPECT_STREQ(f.back().name, "OVParseLinefeeds");
  EXPECT_STREQ(f.back().description, "Parse <b> and /n, /r to linefeed");
  EXPECT_EQ(std::count_if(f.begin(), f.end(), [](const auto& e) { return e.works; }), 18);
  EXPECT_STREQ(TOVFRFunctionsNew::kCategory, "OVFuncs");
}

TEST(ReportFunctionsTest, ComputesTheWorkingFunctions) {
  const FormatSettings& de = FormatSettings::German();
  const FormatSettings& en = FormatSettings::English();
  struct Case {
    const char* name;
    std::vector<Value> args;
    const FormatSettings* fs;
    std::string expected;
  } cases[] = {
      // minutes
      {"OVMinutesToTimeStringDecimal", {int64_t(90), int64_t(2), true}, &de, "1,50 h"},
      {"OVMinutesToTimeStringDecimal", {int64_t(90), int64_t(2), true}, &en, "1.50 h"},
      {"OVMinutesToTimeStringDecimal", {int64_t(0), int64_t(2), true}, &de, ""},
      {"OVMinutesToTimeStringDecimal", {int64_t(90), int64_t(0), false}, &de, "1,5"},
      {"OVMinutesToTimeStringDecimal", {int64_t(60), int64_t(0), false}, &de, "1"},
      {"OVMinutesToTimeStringDecimal", {int64_t(100), int64_t(-1), false}, &de, "1,67"},
      {"OVMinutesToTimeStringDecimal", {int64_t(-90), int64_t(2), true}, &de, "-1,50 h"},
      {"OVMinutesToTimeStringDecimal", {int64_t(61), int64_t(3), false}, &de, "1,017"},
      {"OVMinutesToTimeString", {int64_t(90)}, &en, "1.50"},
      {"OVMinutesToTimeString", {int64_t(0)}, &de, ""},
      {"OVMinutesToTimeStringNotDecimal", {int64_t(1)}, &de, ""},
      {"OVMinutesToTimeStringNotDecimal", {int64_t(0)}, &de, ""},
      {"OVMinutesToTimeStringNotDecimal", {int64_t(75)}, &de, "1:15"},
      {"OVMinutesToTimeStringNotDecimal", {int64_t(-75)}, &de, "-1:15"},
      {"OVMinutesToTimeStringNotDecimal", {int64_t(605)}, &de, "10:05"},
      {"OVMinutesToTimeStringTextual", {int64_t(30)}, &de, "30 min."},
      {"OVMinutesToTimeStringTextual", {int64_t(30), false}, &de, "30 Minuten"},
      {"OVMinutesToTimeStringTextual", {int64_t(90), false}, &de, "1,50 Stunden"},
      {"OVMinutesToTimeStringTextual", {int64_t(120), false}, &de, "2 Stunden"},
      {"OVMinutesToTimeStringTextual", {int64_t(90), true}, &de, "1,50 h"},
      {"OVMinutesToTimeStringTextual", {int64_t(2880)}, &de, "2,00 d"},
      {"OVMinutesToTimeStringTextual", {int64_t(2880), false}, &de, "2 Tage"},
      {"OVMinutesToTimeStringTextual", {int64_t(2880), true, false}, &de, "48,00 h"},
      {"OVMinutesToTimeStringTextual", {int64_t(-90), true, false}, &de, "-1,50 h"},
      {"OVMinutesToTimeStringTextual", {int64_t(0), true, false}, &de, ""},
      {"OVTimeToMinutes", {1.5}, &de, "2160"},
      {"OVTimeToMinutes", {0.0}, &de, "0"},
      {"OVTimeToMinutes", {DateTime{0.25 + 1.0 / 1440 / 2}}, &de, "360"},
      // texts
      {"OVShortenString", {"abcdefghijklmnopqrst", int64_t(10)}, &de, "abcdefg..."},
      {"OVShortenString", {"abc", int64_t(10)}, &de, "abc"},
      {"OVShortenString", {"äöüäöüäöüä", int64_t(5)}, &de, "äö..."},
      {"OVParseLinefeeds", {"a<br>b/nc/rd"}, &de, "a\r\nb\r\nc\r\nd"},
      {"OVParseLinefeeds", {"a<BR>b"}, &de, "a<BR>b"},
      // captions
      {"OVGetAccountmodetext", {int64_t(1)}, &de, "Nur interne Kalkulation"},
      {"OVGetAccountmodetext", {int64_t(9)}, &de, ""},
      {"OVGetTimestampStateText", {int64_t(2)}, &de, "Bereits verrechnet"},
      {"OVGetProjectstateText", {int64_t(0)}, &de, "Aktiv"},
      {"OVGetProjectstateText", {int64_t(6)}, &de, "Freigegeben"},
      {"OVGetTaskstateText", {int64_t(0)}, &de, "Nicht begonnen"},
      {"OVGetTaskstateText", {int64_t(20)}, &de, "Läuft"},
      {"OVGetTaskstateText", {int64_t(12)}, &de, ""},
      // names
      {"OVBuildClientname", {"  Kunde AG ", int64_t(3)}, &de, "Kunde AG [3]"},
      {"OVBuildClientname", {"Kunde AG"}, &de, "Kunde AG"},
      {"OVBuildProjectname", {"Kunde", "", "Projekt", "", int64_t(0), ""}, &de, "Kunde » Projekt"},
      {"OVBuildProjectname", {"Kunde", "Projekt", "Projekt", "", int64_t(0), ""}, &de, "Kunde » Projekt"},
      {"OVBuildProjectname",
       {"Kunde", "Haupt", "Teil", "P-2", int64_t(7), "P-1"},
       &de,
       "[7] Kunde » [P-1] Haupt » [P-2] Teil"},
      {"OVBuildProjectname", {"Kunde", "", "", "", int64_t(0), ""}, &de, "Kunde"},
      {"OVBuildProjectname", {"", "Haupt", "Teil", "", int64_t(0), ""}, &de, "Haupt » Teil"},
      {"OVBuildUsername", {"Max", "Müller", "", "", int64_t(0)}, &de, "Max Müller"},
      {"OVBuildUsername", {"Max", "Müller", "Dr.", "", int64_t(12)}, &de, "Dr. Max Müller [12]"},
      {"OVBuildUsername", {"Max", "Müller", "Dr.", "Maxi", int64_t(12)}, &de, "Maxi [12]"},
      {"OVBuildUsername", {"", "Müller", "", "", int64_t(0)}, &de, "Müller"},
      {"OVBuildUsernameShort", {"Max", "Müller", "", "", int64_t(0)}, &de, "M.Müller"},
      {"OVBuildUsernameShort", {"Änne", "Müller", "", "", int64_t(5)}, &de, "Ä.Müller [5]"},
      {"OVBuildUsernameShort", {"", "Müller", "", "", int64_t(0)}, &de, "Müller"},
      // colours (TColor, 0x00BBGGRR)
      {"OVDarkenColor", {int64_t(0xF9F9F9), int64_t(30)}, &de, std::to_string(0xDBDBDB)},
      {"OVDarkenColor", {int64_t(0x100510), int64_t(0x10)}, &de, std::to_string(0x000000)},
      {"OVLightenColor", {int64_t(0xF0F0F0), int64_t(30)}, &de, std::to_string(0xFFFFFF)},
      {"OVBleachColor", {int64_t(0x808080), 0.5}, &de, std::to_string(0x404040)},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.args, *c.fs), c.expected) << c.name;
}

TEST(ReportFunctionsTest, TheDeadFunctionsAnswerEmpty) {
  const char* dead[] = {
      "OVGetClientname",  "OVGetContact",  "OVGetUsername",     "OVGetProjectname",           "OVRoundCurrencySwiss",
      "OVFormatCurrency", "OVGetCurrency", "OVGetSecuritytext", "OVGetFulltimestampmodeText", "OVGetPrioritytext"};
  for (const char* name : dead) EXPECT_EQ(Call(name, {int64_t(1)}), "") << name;
  EXPECT_EQ(Call("OVBuildContactname", {"a", "b", int64_t(1), "c", "d"}), "");
  EXPECT_EQ(Call("OVBuildContactnameShort", {"a", "b", int64_t(1), "c"}), "");
}

TEST(ReportFunctionsTest, RefusesWrongCallsClearly) {
  EXPECT_THROW(Call("OVNoSuchFunction", {}), ExpressionError);
  EXPECT_THROW(Call("OVBuildClientname", {}), ExpressionError);
  EXPECT_THROW(Call("OVShortenString", {"a", int64_t(1), int64_t(2)}), ExpressionError);
  EXPECT_THROW(Call("OVBleachColor", {int64_t(0xFFFFFF), 2.0}), ExpressionError);  // past full brightness
}

// Through the evaluator of a report, as the layouts call them.
TEST(ReportFunctionsTest, CallableFromReportExpressions) {
  Report report(OVReportFunctionRegistry());
  auto rows = std::make_shared<MemoryRowSet>(std::vector<std::pair<std::string, FieldType>>{
      {"TotalMinutes", FieldType::Integer}, {"FirstName", FieldType::Text}, {"LastName", FieldType::Text}});
  rows->addRow({int64_t(90), "Max", "Müller"});
  rows->addRow({int64_t(45), "Eva", "Schmidt"});
  report.dataPage = std::make_unique<DataPage>();
  report.dataPage->dataSets["sqlquery"] = rows;
  Page* page = report.addPage("Page1");
  Band* master = page->addBand(BandKind::MasterData, "MasterData", 0, 10);
  master->dataSet = rows;
  master->dataSetName = "sqlquery";
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[ovbuildclientname('X', 3)]", "X [3]"},
      {"[OVMinutesToTimeStringDecimal(<sqlquery.\"totalminutes\">,2, true)]", "1,50 h"},
      {"[OVMinutesToTimeStringDecimal(SUM(<sqlquery.\"totalminutes\">,MasterData,1),2,true)]", "2,25 h"},
      {"[OVMinutesToTimeStringTextual(<sqlquery.\"totalminutes\">,true,false)]", "1,50 h"},
      {"[OVBuildUsernameShort(<sqlquery.\"firstname\">,<sqlquery.\"lastname\">, '', '', 0)]", "M.Müller"},
      {"[OVMinutesToTimeStringTextual(30)]", "30 min."},
      {"[OVGetContact('1')]", ""},
  };
  for (const Case& c : cases) {
    Memo memo;
    memo.text = c.text;
    memo.band = master;
    ReportRun run(report);
    run.setRow(rows.get(), 0);
    EXPECT_EQ(run.evaluateMemo(memo).text, c.expected) << c.text;
  }
  Memo unknown;
  unknown.text = "[OVNoSuch(1)]";
  ReportRun run(report);
  EXPECT_THROW(run.evaluateMemo(unknown), ExpressionError);
}

}  // namespace
