// The time-record print and export through the real HTTP server and the real login: every outputmode answers
// a file that an independent reader opens (pdftotext, openpyxl, odfpy, the CSV bytes, xlrd) with the rows and
// the total of the same filter as the JSON list, under the file's own content type; the report file is gone
// from the report folder after the answer; the signature picture from the POST body; savetodms files the very
// bytes sent, linked only where the caller may see, and a refused filing leaves neither document nor file. Texts
// with paragraphs, a time record's comment or a client's info, print every line inside their rows.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/base/Text.h"
#include "server/core/OVExportGate.h"
#include "server/reports/OVFuncsFR.h"
#include "server/reports/OVFuncsFRUserFuncs.h"
#include "server/rest/Controller.Times.h"
#include "tests/support/Compression.h"
#include "tests/support/ReportReaders.h"
#include "tests/rest/PrintTestSupport.h"

using namespace resttest;

namespace {

class PrintApi : public PrintServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override {
    return {OVRestController("TTimesController"), OVRestController("TClientsController")};
  }

  void SetUp() override {
    PrintServerTest::SetUp();
    if (IsSkipped()) return;
    GrantDocumentsAdd();  // Anna may file documents too
    // Anna on Alpha: 90, 60 and 45 minutes, one record still running; Bert one record on Alpha.
    auto record = [&](int n, const std::string& user, const char* day, const char* till, int minutes,
                      const char* comment) {
      Exec(*db_,
           "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, comment)"
           " values (:K, :P, :U, :D, :F, :T, :M, :C)",
           {{"K", Key('5', n)},
            {"P", kProjectAlpha},
            {"U", user},
            {"D", std::string(day)},
            {"F", std::string(day) + " 08:00:00"},
            {"T", till ? platform::db::Value(std::string(day) + " " + till)
                       : platform::db::Value::null(platform::db::FieldType::DateTime)},
            {"M", minutes},
            {"C", std::string(comment)}});
    };
    record(1, kAnna, "2025-05-05", "09:30:00", 90, "Entwurf Angebot");
    record(2, kAnna, "2025-05-06", "09:00:00", 60, "Abstimmung \"Kunde\"; Telefon");
    record(3, kAnna, "2025-05-07", "08:45:00", 45, "Test Übergabe");
    record(4, kAnna, "2025-05-08", nullptr, 0, "läuft noch");
    record(5, kBert, "2025-05-05", "09:00:00", 60, "Bert allein");
    anna_ = Login("ANNA", "anna1");
    bert_ = Login("BERT", "bert1");
  }

  // The comments of the finished records of the JSON list of the same filter.
  std::vector<std::string> JsonComments(const std::string& query) {
    const Answer list = Get("/api/times?pagesize=100&" + query, anna_);
    EXPECT_EQ(list.status, 200) << list.body;
    std::vector<std::string> comments;
    for (const auto& record : list.json)
      if (!record["tilltime"].is_null()) comments.push_back(record["comment"].get<std::string>());
    return comments;
  }

  std::string anna_, bert_;
};

TEST_P(PrintApi, EveryOutputModeAnswersAFileWithTheRowsOfTheList) {
  const std::string filter = "project_nr=" + Lower(kProjectAlpha) + "&columns=itemdate,minutesneeded,comment";
  const std::vector<std::string> comments = JsonComments(filter);
  ASSERT_EQ(comments.size(), 3u);  // the running record is not in a print
  for (const auto& c : kFileKinds) {
    SCOPED_TRACE(c.kind);
    const Answer answer = Get("/api/times?outputmode=" + std::to_string(c.mode) + "&showheader=true&" + filter, anna_);
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    EXPECT_EQ(answer.header("Content-Type"), c.contentType);
    ASSERT_EQ(answer.body.substr(0, c.magic.size()), c.magic);
    std::string text;
    if (std::string(c.kind) == "pdf") {
      text = reporttest::PdfText(Keep(answer, ".pdf"));
      EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "Gesamt:")) << text;
      // 90 + 60 + 45 minutes, written as the report function writes them.
      const std::string total =
          TOVFRFunctionsNew::CallMethod("OVMinutesToTimeStringTextual", {std::int64_t{195}, true, false},
                                        OVGetReportSettings().formats)
              .str();
      EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, total)) << total << "\n" << text;
    } else if (std::string(c.kind) == "csv") {
      text = answer.body;
      EXPECT_NE(text.find("\"1,50\""), std::string::npos) << text;  // hours of the 90-minute record
      EXPECT_NE(text.find("\"Abstimmung \"\"Kunde\"\"; Telefon\""), std::string::npos) << text;
    } else {
      text = reporttest::ReadBack(c.kind, Keep(answer, std::string(".") + c.kind)).dump();
      EXPECT_NE(text.find("1.5"), std::string::npos) << text;
      EXPECT_NE(text.find("0.75"), std::string::npos) << text;
    }
    for (const std::string& comment : comments) {
      const std::string shown =
          std::string(c.kind) == "xlsx" || std::string(c.kind) == "ods" || std::string(c.kind) == "xls"
              ? nlohmann::json(comment).dump().substr(1, nlohmann::json(comment).dump().size() - 2)
              : comment;
      if (std::string(c.kind) == "csv") continue;  // quoted forms checked above
      EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, shown)) << comment << "\n" << text;
    }
    EXPECT_EQ(text.find("läuft noch"), std::string::npos);
    EXPECT_EQ(text.find("Bert allein"), std::string::npos);
    EXPECT_TRUE(ReportFolderEmptied());
  }
  // A mode no exporter knows writes nothing: an empty success.
  const Answer unknown = Get("/api/times?outputmode=7&" + filter, anna_);
  EXPECT_EQ(unknown.status, 200);
  EXPECT_TRUE(unknown.body.empty()) << unknown.body;
  EXPECT_TRUE(ReportFolderEmptied());
  // Past the mode's one byte the default applies (the JSON list) instead of wrapping 257 into 1, the PDF.
  const Answer wrapped = Get("/api/times?outputmode=257&" + filter, anna_);
  EXPECT_EQ(wrapped.status, 200);
  EXPECT_TRUE(wrapped.json.is_array()) << wrapped.body.substr(0, 200);
  EXPECT_EQ(wrapped.json.size(), JsonComments(filter).size() + 1)
      << wrapped.body.substr(0, 200);  // and the running one
  const Answer last = Get("/api/times?outputmode=255&" + filter, anna_);
  EXPECT_EQ(last.status, 200);
  EXPECT_TRUE(last.body.empty()) << last.body.substr(0, 200);
}

