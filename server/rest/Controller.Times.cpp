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

namespace {

constexpr const char* kClassPath = "/api/times";

}  // namespace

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
  Service<TTimesService>().ForEachOfAll(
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
  auto rows = std::make_shared<TOVQueryRowSet>(Service<TTimesService>().GetAll(paging.AllRows(), filter));
  OVRenderListFile(
      *this, TOVPrintFiling::Of(filter), [&] { return OVBuildTimesPDF(Service<TNameLookupsService>(), filter, rows); },
      [&](TOVExportType type) { return OVBuildTimesExport(filter, rows, type); });
}

void TTimesController::GetTimestampByNR() {
  TTimesService& service = Service<TTimesService>();
  std::unique_ptr<TOVTimestamp> record;
  try {
    record = service.GetByNR(PathParam("times_nr"));
  } catch (const EServiceException& e) {
    throw web::WebException(e.what(), 404);
  }
  record->Context = &Context();
  RenderJsonText(OVObjectJsonText(*record));
}

void TTimesController::DeleteTimestampByNR() {
  TTimesService& service = Service<TTimesService>();
  // The record is read and deleted in one transaction, run again whole when the server rolled it back.
  ChangeByKey([&] {
    service.InTransaction([&] {
      std::unique_ptr<TOVTimestamp> record = service.GetByNR(PathParam("times_nr"));
      record->Context = &Context();
      service.Delete(*record);
    });
  });
  // Answered once committed: a client that sees "Deleted" never sees the row again.
  RenderStatus(200, "Timestamp Deleted");
}

void TTimesController::UpdateTimestampByNR() {
  TOVTimestamp record;
  OVReadBody(Context(), record);
  record.Context = &Context();
  record.TIMES_NR = PathParam("times_nr");
  ChangeByKey([&] { Service<TTimesService>().Update(record); });
  RenderStatus(200, "Timestamp Updated");
}

void TTimesController::CreateTimestamp() {
  TOVTimestamp record;
  OVReadBody(Context(), record);
  record.Context = &Context();
  Service<TTimesService>().Add(record);
  Context().response().setHeader("Location", std::string(kClassPath) + "/" + record.TIMES_NR);
  RenderStatus(201, record.TIMES_NR);
}

web::ControllerRegistration TimesControllerRegistration() {
  using web::Action;
  return web::RegisterController<TTimesController>(
      "Controller.Times.TTimesController", kClassPath,
      {
          {web::kGet, "", "GetTimestamps", Action(&TTimesController::GetTimestamps)},
          {web::kPost, "/print", "GetTimestampsPDF", Action(&TTimesController::GetTimestampsPDF)},
          {web::kGet, "/($times_nr)", "GetTimestampByNR", Action(&TTimesController::GetTimestampByNR)},
          {web::kDelete, "/($times_nr)", "DeleteTimestampByNR", Action(&TTimesController::DeleteTimestampByNR)},
          {web::kPut, "/($times_nr)", "UpdateTimestampByNR", Action(&TTimesController::UpdateTimestampByNR)},
          {web::kPost, "", "CreateTimestamp", Action(&TTimesController::CreateTimestamp)},
      });
}
