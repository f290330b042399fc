// The four time reports printed and exported through the real HTTP server and login, on SQLite and MariaDB:
// every outputmode answers a file that an independent reader opens (pdftotext, openpyxl, odfpy, the CSV
// bytes, xlrd) holding the groups and totals of the same request's JSON; the week title names the ISO week of
// the period start; the first column follows the sum-up mode and takes "columnnames" as its heading; the
// header and date-range switches of the exports; the signature picture; savetodms; and no report file stays
// behind, whatever the answer.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/base/Text.h"
#include "server/reports/OVFuncsFRUserFuncs.h"
#include "server/rest/Controller.ReportMonth.h"
#include "server/reports/OVReportPrint.h"
#include "server/rest/Controller.ReportTotals.h"
#include "server/rest/Controller.ReportWeek.h"
#include "server/rest/Controller.ReportYear.h"
#include "server/reports/ReportRowSet.h"
#include "tests/rest/PrintTestSupport.h"
#include "tests/support/ReportReaders.h"

using namespace resttest;

namespace {

// Minutes as the reports print hours ("2,75 h"), by the report function itself.
std::string Hours(std::int64_t minutes) {
  return TOVFRFunctionsNew::CallMethod("OVMinutesToTimeStringDecimal", {minutes, std::int64_t{2}, true},
                                       OVGetReportSettings().formats)
      .str();
}

// The cells of a spreadsheet row: its numbers, and its first cell as text (empty when none).
std::vector<double> Numbers(const nlohmann::json& row) {
  std::vector<double> numbers;
  for (const auto& cell : row)
    if (cell[0] == "n") numbers.push_back(cell[1].get<double>());
  return numbers;
}
std::string FirstText(const nlohmann::json& row) {
  return !row.empty() && row[0][0] == "s" ? row[0][1].get<std::string>() : std::string();
}

class ReportPrintApi : public PrintServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override {
    return {OVRestController("TReportYearController"), OVRestController("TReportWeekController"),
            OVRestController("TReportMonthController"), OVRestController("TReportTotalsController")};
  }

  void SetUp() override {
    PrintServerTest::SetUp();
    if (IsSkipped()) return;
    GrantDocumentsAdd();
    // Anna: Fri 1 Jan 2021 (ISO week 53 of 2020) 15 min on Alpha; Mon 4 Jan 60 min on Alpha; Wed 6 Jan 90 min
    // on Alpha's first task; Sun 10 Jan 30 min on Gamma; Mon 1 Mar 45 min on Alpha Sub. Bert: Tue 5 Jan 20 min.
    int n = 0;
    auto record = [&](const std::string& user, const std::string& project, const std::string& task, const char* day,
                      int minutes) {
      Exec(*db_,
           "insert into times (times_nr, project_nr, user_nr, todo_nr, activity_nr, pricegroup_nr, itemdate,"
           " fromtime, tilltime, minutesneeded, state) values (:K, :P, :U, :T, :E, :E, :D, :F, :F, :M, 0)",
           {{"K", Key('5', ++n)},
            {"P", project},
            {"U", user},
            {"T", task},
            {"E", std::string(kOVEmptyGuid)},
            {"D", std::string(day) + " 00:00:00"},
            {"F", std::string(day) + " 09:00:00"},
            {"M", minutes}});
    };
    const std::string none(kOVEmptyGuid);
    record(kAnna, kProjectAlpha, none, "2021-01-01", 15);
    record(kAnna, kProjectAlpha, none, "2021-01-04", 60);
    record(kAnna, kProjectAlpha, kTask1, "2021-01-06", 90);
    record(kAnna, kProjectGamma, none, "2021-01-10", 30);
    record(kAnna, kProjectAlphaSub, none, "2021-03-01", 45);
    record(kBert, kProjectAlpha, none, "2021-01-05", 20);
    anna_ = Login("ANNA", "anna1");
    bert_ = Login("BERT", "bert1");
    nori_ = Login("NORI", "nori1");
  }

  std::string PdfText(const Answer& answer) {
    EXPECT_EQ(answer.body.substr(0, 4), "%PDF") << answer.body.substr(0, 200);
    return reporttest::PdfText(Keep(answer, ".pdf"));
  }

  std::string anna_, bert_, nori_;
};

