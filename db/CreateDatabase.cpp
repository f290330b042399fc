// ovcreatedb: creates the schema of the time-recording database and, on request, the demo data.
//
//   ovcreatedb --driver SQLITE --database <file> [--demo [--scale <n>]] [--replace]
//   ovcreatedb --driver MYSQL --database <name> [--server <host>] [--port <n>] [--socket <path>]
//              [--user <name>] [--password <text>] [--demo [--scale <n>]] [--replace]
//   ovcreatedb --print-schema SQLITE|MYSQL|MSSQL
//
// --scale n makes the demo team, and so its time records, n times as large (for benchmarks).
//
// The MySQL password may also come from the environment variable OV_DB_PASSWORD, which keeps it out of the
// process list. A MySQL database that does not exist yet is created.
#include <sys/stat.h>
#include <algorithm>
#include <ctime>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "db/DatabaseSetup.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/SqliteFile.h"

namespace {

int Usage(const char* message) {
  if (message != nullptr) std::cerr << "ovcreatedb: " << message << "\n";
  std::cerr << "usage: ovcreatedb --driver SQLITE --database <file> [--demo [--scale <n>]] [--replace]\n"
               "       ovcreatedb --driver MYSQL --database <name> [--server <host>] [--port <n>] [--socket <path>]\n"
               "                  [--user <name>] [--password <text>] [--demo [--scale <n>]] [--replace]\n"
               "       ovcreatedb --print-schema SQLITE|MYSQL|MSSQL\n";
  return 2;
}

// Today's date on this machine's clock and time zone: the demo data ends the day before.
TCivilDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return TCivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

int main(int argc, char** argv) {
  // The file holds password hashes: for its owner and group only.
  ::umask(::umask(0) | 027);
  std::map<std::string, std::string> options;
  bool demo = false;
  bool replace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo") {
      demo = true;
    } else if (arg == "--replace") {
      replace = true;
    } else if (arg == "--help" || arg == "-h") {
      return Usage(nullptr);
    } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      options[arg.substr(2)] = argv[++i];
    } else {
      return Usage(("unexpected argument: " + arg).c_str());
    }
  }

  int scale = 1;
  if (options.count("scale") != 0) {
    const std::string& text = options["scale"];
    if (!demo || text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) || std::stoi(text) < 1)
      return Usage("--scale goes with --demo and needs a whole number from 1 to 9999");
    scale = std::stoi(text);
  }

  try {
    if (options.count("print-schema") != 0) {
      std::cout << schema::SchemaScript(schema::DialectFromName(options["print-schema"]));
      return 0;
    }
    if (options.count("driver") == 0 || options.count("database") == 0)
      return Usage("--driver and --database are needed");

    platform::db::ConnectionDefinition definition;
    definition.name = "OVCREATEDB";
    definition.driver = options["driver"];
    definition.database = options["database"];
    definition.createDatabase = true;
    const schema::Dialect dialect = schema::DialectFromName(definition.driver);
    if (dialect == schema::Dialect::MSSQL)
      return Usage("SQL Server databases are created from db/sql/schema.mssql.sql (see db/README.md)");
    if (dialect == schema::Dialect::SQLite) {
      const std::filesystem::path file(definition.database);
      if (std::filesystem::exists(file) && !replace) {
        std::cerr << "ovcreatedb: " << file.string() << " exists; use --replace to build it anew\n";
        return 1;
      }
      if (replace) {
        // A program that has the database open would go on writing into the removed file.
        if (platform::db::SqliteDatabaseInUse(file)) {
          std::cerr << "ovcreatedb: " << file.string()
                    << " is open in another program (a running service?); stop it first, then build it anew\n";
          return 1;
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + suffix);
      }
      if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    } else {
      definition.server = options.count("server") != 0 ? options["server"] : "127.0.0.1";
      if (options.count("port") != 0) definition.port = std::stoi(options["port"]);
      definition.user = options.count("user") != 0 ? options["user"] : "root";
      if (options.count("password") != 0) {
        definition.password = options["password"];
      } else if (const char* fromEnvironment = std::getenv("OV_DB_PASSWORD")) {
        definition.password = fromEnvironment;
      }
      if (options.count("socket") != 0) definition.options["Socket"] = options["socket"];
      // A missing database is created; its name goes into the text, so only plain names are accepted.
      const std::string& name = definition.database;
      if (name.empty() ||
          !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
        return Usage("the MySQL database name may hold only letters, digits and '_'");
      platform::db::ConnectionDefinition server = definition;
      server.database.clear();
      platform::db::connect(server)->execute("CREATE DATABASE IF NOT EXISTS `" + name +
                                             "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    }

    std::unique_ptr<platform::db::Connection> connection = platform::db::connect(definition);
    schema::CreateSchema(*connection, replace);
    std::cout << "Schema created (" << schema::DialectName(dialect) << ", patch level " << schema::kSchemaPatchLevel
              << ").\n";
    if (demo) {
      const schema::DemoSummary summary = schema::CreateDemoData(*connection, LocalToday(), scale);
      std::cout << "Demo data: " << summary.users << " users, " << summary.clients << " clients, " << summary.projects
                << " projects, " << summary.tasks << " tasks, " << summary.timeRecords << " time records ("
                << summary.totalMinutes / 60 << " hours).\n";
      std::cout << "Logins:\n";
      for (const schema::DemoLogin& login : summary.logins)
        std::cout << "  " << login.shortName << " / " << login.password << "  (" << login.description << ")\n";
    }
    return 0;
  } catch (const platform::db::DbError& e) {
    std::cerr << "ovcreatedb: database error: " << e.what() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "ovcreatedb: " << e.what() << "\n";
  }
  return 1;
}
