#include "server/rest/Controller.Times.h"

#include "server/core/BusinessObject.Json.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVTimeFuncs.h"
#include "server/domain/Service.NameLookups.h"
#include "server/reports/OVTimesPrint.h"
#include "server/reports/QueryRowSet.h"
#include "server/rest/Controller.Filters.h"
#include "server/rest/Controller.ListFile.h"

namespace web = platform::web;

TTimesServiceFilterParams TTimesController::ReadFilterParams() {
  TTimesServiceFilterParams filter;
  const TOVQueryReader query(Context());
  OVReadTimeRecordFilter(query, filter, true);
  filter.search = query.Lower("search");
  filter.parent_project_nr = query.Lower("parent_project_nr");
  filter.haslocation = query.Flag("hasLocation");
  OVReadDateRange(query, filter.daterange, filter.daterangefrom, filter.daterangetill);
  filter.columns = query.Lower("columns");
  filter.columnnames = query.Lower("columnnames");
  return filter;
}

void TTimesController::GetTimestamps() {
  const TOVPagingParams paging = GetPagingParams();
  const TTimesServiceFilterParams filter = ReadFilterParams();
  if (filter.output != opmJson) {
    RenderTimestampsReport(paging, filter);
    return;
  }
  // Straight from the rows as the database hands them over into the body: one record object takes every row
  // in turn, and no row is kept.
  std::string body;
  body.reserve(static_cast<std::size_t>(paging.PageSize > 0 && paging.PageSize < 200 ? paging.PageSize : 200) * 1600 +
               2);
  web::JsonText out(body);
  TOVTimestamp record;
  TOVRowsAsObjectsJson rows(record, out);
  ResourceService().ForEachOfAll(
      paging, filter,
      [&](const std::vector<platform::db::Field>& fields, const std::vector<platform::db::Value>& values) {
        rows.row(fields, values);
        CheckAnswerSize(body.size());
      });
  rows.finish();
  RenderListJson(std::move(body));
}

void TTimesController::GetTimestampsPDF() { GetTimestamps(); }

void TTimesController::RenderTimestampsReport(const TOVPagingParams& paging, const TTimesServiceFilterParams& filter) {
  OVCheckPrintSignature(filter.output, filter.signaturefile);
  const TOVExportGate::TSlot slot = EnterExport();
  auto rows = std::make_shared<TOVQueryRowSet>(ResourceService().GetAll(paging.AllRows(), filter));
  OVRenderListFile(
      *this, TOVPrintFiling::Of(filter), [&] { return OVBuildTimesPDF(Service<TNameLookupsService>(), filter, rows); },
      [&](TOVExportType type) { return OVBuildTimesExport(filter, rows, type); });
}
