#include "server/domain/Service.Documents.h"

#include "platform/base/Text.h"
#include "server/core/OVFuncsNumbering.h"

#include "platform/web/WebError.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVLog.h"
#include "platform/base/Base64.h"
#include "server/core/OVFuncsSQL.h"
#include "server/core/OVSQLMacros.h"
#include "server/core/OVParameters.h"
#include "server/core/OVUserrights.h"
#include "server/core/OVWorkgroups.h"
#include "server/domain/Entities.States.h"
#include "server/domain/OVFuncsDMS.h"
#include "server/domain/Service.DocumentFolders.h"

namespace {

// The document with its link and the rows the link names (unlinked parts name the marker rows).
const std::string kDocumentsColumns =
    "SELECT " + OVSQLProjectDisplayColumns({.keys = false}) +
    ",  dp.client_nr, dp.project_nr, dp.todo_nr, pp.project_nr as parent_project_nr, "
    " u.firstname,u.lastname,  df.foldername as documentfoldername,  d.document_nr, d.date_created, d.creator_nr,"
    " d.lastchange, d.lastchangeby_nr,  d.title, d.filename , d.filedate ,d.filesize ,d.version ,d.keywords ,d.state"
    " ,d.type ,d.documentfolder_nr ,d.documentnumber ,d.comment , d.securitylevel "
    " FROM projects p, projects pp, clients c, todo td, documents d, documentprojects dp, users u, documentfolders df ";
constexpr const char* kDocumentsJoins =
    "  and pp.project_nr = p.parent_project_nr "
    " and dp.client_nr = c.client_nr  and dp.project_nr = p.project_nr  and dp.todo_nr = td.todo_nr "
    " and d.document_nr = dp.document_nr  and d.documentfolder_nr = df.documentfolder_nr "
    " and u.user_nr = d.creator_nr ";

// Live documents with their live link; `deletedToo`: also deleted documents with the links that went with them
// (a link removed before the document was deleted never showed it then).
std::string DocumentsSelect(bool deletedToo) {
  return kDocumentsColumns +
         (deletedToo ? " WHERE (dp.storniert is null or dp.storniert >= d.storniert)"
                     : " WHERE d.storniert is null and dp.storniert is null") +
         kDocumentsJoins;
}

const std::string kOwnDocuments =
    "d.creator_nr = :ovuser_nr or d.creator_nr = :emptyguid or (dp.project_nr <> :emptyguid and " +
    OVSQLAssignedProject("dp.project_nr") + ") ";

// Who reaches a document by its key, administrators included: its creator, whoever is assigned to the project
// it is linked to, and whoever is assigned to any project of the client it is linked to. A project without a
// client names the marker row: that is no client shared with anyone. A right to see all documents lists
// them, it does not open them.
const std::string kReachableByKey =
    "(d.creator_nr = :ovuser_nr) or (dp.client_nr <> :emptyguid and dp.client_nr in (select rp.client_nr from"
    " projects rp where " +
    OVSQLAssignedProject("rp.project_nr") + ")) or (" + OVSQLAssignedProject("dp.project_nr") + ")";

}  // namespace

const TOVEntityInfo& DocumentsEntity() {
  // The content (written once, by the insert), the link (the properties not written are the link's and what the
  // lists join in) and the columns the object does not carry (parameter, projectglobal, showintimepanel, the
  // check-out) are never touched by an update, so it does not lose them. An update clears the deletion mark
  // (TOVEntityInfo::updateRevives), as the stored statements always have; the document's links stay as they are.
  static const TOVEntityStatements statements{
      .properties = OVPropertiesOf<TOVDocument>,
      .insertOnly = {"filecontent"},
      .notWritten = {"client_nr", "parent_project_nr", "project_nr", "todo_nr", "clientname", "clientid",
                     "mainprojectname", "mainprojectnumber", "projectname", "projectnumber", "taskname", "tasknumber",
                     "lastname", "firstname", "documentfoldername"},
      // The content only a filing in the store brings; a record added without one has none.
      .withoutProperty = {"filecontent"}};
  static const TOVEntityInfo info{
      "updDocuments",
      "documents",
      "DOCUMENT_NR",
      &statements,
      "Document not found",
      {Userright::DocumentsView, Userright::DocumentsEdit, Userright::DocumentsAdd, Userright::DocumentsDelete, false},
      "d.document_nr",
      /*updateRevives=*/true};
  return info;
}

