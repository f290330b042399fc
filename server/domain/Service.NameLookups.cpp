#include "server/domain/Service.NameLookups.h"

#include "common/vxString.h"
#include "platform/base/Text.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Entities.States.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Entity.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/domain/Service.Users.h"

namespace {

using platform::web::Json;

std::string Text(const platform::db::Query& q, const char* field) {
  return q.isEmpty() ? std::string() : q[field].asText();
}
std::int64_t Number(const platform::db::Query& q, const char* field) { return q.isEmpty() ? 0 : q[field].asInt(); }

}  // namespace

platform::db::Query TNameLookupsService::OpenByKey(std::string sql, const std::string& keyColumn,
                                                   const std::string& given, TVisibility visible) {
  if (!IsGUIDText(given)) return {};
  const std::string key = platform::upperAscii(given);
  CreateDatamod();
  if (visible && !visible(DM, Context(), key)) return {};
  sql = OVSQLAddWhere(sql, keyColumn + " = :KEYNR");
  platform::db::Params params;
  params.set("KEYNR", key);
  return OVDBOpenSql(GetConnection(), Context(), sql, params);
}

Json TNameLookupsService::Clientname(const std::string& client_nr) {
  std::string sql =
      "SELECT c.client_nr, c.clientname, c.clientid FROM clients c WHERE c.storniert is null "
      " and c.client_nr <> :ovemptyguid";
  sql = OVSQLAddSecurityLevels(sql, Context(), {"c"});
  const auto q = OpenByKey(sql, "c.client_nr", client_nr, &OVIsVisibleTo<TClientsService>);
  return Json{
      {"client_nr", Text(q, "client_nr")}, {"clientname", Text(q, "clientname")}, {"clientid", Number(q, "clientid")}};
}

Json TNameLookupsService::Projectname(const std::string& project_nr) {
  std::string sql =
      "select " + OVSQLProjectChainColumns() +
      ", p.timeaccount, p.state as projectstate, p.addtimestampmode"
      " from clients c, projects p, projects pp"
      " where " +
      OVSQLProjectChainJoin() +
      " and (c.client_nr = :ovemptyguid or c.storniert is null) and p.storniert is null and p.archived is null";
  // Projects without a client hang on the empty marker client, whatever its level.
  sql = OVSQLAddSecurityLevels(sql, Context(), {"p", "pp", "c"}, true);
  const auto q = OpenByKey(sql, "p.project_nr", project_nr, &OVIsVisibleTo<TProjectsService>);
  return Json{{"project_nr", Text(q, "project_nr")},
              {"client_nr", Text(q, "client_nr")},
              {"parent_project_nr", Text(q, "parent_project_nr")},
              {"projectname", Text(q, "projectname")},
              {"projectnumber", Text(q, "projectnumber")},
              {"clientname", Text(q, "clientname")},
              {"mainprojectname", Text(q, "mainprojectname")},
              {"mainprojectnumber", Text(q, "mainprojectnumber")},
              {"clientid", Number(q, "clientid")},
              {"timeaccount", Number(q, "timeaccount") == 1},
              {"state", 0},
              {"addtimestampmode", Number(q, "addtimestampmode")},
              {"projectstate", Number(q, "projectstate")}};
}

Json TNameLookupsService::Taskname(const std::string& todo_nr) {
  std::string sql =
      "select " + OVSQLProjectChainColumns("td.todo_nr", "subject") +
      " from clients c, projects p, projects pp, todo td"
      " where td.project_nr = p.project_nr and " +
      OVSQLProjectChainJoin() +
      " and td.storniert is null and td.todo_nr <> :ovemptyguid and p.storniert is null and pp.storniert is null"
      " and p.archived is null";
  sql = OVSQLAddSecurityLevels(sql, Context(), {"p", "pp", "c"});
  const auto q = OpenByKey(sql, "td.todo_nr", todo_nr, &OVIsVisibleTo<TTasksService>);
  return Json{{"todo_nr", Text(q, "todo_nr")},
              {"project_nr", Text(q, "project_nr")},
              {"subject", Text(q, "subject")},
              {"tasknumber", Number(q, "tasknumber")},
              {"client_nr", Text(q, "client_nr")},
              {"parent_project_nr", Text(q, "parent_project_nr")},
              {"clientname", Text(q, "clientname")},
              {"clientid", Number(q, "clientid")},
              {"mainprojectname", Text(q, "mainprojectname")},
              {"mainprojectnumber", Text(q, "mainprojectnumber")},
              {"projectname", Text(q, "projectname")},
              {"projectnumber", Text(q, "projectnumber")}};
}

Json TNameLookupsService::Username(const std::string& user_nr) {
  const auto q = OpenByKey(
      "select user_nr, shortcut as username, lastname, firstname, persnr, title, nickname from users"
      " where storniert is null and user_nr <> :ovemptyguid",
      "user_nr", user_nr, &OVIsVisibleTo<TUsersService>);
  return Json{{"user_nr", Text(q, "user_nr")},   {"firstname", Text(q, "firstname")},
              {"lastname", Text(q, "lastname")}, {"loginname", Text(q, "username")},
              {"persnr", Number(q, "persnr")},   {"title", Text(q, "title")},
              {"nickname", Text(q, "nickname")}};
}

TNameLookupsService::THeaderNames TNameLookupsService::HeaderNames(const std::string& client_nr,
                                                                   const std::string& project_nr,
                                                                   const std::string& user_nr) {
  CreateDatamod();
  platform::db::Connection& connection = GetConnection();
  auto name = [&](const std::string& key, TVisibility visible,
                  std::string (*lookup)(platform::db::Connection&, std::string_view)) {
    return OVIsGuidSet(key) && visible(DM, Context(), key) ? lookup(connection, key) : std::string();
  };
  return {name(client_nr, &OVIsVisibleTo<TClientsService>, &OVDBGetClientname),
          name(project_nr, &OVIsVisibleTo<TProjectsService>, &OVDBGetProjectFullname),
          name(user_nr, &OVIsVisibleTo<TUsersService>, &OVDBGetUserFullname)};
}
