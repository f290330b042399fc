// The numbers of a client's start page for the logged user: clients, projects and open tasks, and the
// minutes recorded today, this week and this month. They count rows only; no right is needed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/web/WebError.h"
#include "server/core/Service.Base.h"

class TUserStatisticsService : public TServiceBase {
 public:
  explicit TUserStatisticsService(TdmMain* AdmMain = nullptr) : TServiceBase(AdmMain) {}

  // The database's overall counts {"clientscount","projectscount","taskscount"}, the same for every user.
  platform::web::Json Totals();
  // Active clients the user created or that own an open project the user is assigned to.
  std::int64_t ClientCount();
  // Open, non-archived projects the user is assigned to.
  std::int64_t ProjectCount();
  // Undone tasks of the user on open, non-archived projects the user is assigned to.
  std::int64_t TaskCount();

  enum class TPeriod { Today, ThisWeek, ThisMonth };
  // Minutes of the user's stopped records that began in the period (weeks start on Monday), on
  // non-archived projects the user is assigned to.
  std::int64_t TotalMinutes(TPeriod period);

 private:
  std::int64_t Count(const std::string& sql);
};