TEST_P(PrintApi, AnExportBeyondTheExportsAtOnceAnswersBusyWhilePlainListsGoOn) {
  // One export at once and none waiting; the test holds the one slot as a running export would.
  const ExportSlotsForTest oneSlot(1, 0);
  const std::string filter = "project_nr=" + Lower(kProjectAlpha);
  {
    const TOVExportGate::TSlot running = TOVExportGate::Service().Enter();
    for (const char* target : {"/api/times?outputmode=1&", "/api/times?outputmode=4&", "/api/times?outputmode=2&"}) {
      const Answer busy = Get(target + filter, anna_);
      EXPECT_EQ(busy.status, 503) << target << busy.body;
      EXPECT_EQ(busy.header("Retry-After"), "1") << target;
      EXPECT_EQ(busy.json.value("message", ""), "Server busy, please retry later") << busy.body;
    }
    const Answer timesPrint = Call("POST", "/api/times/print?outputmode=1&" + filter, anna_);
    EXPECT_EQ(timesPrint.status, 503) << timesPrint.body;
    EXPECT_EQ(JsonComments(filter).size(), 3u);  // the plain list answers meanwhile
    EXPECT_TRUE(ReportFolderEmptied());
  }
  const Answer csv = Get("/api/times?outputmode=4&" + filter, anna_);
  EXPECT_EQ(csv.status, 200) << csv.body;
  EXPECT_EQ(TOVExportGate::Service().Running(), 0u);
}

TEST_P(PrintApi, AReportThatCannotBeWrittenAnswersAnErrorNotAnEmptySuccess) {
  UseReportFolder(reports_ / "gone");
  std::filesystem::remove_all(reports_ / "gone");
  for (const FileKind& kind : kFileKinds) {
    const Answer answer = Get("/api/times?outputmode=" + std::to_string(kind.mode), anna_);
    EXPECT_EQ(answer.status, 500) << kind.kind << ": " << answer.body.substr(0, 200);
    EXPECT_NE(answer.json.value("message", "").find("The report could not be written"), std::string::npos)
        << kind.kind << ": " << answer.body.substr(0, 200);
  }
}

TEST_P(PrintApi, CsvWritesTextThatASpreadsheetWouldTakeForAFormulaAsText) {
  // Comments as any user may store them; the dates and hours of the same rows are values and stay as they are.
  const std::vector<std::string> comments = {"=1*2",  "+49 30 1234", "-5 Minuten", "@SUM(A1:A9)",
                                             "\tTab", "\rZeile",     "1 = 1",      "ganz normal"};
  int n = 10;
  for (const std::string& comment : comments)
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, comment)"
         " values (:K, :P, :U, '2025-06-02', '2025-06-02 08:00:00', '2025-06-02 09:30:00', 90, :C)",
         {{"K", Key('5', ++n)}, {"P", kProjectAlpha}, {"U", kAnna}, {"C", comment}});
  const Answer answer = Get("/api/times?outputmode=4&daterangefrom=2025-06-01&project_nr=" + Lower(kProjectAlpha) +
                                "&columns=itemdate,minutesneeded,comment&title=%3DTitel&showheader=true",
                            anna_);
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  // Python's csv module reads the file as a spreadsheet program's import would split it.
  const std::string path = Keep(answer, ".csv");
  const reporttest::CommandResult read = reporttest::Run(
      "/usr/bin/python3 -c 'import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
      "encoding=\"utf-8-sig\", newline=\"\"), delimiter=\";\"))))' " +
      reporttest::Quote(path));
  ASSERT_EQ(read.exitCode, 0) << read.output;
  const nlohmann::json rows = nlohmann::json::parse(read.output);
  std::map<std::string, std::vector<std::string>> byComment;  // the comment as stored -> its row
  for (const auto& row : rows) {
    const auto cells = row.get<std::vector<std::string>>();
    for (const std::string& comment : comments)
      if (!cells.empty() && (cells.back() == comment || cells.back() == "'" + comment)) byComment[comment] = cells;
  }
  for (const std::string& comment : comments) {
    SCOPED_TRACE(nlohmann::json(comment).dump());
    ASSERT_EQ(byComment.count(comment), 1u) << rows.dump();
    const auto& cells = byComment[comment];
    const bool formulaLike = std::string("=+-@\t\r").find(comment.front()) != std::string::npos;
    EXPECT_EQ(cells.back(), formulaLike ? "'" + comment : comment);
    EXPECT_EQ(cells[0], "02.06.2025");  // date, start and end times untouched
    EXPECT_EQ(cells[1], "08:00");
    EXPECT_EQ(cells[2], "09:30");
    EXPECT_EQ(cells[3], "1,50");  // hours untouched
  }
  EXPECT_EQ(rows[0][0], "'=Titel");  // a title from the request is text as well
}

