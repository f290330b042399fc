// TDocumentsController: "/api/documents" (paged list of documents with pagination hints).
#pragma once

#include "server/domain/Service.Documents.h"
#include "server/rest/Controller.Resource.h"

struct TDocumentsResource : TOVResource<TOVDocument, TDocumentsService, &TOVDocument::DOCUMENT_NR> {
  static constexpr TOVResourceTexts texts{.classPath = "/api/documents",
                                          .keyParam = "document_nr",
                                          .created = "Document Created",
                                          .updated = "Document Updated"};
};

class TDocumentsController : public TOVResourceController<TDocumentsResource> {
 public:
  void GetDocuments();
};