TDocumentsService::TDocumentsService(TdmMain* AdmMain) : TOVEntityService(AdmMain, DocumentsEntity()) {}

void TDocumentsService::CheckNullParams(platform::db::Params& Cmd) {
  TOVEntityService::CheckNullParams(Cmd);
  OVClearZeroDateParam(Cmd, "NEW_FILEDATE");
  if (platform::db::Value* folder = Cmd.find("NEW_DOCUMENTFOLDER_NR"); folder && OVIsGuidEmpty(folder->asText()))
    *folder = platform::db::Value(std::string(kOVEmptyGuid));
}

std::int64_t TDocumentsService::GetNextDocumentNumber() {
  // Numbers start at 1, as the document store numbers its documents; read with a lock inside the insert's
  // transaction, so two filings never draw the same number.
  return OVGetNextDocumentNumber(GetConnection());
}

void TDocumentsService::CheckFileLink(const TOVDocument& document) {
  if (!DMSIsStoredContentType(document.filetype)) DMSResolveDocumentPath(document.filename);
}

std::string TDocumentsService::BuildDocumentsSQL(const TDocumentsServiceFilterParams& filter,
                                                 platform::db::Params& params, const std::string& sortField,
                                                 const std::string& sortDirection, bool deletedToo) {
  platform::db::Connection& connection = GetConnection();
  const platform::web::WebContext* context = Context();
  const TOVVisibilityMode visibility = ResolveVisibilityMode(
      connection, context, filter.visibility, Userright::DocumentsSeeAll, Userright::DocumentsSeeOwnWorkgroups,
      Userright::DocumentsSeeProjectsInCharge, {}, Userright::DocumentsSeeWorkgroupsInCharge);
  const auto has = [&](std::string_view right) { return HasUserrights(connection, context, {right}); };
  const std::string sessionUser = OVGetUserNr(context);

  // Another creator's documents only for a caller who may see others' under this visibility; anyone else
  // sees his own, also when he names another creator (a name narrows a list, it never widens it).
  const bool seesOthers =
      visibility != ovvmOwn && (has(Userright::DocumentsSeeAll) || has(Userright::DocumentsSeeProjectsInCharge));
  const std::string userNr = seesOthers ? filter.user_nr : sessionUser;

  std::string sql = DocumentsSelect(deletedToo);
  if (OVIsGuidSet(userNr)) {
    sql = OVSQLAddWhere(sql, "(d.creator_nr = :user_nr) ");
    params.set("user_nr", userNr);
  }
  const bool inChargeOfProjects = visibility == ovvmInChargeOfProject && has(Userright::DocumentsSeeProjectsInCharge);
  if (inChargeOfProjects) sql = OVSQLAddWhere(sql, OVSQLProjectInCharge());
  if (filter.favoritesonly) sql = OVSQLAddWhere(sql, OVSQLFavouriteProject());
  if (!filter.search.empty()) {
    sql = OVSQLAddWhere(sql, OVSQLTextSearch({"d.title", "d.comment"}, "search"));
    params.set("search", OVSQLSearchPattern(filter.search));
  }
  if (OVIsGuidSet(filter.client_nr)) {
    sql = OVSQLAddWhere(sql, "c.client_nr = :client_nr");
    params.set("client_nr", filter.client_nr);
  }
  if (OVIsGuidSet(filter.project_nr)) {
    sql = OVSQLAddWhere(sql, "p.project_nr = :project_nr or pp.project_nr = :project_nr");
    params.set("project_nr", filter.project_nr);
  }
  if (OVIsGuidSet(filter.todo_nr)) {
    sql = OVSQLAddWhere(sql, "dp.todo_nr = :todo_nr");
    params.set("todo_nr", filter.todo_nr);
  }
  if (!filter.documentfolder_nr.empty()) {
    sql = OVSQLAddWhere(sql, "d.documentfolder_nr = :documentfolder_nr");
    params.set("documentfolder_nr", filter.documentfolder_nr);
  }
  if (!filter.daterangefrom.isZero())
    sql = OVSQLAddWhere(sql, OVSQLFromCondition("d.date_created", filter.daterangefrom));
  if (!filter.daterangetill.isZero())
    sql = OVSQLAddWhere(sql, OVSQLUpToDayCondition("d.date_created", filter.daterangetill));
  sql = OVSQLAddSecurityLevels(sql, context, {"p", "pp", "c"});

  const int workgroupMode = OVGetWorkgroupMode(context);
  if (workgroupMode != ovwmOff) {
    if (visibility == ovvmWorkgroup && has(Userright::DocumentsSeeOwnWorkgroups)) {
      if (workgroupMode == ovwmMultiWorkgroup) {
        sql = OVSQLAddWhere(sql, WorkgroupRecordsFilter(connection, context, "", "p", sessionUser, filter.workgroup_nr,
                                                        "", Userright::DocumentsSeeWorkgroupsInCharge));
      } else if (OVIsGuidSet(OVGetMainWorkgroupNr(context))) {
        sql = OVSQLAddWhere(sql, "p.created_workgroup_nr = " + OVSQLGuidLiteral(OVGetMainWorkgroupNr(context)));
      }
    } else if (workgroupMode == ovwmMultiWorkgroup && visibility == ovvmInChargeOfWorkgroup &&
               has(Userright::DocumentsSeeWorkgroupsInCharge)) {
      sql = OVSQLAddWhere(sql, InChargeWorkgroupFilter(context, "", "p", sessionUser, filter.workgroup_nr));
    } else if (!(inChargeOfProjects || (visibility == ovvmAll && has(Userright::DocumentsSeeAll)))) {
      sql = OVSQLAddWhere(sql, kOwnDocuments);
    }
  } else if (visibility == ovvmOwn || !HasUserrights(connection, context,
                                                     {Userright::DocumentsSeeAll, Userright::DocumentsSeeOwnWorkgroups,
                                                      Userright::DocumentsSeeProjectsInCharge})) {
    sql = OVSQLAddWhere(sql, kOwnDocuments);
  }
  if (OVIsGuidSet(filter.workgroup_nr)) {
    sql = OVSQLAddWhere(sql,
                        "p.project_nr in (select wp.project_nr from workgroupprojects wp where wp.storniert is null"
                        " and wp.workgroup_nr = :workgroup_nr)");
    params.set("workgroup_nr", filter.workgroup_nr);
  }
  // Only a column of the list sorts (by its expression, so that no name is ambiguous); anything else leaves
  // the list unordered.
  if (std::string order = OVListSortExpression(sql, sortField); !order.empty()) {
    if (OVIsSortDirection(sortDirection)) order += " " + platform::lowerAscii(sortDirection);
    sql = OVSQLSetOrderBy(sql, order);
  }
  return OVExpandSQLMacros(sql, context);
}

