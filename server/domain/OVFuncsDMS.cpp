/*
 * Files uploaded or server-side files as rows with compressed content, links documents to a
 * client, project and task, and streams stored or file-linked contents back. The two add functions
 * check rights and keys, fill a TNewDocument and hand it to FileDocument. FileDocument inserts the
 * row and calls DMSLinkDocument inside one transaction that is retried on deadlock.
 * DMSOpenDocumentContent prepares a TOVDocumentSource whose Read hands out the bytes later. The
 * store settings are shared across the process behind one mutex.
 */
#include "server/domain/OVFuncsDMS.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/Text.h"
#include "common/vxString.h"
#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/web/RequestMemory.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVFuncsNumbering.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVIncludes.h"
#include "server/core/OVLog.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "platform/base/Base64.h"
#include "server/domain/Service.Clients.h"
#include "server/domain/Service.Documents.h"
#include "server/domain/Service.Projects.h"
#include "server/domain/Service.Tasks.h"
#include "server/domain/vxFuncsZlib.h"

namespace fs = std::filesystem;
using platform::db::Params;
using platform::db::Value;

namespace {

// Guards gSettings: both the setter and the getter take it, so a reader never sees half of an
// assignment.
std::mutex gSettingsLock;
TOVDocumentStoreSettings gSettings;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The name part of a path written with either separator (uploads come from Windows clients too).
std::string NamePart(std::string_view path) {
  // Cuts after the last slash or backslash: C:\in\a.pdf and /in/a.pdf both give a.pdf, and a name
  // with no separator stays whole.
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A stored file name becomes the download name later: no control characters in it.
std::string CleanFileName(std::string name) {
  // Bytes below 0x20 and DEL become '_', so a name with a line break stored as a<LF>b.pdf becomes
  // a_b.pdf; all other bytes, including multi-byte UTF-8, stay.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return name;
}

// Runs `body` in a transaction of the connection unless the caller holds one already.
template <class Body>
auto InTransaction(platform::db::Connection& connection, Body&& body) {
  // When the caller already holds a transaction, the body joins it and the caller commits.
  // Otherwise commit is reached only when the body returns, so an exception leaves before it.
  if (connection.inTransaction()) return body();
  platform::db::Transaction transaction(connection);
  auto result = body();
  transaction.commit();
  return result;
}

std::string ResultObject(const std::string& documentNr, const std::string& title, const std::string& fileName,
                         std::int64_t size) {
  nlohmann::ordered_json result;
  result["document_nr"] = documentNr;
  result["title"] = title;
  result["filename"] = fileName;
  result["size"] = size;
  // The replace handler turns invalid UTF-8 in a title or file name into replacement characters,
  // so dump does not throw after the document is already filed.
  return result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// What one filing writes besides the keys.
struct TNewDocument {
  std::string title;
  std::string storedName;
  std::string folderNr;
  std::vector<std::uint8_t> content;  // compressed
  TDateTime fileDate;
  std::int64_t fileSize = 0;
};

// Inserts the row and links it, in one transaction. Returns the link key ("" when none was made) and the new
// document key through `documentNr`.
std::string FileDocument(TdmMain& dm, platform::web::WebContext* context, TNewDocument& document,
                         const std::string& client_nr, const std::string& project_nr, const std::string& todo_nr,
                         std::string& documentNr) {
  platform::db::Connection& connection = dm.Connection();
  std::string link;
  // The whole transaction is the unit handed to OVRetryDeadlocks, so a repeated run draws a fresh
  // number and key and overwrites link and documentNr.
  OVRetryDeadlocks(connection, [&] {
    link = InTransaction(connection, [&] {
      // Read with a lock inside the insert's transaction: two filings never draw the same number.
      const std::int64_t next = OVGetNextDocumentNumber(connection);
      TOVDocument row;
      row.DOCUMENT_NR = OVNewGuid();
      row.Creator_Nr = row.LastChangeBy_Nr = OVGetUserNr(context);
      row.Date_Created = OVNow();
      row.LastChange = OVUTCNow();
      row.filename = document.storedName;
      row.title = document.title;
      row.DOCUMENTFOLDER_NR = document.folderNr;
      row.filetype = 1;  // the content is kept in the database
      row.securitylevel = 0;
      // The drawn number is clamped to at least 1: a result of 0 or below is stored as 1.
      row.documentnumber = static_cast<int>(next < 1 ? std::int64_t{1} : next);
      row.filedate = document.fileDate;
      row.filesize = document.fileSize;
      // The keywords, the comment and the columns the object does not carry take the table's defaults.
      static const std::string insert = OVMakeInsertSQL(
          DocumentsEntity(),
          {"document_nr", "date_created", "lastchange", "lastchangeby_nr", "creator_nr", "filename", "title",
           "documentfolder_nr", "type", "securitylevel", "documentnumber", "filecontent", "filedate", "filesize"});
      TDocumentsService documents(&dm);
      documents.SetContext(context);
      // The callback binds the compressed bytes as NEW_FILECONTENT; the row object does not carry
      // them.
      documents.InsertRecord(row, row.DOCUMENT_NR, insert,
                             [&](Params& params) { params.set("NEW_FILECONTENT", Value(document.content)); });
      documentNr = row.DOCUMENT_NR;
      // The link is made in the same transaction: when DMSLinkDocument throws, for example for a
      // target the caller cannot see, commit is never reached for the inserted row either.
      return DMSLinkDocument(dm, context, documentNr, client_nr, project_nr, todo_nr);
    });
  });
  return link;
}

// Logs the failure and passes it on, framed by the START and END lines of the operation.
template <class Body>
std::string Logged(Body&& body) {
  // START is logged first and END only after a result. A failure logs its message and is rethrown
  // unchanged, so callers still see its exception type.
  OVLog("DocumentAddFile: START ");
  try {
    std::string result = body();
    OVLog("DocumentAddFile: END ");
    return result;
  } catch (const std::exception& e) {
    OVLog(std::string("  Exception: ") + e.what() + " ");
    throw;
  }
}

}  // namespace

void OVSetDocumentStoreSettings(TOVDocumentStoreSettings settings) {
  std::lock_guard lock(gSettingsLock);
  gSettings = std::move(settings);
}

// Returns a copy taken under the lock, so a caller gets a consistent folder and limit even if the
// settings are replaced in the meantime.
TOVDocumentStoreSettings OVGetDocumentStoreSettings() {
  std::lock_guard lock(gSettingsLock);
  return gSettings;
}

// Types 0, 1 and 4 keep their content in the row; DMSOpenDocumentContent treats every other value
// as a file link.
bool DMSIsStoredContentType(int type) { return type == 0 || type == 1 || type == 4; }

void DMSCheckLinkTargets(TdmMain& dm, platform::web::WebContext* context, const std::string& client_nr,
                         const std::string& project_nr, const std::string& todo_nr) {
  // The checks run task, then project, then client, so the first key the caller cannot see names
  // the error; a key that is not set is skipped.
  if (OVIsGuidSet(todo_nr) && !OVIsVisibleTo<TTasksService>(&dm, context, todo_nr))
    throw EServiceMissing("ERROR - No access to task: " + Quoted(todo_nr));
  if (OVIsGuidSet(project_nr) && !OVIsVisibleTo<TProjectsService>(&dm, context, project_nr))
    throw EServiceMissing("ERROR - No access to project: " + Quoted(project_nr));
  if (OVIsGuidSet(client_nr) && !OVIsVisibleTo<TClientsService>(&dm, context, client_nr))
    throw EServiceMissing("ERROR - No access to client: " + Quoted(client_nr));
}

std::string DMSLinkDocument(TdmMain& dm, platform::web::WebContext* context, const std::string& document_nr,
                            const std::string& client_nr, const std::string& project_nr, const std::string& todo_nr) {
  if (document_nr.empty()) return {};
  DMSCheckLinkTargets(dm, context, client_nr, project_nr, todo_nr);
  platform::db::Connection& connection = dm.Connection();
  std::string client = client_nr, project = project_nr, mainProject, task = todo_nr;
  // Keys are completed from the top down. A task without a project fetches the task's project,
  // with an empty text as the default. A missing client then comes from that project.
  if (OVIsGuidSet(task)) {
    if (!OVIsGuidSet(project))
      project = OVDBOpenSqlGetFieldValue(connection, context, "select project_nr from todo where todo_nr = :todo_nr",
                                         std::string(), "project_nr", {{"todo_nr", task}});
    if (!OVIsGuidSet(client) && OVIsGuidSet(project))
      client =
          OVDBOpenSqlGetFieldValue(connection, context, "select client_nr from projects where project_nr = :project_nr",
                                   std::string(), "client_nr", {{"project_nr", project}});
  }
  // When a project is known, its row always supplies the main project, and supplies the client
  // only when none was passed. If the project row is missing, the main project stays empty and the
  // client becomes the empty marker.
  if (OVIsGuidSet(project)) {
    const platform::db::Query row = OVDBOpenSql(
        connection, context, "select client_nr, parent_project_nr from projects where project_nr = :project_nr",
        {{"project_nr", project}});
    const bool found = !row.eof();
    mainProject = found ? row.value("parent_project_nr").asText() : std::string();
    if (!OVIsGuidSet(client)) client = found ? row.value("client_nr").asText() : std::string(kOVEmptyGuid);
  }
  // Any key still empty is stored as kOVEmptyGuid, so the link's key columns never hold an empty
  // text.
  for (std::string* key : {&task, &project, &mainProject, &client})
    if (key->empty()) *key = std::string(kOVEmptyGuid);

  // Only live links (storniert is null) are read, and only the first row is used.
  const platform::db::Query existing =
      OVDBOpenSql(connection, context,
                  "select documentproject_nr, todo_nr from documentprojects where document_nr = :document_nr"
                  " and storniert is null",
                  {{"document_nr", document_nr}});
  Params params{{"document_nr", document_nr},
                {"client_nr", client},
                {"parent_project_nr", mainProject},
                {"project_nr", project},
                {"todo_nr", task}};
  std::string linkNr;
  std::string previousTask;
  // With no live link, a new row is inserted with a fresh key. Otherwise the existing row is moved
  // in place and keeps its key, creator and creation date.
  if (existing.eof()) {
    linkNr = OVNewGuid();
    params.set("documentproject_nr", linkNr);
    OVDBExecuteSQL(connection, context,
                   "insert into documentprojects (documentproject_nr, document_nr, client_nr, parent_project_nr,"
                   " project_nr, todo_nr, date_created, creator_nr, lastchange) values (:documentproject_nr,"
                   " :document_nr, :client_nr, :parent_project_nr, :project_nr, :todo_nr, :now, :ovuser_nr, :utcnow)",
                   params);
  } else {
    linkNr = existing.value("documentproject_nr").asText();
    previousTask = existing.value("todo_nr").asText();
    params.set("documentproject_nr", linkNr);
    OVDBExecuteSQL(connection, context,
                   "update documentprojects set client_nr = :client_nr, parent_project_nr = :parent_project_nr,"
                   " project_nr = :project_nr, todo_nr = :todo_nr, lastchange = :utcnow"
                   " where documentproject_nr = :documentproject_nr",
                   params);
  }
  // The count of a task is the number of documents linked to it: a link that stays on its task changes nothing.
  if (!platform::equalsNoCase(previousTask, task)) {
    if (OVIsGuidSet(previousTask))
      OVDBExecuteSQL(connection, context,
                     "update todo set attachmentcount = attachmentcount - 1, lastchange = :utcnow,"
                     " lastchangeby_nr = :ovuser_nr where todo_nr = :todo_nr and attachmentcount > 0",
                     Params{{"todo_nr", previousTask}});
    if (OVIsGuidSet(task))
      OVDBExecuteSQL(connection, context,
                     "update todo set attachmentcount = coalesce(attachmentcount, 0) + 1, lastchange = :utcnow,"
                     " lastchangeby_nr = :ovuser_nr where todo_nr = :todo_nr",
                     Params{{"todo_nr", task}});
  }
  return linkNr;
}

std::string DMSDocumentAddFile(TdmMain& dm, platform::web::WebContext* context, std::string client_nr,
                               std::string project_nr, std::string todo_nr, const std::string& title,
                               const std::string& filename, const std::string& content, std::string documentfolder_nr) {
  // Rights are checked before any argument is looked at; the four keys then pass through
  // RequireKeyForms.
  CheckUserrights(dm.Connection(), context, {Userright::DocumentsEdit, Userright::DocumentsAdd});
  TOVEntityService::RequireKeyForms({{"client_nr", client_nr},
                                     {"project_nr", project_nr},
                                     {"todo_nr", todo_nr},
                                     {"documentfolder_nr", documentfolder_nr}});
  return Logged([&] {
    if (filename.empty()) throw EServiceInvalidValue("ERROR - No filename");
    if (content.empty()) throw EServiceInvalidValue("ERROR - No content for file: " + Quoted(filename));
    // At least one of client, project or task must be given; a folder alone is not enough.
    if (client_nr.empty() && project_nr.empty() && todo_nr.empty())
      throw EServiceInvalidValue("ERROR - No content project_nr for file: " + Quoted(filename));
    // Everything up to the first comma is dropped, so data:application/pdf;base64,XYZW leaves
    // XYZW; text without a comma is taken whole.
    const std::size_t comma = content.find(',');
    const std::string_view payload =
        comma == std::string::npos ? std::string_view(content) : std::string_view(content).substr(comma + 1);
    // The size is known from the text's length: an oversized upload is never decoded or compressed.
    const auto size = platform::Base64DecodedSize(payload);
    if (!size) throw EServiceInvalidValue("ERROR - Invalid content for file: " + Quoted(filename));
    // Example with the default limit of 10485760: a payload that decodes to 10485761 bytes is
    // refused here, and the message gives both sizes.
    const std::int64_t limit = OVGetDocumentStoreSettings().maxUploadSize;
    if (*size > static_cast<std::uint64_t>(limit))
      throw EServiceInvalidValue("ERROR - File too big " + BytesToStr(static_cast<std::int64_t>(*size)) +
                                 ". Maximum upload size is " + BytesToStr(limit));
    TNewDocument document;
    {
      // The decoded bytes live only in this block, so once they are compressed only the compressed
      // copy is held while the row is filed.
      const std::optional<std::string> bytes = platform::Base64Decode(payload);
      // A failed decode and one that yields zero bytes are both reported as no content.
      if (!bytes || bytes->empty()) throw EServiceInvalidValue("ERROR - No content for file: " + Quoted(filename));
      CompressStreamToStream(*bytes, document.content, kZlibStoreLevel);
      document.fileSize = static_cast<std::int64_t>(bytes->size());
    }
    // The title falls back to the file name as given, while the stored name is its cleaned name
    // part: C:\in\a.pdf is stored as a.pdf.
    document.title = title.empty() ? filename : title;
    document.storedName = CleanFileName(NamePart(filename));
    document.folderNr = documentfolder_nr;
    document.fileDate = OVNow();
    std::string documentNr;
    const std::string link = FileDocument(dm, context, document, client_nr, project_nr, todo_nr, documentNr);
    // With no link the answer is an empty text. The result's filename is the caller's text, not
    // the stored name.
    return link.empty() ? std::string() : ResultObject(documentNr, document.title, filename, document.fileSize);
  });
}

std::string DMSDocumentAddFileByFilename(TdmMain& dm, platform::web::WebContext* context, std::string client_nr,
                                         std::string project_nr, std::string todo_nr, const std::string& title,
                                         const std::string& filename, std::string documentfolder_nr) {
  CheckUserrights(dm.Connection(), context, {Userright::DocumentsEdit, Userright::DocumentsAdd});
  TOVEntityService::RequireKeyForms({{"client_nr", client_nr},
                                     {"project_nr", project_nr},
                                     {"todo_nr", todo_nr},
                                     {"documentfolder_nr", documentfolder_nr}});
  return Logged([&] {
    if (filename.empty()) throw EServiceInvalidValue("ERROR - No filename");
    std::error_code error;
    // The error_code overload does not throw, so a missing file and a failed check are both
    // refused here, before the keys are checked.
    if (!fs::is_regular_file(filename, error))
      throw EServiceInvalidValue("ERROR - No file not found: " + Quoted(filename));
    if (client_nr.empty() && project_nr.empty() && todo_nr.empty())
      throw EServiceInvalidValue("ERROR - No project_nr for file: " + Quoted(filename));
    TNewDocument document;
    const std::string name = NamePart(filename);
    document.title = title.empty() ? name : title;
    document.storedName = CleanFileName(name);
    document.folderNr = documentfolder_nr;
    // If the time cannot be read, the file date stays as it was constructed.
    const auto written = fs::last_write_time(filename, error);
    if (!error) {
      // The file clock is mapped to the system clock and cut to whole seconds, so 12345 ms becomes
      // 12000 ms; the result is then converted from UTC to local time.
      const auto unixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::file_clock::to_sys(written).time_since_epoch())
                              .count();
      document.fileDate = OVUTCToLocal(TDateTime::fromUnixMilliseconds(unixMs / 1000 * 1000));
    }
    // The returned count becomes filesize; no upload limit applies to server files.
    document.fileSize = CompressFileToStream(filename, document.content, kZlibStoreLevel);
    std::string documentNr;
    const std::string link = FileDocument(dm, context, document, client_nr, project_nr, todo_nr, documentNr);
    return link.empty() ? std::string() : ResultObject(documentNr, document.title, filename, document.fileSize);
  });
}

fs::path DMSResolveDocumentPath(std::string_view storedName) {
  // The folder is read from the settings on each call. An unset folder is reported before the name
  // is even looked at.
  const std::string folder = OVGetDocumentStoreSettings().documentsFolder;
  const std::string name(storedName);
  if (folder.empty()) throw std::runtime_error("ERROR - No documents folder is set for file links: " + Quoted(name));
  if (name.empty()) throw EServiceInvalidValue("ERROR - No filename");
  std::string relative = name;
  // Backslashes become slashes, so a Windows-style stored path splits into the same elements on
  // every platform.
  for (char& c : relative)
    if (c == '\\') c = '/';
  const fs::path candidate(relative);
  const bool driveLetter = relative.size() >= 2 && relative[1] == ':';
  bool climbs = false;
  for (const auto& part : candidate)
    if (part == "..") climbs = true;
  // Text checks come first: an absolute path, an "X:" drive prefix, any ".." element or an
  // embedded NUL never reaches the file system.
  if (candidate.is_absolute() || driveLetter || climbs || relative.find('\0') != std::string::npos)
    throw EServiceRefused("ERROR - File link outside the documents folder: " + Quoted(name));
  std::error_code error;
  // canonical follows every symbolic link of the folder and of the file, so the check below
  // compares real locations.
  const fs::path base = fs::canonical(folder, error);
  if (error) throw std::runtime_error("ERROR - The documents folder does not exist: " + Quoted(folder));
  const fs::path real = fs::canonical(base / candidate, error);
  if (error || !fs::is_regular_file(real, error))
    throw std::runtime_error("ERROR - No access to file: " + Quoted(name));
  // Below the folder after every link is followed: compare whole path elements.
  auto b = base.begin(), r = real.begin();
  // The comparison goes element by element, not by characters. With base /srv/docs, the real path
  // /srv/docs2/a.pdf differs at docs2 and is refused, though its text starts the same way.
  for (; b != base.end(); ++b, ++r)
    if (r == real.end() || *b != *r)
      throw EServiceRefused("ERROR - File link outside the documents folder: " + Quoted(name));
  return real;
}

std::optional<TOVDocumentSource> DMSOpenDocumentContent(platform::db::Connection& connection,
                                                        platform::web::WebContext* context,
                                                        const std::string& document_nr) {
  // The size of the stored content first, without its bytes: they are counted before they are fetched.
  const platform::db::Query head = OVDBOpenSql(
      connection, context,
      "select type, filename, {OCTET_LENGTH(filecontent)} as storedsize from documents where document_nr = :document_nr",
      {{"document_nr", document_nr}});
  if (head.eof()) return std::nullopt;
  TOVDocumentSource source;
  const std::string stored = head.value("filename").asText();
  source.fileName = NamePart(stored);
  // Any type that is not stored content is a file link: its size is the file's current size, and
  // Read checks that size again.
  if (!DMSIsStoredContentType(static_cast<int>(head.value("type").asInt()))) {
    source.fileLink = true;
    source.path_ = DMSResolveDocumentPath(stored);
    std::error_code error;
    source.size = fs::file_size(source.path_, error);
    if (error) throw std::runtime_error("ERROR - No access to file: " + Quoted(stored));
    return source;
  }
  const Value& storedSize = head.value("storedsize");
  // A null content gives a source of size 0 with no row, and Read then hands out nothing.
  if (storedSize.isNull()) return source;
  // While the row is fetched, the database's client holds the content once more (SQLite assembles it from its
  // pages before the row copies it): counted too, and given back once the row holds it alone.
  const auto counted = static_cast<std::size_t>(storedSize.asInt());
  if (context != nullptr) {
    // Example: 1000 stored bytes take 2000 before the fetch and give back 1000 right after it. The
    // last 1000 come back when the last copy of the source drops counted_.
    platform::web::TakeAnswerMemory(*context, 2 * counted);
    // A shared_ptr that owns nullptr still runs its deleter when its last copy goes, which is what
    // carries the give-back.
    source.counted_ = std::shared_ptr<void>(nullptr, [context, counted](void*) {
      platform::web::GiveAnswerMemory(*context, counted);
    });
  }
  // The row is held through a shared_ptr, so copies of the source share one fetched row.
  auto row = std::make_shared<const platform::db::Query>(
      OVDBOpenSql(connection, context, "select filecontent from documents where document_nr = :document_nr",
                  {{"document_nr", document_nr}}));
  if (context != nullptr) platform::web::GiveAnswerMemory(*context, counted);
  // A row removed between the two reads, or a null content, leaves size 0 and no row.
  if (row->eof() || row->value("filecontent").isNull()) return source;
  // The file's size comes before its bytes in the answer: one pass inflates into nothing but the count.
  std::uint64_t size = 0;
  DecompressStream(row->value("filecontent").bytes(), [&size](std::string_view chunk) { size += chunk.size(); });
  // Read inflates the content a second time; this count is the size the answer announces.
  source.size = size;
  source.row_ = std::move(row);
  return source;
}

void TOVDocumentSource::Read(const std::function<void(std::string_view chunk)>& sink) const {
  // Stored content is inflated straight from the row into the sink; a source without a row hands
  // out nothing.
  if (!fileLink) {
    if (row_) DecompressStream(row_->value("filecontent").bytes(), sink);
    return;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw std::runtime_error("ERROR - No access to file: " + Quoted(fileName));
  std::vector<char> buffer(kZlibChunkSize);
  // At most size bytes are read, in chunks of kZlibChunkSize, and a read that returns zero bytes
  // ends the loop.
  std::uint64_t left = size;
  while (left > 0) {
    in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size())));
    const auto read = static_cast<std::size_t>(in.gcount());
    if (read == 0) break;
    sink(std::string_view(buffer.data(), read));
    left -= read;
  }
  // Example: with size 100 and a file that is now 120 bytes long, 100 bytes reach the sink, then
  // peek finds more and this throws. A file that shrank leaves left above 0. Either way the sink
  // already holds what was read.
  if (left != 0 || in.peek() != std::char_traits<char>::eof())
    throw std::runtime_error("ERROR - The file changed while it was read: " + Quoted(fileName));
}