// The reports' requests of January to March 2021 by project (the totals by month).
struct ReportCase {
  const char* name;
  std::string request;
  const char* title;  // the default title of the PDF
};
const std::vector<ReportCase> kReports = {
    {"year", "/api/reportyear?year=2021", "Jahresauswertung"},
    {"week", "/api/reportweek?year=2021&week=1&sumupmode=0", "Wochenauswertung KW1/2021"},
    {"month", "/api/reportmonth?year=2021&month=1&sumupmode=0", "Monatsauswertung Januar 2021"},
    {"totals", "/api/reporttotals?sumupmode=10&daterange=9&daterangefrom=2021-01-01&daterangetill=2021-03-31",
     "Auswertung"},
};

TEST_P(ReportPrintApi, EveryOutputModeAnswersAFileWithTheGroupsAndTotalsOfTheJson) {
  for (const ReportCase& report : kReports) {
    SCOPED_TRACE(report.name);
    const Answer json = Get(report.request, anna_);
    ASSERT_EQ(json.status, 200) << json.body;
    ASSERT_GE(json.json.size(), 2u) << json.body;
    std::int64_t total = 0;
    for (const auto& row : json.json) total += row["totalminutes"].get<std::int64_t>();
    EXPECT_EQ(total, 240 - (std::string(report.name) == "week" ? 60 : std::string(report.name) == "month" ? 45 : 0));
    for (const FileKind& kind : kFileKinds) {
      SCOPED_TRACE(kind.kind);
      const Answer answer = Get(report.request + "&outputmode=" + std::to_string(kind.mode), anna_);
      ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
      EXPECT_EQ(answer.header("Content-Type"), kind.contentType);
      ASSERT_EQ(answer.body.substr(0, kind.magic.size()), kind.magic);
      const std::string what = kind.kind;
      if (what == "pdf") {
        const std::string text = PdfText(answer);
        EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, report.title)) << text;
        EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "Gesamt:")) << text;
        EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, Hours(total))) << Hours(total) << "\n" << text;
        for (const auto& row : json.json) {
          const std::string hours = Hours(row["totalminutes"].get<std::int64_t>());
          EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, hours)) << hours << "\n" << text;
        }
      } else if (what == "csv") {
        // Hours with two decimals in the German form; the sum on the "Gesamt:" line.
        char expected[32];
        std::snprintf(expected, sizeof expected, "\"%.2f\"", static_cast<double>(total) / 60);
        std::string sum = expected;
        std::replace(sum.begin(), sum.end(), '.', ',');
        const std::size_t footer = answer.body.find("\"Gesamt:\"");
        ASSERT_NE(footer, std::string::npos) << answer.body;
        EXPECT_NE(answer.body.find(sum, footer), std::string::npos) << sum << "\n" << answer.body;
      } else {
        const nlohmann::json sheet = reporttest::ReadBack(what, Keep(answer, "." + what));
        // The data rows in the order of the JSON rows, each with its hours first; then the sum.
        std::vector<nlohmann::json> data;
        const nlohmann::json* footer = nullptr;
        for (const auto& row : sheet["rows"]) {
          if (FirstText(row) == "Gesamt:")
            footer = &row;
          else if (!Numbers(row).empty())
            data.push_back(row);
        }
        ASSERT_EQ(data.size(), json.json.size()) << sheet.dump();
        for (std::size_t i = 0; i < data.size(); ++i)
          EXPECT_NEAR(Numbers(data[i])[0], json.json[i]["totalminutes"].get<double>() / 60, 0.005) << data[i].dump();
        ASSERT_NE(footer, nullptr) << sheet.dump();
        ASSERT_FALSE(Numbers(*footer).empty()) << footer->dump();
        EXPECT_NEAR(Numbers(*footer)[0], static_cast<double>(total) / 60, 0.005) << footer->dump();
      }
      EXPECT_TRUE(ReportFolderEmptied());
    }
  }
}

