#include "server/core/OVUserrights.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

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

// Counts the writes of the tables the checks read; kept outcomes of an older count are stale.
std::atomic<std::uint64_t> gRightsWrites{0};

// The kept outcomes of this thread's data modules, by the connection each lends.
thread_local std::vector<std::pair<const platform::db::Connection*, std::weak_ptr<TOVCheckedRights>>> tKeptRights;

std::shared_ptr<TOVCheckedRights> KeptRightsOf(const platform::db::Connection& connection) {
  std::shared_ptr<TOVCheckedRights> found;
  std::erase_if(tKeptRights, [&](const auto& entry) {
    std::shared_ptr<TOVCheckedRights> checked = entry.second.lock();
    if (checked && entry.first == &connection) found = checked;
    return !checked;
  });
  return found;
}

}  // namespace

class TOVCheckedRights {
 public:
  // The outcome kept for `key`, or asks for it and keeps it.
  template <class Ask>
  bool Remembered(const platform::db::Connection& connection, const std::string& key, Ask ask) {
    const std::uint64_t writes = gRightsWrites.load();
    if (writes != writes_) {
      outcomes_.clear();
      writes_ = writes;
    }
    if (const auto it = outcomes_.find(key); it != outcomes_.end()) return it->second;
    const bool granted = ask();
    if (!connection.inTransaction() && gRightsWrites.load() == writes) outcomes_.emplace(key, granted);
    return granted;
  }

 private:
  std::uint64_t writes_ = 0;
  std::map<std::string, bool, std::less<>> outcomes_;
};

namespace {

// The outcome of a check, kept for the request when its data module lends `connection`. The key is the
// check's kind, the user and the rights, each on a line of its own.
template <class Rights, class Ask>
bool Remembered(const platform::db::Connection& connection, char kind, const std::string& user, const Rights& rights,
                Ask ask) {
  const std::shared_ptr<TOVCheckedRights> checked = KeptRightsOf(connection);
  if (!checked) return ask();
  std::string key(1, kind);
  key += '\n';
  key += user;
  for (const auto& right : rights) {
    key += '\n';
    key += right;
  }
  return checked->Remembered(connection, key, ask);
}

// The any-of check's statements: the rights with one implied step, the administrators group, the admin flag.
bool HoldsAnyOf(platform::db::Connection& connection, const std::string& user, const TOVRightList& rights) {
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
  return false;
}

// Whether the lower-case statement `sql` names `table` as a whole word.
bool NamesTable(std::string_view sql, std::string_view table) {
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = sql.find(table); at != std::string_view::npos; at = sql.find(table, at + 1)) {
    const std::size_t end = at + table.size();
    if ((at == 0 || !isWordChar(sql[at - 1])) && (end == sql.size() || !isWordChar(sql[end]))) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<TOVCheckedRights> OVNewCheckedRights() { return std::make_shared<TOVCheckedRights>(); }

void OVKeepCheckedRights(const platform::db::Connection& connection, const std::shared_ptr<TOVCheckedRights>& checked) {
  KeptRightsOf(connection);  // drops the entries of data modules gone
  std::erase_if(tKeptRights, [&](const auto& entry) { return entry.first == &connection; });
  tKeptRights.emplace_back(&connection, checked);
}

void OVNoteRightsWrite(std::string_view sql) {
  const std::string lower = platform::lowerAscii(sql);
  for (std::string_view table : {"users", "usergroups", "userusergroups", "usergrouprights"}) {
    if (NamesTable(lower, table)) {
      ++gRightsWrites;
      return;
    }
  }
}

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
  const bool granted = Remembered(connection, '1', user, std::initializer_list<std::string_view>{right}, [&] {
    return CountPositive(connection,
                         "select count(*) from usergrouprights ugr "
                         "inner join userusergroups uug on uug.usergroup_nr = ugr.usergroup_nr "
                         "where ugr.storniert is null and uug.storniert is null "
                         "and ugr.right_nr = :RIGHT_NR and uug.user_nr = :USER_NR",
                         {{"RIGHT_NR", std::string(right)}, {"USER_NR", user}});
  });
  if (!granted && raise) {
    throw EServiceRefused(std::string(UserrightsDeniedMessage) + " right_nr: " + std::string(right));
  }
  return granted;
}

bool CheckUserrights(platform::db::Connection& connection, const platform::web::WebContext* context,
                     const TOVRightList& rights, std::string_view userNr, bool raise) {
  if (OVIsAdmin(context)) return true;
  const std::string user = CallerOr(context, userNr);
  if (Remembered(connection, '*', user, rights, [&] { return HoldsAnyOf(connection, user, rights); })) return true;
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
