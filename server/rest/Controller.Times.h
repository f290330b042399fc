// TTimesController: the REST resource of the time records at "/api/times".
//
//   GET    /api/times              list (JSON array of time records; "ov-total-count")
//   POST   /api/times/print        the same list (the body is the signature picture of a print)
//   GET    /api/times/($times_nr)  one record (404 "Timestamp not found")
//   PUT    /api/times/($times_nr)  update ("Timestamp Updated")
//   DELETE /api/times/($times_nr)  delete ("Timestamp Deleted")
//   POST   /api/times              create (201, the new key as message and in "Location")
#pragma once

#include "platform/web/WebController.h"
#include "server/domain/Service.Times.h"
#include "server/rest/Controller.Base.h"

class TTimesController : public TBaseController {
 public:
  void GetTimestamps();
  void GetTimestampsPDF();
  void GetTimestampByNR();
  void DeleteTimestampByNR();
  void UpdateTimestampByNR();
  void CreateTimestamp();

  // The filter of a list request from the query string.
  TTimesServiceFilterParams ReadFilterParams();

 private:
  // The print and export path (outputmode 1 to 5): all rows of the filter, a PDF list or an export file
  // (server/reports/OVTimesPrint), optionally filed as a document, streamed and deleted afterwards.
  void RenderTimestampsReport(const TOVPagingParams& paging, const TTimesServiceFilterParams& filter);
};

// The controller's routes, for the web module's controller table.
platform::web::ControllerRegistration TimesControllerRegistration();
