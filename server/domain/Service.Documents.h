// The documents service: lists, reads, adds, updates and soft-deletes documents (without their contents,
// which only the document store reads and writes), and files server files through the store.
//
// File links (a `filetype` other than 0, 1 and 4) are accepted only for files below the store's documents
// folder, so no client can point a document at an arbitrary file of the server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Documents.h"
#include "server/domain/Service.Entity.h"

// What a documents list asks for. Keys count as set when neither empty nor the empty marker.
struct TDocumentsServiceFilterParams {
  TOVOutputMode output = opmJson;
  TOVVisibilityMode visibility = ovvmOwn;
  std::string user_nr;                         // only documents this user created
  std::string workgroup_nr;                    // only documents of projects of this workgroup
  std::string search;                          // LIKE search in title and comment
  std::string client_nr, project_nr, todo_nr;  // link filters; a project also matches as main project
  std::string documentfolder_nr;
  TOVDaterangeFilter daterange = ovfdDateAll;
  TDateTime daterangefrom;  // creation date from this day; zero: open
  TDateTime daterangetill;  // up to and including this day; zero: open
  bool favoritesonly = false;
  std::string columns, columnnames;
  int orientation = 0;
  std::string title;
  bool showheader = false;
};

// A document's content as its answer writes it: `head`, then `base64Size` characters of the file's Base64, which
// `writeBase64` appends to a text (from the stored content or the linked file, which it holds until it goes), then
// `tail`; the three give the object text {"filename":…,"filesize":…,"filetype":…,"content":"…"}.
struct TOVDocumentContentText {
  std::string head;
  std::uint64_t base64Size = 0;
  std::function<void(std::string& text)> writeBase64;
  std::string tail;
};

// The entity description of documents.
const TOVEntityInfo& DocumentsEntity();

class TDocumentsService : public TOVEntityService {
 public:
  explicit TDocumentsService(TdmMain* AdmMain = nullptr);

  // One page of the documents the caller may see (all rows for a page size of 0 or less); sets
  // the total count. Without a plain sort field the list has no order.
  std::vector<std::unique_ptr<TOVDocument>> GetAll(const TOVPagingParams& paging,
                                                   const TDocumentsServiceFilterParams& filter);
  // What the caller may read, change or delete by key, and whose content he reads: a linked document he
  // created or reaches through an assignment to its project or to any project of its client,
  // administrators included, within his security level.
  std::string VisibleRecordsSQL(TOVVisibilityMode mode, platform::db::Params& params) override;
  // A linked document the caller reaches by key; EServiceNotFound "Document not found" otherwise.
  std::unique_ptr<TOVDocument> GetByNR(const std::string& ADOCUMENT_NR);
  // Soft-deletes the document and its links; the content stays in the row.
  void Delete(TOVDocument& ADocument);
  // A new document without content and without link (so no list shows it until it is linked); its key (new
  // when empty) and next document number are written back into the object.
  void Add(TOVDocument& ADocument);
  // Keeps authorship, the stored file size and date, and the password unless a new one is sent. A deleted
  // document is brought back with the link its delete took with it.
  void Update(TOVDocument& ADocument);
  // Whether the caller sees the document, or saw it when it was deleted.
  bool IsChangeable(const std::string& document_nr) override;
  // After the base step: a zero file date becomes NULL, an empty folder the empty marker.
  void CheckNullParams(platform::db::Params& Cmd) override;
  // Files the server file through the document store and returns its result object text.
  std::string DocumentAddFileByFilename(const std::string& client_nr, const std::string& project_nr,
                                        const std::string& todo_nr, const std::string& title,
                                        const std::string& filename, const std::string& documentfolder_nr);

  // ---- Document transfer for the recording clients ----
  // The document's file as the text of a JSON object {"filename", "filesize", "filetype", "content"
  // (Base64)}, ready to be written into an answer; nullopt for a document that is missing or that the caller's list
  // would not show (answered as the empty text). File links are read only from below the store's documents folder.
  // The file is read once and never held whole: its stored content, counted against the memory of the request
  // before it is fetched (platform::web::MemoryBusy when it does not fit now), is inflated into the Base64 text as
  // it is written. The log names the content's length, never the content. Needs the documents' view right.
  std::optional<TOVDocumentContentText> Content(const std::string& document_nr);
  // Files an upload through the document store (which checks the change rights and the link targets).
  std::string AddFile(const std::string& client_nr, const std::string& project_nr, const std::string& todo_nr,
                      const std::string& title, const std::string& filename, const std::string& documentfolder_nr,
                      const std::string& content);
  // Moves a live document the caller may see into the folder ("Document not found" otherwise), which must
  // be a live folder (else the key is not valid). Needs the documents' edit or add right and well-formed keys.
  void SetDocumentfolder(const std::string& document_nr, const std::string& documentfolder_nr);

  // The list statement and its parameters (exposed for tests).
  std::string BuildDocumentsSQL(const TDocumentsServiceFilterParams& filter, platform::db::Params& params,
                                const std::string& sortField, const std::string& sortDirection,
                                bool deletedToo = false);

 private:
  // The documents the caller reaches by key (step of every read, content and change by key); `deletedToo`:
  // deleted documents too, with the link that went with them.
  std::string ReachableDocumentsSQL(bool deletedToo);
  // Inside an update: a deleted document's link that its delete marked comes back with it (unless the
  // document has a live link).
  void ReviveLink(const std::string& document_nr);
  std::int64_t GetNextDocumentNumber();
  // Refuses a file link whose path is not a file below the documents folder.
  void CheckFileLink(const TOVDocument& document);
  // The links to client, project and task a body names are the store's business and never written here; they
  // are of the one form all the same, as every key of a write is (RequireKeyForm).
  static void RequireLinkKeyForms(const TOVDocument& document);
  // What a document names beside its links: its original (a document the caller sees) and its folder.
  void CheckReferences(const TOVDocument& document);
};
