// What the week, month, totals and year reports share: the filter fields, the filter steps (rights,
// visibility, user, conditions, security levels), the SQL frame with a select list and grouping per sum-up
// mode, and the folding of the query rows into one result row per group.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVIncludes.h"
#include "server/domain/OVTimeRecordFilter.h"

namespace platform::db {
class Connection;
}
namespace platform::web {
class WebContext;
}

// The fields every report filter has.
struct TReportFilterCommon : TOVTimeRecordFilter {
  std::string maincolumnname;  // the first column's heading of a print
};

// One result row of the week, month and totals reports.
struct TOVReportRow {
  std::string client_nr, parent_project_nr, project_nr, todo_nr;
  std::string clientname, mainprojectname, projectname, taskname;
  bool timeaccount = false;
  int state = 0;
  std::string projecttype_nr, projecttypename;
  std::string activity_nr, activityname, activityshortcut;
  int activitycolor = 0;
  std::string pricegroup_nr, pricegroupname;
  std::string user_nr, username;
  int persnr = 0;
  TDateTime itemdate;  // the date groupings of the totals report; zero otherwise
  std::int64_t TotalMinutes = 0;
  std::array<std::int64_t, 7> Day{};  // Monday to Sunday (week report)
};

using TOVReportTable = std::vector<TOVReportRow>;

namespace ovreport {

// The report right or any of the time-record rights, raising the rights message otherwise.
void CheckReportRights(platform::db::Connection& connection, const platform::web::WebContext* context);

// Filter steps on `sql`: lowers the visibility and resolves the user (both written back into the filter),
// adds the period conditions for each non-zero bound (`till` is the last day, included), the filter's
// conditions, the security levels and the visibility filter, and expands the macros.
std::string AddReportFilter(platform::db::Connection& connection, const platform::web::WebContext* context,
                            std::string sql, TReportFilterCommon& filter, TDateTime from, TDateTime till);

// The parameters the statement names, from the filter.
platform::db::Params ReportParams(const std::string& sql, const TReportFilterCommon& filter);

// The captions of a given client, project and task into the filter.
void ReadCaptions(platform::db::Connection& connection, const platform::web::WebContext* context,
                  TReportFilterCommon& filter);

// The grouped statement of the week, month and totals reports for the mode (before the filter steps);
// `weekdays` selects each row's weekday and date for the week's day columns.
std::string GroupedReportSQL(TOVSumUpMode mode, bool weekdays);
// Adds the mode's GROUP BY and ORDER BY to the filtered statement (per day with `weekdays`). The name
// groupings without day columns sum per key in the filtered statement and join the sums to their names.
std::string SetReportGroupAndOrder(const std::string& sql, TOVSumUpMode mode, bool weekdays);

// The whole road of the week, month and totals reports: the grouped statement with the filter steps, the
// captions into the filter, grouping and order, the query and its fold.
TOVReportTable GroupedReport(platform::db::Connection& connection, const platform::web::WebContext* context,
                             TOVSumUpMode mode, TReportFilterCommon& filter, TDateTime from, TDateTime till,
                             bool weekdays);

// Folds the query rows into one row per group (records of one group on several days or tasks add up);
// `weekdays` fills Day[] by the row's weekday.
TOVReportTable FoldReport(const platform::db::Query& rows, TOVSumUpMode mode, bool weekdays);

// Orders the result by the index the sort field chooses (case-insensitive; "desc" reverses); other sort
// fields keep the fold order. `withTask` and `withItemdate` tell the month/totals index set from the week's.
void SortReport(TOVReportTable& table, const std::string& sortField, const std::string& sortDirection, bool withTask,
                bool withItemdate);

// The Monday of an ISO week, zero when year and week name none.
TDateTime MondayOfWeek(int year, int week);

}  // namespace ovreport