TEST_P(PrintApi, ColumnsKeepTheirOrderInsideTheMarginsAndTheTotalSitsUnderItsColumn) {
  // One long record makes the total as wide as a real one: 195 + 246990 minutes = 4119,75 h; it has a place
  // and a comment long enough to wrap in a narrowed column.
  Exec(*db_,
       "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, comment,"
       " location) values (:K, :P, :U, '2025-05-09', '2025-05-09 08:00:00', '2025-05-09 09:00:00', 246990,"
       " 'lang und breit erklärt, was an diesem Tag alles zu tun war', 'Berlin Mitte, Haus 2')",
       {{"K", Key('5', 6)}, {"P", kProjectAlpha}, {"U", kAnna}});
  struct Case {
    std::string columns;
    std::vector<std::string> headings;  // left to right
    int orientation = 0;
  };
  const std::string ten =
      "itemdate,fromtime,tilltime,minutesneeded,minutespause,projectname,comment,location,activity,pricegroup";
  const std::vector<std::string> tenHeadings = {"Datum",   "Von",       "Bis", "Dauer",     "Pause",
                                                "Projekt", "Kommentar", "Ort", "Tätigkeit", "Preisgruppe"};
  const std::vector<Case> cases = {
      {"", {"Datum", "Von", "Bis", "Dauer", "Projekt", "Kommentar"}},
      {"projectname,comment,location,minutesneeded", {"Projekt", "Kommentar", "Ort", "Dauer"}},
      {"itemdate,projectname,minutesneeded,minutespause", {"Datum", "Von", "Bis", "Projekt", "Dauer", "Pause"}},
      {"projectname,minutesneeded,location,comment", {"Projekt", "Dauer", "Ort", "Kommentar"}},
      // More columns than a portrait page holds at the layout's widths; landscape holds them as they are.
      {ten, tenHeadings},
      {ten, tenHeadings, 1},
      {"itemdate,minutesneeded,projectname,comment,location,activity,pricegroup",
       {"Datum", "Von", "Bis", "Dauer", "Projekt", "Kommentar", "Ort", "Tätigkeit", "Preisgruppe"}},
      {"itemdate,minutesneeded,minutespause,state,username,projectname,comment,location,activity,pricegroup",
       {"Datum", "Von", "Bis", "Dauer", "Pause", "Status", "Mitarbeiter", "Projekt", "Kommentar", "Ort", "Tätigkeit",
        "Preisgruppe"}},
  };
  constexpr double kMargin = 10 / 25.4 * 72;  // 10 mm in points
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns + (c.orientation ? " landscape" : ""));
    const Answer answer = Get("/api/times?outputmode=1&project_nr=" + Lower(kProjectAlpha) + "&orientation=" +
                                  std::to_string(c.orientation) + (c.columns.empty() ? "" : "&columns=" + c.columns),
                              anna_);
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    const std::vector<reporttest::PdfWord> words = reporttest::PdfWords(Keep(answer, ".pdf"));
    ASSERT_FALSE(words.empty());
    for (const auto& w : words) {
      EXPECT_GE(w.xMin, kMargin - 0.5) << w.text;
      EXPECT_LE(w.xMax, w.pageWidth - kMargin + 0.5) << w.text;
    }
    // No word is drawn over another: two words whose heights overlap by half lie side by side.
    for (size_t i = 0; i < words.size(); ++i) {
      for (size_t j = i + 1; j < words.size(); ++j) {
        const auto& a = words[i];
        const auto& b = words[j];
        const double common = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
        if (a.page != b.page || common < 0.5 * std::min(a.yMax - a.yMin, b.yMax - b.yMin)) continue;
        EXPECT_TRUE(a.xMax <= b.xMin + 0.5 || b.xMax <= a.xMin + 0.5) << a.text << " over " << b.text;
      }
    }
    // Dates print whole.
    if (c.headings.front() == "Datum") {
      EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const auto& w) { return w.text == "05.05.2025"; }));
      EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const auto& w) { return w.text == "09:30"; }));
    }
    // The headings in the list's order on one line.
    std::vector<const reporttest::PdfWord*> headings;
    for (const std::string& heading : c.headings) {
      const reporttest::PdfWord* found = nullptr;
      for (const auto& w : words) {
        if (w.page == 1 && w.text == heading && (headings.empty() || std::abs(w.yMin - headings[0]->yMin) < 2)) {
          found = &w;
          break;
        }
      }
      ASSERT_NE(found, nullptr) << heading;
      if (!headings.empty()) {
        EXPECT_GT(found->xMin, headings.back()->xMax) << heading << " after " << headings.back()->text;
      }
      headings.push_back(found);
    }
    // The total on the line of "Gesamt:", in one piece, under "Dauer".
    const reporttest::PdfWord* label = nullptr;
    for (const auto& w : words)
      if (w.text == "Gesamt:") label = &w;
    ASSERT_NE(label, nullptr);
    double totalMin = 1e9, totalMax = -1;
    std::string total;
    for (const auto& w : words) {
      if (w.page != label->page || &w == label || std::abs(w.yMin - label->yMin) > 2) continue;
      totalMin = std::min(totalMin, w.xMin);
      totalMax = std::max(totalMax, w.xMax);
      total += (total.empty() ? "" : " ") + w.text;
    }
    EXPECT_EQ(total, "4119,75 h");
    const auto dauer = std::find_if(headings.begin(), headings.end(), [](auto* w) { return w->text == "Dauer"; });
    ASSERT_NE(dauer, headings.end());
    EXPECT_LT(totalMin, (*dauer)->xMax) << total;
    EXPECT_GT(totalMax, (*dauer)->xMin) << total;
  }
}

// Where pdftotext places the words of a printed list, each page on its own: the headings in the list's order,
// the words of the rows below them, and the page's other words.
struct PrintedPage {
  std::vector<const reporttest::PdfWord*> headings;
  std::vector<const reporttest::PdfWord*> rows;
};

std::map<int, PrintedPage> PrintedPages(const std::vector<reporttest::PdfWord>& words,
                                        const std::vector<std::string>& headings) {
  std::map<int, PrintedPage> pages;
  for (const auto& w : words) {
    if (w.text != headings.front()) continue;
    PrintedPage& page = pages[w.page];
    if (!page.headings.empty()) continue;  // the first line that starts with the first heading
    for (const std::string& heading : headings)
      for (const auto& h : words)
        if (h.page == w.page && h.text == heading && std::abs(h.yMin - w.yMin) < 2) page.headings.push_back(&h);
  }
  for (auto& [number, page] : pages) {
    double top = 0, bottom = 1e9;  // between the headings and the totals or the page footer
    for (const auto* h : page.headings) top = std::max(top, h->yMax);
    for (const auto& w : words)
      if (w.page == number && (w.text == "Gesamt:" || w.text == "Druckdatum:")) bottom = std::min(bottom, w.yMin);
    for (const auto& w : words)
      if (w.page == number && w.yMin > top && w.yMax < bottom) page.rows.push_back(&w);
  }
  return pages;
}

// Where each column of a page starts: at its heading, or for the durations (right-aligned under a centred
// heading) where their leftmost text starts.
std::vector<double> ColumnStarts(const PrintedPage& page) {
  const size_t n = page.headings.size();
  std::vector<double> starts;
  for (const auto* h : page.headings) starts.push_back(h->xMin);
  const auto centre = [](const reporttest::PdfWord& w) { return (w.xMin + w.xMax) / 2; };
  for (const auto* w : page.rows) {
    const bool duration =
        w->text == "h" || w->text == "min." || w->text.find_first_not_of("0123456789,") == std::string::npos;
    if (!duration) continue;
    size_t nearest = 0;
    for (size_t k = 0; k < n; ++k)
      if (std::abs(centre(*w) - centre(*page.headings[k])) < std::abs(centre(*w) - centre(*page.headings[nearest])))
        nearest = k;
    if (page.headings[nearest]->text == "Dauer" || page.headings[nearest]->text == "Pause")
      starts[nearest] = std::min(starts[nearest], w->xMin);
  }
  return starts;
}

