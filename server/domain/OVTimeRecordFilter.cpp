#include "server/domain/OVTimeRecordFilter.h"

#include "platform/db/SqlText.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVWorkgroups.h"

std::string OVAddTimeRecordConditions(platform::db::Connection& connection, const platform::web::WebContext* context,
                                      std::string sql, const TOVTimeRecordFilter& filter, TOVVisibilityMode visibility,
                                      const std::string& userNr, TDateTime from, TDateTime till) {
  if (OVIsGuidSet(userNr)) sql = OVSQLAddWhere(sql, "t.user_nr = :user_nr");
  if (!filter.searchProjectname.empty()) {
    sql = OVSQLAddWhere(sql,
                        "p.projectname like :searchProjectname or pp.projectname like :searchProjectname"
                        " or c.clientname like :searchProjectname");
  }
  if (OVIsGuidSet(filter.client_nr)) sql = OVSQLAddWhere(sql, "p.client_nr = :client_nr");
  if (OVIsGuidSet(filter.project_nr))
    sql = OVSQLAddWhere(sql, "t.project_nr = :project_nr or p.parent_project_nr = :project_nr");
  if (OVIsGuidSet(filter.todo_nr)) sql = OVSQLAddWhere(sql, "t.todo_nr = :todo_nr");
  // Calendar days of the local clock: from the first day's midnight to before the midnight after the last day.
  if (!from.isZero()) sql = OVSQLAddWhere(sql, "t.fromtime >= " + OVSQLDateTimeLiteral(from.date()));
  if (!till.isZero()) sql = OVSQLAddWhere(sql, OVSQLUpToDayCondition("t.fromtime", till));
  if (OVIsGuidSet(filter.projecttype_nr)) sql = OVSQLAddWhere(sql, "p.projecttype_nr = :projecttype_nr");
  if (filter.projectstate != 10) sql = OVSQLAddWhere(sql, "p.state = :projectstate");
  if (filter.timestampstate != 255) sql = OVSQLAddWhere(sql, "t.state = :timestampstate");
  if (filter.accountmode == 3)
    sql = OVSQLAddWhere(sql, "p.accountmode > 0");
  else if (filter.accountmode != 255)
    sql = OVSQLAddWhere(sql, "p.accountmode = :accountmode");
  sql = OVSQLAddSecurityLevels(sql, context, {"p", "pp", "c"});
  // Also adds the projects-in-charge condition when that visibility stands.
  sql = AddTimesVisibilityFilter(connection, context, sql, visibility, "t", "p", filter.workgroup_nr);
  return OVExpandSQLMacros(sql, context);
}

void OVSetTimeRecordParams(platform::db::Params& params, const std::string& sql, const TOVTimeRecordFilter& filter,
                           const std::string& userNr) {
  OVSetTimeRecordParams(params, platform::db::paramNames(sql), filter, userNr);
}

void OVSetTimeRecordParams(platform::db::Params& params, const std::vector<std::string>& names,
                           const TOVTimeRecordFilter& filter, const std::string& userNr) {
  auto uses = [&](std::string_view name) {
    for (const auto& n : names)
      if (platform::db::equalsNoCase(n, name)) return true;
    return false;
  };
  auto text = [&](std::string_view name, const std::string& value) {
    if (uses(name)) params.set(name, platform::db::Value(value));
  };
  auto number = [&](std::string_view name, int value) {
    if (uses(name)) params.set(name, platform::db::Value(value));
  };
  text("searchProjectname", "%" + filter.searchProjectname + "%");
  text("user_nr", userNr);
  text("client_nr", filter.client_nr);
  text("project_nr", filter.project_nr);
  text("todo_nr", filter.todo_nr);
  text("projecttype_nr", filter.projecttype_nr);
  number("projectstate", filter.projectstate);
  number("timestampstate", filter.timestampstate);
  number("accountmode", filter.accountmode);
}
