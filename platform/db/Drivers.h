#pragma once
// Internal: the driver factories behind connect().

#include <memory>

#include "platform/db/Connection.h"

namespace platform::db::detail {

std::unique_ptr<Connection> openSqlite(const ConnectionDefinition& definition);
std::unique_ptr<Connection> openMariaDb(const ConnectionDefinition& definition);
std::unique_ptr<Connection> openOdbc(const ConnectionDefinition& definition);

}  // namespace platform::db::detail
