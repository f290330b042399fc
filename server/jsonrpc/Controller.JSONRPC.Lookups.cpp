// The start page's numbers, the caller's password change and the name look-ups: thin adapters over the user
// statistics, users and name look-up services. None of them checks a right; the look-ups answer empty
// objects for keys the caller cannot see.
#include "platform/web/Router.h"
#include "server/domain/Service.NameLookups.h"
#include "server/domain/Service.Users.h"
#include "server/domain/Service.UserStatistics.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

namespace {

// The answers are 32-bit integers; counts and sums beyond that range are clamped rather than wrapped.
int Clamp(std::int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

}  // namespace

// The user key is taken and ignored: the totals are the same for every caller and every key.
TRpcJson TJSONRPCController::GetUserTotals(const std::string& /*user_nr*/) {
  return Service<TUserStatisticsService>().Totals();
}
int TJSONRPCController::GetUserClientCount() { return Clamp(Service<TUserStatisticsService>().ClientCount()); }
int TJSONRPCController::GetUserProjectCount() { return Clamp(Service<TUserStatisticsService>().ProjectCount()); }
int TJSONRPCController::GetUserTaskCount() { return Clamp(Service<TUserStatisticsService>().TaskCount()); }
int TJSONRPCController::GetUserTotalminutesToday() {
  return Clamp(Service<TUserStatisticsService>().TotalMinutes(TUserStatisticsService::TPeriod::Today));
}
int TJSONRPCController::GetUserTotalminutesThisWeek() {
  return Clamp(Service<TUserStatisticsService>().TotalMinutes(TUserStatisticsService::TPeriod::ThisWeek));
}
int TJSONRPCController::GetUserTotalminutesThisMonth() {
  return Clamp(Service<TUserStatisticsService>().TotalMinutes(TUserStatisticsService::TPeriod::ThisMonth));
}

// The clients send both passwords URL-encoded.
std::string TJSONRPCController::UserSetPasswordCurrentUser(const std::string& password_new,
                                                           const std::string& password_old) {
  const std::string user_nr = Service<TUsersService>().ChangeOwnPassword(platform::web::QueryDecode(password_new),
                                                                         platform::web::QueryDecode(password_old));
  return JsonText({{"user_nr", user_nr}});
}

TRpcJson TJSONRPCController::GetClientname(const std::string& client_nr) {
  return Service<TNameLookupsService>().Clientname(client_nr);
}
TRpcJson TJSONRPCController::GetProjectname(const std::string& project_nr) {
  return Service<TNameLookupsService>().Projectname(project_nr);
}
TRpcJson TJSONRPCController::GetTaskname(const std::string& todo_nr) {
  return Service<TNameLookupsService>().Taskname(todo_nr);
}
TRpcJson TJSONRPCController::GetUsername(const std::string& user_nr) {
  return Service<TNameLookupsService>().Username(user_nr);
}