size_t ColumnOf(const std::vector<double>& starts, const reporttest::PdfWord& w) {
  size_t column = 0;
  while (column + 1 < starts.size() && starts[column + 1] <= w.xMin + 0.5) ++column;
  return column;
}

// Every word of the rows lies inside its column: it starts at or after its column's first text and ends before
// the next column's first text begins (the narrowest text gap of a list is 2 units, 1.5 points); the last
// column ends at the right margin. A word cut off at a column's edge is still found whole by pdftotext and runs
// into the next column there.
void ExpectWordsInsideTheirColumns(const PrintedPage& page, double rightMargin) {
  const std::vector<double> starts = ColumnStarts(page);
  const size_t n = starts.size();
  for (const auto* w : page.rows) {
    const size_t column = ColumnOf(starts, *w);
    const double end = column + 1 < n ? starts[column + 1] - 1.5 : rightMargin;
    EXPECT_LE(w->xMax, end + 0.3) << w->text << " (page " << w->page << ") runs out of the column "
                                  << page.headings[column]->text;
  }
  for (size_t k = 0; k + 1 < n; ++k)
    EXPECT_LE(page.headings[k]->xMax, starts[k + 1] - 1.5)
        << page.headings[k]->text << " runs into " << page.headings[k + 1]->text;
}

// No word is cut off at a column's edge, whatever the number of columns and the orientation: each column is at
// least as wide as its longest word where the page allows, rows stay a few lines tall, and a word wider than any
// column could be breaks with a hyphen instead of losing its end.
TEST_P(PrintApi, NoWordIsCutAtAColumnEdge) {
  const std::vector<std::string> activities = {"Besprechung", "Fehlerbehebung", "Maschinenwartung"};
  const std::vector<std::string> pricegroups = {"Wartungsvertrag", "Nacharbeit"};
  const std::vector<std::string> locations = {"Homeoffice", "Beim Kunden", "Büro"};
  const std::string longWord =
      "Donaudampfschifffahrtsgesellschaftskapitänswitwenrentenversicherungsanspruchsberechtigungsnachweis";
  const std::vector<std::string> comments = {"Abstimmung mit der Kundin", "Telefonat", "Dokumentation erstellt"};
  for (size_t i = 0; i < activities.size(); ++i)
    Exec(*db_, "insert into activities (activity_nr, activityname) values (:K, :N)",
         {{"K", Key('A', static_cast<int>(i) + 1)}, {"N", activities[i]}});
  for (size_t i = 0; i < pricegroups.size(); ++i)
    Exec(*db_, "insert into pricegroups (pricegroup_nr, pricegroupname) values (:K, :N)",
         {{"K", Key('B', static_cast<int>(i) + 1)}, {"N", pricegroups[i]}});
  Exec(*db_, "update projects set projectname = 'Instandhaltung Produktionsanlagen' where project_nr = :P",
       {{"P", kProjectAlpha}});
  Exec(*db_, "delete from times");
  for (int i = 0; i < 40; ++i) {
    const std::string day = "2025-06-" + std::string(i / 4 + 1 < 10 ? "0" : "") + std::to_string(i / 4 + 1);
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded,"
         " minutespause, comment, location, activity_nr, pricegroup_nr, state)"
         " values (:K, :P, :U, :D, :F, :T, :M, :MP, :C, :L, :A, :PG, :S)",
         {{"K", Key('5', 20 + i)},
          {"P", kProjectAlpha},
          {"U", kAnna},
          {"D", day},
          {"F", day + " 08:00:00"},
          {"T", day + " 09:30:00"},
          {"M", 30 + 15 * (i % 6)},
          {"MP", i % 3 == 0 ? 15 : 0},
          {"C", i == 13 ? "Angebot " + longWord + " geprüft" : comments[static_cast<size_t>(i) % comments.size()]},
          {"L", locations[static_cast<size_t>(i) % locations.size()]},
          {"A", Key('A', i % 3 + 1)},
          {"PG", Key('B', i % 2 + 1)},
          {"S", i % 3}});
  }
  struct Case {
    std::string columns;
    std::vector<std::string> headings;
  };
  const std::vector<Case> cases = {
      {"projectname,comment,location,activity", {"Projekt", "Kommentar", "Ort", "Tätigkeit"}},
      {"itemdate,minutesneeded,projectname,comment,location",
       {"Datum", "Von", "Bis", "Dauer", "Projekt", "Kommentar", "Ort"}},
      {"itemdate,fromtime,tilltime,minutesneeded,minutespause,projectname,comment,location,activity,pricegroup",
       {"Datum", "Von", "Bis", "Dauer", "Pause", "Projekt", "Kommentar", "Ort", "Tätigkeit", "Preisgruppe"}},
      {"itemdate,minutesneeded,minutespause,state,username,projectname,comment,location,activity,pricegroup",
       {"Datum", "Von", "Bis", "Dauer", "Pause", "Status", "Mitarbeiter", "Projekt", "Kommentar", "Ort", "Tätigkeit",
        "Preisgruppe"}},
  };
  constexpr double kMargin = 10 / 25.4 * 72;  // 10 mm in points
  for (const Case& c : cases) {
    for (int orientation : {0, 1}) {
      SCOPED_TRACE(std::to_string(c.headings.size()) + " columns, " + (orientation ? "landscape" : "portrait"));
      const Answer answer = Get("/api/times?outputmode=1&orientation=" + std::to_string(orientation) +
                                    "&columns=" + c.columns + "&project_nr=" + Lower(kProjectAlpha),
                                anna_);
      ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
      const std::vector<reporttest::PdfWord> words = reporttest::PdfWords(Keep(answer, ".pdf"));
      const std::map<int, PrintedPage> pages = PrintedPages(words, c.headings);
      ASSERT_FALSE(pages.empty());
      size_t rows = 0;
      std::string comments;  // the comment column's words in reading order
      for (const auto& [number, page] : pages) {
        ASSERT_EQ(page.headings.size(), c.headings.size()) << "page " << number;
        ExpectWordsInsideTheirColumns(page, page.headings.front()->pageWidth - kMargin);
        // Rows stay a few lines tall: each row starts with its project's client, "Acme".
        std::vector<const reporttest::PdfWord*> starts;
        for (const auto* w : page.rows)
          if (w->text == "Acme") starts.push_back(w);
        rows += starts.size();
        for (size_t r = 0; r + 1 < starts.size(); ++r) {
          const bool longComment = std::any_of(page.rows.begin(), page.rows.end(), [&](const auto* w) {
            return w->yMin > starts[r]->yMin - 1 && w->yMin < starts[r + 1]->yMin - 1 && w->text == "Angebot";
          });
          const double lineHeight = starts[r]->yMax - starts[r]->yMin;
          if (!longComment) {
            EXPECT_LE(starts[r + 1]->yMin - starts[r]->yMin, 3.5 * lineHeight) << "a row of page " << number;
          }
        }
        const std::vector<double> columnStarts = ColumnStarts(page);
        std::vector<const reporttest::PdfWord*> column;
        for (const auto* w : page.rows)
          if (page.headings[ColumnOf(columnStarts, *w)]->text == "Kommentar") column.push_back(w);
        std::stable_sort(column.begin(), column.end(), [](const auto* a, const auto* b) {
          return a->yMin + 1 < b->yMin || (std::abs(a->yMin - b->yMin) <= 1 && a->xMin < b->xMin);
        });
        for (const auto* w : column) comments += w->text + " ";
      }
      EXPECT_EQ(rows, 40u);
      // The word too long for any column is printed in pieces, one line after another (the hyphens pango adds
      // are not text); every other word in one piece.
      EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(comments, "Angebot" + longWord + "geprüft")) << comments;
      std::vector<std::string> whole = {"Instandhaltung", "Produktionsanlagen", "Abstimmung", "Dokumentation"};
      if (c.columns.find("location") != std::string::npos) whole.insert(whole.end(), {"Homeoffice", "Kunden"});
      if (c.columns.find("activity") != std::string::npos)
        whole.insert(whole.end(), activities.begin(), activities.end());
      if (c.columns.find("pricegroup") != std::string::npos)
        whole.insert(whole.end(), pricegroups.begin(), pricegroups.end());
      for (const std::string& word : whole)
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.text == word; }))
            << word << " is not printed in one piece";
    }
  }
}

