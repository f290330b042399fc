// The year, week, month and totals reports on the demo database (two years of time records) on SQLite and,
// when OV_TEST_MARIADB_* name a server (tests/mariadb.sh start), on MariaDB: the median time of each report's
// service call (the JSON answer's data work) over several runs, as the administrator (every record visible).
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
#include "server/domain/Service.ReportMonth.h"
#include "server/domain/Service.ReportTotals.h"
#include "server/domain/Service.ReportWeek.h"
#include "server/domain/Service.ReportYear.h"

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

void Run(const std::string& label, const std::string& name, int runs) {
  TdmMain dm(name);
  platform::web::WebContext context;
  auto& user = context.loggedUser();
  user.customData["ovuser_nr"] = schema::kDemoAdminUserNr;
  user.customData["ovisadmin"] = "1";
  user.customData["ovsecuritylevel"] = "0";
  const int year = OVToday().year() - 1;
  auto report = [&](const char* what, const std::function<std::size_t()>& body) {
    std::size_t rows = 0;
    const double ms = MedianMs(runs, [&] { rows = body(); });
    std::printf("%-8s %-34s %8.1f ms  %6zu rows\n", label.c_str(), what, ms, rows);
  };
  report("year (JSON data)", [&] {
    TReportYearService s(&dm);
    s.SetContext(&context);
    TReportYearFilterParams f;
    f.visibility = ovvmAll;
    f.year = year;
    return static_cast<std::size_t>(s.GetAll("", "", f).recordCount());
  });
  for (TOVSumUpMode mode : {ovsmProject, ovsmTask, ovsmUser}) {
    const std::string m = std::to_string(static_cast<int>(mode));
    report(("week, mode " + m).c_str(), [&] {
      TReportWeekService s(&dm);
      s.SetContext(&context);
      TReportWeekFilterParams f;
      f.visibility = ovvmAll;
      f.year = year;
      f.week = 20;
      return s.GetAll("", "", mode, f).size();
    });
    report(("month, mode " + m).c_str(), [&] {
      TReportMonthService s(&dm);
      s.SetContext(&context);
      TReportMonthFilterParams f;
      f.visibility = ovvmAll;
      f.year = year;
      f.month = 5;
      return s.GetAll("", "", mode, f).size();
    });
  }
  for (TOVSumUpMode mode : {ovsmProject, ovsmTask, ovsmDay, ovsmWeek, ovsmMonth, ovsmYear}) {
    report(("totals, all records, mode " + std::to_string(static_cast<int>(mode))).c_str(), [&] {
      TReportTotalsService s(&dm);
      s.SetContext(&context);
      TReportTotalsFilterParams f;
      f.visibility = ovvmAll;
      return s.GetAll("totalminutes", "desc", mode, f).size();
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ov_time_report_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::pair<std::string, platform::db::ConnectionDefinition>> backends;
  platform::db::ConnectionDefinition sqlite;
  sqlite.name = "BENCH_SQLITE";
  sqlite.driver = "SQLITE";
  sqlite.database = (dir / "demo.sqlite").string();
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
  for (auto& [label, definition] : backends) {
    auto connection = platform::db::connect(definition);
    schema::CreateSchema(*connection, true);
    const schema::DemoSummary summary = schema::CreateDemoData(*connection, OVToday());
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
  std::printf("PDF output of these reports is not built yet: no PDF figures.\n");
  return 0;
}
