#include "server/core/OVLoginPermit.h"

#include <cctype>
#include <chrono>
#include <map>
#include <mutex>

#include "platform/base/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlText.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TPermit {
  TOVLoginPermit permit;
  Clock::time_point asked;
};

std::mutex gLock;
// Keys in upper case: tokens and rows may spell the same GUID in either case.
std::map<std::string, TPermit> gPermits;
// Counts the forgets: an answer read while one happened may be older than the change, so it is not kept.
std::uint64_t gForgets = 0;

TOVLoginPermit AskDatabase(platform::db::Connection& connection, const std::string& userNr) {
  const platform::db::Query row = connection.open(
      "select loginmode, active, admin, securitylevel, password from users where user_nr = :USER_NR"
      " and storniert is null",
      {{"USER_NR", userNr}});
  if (row.eof()) return {};
  // The login's own reading of the row: only admin = 1 is an administrator (NULL reads as 0).
  return TOVLoginPermit{OVLoginAllowed(row.value(0).asInt(), row.value(1).asInt()), row.value(2).asInt() == 1,
                        row.value(3).asInt(), row.value(4).asText()};
}

}  // namespace

TOVLoginPermit OVLoginPermitOf(const std::string& userNr,
                               const std::function<std::shared_ptr<platform::db::Connection>()>& connect) {
  const std::string key = platform::upperAscii(userNr);
  const Clock::time_point now = Clock::now();
  std::uint64_t forgets = 0;
  {
    std::lock_guard lock(gLock);
    const auto found = gPermits.find(key);
    if (found != gPermits.end() && now - found->second.asked < std::chrono::seconds(kOVLoginPermitSeconds))
      return found->second.permit;
    forgets = gForgets;
  }
  // Asked outside the lock: one slow database answer must not hold up the other users' requests.
  const std::shared_ptr<platform::db::Connection> connection = connect();
  const TOVLoginPermit permit = AskDatabase(*connection, userNr);
  std::lock_guard lock(gLock);
  if (forgets == gForgets) gPermits[key] = TPermit{permit, now};
  return permit;
}

void OVForgetLoginPermit(const std::string& userNr) {
  std::lock_guard lock(gLock);
  ++gForgets;
  if (userNr.empty())
    gPermits.clear();
  else
    gPermits.erase(platform::upperAscii(userNr));
}