// The totals of a list stay inside their columns, at the font of the rows, with at least a blank's width between
// them: a total of thousands of hours beside a pause total in a list of ten columns, portrait and landscape.
TEST_P(PrintApi, TotalsStayInsideTheirColumnsAtTheFontOfTheRows) {
  Exec(*db_, "delete from times");
  for (int i = 0; i < 3; ++i)
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded,"
         " minutespause, comment, location) values (:K, :P, :U, '2025-06-02', '2025-06-02 08:00:00',"
         " '2025-06-02 09:30:00', :M, :MP, 'Wartung', 'Büro')",
         {{"K", Key('5', 60 + i)},
          {"P", kProjectAlpha},
          {"U", kAnna},
          {"M", i == 0 ? 998240 : 90},
          {"MP", 25 * (i % 2)}});
  const std::vector<std::string> headings = {"Datum",   "Von",       "Bis", "Dauer",     "Pause",
                                             "Projekt", "Kommentar", "Ort", "Tätigkeit", "Preisgruppe"};
  constexpr double kMargin = 10 / 25.4 * 72;  // 10 mm in points
  for (int orientation : {0, 1}) {
    SCOPED_TRACE(orientation ? "landscape" : "portrait");
    const Answer answer = Get("/api/times?outputmode=1&orientation=" + std::to_string(orientation) +
                                  "&columns=itemdate,fromtime,tilltime,minutesneeded,minutespause,projectname,"
                                  "comment,location,activity,pricegroup&project_nr=" +
                                  Lower(kProjectAlpha),
                              anna_);
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    const std::vector<reporttest::PdfWord> words = reporttest::PdfWords(Keep(answer, ".pdf"));
    const std::map<int, PrintedPage> pages = PrintedPages(words, headings);
    ASSERT_EQ(pages.size(), 1u);
    const PrintedPage& page = pages.begin()->second;
    ASSERT_EQ(page.headings.size(), headings.size());
    const auto label = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "Gesamt:"; });
    ASSERT_NE(label, words.end());
    // The totals' lines: from the line of "Gesamt:" down to the page footer.
    std::vector<const reporttest::PdfWord*> totals;
    for (const auto& w : words)
      if (w.page == label->page && &w != &*label && w.yMin > label->yMin - 2 && w.yMin < label->yMax + 30 &&
          w.text != "Druckdatum:")
        totals.push_back(&w);
    std::string text;
    for (const auto* w : totals) text += w->text + " ";
    EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "16640,33h")) << text;
    EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, "25min.")) << text;

    const std::vector<double> starts = ColumnStarts(page);
    const size_t n = starts.size();
    // Totals are right-aligned and may be wider than the rows' texts: their centre tells their column.
    const auto columnOf = [&](const reporttest::PdfWord& w) {
      size_t column = 0;
      while (column + 1 < n && starts[column + 1] <= (w.xMin + w.xMax) / 2) ++column;
      return column;
    };
    const auto row = std::find_if(page.rows.begin(), page.rows.end(), [](const auto* w) { return w->text == "1,50"; });
    ASSERT_NE(row, page.rows.end());
    const double rowHeight = (*row)->yMax - (*row)->yMin;
    // A blank of the list's font (Liberation Sans) is 0.278 of its size; pdftotext's boxes are 1.117 sizes high.
    const double blank = rowHeight / 1.117 * 0.278;
    for (const auto* w : totals) {
      SCOPED_TRACE(w->text);
      EXPECT_NEAR(w->yMax - w->yMin, rowHeight, 0.3);  // the rows' font
      const size_t column = columnOf(*w);
      ASSERT_TRUE(headings[column] == "Dauer" || headings[column] == "Pause") << headings[column];
      const double end = column + 1 < n ? starts[column + 1] : page.headings[0]->pageWidth - kMargin;
      EXPECT_LE(w->xMax, end - blank + 0.3) << "runs out of " << headings[column];
      double previousEnd = page.headings[column - 1]->xMax;  // the texts of the column to the left
      for (const auto* r : page.rows)
        if (ColumnOf(starts, *r) == column - 1) previousEnd = std::max(previousEnd, r->xMax);
      EXPECT_GE(w->xMin, previousEnd) << "runs into " << headings[column - 1];
      for (const auto* other : totals) {
        if (columnOf(*other) == column || std::abs(other->yMin - w->yMin) > 2) continue;
        EXPECT_TRUE(other->xMin >= w->xMax + blank - 0.1 || other->xMax <= w->xMin - blank + 0.1)
            << w->text << " runs into " << other->text;
      }
    }
    EXPECT_NEAR(label->yMax - label->yMin, rowHeight, 0.3);  // "Gesamt:" beside them alike
  }
}

