// Document transfer: thin adapters over the documents service and its document store.
#include "server/domain/Service.Documents.h"
#include "server/jsonrpc/Controller.JSONRPC.h"

// Answers empty when the service finds no content for the key; otherwise moves the head, base64
// size, base64 writer and tail into the answer in that order.
TRpcWrittenText TJSONRPCController::DocumentGetContent(const std::string& document_nr) {
  std::optional<TOVDocumentContentText> content = Service<TDocumentsService>().Content(document_nr);
  if (!content) return {};
  return {std::move(content->head), content->base64Size, std::move(content->writeBase64), std::move(content->tail)};
}

// Passes the seven strings on in the order the method table declares them and returns the
// service's answer unchanged.
std::string TJSONRPCController::DocumentAddFile(const std::string& client_nr, const std::string& project_nr,
                                                const std::string& todo_nr, const std::string& title,
                                                const std::string& filename, const std::string& documentfolder_nr,
                                                const std::string& content) {
  return Service<TDocumentsService>().AddFile(client_nr, project_nr, todo_nr, title, filename, documentfolder_nr,
                                              content);
}

// Echoes both keys back only after the service call has returned without throwing.
std::string TJSONRPCController::DocumentSetDocumentfolder(const std::string& document_nr,
                                                          const std::string& documentfolder_nr) {
  Service<TDocumentsService>().SetDocumentfolder(document_nr, documentfolder_nr);
  return JsonText({{"document_nr", document_nr}, {"documentfolder_nr", documentfolder_nr}});
}
