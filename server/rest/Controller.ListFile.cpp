#include "server/rest/Controller.ListFile.h"

#include <filesystem>

#include "platform/os/TempFiles.h"
#include "platform/web/WebError.h"
#include "server/domain/Service.Documents.h"
#include "server/rest/Controller.Base.h"

void OVRenderListFile(TBaseController& controller, const TOVPrintFiling& filing,
                      const std::function<std::string()>& buildPdf,
                      const std::function<std::string(TOVExportType)>& buildExport) {
  if (filing.output != opmPDF) {
    const int type = static_cast<int>(filing.output) - 2;
    if (type < 0 || type > static_cast<int>(etExcel97)) {
      controller.Context().response().answered = true;
      return;
    }
    const std::string fileName = buildExport(static_cast<TOVExportType>(type));
    std::error_code error;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error))
      throw platform::web::WebException("The report could not be written", 500);
    controller.RenderExportAndDeleteTempfile(fileName, static_cast<TOVExportType>(type));
    return;
  }
  const std::string fileName = buildPdf();
  std::error_code error;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error))
    throw platform::web::WebException("The report could not be written", 500);
  if (filing.savetodms) {
    try {
      controller.Service<TDocumentsService>().DocumentAddFileByFilename(filing.client_nr, filing.project_nr,
                                                                        filing.todo_nr, filing.title, fileName, "");
    } catch (...) {
      platform::os::RemoveTempFile(fileName);
      throw;
    }
  }
  controller.RenderTempfile(fileName, "application/pdf");
}