TEST_P(ReportPrintApi, YearPrintNamesTheMonthsAndTurnsThePage) {
  const std::string text = PdfText(Get("/api/reportyear?year=2021&outputmode=1", anna_));
  for (const std::string& line : {"Januar " + Hours(195), "März " + Hours(45), "Gesamt: " + Hours(240)})
    EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, line)) << line << "\n" << text;
  // The spreadsheet's month cells are dates in their month.
  const nlohmann::json sheet =
      reporttest::ReadBack("xlsx", Keep(Get("/api/reportyear?year=2021&outputmode=2", anna_), ".xlsx"));
  std::vector<std::string> months;
  for (const auto& row : sheet["rows"])
    if (!row.empty() && row[0][0] == "d") months.push_back(row[0][1].get<std::string>().substr(5, 2));
  EXPECT_EQ(months, (std::vector<std::string>{"01", "03"})) << sheet.dump();
  // "orientation" 1 turns the page.
  const Answer landscape = Get("/api/reportyear?year=2021&outputmode=1&orientation=1", anna_);
  EXPECT_EQ(reporttest::PdfInfoValue(Keep(landscape, ".pdf"), "Page size"), "841.89 x 595.276 pts (A4)");
}

TEST_P(ReportPrintApi, WeekPrintHasTheNameSumAndSevenDayColumnsUnderTheIsoWeekOfItsStart) {
  const Answer answer = Get("/api/reportweek?year=2021&week=1&outputmode=1&columnnames=Projekt%20(Kunde)", anna_);
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  const std::vector<reporttest::PdfWord> words = reporttest::PdfWords(Keep(answer, ".pdf"));
  // The nine headings on one line, left to right; the first is the request's "columnnames" as sent.
  const std::vector<std::string> headings = {"Projekt", "(Kunde)", "Summe", "Mo.", "Di.",
                                             "Mi.",     "Do.",     "Fr.",   "Sa.", "So."};
  const reporttest::PdfWord* previous = nullptr;
  for (const std::string& heading : headings) {
    const reporttest::PdfWord* found = nullptr;
    for (const auto& w : words) {
      if (w.text == heading && (!previous || std::abs(w.yMin - previous->yMin) < 2)) found = &w;
    }
    ASSERT_NE(found, nullptr) << heading;
    if (previous) {
      EXPECT_GT(found->xMin, previous->xMax) << heading;
    }
    previous = found;
  }
  // Alpha: Monday 60 and Wednesday 90 minutes; Gamma: Sunday 30; the day sums on the "Gesamt:" line.
  const std::string text = reporttest::PdfText(kept_.back().string());
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "Gesamt: " + Hours(180) + Hours(60) + Hours(90) + Hours(30)))
      << text;

  struct Case {
    std::string query;
    std::string title;  // empty: any existing ISO week
  };
  const std::vector<Case> cases = {
      {"year=2021&week=1", "Wochenauswertung KW1/2021"},
      {"year=2020&week=53", "Wochenauswertung KW53/2020"},
      {"daterangefrom=2021-01-01", "Wochenauswertung KW53/2020"},  // a Friday of the last week of 2020
      {"daterangefrom=2021-01-06&daterangetill=2021-01-20", "Wochenauswertung KW1/2021"},
      {"", ""},  // the current week
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string shown = PdfText(Get("/api/reportweek?outputmode=1&" + c.query, anna_));
    EXPECT_EQ(shown.find("KW0/0"), std::string::npos) << shown;
    if (!c.title.empty()) {
      EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(shown, c.title)) << shown;
    } else {
      const std::size_t at = shown.find("Wochenauswertung KW");
      ASSERT_NE(at, std::string::npos) << shown;
      int week = 0, year = 0;
      ASSERT_EQ(std::sscanf(shown.c_str() + at, "Wochenauswertung KW%d/%d", &week, &year), 2) << shown;
      EXPECT_TRUE(week >= 1 && week <= 53 && year >= 2000) << shown;
    }
  }
  // A week the year does not have is refused, not printed without title and dates.
  for (const char* week : {"53", "54"}) {
    const Answer none = Get(std::string("/api/reportweek?outputmode=1&year=2021&week=") + week, anna_);
    EXPECT_EQ(none.status, 400) << none.body;
    EXPECT_EQ(none.json.value("message", ""), std::string("Parameter \"week\" is not valid. \"") + week + "\"")
        << none.body;
  }
  EXPECT_TRUE(ReportFolderEmptied());
}

