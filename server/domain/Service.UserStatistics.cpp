#include "server/domain/Service.UserStatistics.h"

#include "server/domain/Entities.States.h"

#include "server/core/OVFuncsSQL.h"

namespace {

// Projects a user may still book on: live, not archived, in an open state.
std::string OpenProject() { return "p.storniert is null and p.archived is null and " + OVSQLProjectIsOpen(); }

}  // namespace

std::int64_t TUserStatisticsService::Count(const std::string& sql) {
  CreateDatamod();
  return OVDBOpenSqlGetFieldValue(GetConnection(), Context(), sql, std::int64_t{0});
}

platform::web::Json TUserStatisticsService::Totals() {
  return platform::web::Json{
      {"clientscount", Count("select count(*) as anzahl from clients where storniert is null and active = 1")},
      {"projectscount", Count("select count(*) as anzahl from projects where storniert is null and state > 2")},
      {"taskscount", Count("select count(*) as anzahl from todo where storniert is null")}};
}

std::int64_t TUserStatisticsService::ClientCount() {
  return Count(std::string("select count(*) as anzahl from clients where storniert is null and active = 1 and "
                           "(creator_nr = :ovuser_nr or client_nr in (select p.client_nr from projects p where ") +
               OVSQLAssignedProject() + " and " + OpenProject() + "))");
}

std::int64_t TUserStatisticsService::ProjectCount() {
  return Count(std::string("select count(*) as anzahl from projects p where ") + OpenProject() + " and " +
               OVSQLAssignedProject());
}

std::int64_t TUserStatisticsService::TaskCount() {
  // One assignment row per user and project is the rule, but duplicates in stored data must not count a
  // task twice: the assignment is a condition, not a join.
  return Count(std::string("select count(*) as anzahl from todo t, projects p where t.storniert is null and "
                           "t.donedate is null and t.user_nr = :ovuser_nr and t.project_nr = p.project_nr and ") +
               OpenProject() + " and " + OVSQLAssignedProject());
}

std::int64_t TUserStatisticsService::TotalMinutes(TPeriod period) {
  const char* range = period == TPeriod::Today      ? "t.fromtime >= :today and t.fromtime < :tomorrow"
                      : period == TPeriod::ThisWeek ? "t.fromtime >= :thisweek and t.fromtime < :nextweek"
                                                    : "t.fromtime >= :thismonth and t.fromtime < :nextmonth";
  return Count(std::string("select sum(t.minutesneeded) as minutesneeded from times t, projects p where "
                           "t.storniert is null and p.archived is null and p.storniert is null and "
                           "t.tilltime is not null and t.project_nr = p.project_nr and t.user_nr = :ovuser_nr and ") +
               OVSQLAssignedProject("t.project_nr") + " and " + range);
}