// Comments taller than a page, one of 10,000 characters and one of a million, print whole: every sentence once and
// in order, each comment continuing over the following pages inside its column; nothing of them lies in the page
// footer or below the bottom margin, and every page keeps its column headings and its footer.
TEST_P(PrintApi, ACommentTallerThanAPageContinuesOnTheFollowingPagesInsideItsColumn) {
  // Numbered sentences up to `characters` characters ("ü" is one character, two bytes), and how many.
  const auto comment = [](size_t characters) {
    std::string text;
    size_t length = 0;
    int count = 0;
    for (;;) {
      const std::string sentence = "Besprechung Punkt für Punkt " + std::to_string(count + 1) + ". ";
      if (length + sentence.size() - 1 > characters) return std::pair{text, count};
      text += sentence;
      length += sentence.size() - 1;
      ++count;
    }
  };
  const auto [shortComment, shortCount] = comment(10000);
  const auto [longComment, longCount] = comment(1000000);
  int n = 70;
  for (const std::string* text : {&shortComment, &longComment}) {
    const std::string day = "2025-06-0" + std::to_string(n - 68);
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, comment)"
         " values (:K, :P, :U, :D, :F, :T, 60, :C)",
         {{"K", Key('5', n++)},
          {"P", kProjectAlpha},
          {"U", kAnna},
          {"D", day},
          {"F", day + " 08:00:00"},
          {"T", day + " 09:00:00"},
          {"C", *text}});
  }
  const Answer answer =
      Get("/api/times?outputmode=1&daterange=9&daterangefrom=2025-06-01&daterangetill=2025-06-30", anna_);
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  const std::string path = Keep(answer, ".pdf");
  const int pages = reporttest::PdfPages(path);
  ASSERT_GT(pages, longCount / 100);
  std::vector<std::vector<reporttest::PdfWord>> byPage(static_cast<size_t>(pages) + 1);
  for (auto& w : reporttest::PdfWords(path)) byPage[static_cast<size_t>(w.page)].push_back(std::move(w));

  // The sentences' numbers in reading order: those of the first record, then those of the second.
  std::vector<int> numbers, expected;
  for (int i = 1; i <= shortCount; ++i) expected.push_back(i);
  for (int i = 1; i <= longCount; ++i) expected.push_back(i);
  constexpr double kMargin = 10 / 25.4 * 72;  // 10 mm in points
  const std::vector<std::string> headings = {"Datum", "Von", "Bis", "Dauer", "Projekt", "Kommentar"};
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const std::vector<reporttest::PdfWord>& words = byPage[static_cast<size_t>(p)];
    // The footer: the print date and "page / pages" on one line, above the bottom margin; all else above it.
    const auto date = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "Druckdatum:"; });
    ASSERT_NE(date, words.end());
    std::string footer;
    for (const auto& w : words) {
      if (std::abs(w.yMin - date->yMin) < 2) {
        footer += w.text + " ";
        EXPECT_LE(w.yMax, w.pageHeight - kMargin + 0.5) << w.text;
      } else {
        EXPECT_LT(w.yMax, date->yMin) << w.text << " lies in the footer or below it";
      }
      if (w.text.size() > 1 && w.text.back() == '.' && w.text.find_first_not_of("0123456789") == w.text.size() - 1)
        numbers.push_back(std::atoi(w.text.c_str()));
    }
    EXPECT_NE(footer.find(" " + std::to_string(p) + " / " + std::to_string(pages) + " "), std::string::npos) << footer;
    const std::map<int, PrintedPage> printed = PrintedPages(words, headings);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed.begin()->second.headings.size(), headings.size());
    ExpectWordsInsideTheirColumns(printed.begin()->second, date->pageWidth - kMargin);
  }
  ASSERT_EQ(numbers.size(), expected.size());
  const auto differ = std::mismatch(numbers.begin(), numbers.end(), expected.begin());
  EXPECT_EQ(differ.first, numbers.end()) << "sentence " << (differ.second - expected.begin()) << " reads "
                                         << *differ.first << " instead of " << *differ.second;
  EXPECT_TRUE(ReportFolderEmptied());
}