std::vector<std::unique_ptr<TOVDocument>> TDocumentsService::GetAll(const TOVPagingParams& paging,
                                                                    const TDocumentsServiceFilterParams& filter) {
  CheckListRights();
  platform::db::Params params;
  const std::string sql = BuildDocumentsSQL(filter, params, paging.SortField, paging.SortDirection);
  const platform::db::Query query = OpenPagedList(sql, params, paging);
  return OVQueryToObjects<TOVDocument>(query);
}

std::string TDocumentsService::ReachableDocumentsSQL(bool deletedToo) {
  return OVSQLAddSecurityLevels(OVSQLAddWhere(DocumentsSelect(deletedToo), kReachableByKey), Context(),
                                {"p", "pp", "c"});
}

// What a key, a content or a link reaches is the reach by key, whatever the lists show: a team member opens
// what a colleague filed on any project of their client, while a right to see all documents lists them
// without opening them.
std::string TDocumentsService::VisibleRecordsSQL(TOVVisibilityMode, platform::db::Params&) {
  return ReachableDocumentsSQL(false);
}

// A deleted document is changed (and so brought back) by whoever reached it before it went.
bool TDocumentsService::IsChangeable(const std::string& document_nr) {
  return AnyListShows(document_nr,
                      [this](TOVVisibilityMode, platform::db::Params&) { return ReachableDocumentsSQL(true); });
}

std::unique_ptr<TOVDocument> TDocumentsService::GetByNR(const std::string& ADOCUMENT_NR) {
  CheckListRights();
  return ReadObject<TOVDocument>("dsDocuments", OVSQLAddWhere(DocumentsSelect(false), "d.DOCUMENT_NR = :DOCUMENT_NR"),
                                 {{"DOCUMENT_NR", ADOCUMENT_NR}});
}

void TDocumentsService::Delete(TOVDocument& ADocument) {
  CheckDeleteRights();
  ADocument.CheckDelete();
  InTransaction([&] {
    DeleteObject(ADocument);
    RunCascades({{"documentprojects", "document_nr", TOVCascadeMark::Time}}, "DOCUMENT_NR", ADocument.DOCUMENT_NR);
  });
}

