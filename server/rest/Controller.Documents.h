// TDocumentsController: "/api/documents" (paged list of documents with pagination hints).
#pragma once

#include "server/domain/Service.Documents.h"
#include "server/rest/Controller.Resource.h"

struct TDocumentsResource {
  using Object = TOVDocument;
  using ServiceType = TDocumentsService;
  static std::string& Key(TOVDocument& document) { return document.DOCUMENT_NR; }
  static constexpr TOVResourceTexts texts{"/api/documents",   "document_nr", "Document Created",
                                          "Document Updated", nullptr,       404};
};

class TDocumentsController : public TOVResourceController<TDocumentsResource> {
 public:
  void GetDocuments();
};
