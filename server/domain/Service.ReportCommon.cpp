#include "server/domain/Service.ReportCommon.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/base/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlText.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/core/datefunc.h"
#include "server/domain/Entities.States.h"

namespace ovreport {

namespace {

// Select list part, grouping list and fold key of each sum-up mode. The key is the group's identity:
// records without a task stay apart per project, main projects of one name apart per key.
struct ModeInfo {
  const char* selectPart;
  const char* grouping;
  std::vector<const char*> keyFields;
  // The keys that decide the mode's name columns, and how the grouped keys find their names again. The
  // records are summed per key first and the few sums joined to the name tables, so the database sorts the
  // records by a key or two instead of by every name column.
  const char* sumKeys = nullptr;
  const char* sumKeyGrouping = nullptr;
  const char* nameTables = nullptr;
  std::string nameJoin;
};

constexpr const char* kProjectColumns =
    " c.clientname, pp.projectname as mainprojectname, p.projectname, c.clientid, p.projectnumber,"
    " pp.projectnumber as mainprojectnumber,  c.client_nr, p.parent_project_nr, p.project_nr, td.todo_nr,"
    " td.text as taskname, p.timeaccount, p.state, ";
constexpr const char* kProjectGrouping =
    "c.clientname, c.client_nr, pp.projectname, p.projectname, p.parent_project_nr, p.project_nr, td.todo_nr,"
    " td.text, p.timeaccount, p.state, c.clientid, pp.projectnumber, p.projectnumber";

// A project's names all hang on the project (its main project and client through it) and the task.
constexpr const char* kProjectSumKeys = "p.project_nr as sum_project_nr, td.todo_nr as sum_todo_nr, ";
constexpr const char* kProjectSumKeyGrouping = "p.project_nr, td.todo_nr";
constexpr const char* kProjectNameTables = "projects p, projects pp, clients c, todo td";
const std::string kProjectNameJoin =
    "p.project_nr = s.sum_project_nr and td.todo_nr = s.sum_todo_nr and " + OVSQLProjectChainJoin();

// A mode of dates: grouped by the record's date alone, with no name columns to join.
ModeInfo DateMode(const char* grouping, std::vector<const char*> keyFields) {
  ModeInfo mode{};
  mode.selectPart = "";
  mode.grouping = grouping;
  mode.keyFields = std::move(keyFields);
  return mode;
}

const ModeInfo& Mode(TOVSumUpMode mode) {
  static const ModeInfo modes[] = {
      {kProjectColumns,
       kProjectGrouping,
       {"project_nr"},
       kProjectSumKeys,
       kProjectSumKeyGrouping,
       kProjectNameTables,
       kProjectNameJoin},
      {kProjectColumns,
       kProjectGrouping,
       {"project_nr", "todo_nr"},
       kProjectSumKeys,
       kProjectSumKeyGrouping,
       kProjectNameTables,
       kProjectNameJoin},
      {kProjectColumns,
       kProjectGrouping,
       {"client_nr", "parent_project_nr"},
       kProjectSumKeys,
       kProjectSumKeyGrouping,
       kProjectNameTables,
       kProjectNameJoin},
      {kProjectColumns,
       kProjectGrouping,
       {"client_nr"},
       kProjectSumKeys,
       kProjectSumKeyGrouping,
       kProjectNameTables,
       kProjectNameJoin},
      {" a.activityname, a.shortcut as activityshortcut, a.color as activitycolor, a.activity_nr, ",
       "a.activityname, a.activity_nr, a.shortcut,a.color",
       {"activity_nr"},
       "a.activity_nr as sum_activity_nr, ",
       "a.activity_nr",
       "activities a",
       "a.activity_nr = s.sum_activity_nr"},
      {" pg.pricegroupname, pg.pricegroup_nr, ",
       "pg.pricegroupname, pg.pricegroup_nr",
       {"pricegroup_nr"},
       "pg.pricegroup_nr as sum_pricegroup_nr, ",
       "pg.pricegroup_nr",
       "pricegroups pg",
       "pg.pricegroup_nr = s.sum_pricegroup_nr"},
      {" u.firstname, u.lastname, u.user_nr, u.persnr, ",
       "u.firstname, u.lastname, u.user_nr, u.persnr",
       {"user_nr"},
       "u.user_nr as sum_user_nr, ",
       "u.user_nr",
       "users u",
       "u.user_nr = s.sum_user_nr"},
      {" pt.typename, pt.projecttype_nr, ",
       "pt.typename, pt.projecttype_nr",
       {"projecttype_nr"},
       "pt.projecttype_nr as sum_projecttype_nr, ",
       "pt.projecttype_nr",
       "projecttypes pt",
       "pt.projecttype_nr = s.sum_projecttype_nr"},
      DateMode("t.itemdate", {"date"}),
      // Weeks are folded from days: a calendar year with a week number cannot tell 1 January in the last
      // week of the year before from the same week number in December.
      DateMode("t.itemdate", {}),
      DateMode("({YEAR(t.itemdate)}), ({MONTH(t.itemdate)})", {"month"}),
      DateMode("({YEAR(t.itemdate)})", {"year"}),
  };
  return modes[mode <= ovsmYear ? mode : ovsmProject];
}

std::string Text(const platform::db::Query& q, const std::vector<platform::db::Value>& row, std::string_view name) {
  const int i = q.fieldIndex(name);
  return i < 0 ? std::string() : row[static_cast<std::size_t>(i)].asText();
}
std::int64_t Number(const platform::db::Query& q, const std::vector<platform::db::Value>& row, std::string_view name) {
  const int i = q.fieldIndex(name);
  return i < 0 ? 0 : row[static_cast<std::size_t>(i)].asInt();
}

TDateTime DateOf(const platform::db::Query& q, const std::vector<platform::db::Value>& row, std::string_view name) {
  const int i = q.fieldIndex(name);
  if (i < 0 || row[static_cast<std::size_t>(i)].isNull()) return TDateTime();
  return OVFromDBDateTime(row[static_cast<std::size_t>(i)]).date();
}

// The name groupings without day columns sum per key first (see `ModeInfo`).
bool SumsPerKey(TOVSumUpMode mode, bool weekdays) { return !weekdays && Mode(mode).sumKeys != nullptr; }

}  // namespace

void CheckReportRights(platform::db::Connection& connection, const platform::web::WebContext* context) {
  CheckUserrights(connection, context,
                  {Userright::Reports, Userright::TimesView, Userright::TimesEdit, Userright::TimesAdd});
}

std::string AddReportFilter(platform::db::Connection& connection, const platform::web::WebContext* context,
                            std::string sql, TReportFilterCommon& filter, TDateTime from, TDateTime till) {
  const TTimesVisibility sees = TimesVisibility(connection, context, filter.visibility, filter.user_nr);
  filter.visibility = sees.mode;
  filter.user_nr = sees.user;
  return OVAddTimeRecordConditions(context, std::move(sql), filter, sees, from, till);
}

platform::db::Params ReportParams(const std::string& sql, const TReportFilterCommon& filter) {
  platform::db::Params params;
  OVSetTimeRecordParams(params, sql, filter, filter.user_nr);
  return params;
}

void ReadCaptions(platform::db::Connection& connection, const platform::web::WebContext* context,
                  TReportFilterCommon& filter) {
  auto caption = [&](const std::string& key, const char* sql) {
    return OVIsGuidSet(key) ? OVDBOpenSqlGetFieldValue(connection, context, sql, "", {}, {{"KEY", key}})
                            : std::string();
  };
  filter.clientname = caption(filter.client_nr, "select clientname from clients where client_nr = :KEY");
  filter.projectname = caption(filter.project_nr, "select projectname from projects where project_nr = :KEY");
  filter.taskname = caption(filter.todo_nr, "select text from todo where todo_nr = :KEY");
}

std::string GroupedReportSQL(TOVSumUpMode mode, bool weekdays) {
  std::string select;
  if (mode >= ovsmDay) {
    if (mode == ovsmDay) select += "({DAYOFWEEK(t.itemdate)}-1) as weekday, t.itemdate as date, ";
    select += "({YEAR(t.itemdate)}) as year, ";
    if (mode == ovsmMonth) select += "({YEAR(t.itemdate)}*100 + {MONTH(t.itemdate)}) as month, ";
    if (mode == ovsmWeek) select += "({YEAR(t.itemdate)}*100 + {WEEK(t.itemdate)}) as week, t.itemdate as date, ";
  } else if (SumsPerKey(mode, weekdays)) {
    select = Mode(mode).sumKeys;
  } else {
    if (weekdays) select = "({DAYOFWEEK(t.itemdate)}-1) as weekday, t.itemdate as date, ";
    select += Mode(mode).selectPart;
  }
  return "select " + select + " sum(t.minutesneeded) as totalminutes " +
         " from times t, projects p, projects pp, clients c, todo td, activities a, pricegroups pg, users u,"
         " projecttypes pt"
         " where t.storniert is null and p.storniert is null and pp.storniert is null and p.archived is null "
         " and t.project_nr <> :emptyguid and p.parent_project_nr <> :emptyguid " +
         (mode == ovsmTask ? " and td.storniert is null " : "") +
         " and t.user_nr = u.user_nr  and t.activity_nr = a.activity_nr  and t.pricegroup_nr = pg.pricegroup_nr "
         " and p.projecttype_nr = pt.projecttype_nr  and " +
         OVSQLProjectChainJoin() + " and t.project_nr = p.project_nr and t.todo_nr = td.todo_nr ";
}

std::string SetReportGroupAndOrder(const std::string& sql, TOVSumUpMode mode, bool weekdays) {
  const ModeInfo& info = Mode(mode);
  if (SumsPerKey(mode, weekdays)) {
    // The sums keep every condition of the filtered statement; the name tables only add their names, one row
    // per key, in the order of the mode's grouping list.
    return "select " + std::string(info.selectPart) + " s.totalminutes from (" +
           OVSQLSetGroupBy(sql, info.sumKeyGrouping) + ") s, " + info.nameTables + " where " + info.nameJoin +
           " order by " + info.grouping;
  }
  // Per day only where days are told apart: the week's columns (the day and week groupings have the day in
  // their own list). Without them each group is one row, which spares the database and the fold a row per day.
  const std::string list = std::string(info.grouping) + (weekdays && mode < ovsmDay ? ", t.itemdate" : "");
  return OVSQLSetOrderBy(OVSQLSetGroupBy(sql, list), list);
}

TOVReportTable GroupedReport(platform::db::Connection& connection, const platform::web::WebContext* context,
                             TOVSumUpMode mode, TReportFilterCommon& filter, TDateTime from, TDateTime till,
                             bool weekdays) {
  std::string sql = AddReportFilter(connection, context, GroupedReportSQL(mode, weekdays), filter, from, till);
  ReadCaptions(connection, context, filter);
  sql = SetReportGroupAndOrder(sql, mode, weekdays);
  return FoldReport(connection.open(sql, ReportParams(sql, filter)), mode, weekdays);
}

TOVReportTable FoldReport(const platform::db::Query& q, TOVSumUpMode mode, bool weekdays) {
  TOVReportTable table;
  std::map<std::string, std::size_t> index;
  const ModeInfo& info = Mode(mode);
  for (const auto& row : q.rows()) {
    std::string key;
    for (const char* field : info.keyFields) key += platform::lowerAscii(Text(q, row, field)) + '\x1f';
    const TDateTime date = DateOf(q, row, "date");
    const TDateTime monday = date.addDays(1 - DayOfWeekISO(date));
    if (mode == ovsmWeek) key = monday.toDateText();
    auto [it, added] = index.emplace(key, table.size());
    if (added) {
      TOVReportRow r;
      if (mode <= ovsmClient) {
        r.client_nr = Text(q, row, "client_nr");
        r.clientname = Text(q, row, "clientname");
        if (mode == ovsmClient && r.clientname.empty()) r.clientname = "< ohne Kunde >";
        if (mode <= ovsmMainProject) {
          r.parent_project_nr = Text(q, row, "parent_project_nr");
          r.mainprojectname = Text(q, row, "mainprojectname");
        }
        if (mode <= ovsmTask) {
          r.project_nr = Text(q, row, "project_nr");
          r.projectname = Text(q, row, "projectname");
          r.timeaccount = Number(q, row, "timeaccount") == 1;
          r.state = static_cast<int>(Number(q, row, "state"));
        }
        if (mode == ovsmTask) {
          r.todo_nr = Text(q, row, "todo_nr");
          r.taskname = Text(q, row, "taskname");
        }
      } else if (mode == ovsmProjecttype) {
        r.projecttype_nr = Text(q, row, "projecttype_nr");
        r.projecttypename = Text(q, row, "typename");
      } else if (mode == ovsmActivity) {
        r.activity_nr = Text(q, row, "activity_nr");
        r.activityname = Text(q, row, "activityname");
        r.activityshortcut = Text(q, row, "activityshortcut");
        r.activitycolor = static_cast<int>(Number(q, row, "activitycolor"));
      } else if (mode == ovsmPricegroup) {
        r.pricegroup_nr = Text(q, row, "pricegroup_nr");
        r.pricegroupname = Text(q, row, "pricegroupname");
      } else if (mode == ovsmUser) {
        r.persnr = static_cast<int>(Number(q, row, "persnr"));
        r.user_nr = Text(q, row, "user_nr");
        r.username = Text(q, row, "firstname") + " " + Text(q, row, "lastname");
      } else {
        const int year = static_cast<int>(Number(q, row, "year"));
        if (mode == ovsmDay) {
          r.itemdate = date;
        } else if (mode == ovsmWeek) {
          r.itemdate = monday;
        } else if (mode == ovsmYear) {
          r.itemdate = TDateTime::fromDate(year, 1, 1);
        } else if (mode == ovsmMonth) {
          r.itemdate = TDateTime::fromDate(year, static_cast<int>(Number(q, row, "month") % 100), 1);
        }
      }
      table.push_back(std::move(r));
    }
    TOVReportRow& r = table[it->second];
    const std::int64_t minutes = Number(q, row, "totalminutes");
    if (weekdays) {
      int weekday = static_cast<int>(Number(q, row, "weekday"));  // 0 Sunday .. 6 Saturday
      if (weekday == 0) weekday = 7;
      if (weekday >= 1 && weekday <= 7) r.Day[static_cast<std::size_t>(weekday - 1)] += minutes;
    }
    r.TotalMinutes += minutes;
  }
  return table;
}

void SortReport(TOVReportTable& table, const std::string& sortField, const std::string& sortDirection, bool withTask,
                bool withItemdate) {
  using Key = std::vector<std::string>;
  std::function<Key(const TOVReportRow&)> key;
  bool byMinutes = false, byDate = false;
  const std::string& f = sortField;
  if (f.empty() || f == "projectname") {
    key = [withTask](const TOVReportRow& r) {
      Key k{platform::lowerAscii(r.clientname), platform::lowerAscii(r.mainprojectname),
            platform::lowerAscii(r.projectname)};
      if (withTask) k.push_back(platform::lowerAscii(r.taskname));
      return k;
    };
  } else if (f == "typename" || f == "projecttype") {
    key = [](const TOVReportRow& r) { return Key{platform::lowerAscii(r.projecttypename)}; };
  } else if (f == "activityname" || f == "activity") {
    key = [](const TOVReportRow& r) { return Key{platform::lowerAscii(r.activityname)}; };
  } else if (f == "pricegroupname" || f == "pricegroup") {
    key = [](const TOVReportRow& r) { return Key{platform::lowerAscii(r.pricegroupname)}; };
  } else if (f == "username" || f == "user") {
    key = [](const TOVReportRow& r) { return Key{platform::lowerAscii(r.username)}; };
  } else if (f == "totalminutes") {
    byMinutes = true;
  } else if (withItemdate && (f == "itemdate" || f == "date" || f == "week" || f == "month" || f == "year")) {
    byDate = true;
  } else {
    return;  // "percentage" (never filled) and anything else keep the fold order
  }
  const bool descending = sortDirection == "desc";
  std::stable_sort(table.begin(), table.end(), [&](const TOVReportRow& a, const TOVReportRow& b) {
    if (byMinutes) return descending ? b.TotalMinutes < a.TotalMinutes : a.TotalMinutes < b.TotalMinutes;
    if (byDate) return descending ? b.itemdate < a.itemdate : a.itemdate < b.itemdate;
    return descending ? key(b) < key(a) : key(a) < key(b);
  });
}

TDateTime MondayOfWeek(int year, int week) {
  if (year < 1 || year > OVLastStorableDay().year() || week < 1 || week > WeeksInYear(year)) return TDateTime();
  return DateOfWeekDay(year, week, 1);
}

}  // namespace ovreport