TEST_P(ReportPrintApi, FirstColumnFollowsTheSumUpMode) {
  struct Case {
    int mode;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {8, {"Freitag, 01.01.2021", "Montag, 04.01.2021", "Mittwoch, 06.01.2021", "Montag, 01.03.2021"}},
      {9, {"Woche ab 28.12.2020", "Woche ab 04.01.2021", "Woche ab 01.03.2021"}},
      {10, {"Januar, 2021", "März, 2021"}},
      {11, {"2021 " + Hours(240)}},
      {1, {"Task"}},  // the task's name below its project
      {3, {"Acme " + Hours(210), "Beta " + Hours(30)}},
      {6, {"ANNA Tester " + Hours(240)}},
      {7, {"Extern " + Hours(30)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string text = PdfText(Get("/api/reporttotals?outputmode=1&sumupmode=" + std::to_string(c.mode), anna_));
    for (const std::string& shown : c.shown)
      EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, shown)) << shown << "\n" << text;
  }
  // The personnel number with the user's name when asked for (the seeded users have number 1).
  auto username = [](std::int64_t persnr) {
    return TOVFRFunctionsNew::CallMethod("OVBuildUsername", {"", "ANNA Tester", "", "", persnr},
                                         OVGetReportSettings().formats)
        .str();
  };
  ASSERT_NE(username(1), username(0));
  const std::string persnr =
      PdfText(Get("/api/reportmonth?outputmode=1&year=2021&month=1&sumupmode=6&showpersnr=true", anna_));
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(persnr, username(1))) << username(1) << "\n" << persnr;
  // Modes past the table group by project: still a report.
  const Answer unknown = Get("/api/reporttotals?outputmode=1&sumupmode=300", anna_);
  EXPECT_EQ(unknown.status, 200);
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(PdfText(unknown), "Gamma")) << unknown.body.substr(0, 100);
  EXPECT_TRUE(ReportFolderEmptied());
}

TEST_P(ReportPrintApi, ExportTitleFollowsTheHeaderAndDateRangeSwitches) {
  struct Case {
    std::string query;
    std::string firstRow;  // the first text of the sheet
  };
  const std::vector<Case> cases = {
      {"/api/reportmonth?year=2021&month=1&showheader=true&showdaterange=true&title=Januar",
       "Januar: 01.01.2021 - 31.01.2021"},
      {"/api/reportmonth?year=2021&month=1&showheader=true", "Monatsauswertung Januar 2021"},
      {"/api/reportmonth?year=2021&month=1", "Name"},  // no title line: the headings come first
      {"/api/reporttotals?sumupmode=3", "Bezeichnung"},
      {"/api/reporttotals?sumupmode=3&showheader=true", "Summierung"},
      {"/api/reporttotals?sumupmode=3&columnnames=Kunde", "Kunde"},
      {"/api/reporttotals?sumupmode=3&columnnames=%5BDate%5D", "[Date]"},  // printed as sent, never evaluated
      // The year's title never carries the range.
      {"/api/reportyear?daterangefrom=2021-01-01&daterangetill=2021-06-30&showheader=true&showdaterange=true",
       "Jahresauswertung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Answer answer = Get(c.query + "&outputmode=2", anna_);
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    const nlohmann::json sheet = reporttest::ReadBack("xlsx", Keep(answer, ".xlsx"));
    ASSERT_FALSE(sheet["rows"].empty());
    EXPECT_EQ(FirstText(sheet["rows"][0]), c.firstRow) << sheet.dump();
  }
}

TEST_P(ReportPrintApi, PostedSignatureIsPrintedAndABadOneRefused) {
  for (const char* path : {"/api/reportyear", "/api/reportweek"}) {
    SCOPED_TRACE(path);
    const std::string target = std::string(path) + "?outputmode=1&showsignaturefield=true&year=2021&week=1";
    const Answer signed_ = Call("POST", target, anna_, kSignature);
    ASSERT_EQ(signed_.status, 200) << signed_.body.substr(0, 300);
    const std::string images = reporttest::Run("pdfimages -list " + reporttest::Quote(Keep(signed_, ".pdf"))).output;
    EXPECT_NE(images.find("image"), std::string::npos) << images;
    EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(PdfText(signed_), "Unterschrift:"));
    const Answer bad = Call("POST", target, anna_, "data:image/png;base64,bm90IGEgcGljdHVyZQ==");
    EXPECT_EQ(bad.status, 400) << bad.body;
    EXPECT_TRUE(ReportFolderEmptied());
  }
}