// The words of a text as a reader finds them: split at blanks, line and paragraph breaks (U+2028 among them).
std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const bool lineSeparator = text.compare(i, 3, "\u2028") == 0;
    if (text[i] == ' ' || text[i] == '\r' || text[i] == '\n' || lineSeparator) {
      if (!words.back().empty()) words.emplace_back();
      if (lineSeparator) i += 2;
    } else {
      words.back() += text[i];
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Comments and client infos with paragraphs print whole inside their rows: every line once and in order, below the
// row's start, above the next row's first text (where the next row's shading begins), above the page footer and
// the bottom margin; a row taller than a page continues so on the following pages. Blank lines anywhere, CR LF, CR
// alone, U+2028, a line set in the fallback font, rows of 600 paragraphs and of a million characters.
TEST_P(PrintApi, TextsWithParagraphsPrintEveryLineInsideTheirRow) {
  // "Absatz 01 Text", ... (three digits from a hundred paragraphs on: "Absatz001 Zeile"), joined by `between`.
  const auto paragraphs = [](int count, const std::string& word, const std::string& between) {
    const int digits = count >= 100 ? 3 : 2;
    std::string text;
    for (int i = 1; i <= count; ++i) {
      const std::string number = std::to_string(i);
      text += (i > 1 ? between : "") + "Absatz" + (digits == 3 ? "" : " ") +
              std::string(static_cast<size_t>(digits) - number.size(), '0') + number + " " + word;
    }
    return text;
  };
  // Numbered sentences in paragraphs of twenty, a million characters ("ü" is one character, two bytes).
  std::string million;
  for (size_t characters = 0, i = 1; characters < 1000000 - 40; ++i) {
    const std::string sentence = "Besprechung Punkt für Punkt " + std::to_string(i) + (i % 20 ? ". " : ".\r\n\r\n");
    million += sentence;
    characters += sentence.size() - 1;
  }
  struct Case {
    std::string name, text;
    int orientation = 0;
    bool client = false;  // the text is a client's info in the clients list, else a time record's comment
  };
  const std::vector<Case> cases = {
      {"three paragraphs", paragraphs(3, "Text", "\r\n\r\n")},
      {"six paragraphs", paragraphs(6, "Text", "\r\n\r\n")},
      {"blank lines first", "\n\n\nAbsatz 01 Text"},
      {"blank lines last", paragraphs(2, "Text", "\r\n\r\n") + "\r\n\r\n\r\n"},
      {"CR alone", paragraphs(4, "Text", "\r\r")},
      {"U+2028", paragraphs(4, "Text", "\u2028\u2028")},
      {"a line in the fallback font", "Absatz 01 Text\r\n\r\n\u2602 Absatz 02 \u2602\r\n\r\nAbsatz 03 Text"},
      {"600 paragraphs", paragraphs(600, "Zeile", "\r\n\r\n")},
      {"600 paragraphs landscape", paragraphs(600, "Zeile", "\r\n\r\n"), 1},
      {"a client's info", paragraphs(6, "Info", "\r\n\r\n"), 0, true},
      {"a million characters", million},
  };
  const std::string admin = Login("ADMIN", "admin1");
  constexpr double kMargin = 10 / 25.4 * 72;  // 10 mm in points
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    // The text's row and a next row; the first column (a date, a client's name) tells where each row starts.
    std::string target, rowKey;
    std::vector<std::string> headings;
    if (c.client) {
      Exec(*db_, "insert into clients (client_nr, clientname, clientid, active, info) values (:C, :N, 99, 1, :I)",
           {{"C", Key('C', 50)}, {"N", "Absatzkunde"}, {"I", c.text}});
      target = "/api/clients?outputmode=1&visibility=2";
      rowKey = "Absatzkunde";  // before Acme and Beta
      headings = {"Name", "Nummer"};
    } else {
      const std::string day[2] = {"2025-07-" + std::to_string(10 + 2 * n), "2025-07-" + std::to_string(11 + 2 * n)};
      for (int d : {0, 1})
        Exec(*db_,
             "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, comment)"
             " values (:K, :P, :U, :D, :F, :T, 60, :C)",
             {{"K", Key('5', 100 + static_cast<int>(2 * n) + d)},
              {"P", kProjectAlpha},
              {"U", kAnna},
              {"D", day[d]},
              {"F", day[d] + " 08:00:00"},
              {"T", day[d] + " 09:00:00"},
              {"C", d == 0 ? c.text : std::string("Umsetzung")}});
      target = "/api/times?outputmode=1&daterange=9&daterangefrom=" + day[0] + "&daterangetill=" + day[1] +
               "&orientation=" + std::to_string(c.orientation);
      rowKey = day[0].substr(8, 2) + "." + day[0].substr(5, 2) + "." + day[0].substr(0, 4);
      headings = {"Datum", "Von"};
    }
    const Answer answer = Get(target, c.client ? admin : anna_);
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    const std::string path = Keep(answer, ".pdf");
    std::vector<std::vector<reporttest::PdfWord>> byPage(static_cast<size_t>(reporttest::PdfPages(path)) + 1);
    for (auto& w : reporttest::PdfWords(path)) byPage.at(static_cast<size_t>(w.page)).push_back(std::move(w));

    const std::vector<std::string> expected = WordsOf(c.text);
    const std::set<std::string> vocabulary(expected.begin(), expected.end());
    std::vector<std::string> read;  // the text's words in reading order
    bool started = false;
    for (size_t page = 1; page < byPage.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      const std::vector<reporttest::PdfWord>& words = byPage[page];
      const reporttest::PdfWord *footer = nullptr, *first = nullptr, *second = nullptr, *comment = nullptr;
      for (const auto& w : words) {
        if (w.text == "Druckdatum:") footer = &w;
        if (w.text == headings[0] && (!first || w.yMin < first->yMin)) first = &w;
      }
      ASSERT_NE(footer, nullptr);
      ASSERT_NE(first, nullptr);
      for (const auto& w : words) {
        if (std::abs(w.yMin - first->yMin) >= 2) continue;
        if (w.text == headings[1]) second = &w;
        if (w.text == "Kommentar") comment = &w;
      }
      ASSERT_NE(second, nullptr);
      ASSERT_NE(comment, nullptr);
      // Where the row starts on this page (below the headings once it continues), and where the next row's first
      // text begins: the next text of the first column, the totals or the footer.
      double top = first->yMax;
      for (const auto& w : words)
        if (!started && w.text == rowKey && w.xMax < second->xMin) {
          started = true;
          top = w.yMin - 0.5;
        }
      if (!started) continue;
      double next = footer->yMin;
      for (const auto& w : words)
        if (w.yMin > top + 1.5 && w.yMax < footer->yMin && (w.xMax < second->xMin || w.text == "Gesamt:"))
          next = std::min(next, w.yMin);
      std::string outside;
      for (const auto& w : words) {
        if (w.xMin < comment->xMin - 0.5 || w.yMin <= first->yMax || !vocabulary.count(w.text)) continue;
        read.push_back(w.text);
        if (w.yMin < top || w.yMax > next + 0.01 || w.yMax > w.pageHeight - kMargin + 0.5)
          outside += w.text + " (" + std::to_string(w.yMin) + " to " + std::to_string(w.yMax) + ") ";
      }
      EXPECT_TRUE(outside.empty()) << "outside the row, from " << top << " to " << next << ": "
                                   << outside.substr(0, 600);
    }
    EXPECT_TRUE(started) << rowKey;
    EXPECT_EQ(read.size(), expected.size());
    const auto differ = std::mismatch(read.begin(), read.end(), expected.begin(), expected.end());
    EXPECT_TRUE(differ.first == read.end() && differ.second == expected.end())
        << "word " << (differ.first - read.begin()) << " reads "
        << (differ.first == read.end() ? std::string("nothing") : *differ.first) << " instead of "
        << (differ.second == expected.end() ? std::string("nothing") : *differ.second);
    EXPECT_TRUE(ReportFolderEmptied());
    if (c.client) Exec(*db_, "delete from clients where client_nr = :C", {{"C", Key('C', 50)}});
  }
}