void TDocumentsService::RequireLinkKeyForms(const TOVDocument& document) {
  std::string client = document.client_nr, parent = document.Parent_Project_Nr, project = document.project_nr,
              task = document.todo_nr;
  RequireKeyForms({{"client_nr", client}, {"parent_project_nr", parent}, {"project_nr", project}, {"todo_nr", task}});
}

void TDocumentsService::CheckReferences(const TOVDocument& document) {
  // The original of a version is a document the caller sees (else it answers as a missing one); the folder a
  // live folder.
  if (OVIsGuidSet(document.originaldocument_nr) &&
      !platform::equalsNoCase(document.originaldocument_nr, document.DOCUMENT_NR) &&
      !IsVisible(document.originaldocument_nr))
    throw EServiceMissing(std::string(Entity().notFound));
  RequireLookupKey(DocumentFoldersCatalogue().entity, "documentfolder_nr", document.DOCUMENTFOLDER_NR,
                   document.DOCUMENT_NR);
}

void TDocumentsService::Add(TOVDocument& ADocument) {
  CheckAddRights();
  ADocument.CheckInsert();
  RequireKeyForms(ADocument, TOVWrittenRecord::New);
  RequireLinkKeyForms(ADocument);
  CheckFileLink(ADocument);
  CheckReferences(ADocument);
  const std::string key = ADocument.DOCUMENT_NR;
  OVRetryDeadlocks(GetConnection(), [&] {
    ADocument.DOCUMENT_NR = key;
    InTransaction([&] {
      InsertObject(ADocument, ADocument.DOCUMENT_NR, [&](platform::db::Params& params) {
        ADocument.documentnumber = static_cast<int>(GetNextDocumentNumber());
        params.set("NEW_DOCUMENTNUMBER", platform::db::Value(ADocument.documentnumber));
        // A record added here has no content: only a filing in the store brings one.
        params.set("NEW_FILECONTENT", platform::db::Value::null(platform::db::FieldType::Blob));
      });
    });
  });
}

void TDocumentsService::Update(TOVDocument& ADocument) {
  CheckEditRights();
  KeepCreationAudit(ADocument, "documents", "document_nr", ADocument.DOCUMENT_NR);
  // The content is not changed here, so its size and date stay what the store wrote; a password is kept
  // unless a new one is sent (no read hands it out, so a read-modify-write would otherwise erase it).
  const platform::db::Query stored = OVDBOpenSql(
      GetConnection(), Context(), "select filesize, filedate, password from documents where document_nr = :document_nr",
      {{"document_nr", ADocument.DOCUMENT_NR}});
  if (!stored.eof()) {
    ADocument.filesize = stored.value("filesize").asInt();
    ADocument.filedate = OVFromDBDateTime(stored.value("filedate"));
    if (ADocument.password.empty()) ADocument.password = stored.value("password").asText();
  }
  ADocument.CheckUpdate();
  RequireKeyForms(ADocument, TOVWrittenRecord::Changed);
  RequireLinkKeyForms(ADocument);
  CheckFileLink(ADocument);
  CheckReferences(ADocument);
  InTransaction([&] {
    ReviveLink(ADocument.DOCUMENT_NR);
    ModifyObject(ADocument, ADocument.DOCUMENT_NR);
  });
}

void TDocumentsService::ReviveLink(const std::string& document_nr) {
  platform::db::Connection& connection = GetConnection();
  const platform::db::Query document = connection.open(
      "select storniert from documents where document_nr = :DOCUMENT_NR", {{"DOCUMENT_NR", document_nr}});
  if (document.eof() || document.value(0).isNull()) return;
  // Whether the caller may bring it back is ModifyObject's question; a refusal there undoes this too.
  // A live link stays the one link.
  if (!connection
           .open("select documentproject_nr from documentprojects where document_nr = :DOCUMENT_NR"
                 " and storniert is null",
                 {{"DOCUMENT_NR", document_nr}})
           .eof())
    return;
  // The link the delete took with it: the last one marked when the document was, or after.
  const platform::db::Query link = connection.open(
      "select documentproject_nr from documentprojects where document_nr = :DOCUMENT_NR and storniert >= :DELETED"
      " order by storniert desc, documentproject_nr",
      {{"DOCUMENT_NR", document_nr}, {"DELETED", document.value(0)}});
  if (link.eof()) return;
  OVDBExecuteSQL(connection, Context(),
                 "update documentprojects set storniert = NULL, lastchange = :utcnow where documentproject_nr = :LINK",
                 platform::db::Params{{"LINK", link.value(0).asText()}});
}

