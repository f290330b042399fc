// Creating a database of the time-recording product: its schema with the seed rows, and the demo data that
// lets the service run on a fresh machine (two logins, clients, projects, tasks and two years of time records).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Schema.h"
#include "platform/base/Calendar.h"

namespace platform::db {
class Connection;
}

namespace schema {

Dialect DialectOf(const platform::db::Connection& connection);

// Creates every table and index and inserts the seed rows. With `replace`, existing tables of the schema are
// dropped first. SQLite runs it as one transaction; the servers commit DDL statement by statement.
void CreateSchema(platform::db::Connection& connection, bool replace);

struct DemoLogin {
  std::string shortName;
  std::string password;
  std::string description;
};

struct DemoSummary {
  std::vector<DemoLogin> logins;
  int users = 0;
  int clients = 0;
  int projects = 0;
  int tasks = 0;
  std::int64_t timeRecords = 0;
  std::int64_t totalMinutes = 0;
};

// Fixed keys of the demo rows that tests and documentation refer to.
inline constexpr const char* kDemoAdminUserNr = "{0A1D2C3B-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
inline constexpr const char* kDemoUserNr = "{D3E0D3E0-1B2C-4D5E-8F60-718293A4B5C6}";
inline constexpr const char* kDemoWorkgroupNr = "{6B1E2F3A-4C5D-4E6F-8A7B-9C0D1E2F3A4B}";
inline constexpr const char* kDemoTimeRecordingGroupNr = "{7C2F3A4B-5D6E-4F70-9B8C-0D1E2F3A4B5C}";

// The rights of the "Zeiterfassung" user group that plain demo users belong to: what a time-recording user
// usually holds (time records, the projects and tasks they work on, notes, reports).
const std::vector<std::string>& DemoTimeRecordingRights();

// Fills a database made by CreateSchema with the demo data, in one transaction with prepared statements.
// Time records cover the two years before `today` (working days only) and are the same for the same day.
// The minute totals of projects, tasks and user assignments equal the sums of their time records.
// `scale` above 1 makes the team that many times as large (colleagues without a login, who book like the
// others), and so the time records: a database of a larger team for benchmarks.
DemoSummary CreateDemoData(platform::db::Connection& connection, TCivilDate today, int scale = 1);

}  // namespace schema