TEST_P(ReportPrintApi, SaveToDmsFilesThePrintWhereTheCallerMayAndLeavesNoFile) {
  const Answer answer = Get(
      "/api/reportmonth?outputmode=1&year=2021&month=1&savetodms=true&title=Januar&project_nr=" + Lower(kProjectAlpha),
      anna_);
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  ASSERT_EQ(answer.body.substr(0, 4), "%PDF");
  const auto document = db_->open(
      "select d.title, d.filesize, dp.project_nr from documents d, documentprojects dp"
      " where dp.document_nr = d.document_nr");
  ASSERT_EQ(document.recordCount(), 1);
  EXPECT_EQ(document.value("title").asText(), "Januar");
  EXPECT_EQ(document.value("filesize").asInt(), static_cast<std::int64_t>(answer.body.size()));
  EXPECT_TRUE(platform::equalsNoCase(document.value("project_nr").asText(), kProjectAlpha));
  EXPECT_TRUE(ReportFolderEmptied());

  // Bert is not assigned to the project: no document, no file, an error answer.
  const Answer refused =
      Get("/api/reportweek?outputmode=1&savetodms=true&visibility=0&project_nr=" + Lower(kProjectNoAccount), bert_);
  EXPECT_EQ(refused.status, 500) << refused.body;
  EXPECT_NE(refused.body.find("No access to project"), std::string::npos) << refused.body;
  EXPECT_EQ(db_->open("select count(*) from documents").value(0).asInt(), 1);
  EXPECT_TRUE(ReportFolderEmptied());
}

TEST_P(ReportPrintApi, RefusalsUnknownModesAndEmptyPeriodsNeverFail) {
  for (const char* path : {"/api/reportyear", "/api/reportweek", "/api/reportmonth", "/api/reporttotals"}) {
    SCOPED_TRACE(path);
    const Answer refused = Get(std::string(path) + "?outputmode=1", nori_);
    EXPECT_GE(refused.status, 400) << refused.body;
    EXPECT_NE(refused.body.find("access rights"), std::string::npos) << refused.body;
    const Answer unknown = Get(std::string(path) + "?outputmode=7", anna_);
    EXPECT_EQ(unknown.status, 200);
    EXPECT_TRUE(unknown.body.empty()) << unknown.body.substr(0, 100);
    EXPECT_TRUE(ReportFolderEmptied());
  }
  // A month that does not exist prints an empty report.
  for (const char* month : {"0", "13"}) {
    const std::string text = PdfText(Get(std::string("/api/reportmonth?outputmode=1&year=2021&month=") + month, anna_));
    EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "Monatsauswertung")) << text;
    EXPECT_EQ(text.find("Alpha"), std::string::npos) << text;
  }
  EXPECT_TRUE(ReportFolderEmptied());
}

OV_INSTANTIATE_BACKENDS(ReportPrintApi);

