// The document store: files new documents with their content compressed into the row (`documents.filecontent`,
// one zlib stream at level 1, the uncompressed size in `filesize`), links documents to a client, project and
// task (one live `documentprojects` row per document), and reads stored contents back.
//
// All operations take the caller's connection and web context first (the context names the session user).
// Filing and linking run in one transaction: a failure anywhere leaves no new document row behind. A link
// names only clients, projects and tasks the caller may see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::db {
class Connection;
class Query;
}
namespace platform::web {
class WebContext;
}
class TdmMain;

// The largest upload (decoded bytes) that DMSDocumentAddFile accepts: 10 MiB.
inline constexpr std::int64_t kDMSMaxUploadSize = 10485760;

// Settings of the store, set once at start-up (OVSetDocumentStoreSettings) and then only read.
struct TOVDocumentStoreSettings {
  // File-linked documents (a `type` other than 0, 1 and 4 keeps a path in `filename`) are read only from below
  // this folder. Empty: no file link is ever read.
  std::string documentsFolder;
  std::int64_t maxUploadSize = kDMSMaxUploadSize;
};
void OVSetDocumentStoreSettings(TOVDocumentStoreSettings settings);
TOVDocumentStoreSettings OVGetDocumentStoreSettings();

// Files uploaded content: `content` is Base64, optionally behind a data-URL prefix (everything up to the first
// comma is dropped). Returns the result object
//   {"document_nr":"…","title":"…","filename":"…","size":n}
// or an empty text when no link was made. A missing or bad value raises EServiceInvalidValue, a client,
// project or task the caller cannot see EServiceMissing, each with the store's "ERROR - …" texts; an upload
// over the limit is refused before it is decoded.
std::string DMSDocumentAddFile(TdmMain& dm, platform::web::WebContext* context, std::string client_nr,
                               std::string project_nr, std::string todo_nr, const std::string& title,
                               const std::string& filename, const std::string& content, std::string documentfolder_nr);

// Files a file of the server (a generated report); no size limit. The result object's "filename" is the path
// as given, its "size" the stored `filesize`.
std::string DMSDocumentAddFileByFilename(TdmMain& dm, platform::web::WebContext* context, std::string client_nr,
                                         std::string project_nr, std::string todo_nr, const std::string& title,
                                         const std::string& filename, std::string documentfolder_nr);

// Creates the document's live link or moves it. Keys complete each other: a task gives its project, a
// project its main project and client; keys still empty become the empty marker. Returns the key of the
// `documentprojects` row, or an empty text for an empty document key. The tasks' `attachmentcount` follows
// the link: the task it leaves loses one, the task it reaches gains one.
std::string DMSLinkDocument(TdmMain& dm, platform::web::WebContext* context, const std::string& document_nr,
                            const std::string& client_nr, const std::string& project_nr, const std::string& todo_nr);

// Raises "ERROR - No access to client/project/task: "…"" unless some list of the caller shows every key that
// is set (the clients', projects' and tasks' own visibility). Missing rows are refused the same way.
void DMSCheckLinkTargets(TdmMain& dm, platform::web::WebContext* context, const std::string& client_nr,
                         const std::string& project_nr, const std::string& todo_nr);

// The file a file-linked document names, confined to the documents folder: a relative path whose real
// location (symbolic links followed) lies below the folder. Absolute paths, "..", links that lead out raise
// EServiceRefused; a documents folder that is not set or not there and a missing file std::runtime_error
// (faults of the setup or the store, not of the request).
std::filesystem::path DMSResolveDocumentPath(std::string_view storedName);

// Whether a document of this `type` keeps its content in the row (0, 1 and 4) rather than in a file.
bool DMSIsStoredContentType(int type);

// A document's file for an answer that carries it, read once and never held whole: the stored content stays
// compressed as its row holds it and is inflated in chunks, a linked file is read in chunks as it is handed on.
// What it holds counts against the memory of the request (platform::web::TakeAnswerMemory) until it goes.
class TOVDocumentSource {
 public:
  std::string fileName;  // the name part of `filename`
  bool fileLink = false;
  std::uint64_t size = 0;  // the file's bytes

  // Hands the file's bytes to `sink` in order, in chunks. A linked file that is no longer `size` bytes long raises
  // std::runtime_error.
  void Read(const std::function<void(std::string_view chunk)>& sink) const;

 private:
  friend std::optional<TOVDocumentSource> DMSOpenDocumentContent(platform::db::Connection&, platform::web::WebContext*,
                                                                  const std::string&);
  std::shared_ptr<const platform::db::Query> row_;  // the row with the compressed content, as it was fetched
  std::filesystem::path path_;
  std::shared_ptr<void> counted_;  // gives back the count of stored_ when it goes
};
// The content of the document row (any `storniert`) for an answer; nullopt when there is no row. Its compressed
// content is counted against the memory of the request before it is fetched (MemoryBusy when it does not fit now).
// A linked file is found through DMSResolveDocumentPath. Checks no rights: the caller does. Corrupt stored content
// raises EZlibError.
std::optional<TOVDocumentSource> DMSOpenDocumentContent(platform::db::Connection& connection,
                                                        platform::web::WebContext* context,
                                                        const std::string& document_nr);
