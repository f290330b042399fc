// TBaseController: the base of the REST controllers, on the controller base they share with JSON-RPC (one
// controller per request; its data module and services made on first use): the paging and query parameters,
// the pagination headers, the export and temporary-file answers and the answers of missing records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "platform/db/Connection.h"
#include "platform/web/WebController.h"
#include "server/core/BusinessObject.Json.h"
#include "server/core/OVController.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVExportGate.h"
#include "server/core/OVIncludes.h"

class EWrongPage : public std::runtime_error {
 public:
  EWrongPage() : std::runtime_error("Page must be greater than 0") {}
};

class TBaseController : public TOVController {
 public:
  // A record that is missing or hidden from the caller (EServiceNotFound) answers 404 with its message, a
  // request value the service cannot work with (EServiceInvalidParameter) 400, an export or a password hash the
  // service has no room for now (EOVExportsBusy, EOVLoginsBusy) 503 with "Retry-After".
  void RunAction(const std::function<void(platform::web::WebController&)>& action) override;
  // Runs the update or delete of a record by its key: a missing or hidden record answers 500 with the
  // not-found message, as the resource tables give for these two verbs (only a read by key answers 404).
  static void ChangeByKey(const std::function<void()>& change);

  // "pagenumber" (leading digits: "12x" is 12, none is 0; a negative page goes to the service as it is, which
  // reads it as the first page), "pagesize"
  // (a whole number above 0, else 10), "sortfield" (lower case; emptied when it holds a blank or a quote)
  // and "sortdirection" (lower case; only "asc" or "desc").
  void GetPagingParams(std::int64_t& PageNumber, std::int64_t& PageSize, std::string& SortField,
                       std::string& SortDirection);
  TOVPagingParams GetPagingParams();
  // 1-based record range of a 1-based page; EWrongPage for a page of 0 or less.
  static void GetLimitByPage(std::int64_t APageNumber, std::int64_t APageSize, std::int64_t& StartRec,
                             std::int64_t& EndRec);
  // "ov-next-page" = Url?page=CurrPage+1, "ov-prev-page" = Url?page=CurrPage-1 when CurrPage > 1, and
  // "Cache-Control: no-cache".
  void WritePaginationHintsIntoHeader(const std::string& Url, std::int64_t CurrPage);

  // The content type of an export file: the file's own type (XLSX, ODS, "application/vnd.ms-excel" for XLS,
  // "text/csv"), so that clients open it with the right program.
  static std::string ExportContentType(TOVExportType exporttype);
  // Streams the file with the content type of the export type.
  void RenderExport(const std::string& fname, TOVExportType exporttype);
  // RenderExport when the file exists (else nothing is rendered), and the file is deleted once the answer
  // has been sent.
  void RenderExportAndDeleteTempfile(const std::string& fname, TOVExportType exporttype);
  // Streams an existing temporary file with the content type and deletes it once the answer has been sent
  // (or has failed).
  void RenderTempfile(const std::string& fname, const std::string& contentType);
  // Deletes the file; retries up to ten times a second apart while it still exists. Never throws.
  static std::function<void()> CreateTaskFileDelete(const std::string& fname);
  // What runs after sending: one attempt at once; retries, which wait, go to a thread of their own so that
  // no server thread sleeps.
  static std::function<void()> CreateAfterSendFileDelete(const std::string& fname);

  // The slot of the export this request makes, taken before its rows are read and held until its file is
  // written (TOVExportGate): waits while others are being made, raises EOVExportsBusy when too many wait. The
  // logged user's exports share the slots fairly with other users'.
  TOVExportGate::TSlot EnterExport();

  // A JSON list answer of this many bytes or more is as heavy as an export: it takes an export slot, without
  // waiting (it holds a database connection already), and keeps it until it has been sent; with no slot free
  // it answers 503 "Server busy, please retry later" with "Retry-After". The pages clients ask for stay far
  // below.
  static constexpr std::size_t kLargeAnswerBytes = 4u << 20;
  // Called as a list answer grows (after each row): takes the slot once it reaches kLargeAnswerBytes.
  void CheckAnswerSize(std::size_t bytes) {
    if (bytes >= kLargeAnswerBytes && !answerSlot_) TakeAnswerSlot();
  }
  // Renders a list answer, checking its size first.
  void RenderListJson(std::string body);

 protected:
  // The slot of a large list answer, handed to the answer once it is rendered.
  std::shared_ptr<TOVExportGate::TSlot> answerSlot_;
  void TakeAnswerSlot();

  // Leading-digits integer of a query parameter ("12x" → 12, "-3" → -3, none → `fallback`).
  std::int64_t QueryLeadingInt(const std::string& name, std::int64_t fallback);
  // Strict whole number of a query parameter, else `fallback`.
  std::int64_t QueryInt(const std::string& name, std::int64_t fallback);
  std::string QueryLower(const std::string& name);
};

// JSON body of the request into the object; a body that is no JSON object, or a value of the wrong kind,
// answers 400 naming the key. The parsed body counts against the memory of the request (413 or 503 when it
// outgrows it, see platform::web::ParseRequestJson).
void OVReadBody(platform::web::WebContext& context, TOVDescribedObject& object);
// The JSON body of the request as it came (malformed JSON answers 400), for objects that read members of
// their own beside their properties; `read` takes it, and a value of the wrong kind it raises as
// std::invalid_argument answers 400.
void OVReadBody(platform::web::WebContext& context,
                const std::function<void(const nlohmann::ordered_json& body)>& read);