// The words of a name cell ("Client » Main » Project", and for tasks a second line with the task).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// The spreadsheet exports as users see them: each opened in LibreOffice and printed (one run for all of them),
// read back with pdftotext. The month report by task has two-line names, "Client » Main » Project" over the
// task, some longer than the 8 cm name column; the week report has project names longer than it. Every word of
// every name is printed, no two words are printed over each other (the lines of a name that wraps or breaks
// stay inside its row), and the week's headings "Summe" and "Mo." stand apart.
TEST(ReportExportSheets, EveryLineOfANameShowsAndNoTwoLinesOverlap) {
  if (!reporttest::HaveLibreOffice())
    GTEST_SKIP() << "LibreOffice (soffice) is not installed on this machine: the exports cannot be seen as users do";
  reporttest::TempDir dir;
  UseReportFolder(dir / "reports");
  struct Name {
    std::string client, main, project, task;
  };
  const std::vector<Name> names = {
      {"Müller Maschinenbau GmbH", "Wartungsvertrag 2025", "Instandhaltung der Produktionsanlagen Halle Nord",
       "Jährliche Sicherheitsprüfung der Förderbänder und Hebebühnen"},
      {"Acme", "Alpha", "Alpha Sub", "Entwurf"},
      {"Schulze & Partner", "Beratung", "Beratung", "Telefonat"},
      {"Stadtwerke Neustadt an der Weinstraße", "Netzausbau Ortsteil Süd", "Tiefbauarbeiten Leitungsgraben",
       "Abstimmung mit dem Tiefbauamt"},
  };
  TOVReportTable rows;
  for (size_t i = 0; i < names.size(); ++i) {
    TOVReportRow row;
    row.client_nr = row.parent_project_nr = row.project_nr = row.todo_nr = Key('E', static_cast<int>(i) + 1);
    row.clientname = names[i].client;
    row.mainprojectname = names[i].main;
    row.projectname = names[i].project;
    row.taskname = names[i].task;
    row.TotalMinutes = 90 + 30 * static_cast<std::int64_t>(i);
    row.Day = {30, 0, 45, 0, 15, 0, static_cast<std::int64_t>(30 * i)};
    rows.push_back(row);
  }
  const TReportFilterCommon filter;
  const TOVReportPrint month = OVReportGroupPrint(TOVReportLayout::Month, ovsmTask, filter, "Monatsauswertung");
  const TOVReportPrint week = OVReportGroupPrint(TOVReportLayout::Week, ovsmProject, filter, "Wochenauswertung");
  struct Export {
    const TOVReportPrint* print;
    TOVReportLayout layout;
    TOVExportType type;
  };
  const std::vector<Export> exports = {
      {&month, TOVReportLayout::Month, etExcelXML}, {&month, TOVReportLayout::Month, etODS},
      {&month, TOVReportLayout::Month, etExcel97},  {&week, TOVReportLayout::Week, etExcelXML},
      {&week, TOVReportLayout::Week, etODS},        {&week, TOVReportLayout::Week, etExcel97},
  };
  std::vector<std::string> files;
  for (const Export& e : exports) {
    auto table = std::make_shared<TOVReportRowSet>(rows, e.layout);
    files.push_back(OVBuildListExport(table, e.print->exportTitle, e.print->exportColumns, true, e.type));
    ASSERT_FALSE(files.back().empty());
  }
  std::string error;
  const std::vector<std::string> pdfs = reporttest::LibreOfficePdfs(files, dir.Path(), error);
  ASSERT_EQ(pdfs.size(), files.size()) << error;
  // OV_KEEP_REPORTS names a folder for a copy to look at by eye.
  if (const char* keep = std::getenv("OV_KEEP_REPORTS"))
    for (size_t f = 0; f < files.size(); ++f)
      for (const std::string& file : {files[f], pdfs[f]})
        std::filesystem::copy_file(file,
                                   std::filesystem::path(keep) /
                                       ("sheet" + std::to_string(f) + std::filesystem::path(file).extension().string()),
                                   std::filesystem::copy_options::overwrite_existing);

  for (size_t f = 0; f < pdfs.size(); ++f) {
    const bool isWeek = exports[f].layout == TOVReportLayout::Week;
    SCOPED_TRACE(std::string(isWeek ? "week " : "month ") + std::filesystem::path(files[f]).extension().string());
    const std::vector<reporttest::PdfWord> words = reporttest::PdfWords(pdfs[f]);
    const auto printed = [&](const std::string& word) {
      return std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.text == word; });
    };
    for (const Name& name : names) {
      std::string text = name.client + " » " + name.main + " » " + name.project;
      if (!isWeek)
        text = name.client + " » " + name.main + (name.main == name.project ? "" : " » " + name.project) + "\n" +
               name.task;
      for (const std::string& word : Words(text)) EXPECT_TRUE(printed(word)) << word << " of " << text;
    }
    for (size_t i = 0; i < words.size(); ++i) {
      for (size_t j = i + 1; j < words.size(); ++j) {
        const auto& a = words[i];
        const auto& b = words[j];
        // pdftotext's boxes are as tall as the font's: the lines of a paragraph overlap a little, lines printed
        // over each other by half or more.
        const double wide = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
        const double high = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
        EXPECT_FALSE(a.page == b.page && wide > 0.5 && high > 0.5 * std::min(a.yMax - a.yMin, b.yMax - b.yMin))
            << a.text << " printed over " << b.text;
      }
    }
    if (isWeek) {
      EXPECT_TRUE(printed("Summe"));
      EXPECT_TRUE(printed("Mo."));
    }
  }
}

}  // namespace
