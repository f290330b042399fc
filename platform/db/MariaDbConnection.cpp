#include "platform/db/Drivers.h"
#include "platform/db/Error.h"

namespace platform::db::detail {

std::unique_ptr<Connection> openMariaDb(const ConnectionDefinition&) { throw DbError("MySQL driver not available"); }

}  // namespace platform::db::detail
