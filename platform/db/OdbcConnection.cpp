#include "platform/db/Drivers.h"
#include "platform/db/Error.h"

namespace platform::db::detail {

std::unique_ptr<Connection> openOdbc(const ConnectionDefinition&) { throw DbError("ODBC driver not available"); }

}  // namespace platform::db::detail
