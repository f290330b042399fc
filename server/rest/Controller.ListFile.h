// The answer of a printed list or an export: the file the report builders (server/reports/OVListPrint) wrote,
// optionally filed as a document first, streamed and deleted once sent.
#pragma once

#include <functional>
#include <string>

#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVIncludes.h"

class TBaseController;

// What a print or export answer needs besides the file: where and under which title to file it.
struct TOVPrintFiling {
  TOVOutputMode output = opmPDF;
  bool savetodms = false;
  std::string client_nr, project_nr, todo_nr, title;

  template <class Filter>
  static TOVPrintFiling Of(const Filter& filter) {
    return {filter.output, filter.savetodms, filter.client_nr, filter.project_nr, filter.todo_nr, filter.title};
  }
};

// The answer of outputmode 1 to 5: the PDF (`buildPdf`), optionally filed as a document first, streamed
// with `pdfContentType`; or the export file of outputmode - 2 (`buildExport`). The file is deleted once sent,
// and also when filing fails. A mode no exporter knows answers an empty success; a build that fails answers
// its error, never an empty success.
void OVRenderListFile(TBaseController& controller, const TOVPrintFiling& filing,
                      const std::function<std::string()>& buildPdf,
                      const std::function<std::string(TOVExportType)>& buildExport);
