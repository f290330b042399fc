// The year, week, month and totals reports on the demo database (two years of time records) on SQLite and,
// when OV_TEST_MARIADB_* name a server (tests/mariadb.sh start), on MariaDB: the median time of each report's
// service call (the JSON answer's data work) and of the same with its PDF written, over several runs, as the
// administrator (every record visible).
// Run: build/bench/bench/time_report_bench [runs]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/DatabaseSetup.h"
#include "platform/db/ConnectionPool.h"
#include "platform/web/WebContext.h"
#include "server/core/OVDataModule.h"
#include "server/domain/Service.NameLookups.h"
#include "server/domain/Service.ReportMonth.h"
#include "server/domain/Service.ReportTotals.h"
#include "server/domain/Service.ReportWeek.h"
#include "server/domain/Service.ReportYear.h"
#include "server/reports/OVFuncsFR.h"
#include "server/reports/OVReportPrint.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

double MedianMs(int runs, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// A report's filter as the administrator asks for it (every record visible).
template <class Filter>
Filter AllRecords() {
  Filter f;
  f.visibility = ovvmAll;
  return f;
}

void Run(const std::string& label, const std::string& name, int runs) {
  TdmMain dm(name);
  platform::web::WebContext context;
  auto& user = context.loggedUser();
  user.customData["ovuser_nr"] = schema::kDemoAdminUserNr;
  user.customData["ovisadmin"] = "1";
  user.customData["ovsecuritylevel"] = "0";
  const int year = OVToday().year() - 1;
  // The JSON answer's data work alone, then the same with the PDF written (and removed).
  auto report = [&](const std::string& what, const std::function<std::size_t()>& json,
                    const std::function<std::string()>& pdf) {
    std::size_t rows = 0;
    const double jsonMs = MedianMs(runs, [&] { rows = json(); });
    const double pdfMs = MedianMs(runs, [&] {
      const std::string file = pdf();
      if (file.empty()) std::fprintf(stderr, "%s: no PDF written\n", what.c_str());
      std::filesystem::remove(file);
    });
    std::printf("%-8s %-34s %8.1f ms  %8.1f ms  %6zu rows\n", label.c_str(), what.c_str(), jsonMs, pdfMs, rows);
  };
  auto service = [&](auto& s) -> auto& {
    s.SetContext(&context);
    return s;
  };
  TNameLookupsService lookups(&dm);
  service(lookups);
  auto yearFilter = [&] {
    auto f = AllRecords<TReportYearFilterParams>();
    f.year = year;
    return f;
  };
  report(
      "year",
      [&] {
        TReportYearService s(&dm);
        return static_cast<std::size_t>(service(s).GetAll("", "", yearFilter()).recordCount());
      },
      [&] {
        TReportYearService s(&dm);
        const auto f = yearFilter();
        return OVBuildReportPDF(lookups, f, OVReportYearRows(service(s).GetAll("", "", f)), OVReportYearPrint());
      });
  // A grouped report: its rows, and its PDF in the layout of `kind`.
  auto grouped = [&](const std::string& what, TOVReportLayout kind, TOVSumUpMode mode, auto table) {
    report(
        what, [&] { return table(mode).first.size(); },
        [&] {
          auto [rows, filter] = table(mode);
          return OVBuildReportPDF(lookups, filter, std::make_shared<TOVReportRowSet>(std::move(rows), kind),
                                  OVReportGroupPrint(kind, mode, filter, "Auswertung"));
        });
  };
  for (TOVSumUpMode mode : {ovsmProject, ovsmTask, ovsmUser}) {
    const std::string m = std::to_string(static_cast<int>(mode));
    grouped("week, mode " + m, TOVReportLayout::Week, mode, [&](TOVSumUpMode mode) {
      TReportWeekService s(&dm);
      auto f = AllRecords<TReportWeekFilterParams>();
      f.year = year;
      f.week = 20;
      auto rows = service(s).GetAll("", "", mode, f);
      return std::make_pair(std::move(rows), f);
    });
    grouped("month, mode " + m, TOVReportLayout::Month, mode, [&](TOVSumUpMode mode) {
      TReportMonthService s(&dm);
      auto f = AllRecords<TReportMonthFilterParams>();
      f.year = year;
      f.month = 5;
      auto rows = service(s).GetAll("", "", mode, f);
      return std::make_pair(std::move(rows), f);
    });
  }
  for (TOVSumUpMode mode : {ovsmProject, ovsmTask, ovsmUser, ovsmDay, ovsmWeek, ovsmMonth, ovsmYear}) {
    grouped("totals, all records, mode " + std::to_string(static_cast<int>(mode)), TOVReportLayout::Totals, mode,
            [&](TOVSumUpMode mode) {
              TReportTotalsService s(&dm);
              auto f = AllRecords<TReportTotalsFilterParams>();
              auto rows = service(s).GetAll("totalminutes", "desc", mode, f);
              return std::make_pair(std::move(rows), f);
            });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ov_time_report_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TOVReportSettings reportSettings;
  reportSettings.reportFolder = dir.string();
  OVSetReportSettings(std::move(reportSettings));
  std::printf("%-8s %-34s %11s  %11s\n", "", "report", "JSON data", "PDF");
  std::vector<std::pair<std::string, platform::db::ConnectionDefinition>> backends;
  platform::db::ConnectionDefinition sqlite;
  sqlite.name = "BENCH_SQLITE";
  sqlite.driver = "SQLITE";
  sqlite.database = (dir / "demo.sqlite").string();
  sqlite.createDatabase = true;
  backends.emplace_back("SQLite", sqlite);
  std::string mariaDbName;
  if (!Env("OV_TEST_MARIADB_USER").empty()) {
    platform::db::ConnectionDefinition admin;
    admin.name = "BENCH_ADMIN";
    admin.driver = "MYSQL";
    admin.server = Env("OV_TEST_MARIADB_HOST");
    admin.port = std::atoi(Env("OV_TEST_MARIADB_PORT").c_str());
    admin.user = Env("OV_TEST_MARIADB_USER");
    admin.password = Env("OV_TEST_MARIADB_PASSWORD");
    if (!Env("OV_TEST_MARIADB_SOCKET").empty()) admin.options["Socket"] = Env("OV_TEST_MARIADB_SOCKET");
    mariaDbName = "ov_report_bench_" + std::to_string(::getpid());
    platform::db::connect(admin)->execute("CREATE DATABASE " + mariaDbName + " CHARACTER SET utf8mb4");
    platform::db::ConnectionDefinition maria = admin;
    maria.name = "BENCH_MARIADB";
    maria.database = mariaDbName;
    backends.emplace_back("MariaDB", maria);
  }
  const TDateTime::Parts today = OVToday().parts();
  for (auto& [label, definition] : backends) {
    auto connection = platform::db::connect(definition);
    schema::CreateSchema(*connection, true);
    const schema::DemoSummary summary =
        schema::CreateDemoData(*connection, TCivilDate{today.year, today.month, today.day});
    std::printf("%s: %lld time records\n", label.c_str(), static_cast<long long>(summary.timeRecords));
    platform::db::ConnectionPool::instance().addDefinition(definition);
    Run(label, definition.name, runs);
  }
  if (!mariaDbName.empty()) {
    platform::db::ConnectionDefinition admin = backends.back().second;
    admin.database.clear();
    platform::db::connect(admin)->execute("DROP DATABASE " + mariaDbName);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
