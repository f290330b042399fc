/*
 * Lists tasks. It reads the task filter from the query; for PDF output it fills in the default
 * columns and turns on body selection when a body column is requested. RenderRowList then either
 * builds the PDF list with name lookups or answers one JSON page without pagination hints.
 */
#include "server/rest/Controller.Tasks.h"

#include "server/core/OVFuncsNumbering.h"
#include "server/reports/OVFuncsFR.h"
#include "server/rest/Controller.ListFilters.h"
#include "server/reports/OVEntityPrint.h"
#include "server/domain/Service.NameLookups.h"

void TTasksController::GetTasks() {
  const TOVPagingParams paging = GetPagingParams();
  auto filter = OVReadFilter(OVTasksFilter(), TOVQueryReader(Context()));
  if (filter.output == opmPDF) {
    if (filter.columns.empty()) filter.columns = kOVDefaultTaskColumns;
    // The text column prints the body, which the list selects only when asked to.
    for (const std::string& key : OVColumnKeys(filter.columns)) filter.columnvisiblebody |= key == "body";
  }
  RenderRowList(paging, filter, false,
                [&](auto rows) { return OVBuildTasksPDF(Service<TNameLookupsService>(), filter, rows); });
}
