#include "server/rest/Controller.Times.h"

#include "server/core/BusinessObject.Json.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVTimeFuncs.h"

namespace web = platform::web;

namespace {

constexpr const char* kClassPath = "/api/times";

// An ISO 8601 date as the calendar day it names: the wall-clock value as written, whatever offset the text
// carries, so that no zone moves a day boundary. Zero when unreadable.
TDateTime CalendarDay(const std::string& text) {
  if (text.empty()) return TDateTime();
  try {
    return OVParseISO8601(text).value;
  } catch (const std::exception&) {
    return TDateTime();
  }
}

// A one-byte filter value from the query: a negative number or one past the byte's range gives the default, so
// that 257 cannot wrap into 1.
std::uint8_t ByteOr(std::int64_t value, std::uint8_t fallback) {
  return value < 0 || value > 255 ? fallback : static_cast<std::uint8_t>(value);
}

}  // namespace

TTimesServiceFilterParams TTimesController::ReadFilterParams() {
  TTimesServiceFilterParams filter;
  // 6 to 255 stay as they are: modes no exporter knows, which answer nothing.
  filter.output = static_cast<TOVOutputMode>(ByteOr(QueryInt("outputmode", 0), opmJson));
  filter.visibility = OVEnumFromInt(QueryInt("visibility", 0), ovvmOwn);
  filter.user_nr = QueryLower("user_nr");
  filter.search = QueryLower("search");
  filter.searchProjectname = QueryLower("projectname");
  filter.client_nr = QueryLower("client_nr");
  filter.parent_project_nr = QueryLower("parent_project_nr");
  filter.project_nr = QueryLower("project_nr");
  filter.todo_nr = QueryLower("todo_nr");
  filter.projecttype_nr = QueryLower("projecttype_nr");
  filter.projectstate = ByteOr(QueryInt("projectstate", 10), 10);
  filter.timestampstate = ByteOr(QueryInt("timestampstate", -1), 255);
  filter.accountmode = ByteOr(QueryInt("accountmode", -1), 255);
  filter.haslocation = QueryFlag("hasLocation");
  filter.daterange = static_cast<TOVDaterangeFilter>(ByteOr(QueryInt("daterange", 0), ovfdDateAll));
  if (filter.daterange == ovfdDateUserdefined) {
    filter.daterangefrom = CalendarDay(QueryParam("daterangefrom"));
    filter.daterangetill = CalendarDay(QueryParam("daterangetill"));
  } else if (filter.daterange != ovfdDateAll) {
    OVGetDateRange(filter.daterange, filter.daterangefrom, filter.daterangetill);
  }
  filter.columns = QueryLower("columns");
  filter.columnnames = QueryLower("columnnames");
  if (filter.output != opmJson) {
    filter.orientation = static_cast<int>(QueryInt("orientation", 0));
    filter.title = QueryParam("title");
    filter.showsignaturefield = QueryFlag("showsignaturefield");
    filter.showheader = QueryFlag("showheader");
    filter.showdaterange = QueryFlag("showdaterange");
    filter.savetodms = QueryFlag("savetodms");
    if (Context().request().method == "POST") filter.signaturefile = Context().request().body;
    filter.showpersnr = QueryFlag("showpersnr");
  }
  return filter;
}

void TTimesController::GetTimestamps() {
  const TOVPagingParams paging = GetPagingParams();
  const TTimesServiceFilterParams filter = ReadFilterParams();
  if (filter.output != opmJson) {
    RenderTimestampsReport(paging, filter);
    return;
  }
  const platform::db::Query query = GetTimesService().GetAll(paging.PageNumber, paging.PageSize, paging.SortField,
                                                             paging.SortDirection, filter);
  // Straight from the rows into the body: one record object takes every row in turn.
  std::string body;
  body.reserve(query.rows().size() * 1600 + 2);
  web::JsonText out(body);
  TOVTimestamp record;
  OVWriteRowsAsObjectsJson(query, record, out);
  RenderJsonText(std::move(body));
}

void TTimesController::GetTimestampsPDF() { GetTimestamps(); }

void TTimesController::GetTimestampByNR() {
  TTimesService& service = GetTimesService();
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
  TTimesService& service = GetTimesService();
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
  ChangeByKey([&] { GetTimesService().Update(record); });
  RenderStatus(200, "Timestamp Updated");
}

void TTimesController::CreateTimestamp() {
  TOVTimestamp record;
  OVReadBody(Context(), record);
  record.Context = &Context();
  GetTimesService().Add(record);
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
