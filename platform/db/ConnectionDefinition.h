#pragma once
// What it takes to open a connection: driver, server, database, credentials and pool size.

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace platform::db {

struct ConnectionDefinition {
  std::string name;      // e.g. "OVCONNECTION"
  std::string driver;    // "SQLITE", "MYSQL" or "MSSQL" (any case); empty or other: opening fails clearly
  std::string database;  // database name; for SQLITE the file path
  // SQLITE: a missing file is made (an empty database). Only a program that builds a database asks for it
  // (ovcreatedb, tests); everywhere else a file missing at its name is an error, never a new empty database.
  bool createDatabase = false;
  std::string server;    // host name or address; MSSQL may be "host\instance"
  int port = 0;          // 0: the driver's default (3306 for MySQL, 1433 for MSSQL)
  std::string user;
  std::string password;
  int poolSize = 50;                                // most physical connections at once
  std::chrono::milliseconds acquireTimeout{30000};  // wait for a free connection, then DbError
  // MySQL: the longest a session waits to connect, to send a request or for the server's next packet. A
  // session that runs into it is broken (the pool drops it); no request can hang on a silent server.
  std::chrono::seconds networkTimeout{30};
  // Further driver options, by name (case as written):
  //   "Socket"        MySQL: Unix socket path instead of TCP
  //   "ODBCDriver"    MSSQL: ODBC driver name (default "FreeTDS")
  //   "ConnectionString" MSSQL: complete ODBC connection string, replaces the generated one
  //   "Dialect"       MSSQL: "MYSQL" when the ODBC data source is a MariaDB server (used by the tests)
  //   "BusyTimeout"   SQLITE: milliseconds to wait for a lock (default 10000)
  //   "ForeignKeys"   SQLITE: "true"/"false" (default false: the schema does not declare its joins as keys)
  //   "TDSVersion"    MSSQL: default "7.4"
  std::map<std::string, std::string> options;

  // Builds a definition from a parameter list of "Key=Value" lines (or "; "-separated), keys
  // case-insensitive: DriverID, Database, Server, User_Name, Password, Port, Pool_MaximumItems,
  // NetworkTimeout (seconds, at least 1), and any other key as an option. "Pooled" and "OSAuthent" are
  // accepted and ignored.
  static ConnectionDefinition fromParameters(std::string name, std::string_view parameters);

  // Sets networkTimeout; a value below 1 second leaves it as it is.
  void setNetworkTimeout(int seconds);

  // The option's value, or `fallback`.
  std::string option(std::string_view key, std::string fallback = {}) const;
};

}  // namespace platform::db
