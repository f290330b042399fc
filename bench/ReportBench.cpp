// Builds a time-record list report as the controllers do and writes it in each format, each run in a child
// process of its own so that its peak resident memory is its alone. Prints seconds (wall and CPU), peak MB and, where
// LibreOffice (soffice) is installed, the ratio to LibreOffice converting the same rows from CSV. "pdf" is the
// report engine's PDF of a list whose columns fit the page; "list" and "list10" are the time-record list as
// its controller prints it (its columns sized to their texts), with the default columns and with ten; "bigcomment"
// is that default list with one more record whose comment has 1,000,000 characters (printed whole, over some
// hundred pages), shown beside the list without it.
// Run: report_bench [rows...] [csv|pdf|list|list10|bigcomment|xlsx|ods|xls...] [nooffice] [keep]
// keep: the written files stay (their folder is printed), to be looked at.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/Layout.h"
#include "server/reports/OVFuncsFR.h"
#include "server/reports/OVTimesPrint.h"

using namespace platform::report;

namespace {

// The rows of a list, and one more whose comment has `longComment` characters when it is above 0.
std::shared_ptr<MemoryRowSet> Rows(size_t n, size_t longComment = 0) {
  auto rows = std::make_shared<MemoryRowSet>(
      std::vector<std::pair<std::string, FieldType>>{{"ItemDate", FieldType::Date},
                                                     {"FromTime", FieldType::DateTime},
                                                     {"TillTime", FieldType::DateTime},
                                                     {"MinutesNeeded", FieldType::Integer},
                                                     {"MinutesPause", FieldType::Integer},
                                                     {"ClientName", FieldType::Text},
                                                     {"MainProjectName", FieldType::Text},
                                                     {"ProjectName", FieldType::Text},
                                                     {"Comment", FieldType::Text},
                                                     {"Location", FieldType::Text},
                                                     {"ActivityName", FieldType::Text},
                                                     {"PricegroupName", FieldType::Text}});
  static const char* const kLocations[] = {"Büro", "Homeoffice", "Beim Kunden"};
  static const char* const kActivities[] = {"Besprechung", "Fehlerbehebung", "Entwicklung", "Maschinenwartung"};
  static const char* const kPricegroups[] = {"Standard", "Wartungsvertrag", "Nacharbeit"};
  for (size_t i = 0; i < n; ++i) {
    double day = EncodeDate(2021, 1, 1) + static_cast<double>(i / 20 % 3000);
    rows->addRow({DateTime{day}, DateTime{day + EncodeTime(8, 0, 0)}, DateTime{day + EncodeTime(9, 30, 0)},
                  int64_t(15 + 15 * (i % 8)), int64_t(i % 4 == 0 ? 15 : 0), "Kunde " + std::to_string(i % 40), "",
                  "Projekt " + std::to_string(i % 300), "Tätigkeit Nummer " + std::to_string(i) + " mit Überprüfung",
                  kLocations[i % 3], kActivities[i % 4], kPricegroups[i % 3]});
  }
  if (longComment > 0) {
    std::string comment;
    size_t characters = 0;
    while (characters < longComment) {
      comment += "Besprechung Punkt f\xC3\xBCr Punkt. ";
      characters += 29;
    }
    for (; characters > longComment; --characters) {  // the last characters, which are plain ASCII
      comment.pop_back();
    }
    const double day = EncodeDate(2021, 1, 1);
    rows->addRow({DateTime{day}, DateTime{day + EncodeTime(8, 0, 0)}, DateTime{day + EncodeTime(9, 30, 0)}, int64_t(60),
                  int64_t(0), "Kunde 1", "", "Projekt 1", comment, kLocations[0], kActivities[0], kPricegroups[0]});
  }
  return rows;
}

// The widest time-record list a portrait page is asked to hold.
constexpr const char* kTenColumns =
    "itemdate,fromtime,tilltime,minutesneeded,minutespause,projectname,comment,location,activity,pricegroup";

// The time-record list as its controller prints it, with the columns of "columns".
std::string TimesListPdf(std::shared_ptr<const RowSet> rows, const std::string& columns) {
  TTimesServiceFilterParams filter;
  filter.columns = columns;
  TOVPrintHeader header;
  header.title = "Zeitstempel";
  header.username = "Max Mustermann";
  header.showheader = true;
  header.summary = true;
  return OVBuildListPDF(std::move(rows), header, OVTimesPrintColumns(filter));
}

std::unique_ptr<Report> ListReport(std::shared_ptr<const RowSet> rows) {
  auto report =
      CreateListReport(rows, "Zeitstempel", "", "", "Max Mustermann", "", "", "", true, 0, false, "", "", "", "", "");
  Page* page = GetReportPage(*report);
  Band* header = AddColumnHeaderBand(*page, -1, 1);
  Band* master = AddMasterDataBand(*report, *page, "sqlquery", "", 7, 0.5, rows, "MasterData");
  master->stretch = true;
  master->onBeforePrint = "MasterDataOnBeforePrint";
  Band* summary = AddReportSummaryBand(*page, 0.6);
  AddSummaryMemo(*summary, "Gesamt:", HAlign::Left, 0, 0, 0, BandAlign::Left, 10, "", kFontBold, 10, false);
  double left = 0;
  auto column = [&](const char* heading, double width, const std::string& cell, const std::string& format,
                    BandAlign align, int gap) {
    AddColumnHeaderMemo(*header, heading, HAlign::Left, width, left, align, gap, kFrameTop | kFrameBottom, false);
    Memo* m = AddDataMemo(*master, cell, HAlign::Left, width, left / kUnitsPerCm, align, gap, format, 0, false, 0);
    m->onBeforePrint = "MemoOnBeforePrint";
    left += width * kUnitsPerCm;
  };
  column("Datum", 2.3, "[<sqlquery.\"itemdate\">]", "dd.mm.yyyy", BandAlign::Left, 10);
  column("Von", 1.2, "[<sqlquery.\"fromtime\">]", "hh:nn", BandAlign::Left, 10);
  column("Bis", 1.2, "[<sqlquery.\"tilltime\">]", "hh:nn", BandAlign::Left, 10);
  column("Dauer", 1.5, "[OVMinutesToTimeStringTextual(<sqlquery.\"minutesneeded\">,true,false)]", "", BandAlign::Left,
         2);
  AddSummaryMemo(*summary, "[OVMinutesToTimeStringTextual(SUM(<sqlquery.\"minutesneeded\">,MasterData,1),true,false)]",
                 HAlign::Right, 1.5, 0, 6.2, BandAlign::None, 2, "", kFontBold, 10, false);
  column("Projekt", 2.3,
         "[OVBuildProjectname(<sqlquery.\"clientname\">, <sqlquery.\"mainprojectname\">, <sqlquery.\"projectname\">, "
         "'', 0, '')]",
         "", BandAlign::Client, 10);
  column("Kommentar", 6.0, "[<sqlquery.\"comment\">]", "", BandAlign::Right, 10);
  AdjustReportBandMemos(*report, 0, 1.0);
  std::string script;
  BuildReportScript("", GetAlternateRowColor(*report), false, true, false, "", script);
  report->script = "procedure MasterDataOnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\nend;\r\n" + script;
  return report;
}

std::unique_ptr<Report> ExportReport(std::shared_ptr<const RowSet> rows) {
  auto report = CreateExportReport(rows, "Zeitstempel");
  Page* page = GetReportPage(*report);
  Band* header = AddColumnHeaderBand(*page, -1, 1);
  Band* master = AddMasterDataBand(*report, *page, "sqlquery", "", 7, 0.65, rows, "MasterData");
  double left = 0;
  auto column = [&](const char* heading, double width, const std::string& cell, const std::string& format) {
    AddColumnHeaderMemo(*header, heading, HAlign::Left, width, left * kUnitsPerCm, BandAlign::None, 0, 12, false);
    AddDataMemo(*master, cell, HAlign::Left, width, left, BandAlign::None, 0, format, 0, false, 0);
    left += width;
  };
  column("Datum", 2.3, "[<sqlquery.\"itemdate\">]", "dd.mm.yyyy");
  column("Von", 1.2, "[<sqlquery.\"fromtime\">]", "hh:nn");
  column("Bis", 1.2, "[<sqlquery.\"tilltime\">]", "hh:nn");
  column("Dauer", 2.0, "[<sqlquery.\"minutesneeded\">/60]", "%.2f");
  column("Projekt", 9.0,
         "[OVBuildProjectname(<sqlquery.\"clientname\">, <sqlquery.\"mainprojectname\">, <sqlquery.\"projectname\">, "
         "'', 0, '')]",
         "");
  column("Kommentar", 9.0, "[<sqlquery.\"comment\">]", "");
  return report;
}

struct Result {
  double seconds = -1;
  double cpuSeconds = -1;  // user and system time: steadier than the wall clock on a busy machine
  double peakMb = 0;
  std::string file;
};

// Runs fn in a child process; reports its time and peak RSS.
template <class F>
Result InChild(F fn) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    auto start = std::chrono::steady_clock::now();
    std::string file = fn();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::string line =
        std::to_string(s) + " " + std::to_string(cpu) + " " + std::to_string(ru.ru_maxrss / 1024.0) + " " + file;
    if (write(fds[1], line.data(), line.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Result r;
  if (n > 0) {
    buf[n] = 0;
    char file[3000] = "";
    std::sscanf(buf, "%lf %lf %lf %2999s", &r.seconds, &r.cpuSeconds, &r.peakMb, file);
    r.file = file;
  }
  return r;
}

bool HaveLibreOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

double LibreOfficeSeconds(const std::string& csv, const char* filter, const std::filesystem::path& out) {
  std::string cmd = "soffice --headless --norestore --infilter=CSV:59,34,76,1 --convert-to " + std::string(filter) +
                    " --outdir '" + out.string() + "' '" + csv + "' >/dev/null 2>&1";
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments: row counts and format names (all formats when none is named); "nooffice" leaves LibreOffice out.
  std::vector<size_t> sizes;
  std::vector<std::string> only;
  bool skipOffice = false, keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "nooffice")
      skipOffice = true;
    else if (a == "keep")
      keep = true;
    else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos)
      sizes.push_back(std::stoul(a));
    else
      only.push_back(a);
  }
  if (sizes.empty()) sizes = {19742, 100000};  // the demo list and a large one
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("report-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  TOVReportSettings settings;
  settings.reportFolder = dir.string();
  OVSetReportSettings(settings);
  InitialiseReportEngine();
  const bool office = !skipOffice && HaveLibreOffice();
  if (!office && !skipOffice) std::printf("note: LibreOffice (soffice) is not installed; no comparison is made\n");
  // bigcomment: the list without the record in the LibreOffice column, the ratio to it in the ratio column.
  std::printf("%-10s %8s %10s %10s %10s %12s %8s\n", "format", "rows", "seconds", "cpu s", "peak MB", "LibreOffice",
              "ratio");
  struct Format {
    const char* name;
    // -1: PDF; -2 and -3: the time-record list as its controller prints it, default and ten columns; -4: the
    // default list with the one record of a 1,000,000-character comment more
    int type;
    const char* filter;
  } formats[] = {
      {"csv", kOVExportCSV, nullptr},
      {"pdf", -1, "pdf"},
      {"list", -2, nullptr},
      {"list10", -3, nullptr},
      {"bigcomment", -4, nullptr},
      {"xlsx", kOVExportXLSX, "xlsx"},
      {"ods", kOVExportODS, "ods"},
      {"xls", kOVExportXLS, "xls:\"MS Excel 97\""}};  // CSV first: the others compare with LibreOffice converting it
  for (size_t n : sizes) {
    std::string csvFile;
    double listSeconds = -1;  // the default list of these rows, once measured
    for (const Format& f : formats) {
      // CSV always runs: LibreOffice converts it for the comparison.
      if (!only.empty() && f.type != kOVExportCSV && std::find(only.begin(), only.end(), f.name) == only.end())
        continue;
      if (f.type == kOVExportXLS && n > 65535) {
        std::printf("%-10s %8zu %10s %10s %10s %12s %8s\n", f.name, n, "-", "-", "-", "-", "(over the XLS row limit)");
        continue;
      }
      // The big comment is set against the same list without it.
      if (f.type == -4 && listSeconds < 0) listSeconds = InChild([&] { return TimesListPdf(Rows(n), ""); }).seconds;
      Result r = InChild([&] {
        auto rows = Rows(n, f.type == -4 ? 1000000 : 0);
        std::string file;
        if (f.type <= -2) {
          file = TimesListPdf(rows, f.type == -3 ? kTenColumns : "");
        } else if (f.type < 0) {
          auto report = ListReport(rows);
          ExportReportToPDF(*report, file);
        } else {
          auto report = ExportReport(rows);
          ExportReportToFile(*report, f.type, file);
        }
        return file;
      });
      if (f.type == kOVExportCSV) csvFile = r.file;
      if (f.type == -2) listSeconds = r.seconds;
      std::string lo = "-", ratio = "-";
      if (f.type == -4 && listSeconds > 0) {
        char b[64];
        std::snprintf(b, sizeof b, "list %.2f", listSeconds);
        lo = b;
        std::snprintf(b, sizeof b, "%.2f", r.seconds / listSeconds);
        ratio = b;
      }
      if (office && f.filter && !csvFile.empty()) {
        double s = LibreOfficeSeconds(csvFile, f.filter, dir / "lo");
        if (s > 0) {
          char b[32];
          std::snprintf(b, sizeof b, "%.2f", s);
          lo = b;
          std::snprintf(b, sizeof b, "%.2f", r.seconds / s);
          ratio = b;
        }
      }
      std::printf("%-10s %8zu %10.2f %10.2f %10.1f %12s %8s\n", f.name, n, r.seconds, r.cpuSeconds, r.peakMb,
                  lo.c_str(), ratio.c_str());
      std::fflush(stdout);
    }
  }
  if (keep)
    std::printf("files kept in %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
