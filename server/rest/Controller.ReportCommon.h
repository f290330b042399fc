// What the four report controllers share: reading the common filter fields and the sum-up mode from the
// query string, rendering result rows as JSON arrays of their row class, and the print and export answer.
#pragma once

#include <memory>
#include <string>

#include "platform/report/RowSet.h"
#include "server/core/BusinessObject.Json.h"
#include "server/domain/Service.ReportCommon.h"
#include "server/rest/Controller.Base.h"
#include "server/reports/OVReportPrint.h"

class TReportControllerBase : public TBaseController {
 protected:
  // outputmode, visibility, user_nr (own user), projectname (search), client_nr, project_nr, projecttype_nr,
  // todo_nr when `withTask`, projectstate, timestampstate, accountmode; daterangefrom/daterangetill as
  // calendar days when `withDates`; for a print or export (outputmode not 0) orientation, title, the switches,
  // columnnames as the first column's heading, the POST body as the signature picture and, with `withTask`,
  // showpersnr.
  void ReadFilterParams(TReportFilterCommon& filter, bool withTask, bool withDates);
  // "sumupmode"; the week and month reports group the day to year modes by project.
  TOVSumUpMode ReadSumUpMode(bool withDateGroupings);
  // The PDF (outputmode 1) or export file (2 to 5) of the rows in the layout, streamed and deleted once sent;
  // a PDF with "savetodms" is filed as a document first.
  void RenderReportFile(const TReportFilterCommon& filter, std::shared_ptr<const platform::report::RowSet> rows,
                        const TOVReportPrint& print);

  template <class Item>
  void RenderRows(const TOVReportTable& table) {
    platform::web::Json array = platform::web::Json::array();
    for (const TOVReportRow& row : table) array.push_back(OVObjectToJson(Item::From(row)));
    Render(array);
  }
};