std::string TDocumentsService::DocumentAddFileByFilename(const std::string& client_nr, const std::string& project_nr,
                                                         const std::string& todo_nr, const std::string& title,
                                                         const std::string& filename,
                                                         const std::string& documentfolder_nr) {
  GetConnection();  // makes the data module when the service has none
  return DMSDocumentAddFileByFilename(*DM, Context(), client_nr, project_nr, todo_nr, title, filename,
                                      documentfolder_nr);
}

// ---- Document transfer for the recording clients ----

namespace {

// The extension with its dot, of the name part only ("a.b/c" has none).
std::string FileExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

}  // namespace

std::optional<TOVDocumentContentText> TDocumentsService::Content(const std::string& document_nr) {
  CheckUserrights(GetConnection(), Context(), {Userright::DocumentsView});
  // None given names no document, as a missing one does.
  const std::string document = document_nr.empty() ? document_nr : OVKeyOf("document_nr", document_nr);
  OVLog("DocumentGetContent: START ");
  std::optional<TOVDocumentContentText> answer;
  try {
    std::optional<TOVDocumentSource> source;
    if (IsVisible(document)) source = DMSOpenDocumentContent(GetConnection(), Context(), document);
    if (!source) {
      OVLog("  ERROR - Document not found: " + document + " ");
    } else {
      OVLog(std::string("  Type: ") + (source->fileLink ? "File Link" : "Database") + " ");
      if (source->size == 0) throw std::runtime_error("ERROR - No content for file: \"" + source->fileName + "\"");
      // The object as the JSON library writes it, with an empty content where the Base64 goes.
      platform::web::Json object = platform::web::Json::object();
      object["filename"] = source->fileName;
      object["filesize"] = static_cast<std::int64_t>(source->size);
      object["filetype"] = FileExtension(source->fileName);
      object["content"] = "";
      std::string text = object.dump(-1, ' ', false, platform::web::Json::error_handler_t::replace);
      answer.emplace();
      answer->tail = text.substr(text.size() - 2);
      text.resize(text.size() - 2);
      answer->head = std::move(text);
      answer->base64Size = platform::Base64EncodedSize(source->size);
      answer->writeBase64 = [source = std::make_shared<TOVDocumentSource>(std::move(*source))](std::string& out) {
        platform::Base64Writer writer(out);
        source->Read([&writer](std::string_view chunk) { writer.Write(chunk); });
        writer.Finish();
      };
      // Documents are confidential: the log keeps the size of the answer only.
      OVLog("  Result: " + std::to_string(answer->head.size() + answer->base64Size + answer->tail.size()) +
            " characters ");
    }
  } catch (const std::exception& e) {
    OVLog(std::string("  Exception: ") + e.what() + " ");
    OVLog("DocumentGetContent: END ");
    throw;
  }
  OVLog("DocumentGetContent: END ");
  return answer;
}

std::string TDocumentsService::AddFile(const std::string& client_nr, const std::string& project_nr,
                                       const std::string& todo_nr, const std::string& title,
                                       const std::string& filename, const std::string& documentfolder_nr,
                                       const std::string& content) {
  GetConnection();  // makes the data module when the service has none
  return DMSDocumentAddFile(*DM, Context(), client_nr, project_nr, todo_nr, title, filename, content,
                            documentfolder_nr);
}

void TDocumentsService::SetDocumentfolder(const std::string& document_nr, const std::string& documentfolder_nr) {
  CheckEditRights();
  const std::string document = OVRequireKeyParameter("document_nr", document_nr);
  const std::string folder = OVRequireKeyParameter("documentfolder_nr", documentfolder_nr);
  InTransaction([&] {
    RequireVisible(document);
    RequireLookupKey(DocumentFoldersCatalogue().entity, "documentfolder_nr", folder);
    std::int64_t changed = 0;
    OVDBExecuteSQL(GetConnection(), Context(),
                   "update documents set documentfolder_nr = :DOCUMENTFOLDER_NR, lastchange = :utcnow,"
                   " lastchangeby_nr = :ovuser_nr where document_nr = :DOCUMENT_NR and storniert is null",
                   platform::db::Params{{"DOCUMENTFOLDER_NR", folder}, {"DOCUMENT_NR", document}}, &changed);
    if (changed != 1) ThrowNotFound();
  });
}
