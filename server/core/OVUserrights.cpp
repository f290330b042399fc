#include "server/core/OVUserrights.h"

#include <stdexcept>

#include "platform/base/Text.h"
#include "platform/db/Params.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "server/core/OVFuncs.h"

namespace {

// A count statement whose first field is above 0. A database error is raised again with the failing
// statement after an empty line, the form every count check of the service reports.
bool CountPositive(platform::db::Connection& connection, const std::string& sql, const platform::db::Params& params) {
  try {
    platform::db::Query query = connection.open(sql, params);
    if (query.fieldCount() == 0) throw std::runtime_error("OVDBOpenSqlCheckCount: No counter field found: " + sql);
    return !query.eof() && query.value(0).asInt() > 0;
  } catch (const platform::db::DbError& e) {
    // Keeps the server's error code: a deadlock here must still reach the retry of the enclosing transaction.
    throw platform::db::DbError(std::string(e.what()) + "\r\n\r\n" + sql, e.sql(), e.code(), e.sqlState());
  }
}

std::string CallerOr(const platform::web::WebContext* context, std::string_view userNr) {
  if (!userNr.empty()) return std::string(userNr);
  return OVGetUserNr(context);
}

template <class Rights>
TOVRightList ToRightList(const Rights& rights) {
  TOVRightList list;
  list.reserve(rights.size());
  for (const auto& right : rights) list.emplace_back(right);
  return list;
}

}  // namespace

std::string_view ImpliedUserright(std::string_view right) {
  for (const auto& pair : ImpliedUserrights) {
    if (platform::equalsNoCase(pair.asked, right)) return pair.impliedBy;
  }
  return {};
}

void AddRightCondition(TOVRightCondition& condition, std::string_view right) {
  if (right.empty()) return;
  auto addTest = [&condition](std::string_view value) {
    std::string name = "RIGHT" + std::to_string(condition.names.size());
    if (!condition.text.empty()) condition.text += " or ";
    condition.text += "ugr.right_nr = :" + name;
    condition.names.push_back(std::move(name));
    condition.values.emplace_back(value);
  };
  addTest(right);
  if (auto implied = ImpliedUserright(right); !implied.empty()) addTest(implied);
}

bool CheckUserright(platform::db::Connection& connection, const platform::web::WebContext* context,
                    std::string_view right, std::string_view userNr, bool raise) {
  if (OVIsAdmin(context)) return true;
  if (right.empty()) throw std::runtime_error("CheckUserright: Right_nr missing");
  const std::string user = CallerOr(context, userNr);
  const bool granted = CountPositive(connection,
                                     "select count(*) from usergrouprights ugr "
                                     "inner join userusergroups uug on uug.usergroup_nr = ugr.usergroup_nr "
                                     "where ugr.storniert is null and uug.storniert is null "
                                     "and ugr.right_nr = :RIGHT_NR and uug.user_nr = :USER_NR",
                                     {{"RIGHT_NR", std::string(right)}, {"USER_NR", user}});
  if (!granted && raise) {
    throw EServiceRefused(std::string(UserrightsDeniedMessage) + " right_nr: " + std::string(right));
  }
  return granted;
}

bool CheckUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                     const TOVRightList& rights, std::string_view userNr, bool raise) {
  if (OVIsAdmin(context)) return true;
  const std::string user = CallerOr(context, userNr);

  TOVRightCondition condition;
  for (const auto& right : rights) AddRightCondition(condition, right);

  platform::db::Params params{{"USER_NR", user}};
  std::string sql =
      "select count(*) from usergrouprights ugr "
      "inner join userusergroups uug on uug.usergroup_nr = ugr.usergroup_nr "
      "inner join users u on u.user_nr = uug.user_nr "
      "where ugr.storniert is null and uug.storniert is null and u.storniert is null "
      "and uug.user_nr = :USER_NR";
  if (!condition.text.empty()) {
    sql += " and (" + condition.text + ")";
    for (std::size_t i = 0; i < condition.names.size(); ++i) params.set(condition.names[i], condition.values[i]);
  }
  if (CountPositive(connection, sql, params)) return true;

  if (CountPositive(connection,
                    "select count(*) from userusergroups where user_nr = :USER_NR "
                    "and usergroup_nr = :USERGROUP_NR and storniert is null",
                    {{"USER_NR", user}, {"USERGROUP_NR", std::string(Userright::AdministratorsGroup)}})) {
    return true;
  }
  if (CountPositive(connection,
                    "select count(*) from users where user_nr = :USER_NR and admin = 1 "
                    "and storniert is null",
                    {{"USER_NR", user}})) {
    return true;
  }
  if (raise) throw EServiceRefused(std::string(UserrightsDeniedMessage));
  return false;
}

bool CheckUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                     std::initializer_list<std::string_view> rights, std::string_view userNr, bool raise) {
  return CheckUserrights(connection, context, ToRightList(rights), userNr, raise);
}

bool HasUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                   const TOVRightList& rights, std::string_view userNr) {
  return CheckUserrights(connection, context, rights, userNr, false);
}

bool HasUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                   std::initializer_list<std::string_view> rights, std::string_view userNr) {
  return CheckUserrights(connection, context, ToRightList(rights), userNr, false);
}

bool HasTimesVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context) {
  return HasUserrights(connection, context, ToRightList(TimesVisibilityRights));
}
bool HasTasksVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context) {
  return HasUserrights(connection, context, ToRightList(TasksVisibilityRights));
}
bool HasProjectitemsVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context) {
  return HasUserrights(connection, context, ToRightList(ProjectitemsVisibilityRights));
}
bool HasClientsVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context) {
  return HasUserrights(connection, context, ToRightList(ClientsVisibilityRights));
}
bool HasProjectsVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context) {
  return HasUserrights(connection, context, ToRightList(ProjectsVisibilityRights));
}
bool HasUsersVisibilityRight(platform::db::Connection& connection, const platform::web::WebContext* context) {
  return HasUserrights(connection, context, ToRightList(UsersVisibilityRights));
}
