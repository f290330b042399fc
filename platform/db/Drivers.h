#pragma once
// Internal: the driver factories behind connect().

#include <memory>
#include <string>

#include "platform/db/Connection.h"

namespace platform::db::detail {

std::unique_ptr<Connection> openSqlite(const ConnectionDefinition& definition);
std::unique_ptr<Connection> openMariaDb(const ConnectionDefinition& definition);
std::unique_ptr<Connection> openOdbc(const ConnectionDefinition& definition);
// The ODBC connection string of an MSSQL definition (its "ConnectionString" option when it has one). "Encrypt"
// and "MARS" set to Yes ask the driver for an encrypted session and for several active result sets.
std::string odbcConnectionString(const ConnectionDefinition& definition);

}  // namespace platform::db::detail