TEST_P(PrintApi, PostedSignatureIsPrintedAndABadOneRefused) {
  const std::string target = "/api/times/print?outputmode=1&showsignaturefield=true&project_nr=" + Lower(kProjectAlpha);
  const Answer signed_ = Call("POST", target, anna_, kSignature);
  ASSERT_EQ(signed_.status, 200) << signed_.body.substr(0, 300);
  EXPECT_EQ(signed_.header("Content-Type"), "application/pdf");
  const std::string images = reporttest::Run("pdfimages -list " + reporttest::Quote(Keep(signed_, ".pdf"))).output;
  EXPECT_NE(images.find("image"), std::string::npos) << images;
  const Answer unsigned_ = Get("/api/times?outputmode=1&project_nr=" + Lower(kProjectAlpha), anna_);
  const std::string none = reporttest::Run("pdfimages -list " + reporttest::Quote(Keep(unsigned_, ".pdf"))).output;
  EXPECT_EQ(none.find("image"), std::string::npos) << none;

  const Answer bad = Call("POST", target, anna_, "data:image/png;base64,bm90IGEgcGljdHVyZQ==");
  EXPECT_EQ(bad.status, 400) << bad.body;
  EXPECT_TRUE(ReportFolderEmptied());
}

TEST_P(PrintApi, ASignatureLabelInTheIniPrintsTheSignatureRowWithoutTheRequestsSwitch) {
  const std::string target = "/api/times?outputmode=1&showheader=true&project_nr=" + Lower(kProjectAlpha);
  const std::string line(32, '_');
  const std::string plain = reporttest::PdfText(Keep(Get(target, anna_), ".pdf"));
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(plain, "Projekt:")) << plain;
  EXPECT_EQ(plain.find(line), std::string::npos) << plain;

  TOVReportSettings settings;
  settings.reportFolder = reports_.string();
  settings.readReportOption = [](const std::string& key, const std::string& defaultValue) {
    return key == "ReportHeader_Signature" ? std::string("Abgenommen:") : defaultValue;
  };
  OVSetReportSettings(std::move(settings));
  const Answer answer = Get(target, anna_);
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  const std::string text = reporttest::PdfText(Keep(answer, ".pdf"));
  const size_t label = text.find("Abgenommen:");
  ASSERT_NE(label, std::string::npos) << text;
  EXPECT_NE(text.find(line, label), std::string::npos) << text;
  EXPECT_TRUE(ReportFolderEmptied());
}

TEST_P(PrintApi, SaveToDmsFilesTheBytesSentAndRemovesTheFileEvenWhenFilingFails) {
  const Answer answer =
      Get("/api/times?outputmode=1&savetodms=true&title=Mai&project_nr=" + Lower(kProjectAlpha), anna_);
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
  ASSERT_EQ(answer.body.substr(0, 4), "%PDF");
  const auto document = db_->open(
      "select d.document_nr, d.title, d.filesize, d.type, d.filecontent, d.creator_nr,"
      " dp.project_nr, dp.client_nr from documents d, documentprojects dp"
      " where dp.document_nr = d.document_nr");
  ASSERT_EQ(document.recordCount(), 1);
  EXPECT_EQ(document.value("title").asText(), "Mai");
  EXPECT_EQ(document.value("type").asInt(), 1);
  EXPECT_EQ(document.value("creator_nr").asText(), kAnna);
  EXPECT_EQ(document.value("filesize").asInt(), static_cast<std::int64_t>(answer.body.size()));
  EXPECT_TRUE(ovtest::Inflate(std::string(document.value("filecontent").bytes())) == answer.body);
  EXPECT_TRUE(platform::equalsNoCase(document.value("project_nr").asText(), kProjectAlpha));
  EXPECT_EQ(document.value("client_nr").asText(), kClientAcme);
  EXPECT_TRUE(ReportFolderEmptied());

  // Bert (same rights) is not assigned to the project: the report is not filed there, and neither row nor
  // file stays.
  const Answer refused =
      Get("/api/times?outputmode=1&savetodms=true&visibility=0&project_nr=" + Lower(kProjectNoAccount), bert_);
  EXPECT_EQ(refused.status, 500) << refused.body;
  EXPECT_NE(refused.body.find("No access to project"), std::string::npos) << refused.body;
  EXPECT_EQ(db_->open("select count(*) from documents").value(0).asInt(), 1);
  EXPECT_TRUE(ReportFolderEmptied());
}

OV_INSTANTIATE_BACKENDS(PrintApi);

// The limits of the file formats, on one database only: they lie in the formats, and the rows that pass one are
// many.
class PrintApiFormatLimits : public PrintApi {};

TEST_P(PrintApiFormatLimits, AnXlsOfMoreRowsThanASheetHoldsAnswersTheLimitAndTheFormatsThatHoldMore) {
  // 65,536 records more (Anna's, on Alpha): with the title and heading rows more than an XLS sheet holds.
  Exec(*db_,
       "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, comment)"
       " select {fn CONCAT('xls-', CAST(n.i AS CHAR(10)))}, :P, :U, :D, :F, :T, 15, 'Zeile'"
       " from (with recursive numbers(i) as (select 1 union all select i + 1 from numbers where i < 65536)"
       " select i from numbers) n",
       {{"P", kProjectAlpha},
        {"U", kAnna},
        {"D", std::string("2025-06-02")},
        {"F", std::string("2025-06-02 08:00:00")},
        {"T", std::string("2025-06-02 08:15:00")}});
  const Answer xls = Get("/api/times?outputmode=5&pagesize=0&columns=itemdate,comment", anna_);
  EXPECT_EQ(xls.status, 422) << xls.body.substr(0, 200);
  EXPECT_EQ(xls.json.value("statuscode", 0), 422) << xls.body.substr(0, 200);
  const std::string message = xls.json.value("message", "");
  for (const char* named : {"65536", "XLSX", "ODS", "CSV"})
    EXPECT_NE(message.find(named), std::string::npos) << named << " in " << message;
  EXPECT_TRUE(ReportFolderEmptied());
  // The service answers the next request as ever.
  const Answer list = Get("/api/times?pagesize=5", anna_);
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.json.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrintApiFormatLimits, ::testing::Values(ovdbtest::Backend::SQLite),
                         ovdbtest::backendParamName);

}  // namespace
