// TTimesController: the REST resource of the time records at "/api/times".
//
//   GET    /api/times              list (JSON array of time records; "ov-total-count")
//   POST   /api/times/print        the same list (the body is the signature picture of a print)
//   GET    /api/times/($times_nr)  one record (404 "Timestamp not found")
//   PUT    /api/times/($times_nr)  update ("Timestamp Updated")
//   DELETE /api/times/($times_nr)  delete ("Timestamp Deleted")
//   POST   /api/times              create (201, the new key as message and in "Location")
#pragma once

#include "server/domain/Service.Times.h"
#include "server/rest/Controller.Resource.h"

struct TTimesResource : TOVResource<TOVTimestamp, TTimesService, &TOVTimestamp::TIMES_NR> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/times",
                                          .keyParam = "times_nr",
                                          .updated = "Timestamp Updated",
                                          .deleted = "Timestamp Deleted"};
};

class TTimesController : public TOVResourceController<TTimesResource> {
 public:
  void GetTimestamps();
  void GetTimestampsPDF();

  // The filter of a list request from the query string.
  TTimesServiceFilterParams ReadFilterParams();

 private:
  // The print and export path (outputmode 1 to 5): all rows of the filter, a PDF list or an export file
  // (server/reports/OVTimesPrint), optionally filed as a document, streamed and deleted afterwards.
  void RenderTimestampsReport(const TOVPagingParams& paging, const TTimesServiceFilterParams& filter);
};
