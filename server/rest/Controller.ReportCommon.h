// What the four report controllers share: reading the common filter fields and the sum-up mode from the
// query string, and rendering result rows as JSON arrays of their row class.
#pragma once

#include <string>

#include "server/core/BusinessObject.Json.h"
#include "server/domain/Service.ReportCommon.h"
#include "server/rest/Controller.Base.h"

class TReportControllerBase : public TBaseController {
 protected:
  // outputmode, visibility, user_nr (own user), projectname (search), client_nr, project_nr, projecttype_nr,
  // todo_nr when `withTask`, projectstate, timestampstate, accountmode; and daterangefrom/daterangetill as
  // calendar days when `withDates`.
  void ReadFilterParams(TReportFilterCommon& filter, bool withTask, bool withDates);
  // "sumupmode"; the week and month reports group the day to year modes by project.
  TOVSumUpMode ReadSumUpMode(bool withDateGroupings);
  // Printing and exports of the reports are not built yet: a clear error answer instead of a file.
  static void RefuseOutput(const TReportFilterCommon& filter);

  template <class Item>
  void RenderRows(const TOVReportTable& table) {
    platform::web::Json array = platform::web::Json::array();
    for (const TOVReportRow& row : table) array.push_back(OVObjectToJson(Item::From(row)));
    Render(array);
  }
};

// A calendar day of an ISO 8601 text, whatever offset it carries; zero when unreadable.
TDateTime OVCalendarDay(const std::string& text);
