#include "server/rest/Controller.Base.h"

#include <memory>

#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "platform/base/JsonParse.h"
#include "platform/os/TempFiles.h"
#include "platform/web/RequestMemory.h"
#include "server/core/BusinessObject.Json.h"
#include "server/core/OVLog.h"
#include "server/core/OVPasswordGate.h"
#include "server/domain/Service.Entity.h"
#include "server/rest/Controller.Filters.h"

std::int64_t TBaseController::QueryLeadingInt(const std::string& name, std::int64_t fallback) {
  return TOVQueryReader(Context()).LeadingInt(name, fallback);
}

std::int64_t TBaseController::QueryInt(const std::string& name, std::int64_t fallback) {
  return TOVQueryReader(Context()).Int(name, fallback);
}

std::string TBaseController::QueryLower(const std::string& name) { return TOVQueryReader(Context()).Lower(name); }

void TBaseController::GetPagingParams(std::int64_t& PageNumber, std::int64_t& PageSize, std::string& SortField,
                                      std::string& SortDirection) {
  PageNumber = QueryLeadingInt("pagenumber", 0);
  PageSize = QueryInt("pagesize", 10);
  if (PageSize <= 0) PageSize = 10;
  SortField = QueryLower("sortfield");
  SortDirection = QueryLower("sortdirection");
  if (SortField.find_first_of(" \"'") != std::string::npos) SortField.clear();
  if (SortDirection != "asc" && SortDirection != "desc") SortDirection.clear();
}

TOVPagingParams TBaseController::GetPagingParams() {
  TOVPagingParams paging;
  GetPagingParams(paging.PageNumber, paging.PageSize, paging.SortField, paging.SortDirection);
  return paging;
}

void TBaseController::GetLimitByPage(std::int64_t APageNumber, std::int64_t APageSize, std::int64_t& StartRec,
                                     std::int64_t& EndRec) {
  if (APageNumber <= 0) throw EWrongPage();
  EndRec = APageNumber * APageSize;
  StartRec = EndRec - APageSize + 1;
}

void TBaseController::WritePaginationHintsIntoHeader(const std::string& Url, std::int64_t CurrPage) {
  auto& response = Context().response();
  response.setHeader("ov-next-page", Url + "?page=" + std::to_string(CurrPage + 1));
  if (CurrPage > 1) response.setHeader("ov-prev-page", Url + "?page=" + std::to_string(CurrPage - 1));
  response.setHeader("Cache-Control", "no-cache");
}

std::string TBaseController::ExportContentType(TOVExportType exporttype) {
  switch (exporttype) {
    case etExcelXML: return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    case etODS: return "application/vnd.oasis.opendocument.spreadsheet";
    case etCSV: return "text/csv";
    case etExcel97: return "application/vnd.ms-excel";
  }
  return "application/octet-stream";
}

void TBaseController::RenderExport(const std::string& fname, TOVExportType exporttype) {
  platform::web::RenderFile(Context().response(), fname, ExportContentType(exporttype));
}

void TBaseController::RenderTempfile(const std::string& fname, const std::string& contentType) {
  // The server runs this once the body has been sent (or the connection failed).
  platform::web::RenderFile(Context().response(), fname, contentType, CreateAfterSendFileDelete(fname));
}

void TBaseController::RenderExportAndDeleteTempfile(const std::string& fname, TOVExportType exporttype) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fname, error)) {
    OVLog("RenderExportAndDeleteTempfile: file not found: " + fname);
    return;
  }
  RenderTempfile(fname, ExportContentType(exporttype));
}

std::function<void()> TBaseController::CreateAfterSendFileDelete(const std::string& fname) {
  return [fname] {
    if (platform::os::RemoveTempFile(fname)) return;
    try {
      std::thread(CreateTaskFileDelete(fname)).detach();
    } catch (const std::exception& e) {
      // No thread for the retries (the system's limit reached): the start of the next run removes the file.
      OVLog("Temporary file not deleted: " + fname + ": " + e.what());
    }
  };
}

std::function<void()> TBaseController::CreateTaskFileDelete(const std::string& fname) {
  return [fname] {
    try {
      for (int attempt = 0; attempt <= 10; ++attempt) {
        if (platform::os::RemoveTempFile(fname)) return;
        if (attempt < 10) std::this_thread::sleep_for(std::chrono::seconds(1));
      }
      OVLog("Temporary file not deleted after 10 attempts: " + fname);
    } catch (const std::exception& e) {
      // A detached thread must not end the process.
      OVLog("Temporary file not deleted: " + fname + ": " + e.what());
    }
  };
}

namespace {

// Whose exports a request makes: its user's; without a login every caller is the marker, and the exports are
// no one's.
std::string ExportOwner(const platform::web::WebContext& context) {
  std::string owner = OVGetUserNr(&context);
  if (owner == kOVEmptyGuid) owner.clear();
  return owner;
}

}  // namespace

TOVExportGate::TSlot TBaseController::EnterExport() { return TOVExportGate::Service().Enter(ExportOwner(Context())); }

void TBaseController::TakeAnswerSlot() {
  answerSlot_ = std::make_shared<TOVExportGate::TSlot>(TOVExportGate::Service().EnterAtOnce(ExportOwner(Context())));
}

void TBaseController::RenderListJson(std::string body) {
  CheckAnswerSize(body.size());
  RenderJsonText(std::move(body));
  if (!answerSlot_) return;
  // The slot is given back once the answer has been sent (or has failed).
  auto& afterSend = Context().response().afterSend;
  afterSend = [before = std::move(afterSend), slot = std::move(answerSlot_)]() mutable {
    if (before) before();
    slot.reset();
  };
}

void TBaseController::RunAction(const std::function<void(platform::web::WebController&)>& action) {
  try {
    TOVController::RunAction(action);
  } catch (const EServiceNotFound& e) {
    throw platform::web::WebException(e.what(), 404);
  } catch (const EServiceInvalidParameter& e) {
    throw platform::web::WebException(e.what(), 400);
  } catch (const EOVExportsBusy& e) {
    Context().response().setHeader("Retry-After", "1");
    throw platform::web::WebException(e.what(), 503);
  } catch (const EOVLoginsBusy& e) {
    Context().response().setHeader("Retry-After", "1");
    throw platform::web::WebException(e.what(), 503);
  }
}

void TBaseController::ChangeByKey(const std::function<void()>& change) {
  try {
    change();
  } catch (const EServiceNotFound& e) {
    throw platform::web::WebException(e.what(), 500);
  }
}

void OVReadBody(platform::web::WebContext& context, TOVDescribedObject& object) {
  OVReadBody(context, [&](const nlohmann::ordered_json& body) { OVObjectFromJson(object, body); });
}

void OVReadBody(platform::web::WebContext& context,
                const std::function<void(const nlohmann::ordered_json& body)>& read) {
  nlohmann::ordered_json body;
  // However the read ends, the body goes without the library's uncounted copy of its lists (platform::dropJson).
  const std::unique_ptr<nlohmann::ordered_json, void (*)(nlohmann::ordered_json*)> drop(
      &body, [](nlohmann::ordered_json* value) { platform::dropJson(*value); });
  if (const auto parsed = platform::web::ParseRequestJson(context, body); parsed != platform::JsonParseResult::Parsed)
    throw platform::web::WebException("Invalid body: " + platform::describe(parsed), 400);
  try {
    read(body);
  } catch (const std::invalid_argument& e) {
    throw platform::web::WebException(e.what(), 400);
  }
}
