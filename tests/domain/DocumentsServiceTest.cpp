// The documents service: reading by key only what the caller created or reaches through an assignment, the
// list's filters, visibility, paging and sorting, add without link, update keeping what the object does not
// own (content size and date, password), delete with the links, re-saving a deleted document, and the file-link
// confinement.
#include "server/core/BusinessObject.Json.h"
#include "server/domain/Service.Documents.h"
#include "server/domain/vxFuncsZlib.h"
#include "tests/domain/DocumentsTestSupport.h"

using namespace doctest;

namespace {

const std::string kByUser = Key('4', 1);      // by the user, on the subproject, folder, "Angebot"
const std::string kByOutsider = Key('4', 2);  // by the outsider, on the subproject
const std::string kUnlinked = Key('4', 3);    // by the user, no link
const std::string kDeleted = Key('4', 4);     // by the user, deleted
const std::string kForeignDoc = Key('4', 5);  // by the admin, on the foreign project
const std::string kOnMain = Key('4', 6);      // by the user, on the main project, comment "Angebot"
// By the outsider, for the user and the administrator to reach or not: on the main project, on the foreign
// project, on the client alone, on a project of another client, on a project without client.
const std::string kOnMainByOutsider = Key('4', 7), kForeignByOutsider = Key('4', 8), kOnClientByOutsider = Key('4', 9);
const std::string kOtherClientByOutsider = Key('4', 10), kNoClientByOutsider = Key('4', 11);
// Another client with two projects (the administrator assigned to the first), and two projects without client
// (the user assigned to the first).
const std::string kClient2 = Key('C', 2);
const std::string kClient2Assigned = Key('E', 4), kClient2Other = Key('E', 5);
const std::string kNoClientAssigned = Key('E', 6), kNoClientOther = Key('E', 7);

class DocumentsService : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (IsSkipped()) return;
    auto document = [&](const std::string& nr, const char* title, const std::string& creator, const char* created,
                        const char* comment, const std::string& folder, bool deleted) {
      Exec(*db_,
           "insert into documents (document_nr, title, filename, creator_nr, date_created, comment, documentfolder_nr,"
           " documentnumber, type, filesize, password, filecontent, storniert) values (:K, :T, 'f.pdf', :C, :D, :M, :F,"
           " 5, 1, 3, 'geheim', :B, :S)",
           {{"K", nr},
            {"T", std::string(title)},
            {"C", creator},
            {"D", std::string(created)},
            {"M", std::string(comment)},
            {"F", folder},
            {"B", platform::db::Value::blob("zip")},
            {"S", deleted ? platform::db::Value("2024-01-01 00:00:00")
                          : platform::db::Value::null(platform::db::FieldType::DateTime)}});
    };
    document(kByUser, "Angebot Teil", kUser, "2024-03-04 10:00:00", "", kFolder, false);
    document(kByOutsider, "Plan", kOutsider, "2024-03-05 23:59:00", "", kMarker, false);
    document(kUnlinked, "Lose", kUser, "2024-03-04 10:00:00", "", kMarker, false);
    document(kDeleted, "Weg", kUser, "2024-03-04 10:00:00", "", kMarker, true);
    document(kForeignDoc, "Fremd", kAdmin, "2024-03-06 08:00:00", "", kMarker, false);
    document(kOnMain, "Brief", kUser, "2024-03-06 08:00:00", "zum Angebot", kMarker, false);
    int n = 0;
    auto link = [&](const std::string& document, const std::string& main, const std::string& project) {
      Exec(*db_,
           "insert into documentprojects (documentproject_nr, document_nr, client_nr, parent_project_nr, project_nr)"
           " values (:K, :D, :C, :M, :P)",
           {{"K", Key('3', ++n)}, {"D", document}, {"C", kClient}, {"M", main}, {"P", project}});
    };
    link(kByUser, kMain, kSub);
    link(kByOutsider, kMain, kSub);
    link(kDeleted, kMain, kSub);
    link(kForeignDoc, kForeign, kForeign);
    link(kOnMain, kMain, kMain);
  }

  std::unique_ptr<TDocumentsService> Service(platform::web::WebContext* context) {
    auto service = std::make_unique<TDocumentsService>(dm_.get());
    service->SetContext(context);
    return service;
  }

  std::string Titles(platform::web::WebContext* context, const TDocumentsServiceFilterParams& filter,
                     const std::string& sortField = "title", std::int64_t page = 0, std::int64_t size = 0) {
    std::string titles;
    auto service = Service(context);
    for (const auto& document : service->GetAll({page, size, sortField, "asc"}, filter))
      titles += (titles.empty() ? "" : ",") + document->title;
    totalCount_ = service->TakeTotalCount();
    return titles;
  }
  std::optional<std::int64_t> totalCount_;  // what the last list counted
};

// A key, and the content behind it, reaches what the caller created or reaches through an assignment to its
// project or to any project of its client, whatever his lists show, administrators included: a colleague's
// document on another project of his client too, but not one of another client, nor one on a project
// without client for a member of another such project; for the administrator, who lists every document, no
// more than for anyone else.
TEST_P(DocumentsService, GetByNRFindsWhatTheCallerCreatedOrReachesThroughAnAssignment) {
  struct Case {
    const char* name;
    platform::web::WebContext* context;
    std::string document;
    bool found;
  };
  const std::vector<Case> cases = {
      {"creator", user_.get(), kByUser, true},
      {"a colleague's on an assigned project", user_.get(), kByOutsider, true},
      {"a colleague's on the main project of his subproject", user_.get(), kOnMainByOutsider, true},
      {"a colleague's on another project of his client", user_.get(), kForeignByOutsider, true},
      {"a colleague's linked to his client alone", user_.get(), kOnClientByOutsider, true},
      {"a colleague's on a project of another client", user_.get(), kOtherClientByOutsider, false},
      {"a colleague's on another project without client", user_.get(), kNoClientByOutsider, false},
      {"linked to a client, for one assigned to none of its projects", admin_.get(), kOnClientByOutsider, false},
      {"creator, not assigned", outsider_.get(), kByOutsider, true},
      {"neither", outsider_.get(), kByUser, false},
      {"administrator without relation", admin_.get(), kByUser, false},
      {"administrator as creator", admin_.get(), kForeignDoc, true},
      {"administrator on another project of his client", admin_.get(), kOtherClientByOutsider, true},
      {"no live link", user_.get(), kUnlinked, false},
      {"deleted", user_.get(), kDeleted, false},
  };
  Exec(*db_, "insert into clients (client_nr, clientname, clientid, active) values (:C, 'Schulz', 8, 1)",
       {{"C", kClient2}});
  int n = 50;
  for (const auto& [project, client, assigned] : {std::tuple{kClient2Assigned, kClient2, kAdmin},
                                                  {kClient2Other, kClient2, kMarker},
                                                  {kNoClientAssigned, kMarker, kUser},
                                                  {kNoClientOther, kMarker, kMarker}}) {
    Exec(*db_,
         "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projectnumber, creator_nr)"
         " values (:P, :C, :P, 'Weitere', 'Weitere', :A)",
         {{"P", project}, {"C", client}, {"A", kAdmin}});
    if (assigned != kMarker)
      Exec(*db_, "insert into userprojects (userproject_nr, user_nr, project_nr) values (:K, :U, :P)",
           {{"K", Key('7', ++n)}, {"U", assigned}, {"P", project}});
  }
  // Documents of the outsider's: on the main project of the user's subproject, on another project of the
  // client, on the client alone, on a project of the other client and on a project without client.
  for (const auto& [nr, client, main, project] : {std::tuple{kOnMainByOutsider, kClient, kMain, kMain},
                                                  {kForeignByOutsider, kClient, kForeign, kForeign},
                                                  {kOnClientByOutsider, kClient, kMarker, kMarker},
                                                  {kOtherClientByOutsider, kClient2, kClient2Other, kClient2Other},
                                                  {kNoClientByOutsider, kMarker, kNoClientOther, kNoClientOther}}) {
    Exec(*db_,
         "insert into documents (document_nr, title, filename, creator_nr, documentfolder_nr, documentnumber, type)"
         " values (:K, 'Kollege', 'f.pdf', :C, :F, 9, 1)",
         {{"K", nr}, {"C", kOutsider}, {"F", kMarker}});
    Exec(*db_,
         "insert into documentprojects (documentproject_nr, document_nr, client_nr, parent_project_nr, project_nr)"
         " values (:K, :D, :C, :M, :P)",
         {{"K", Key('3', ++n)}, {"D", nr}, {"C", client}, {"M", main}, {"P", project}});
  }
  // The contents are stored compressed, as the store writes them.
  std::vector<std::uint8_t> packed;
  CompressStreamToStream("abc", packed, 6);
  Exec(*db_, "update documents set filecontent = :B",
       {{"B", platform::db::Value::blob(std::string(packed.begin(), packed.end()))}});
  // The object text of a content as its answer writes it; empty for none.
  const auto text = [](std::optional<TOVDocumentContentText> content) {
    if (!content) return std::string();
    std::string written = content->head;
    content->writeBase64(written);
    return written + content->tail;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = Service(c.context);
    if (!c.found) {
      try {
        service->GetByNR(c.document);
        ADD_FAILURE() << "found";
      } catch (const EServiceException& e) {
        EXPECT_STREQ(e.what(), "Document not found");
      }
      EXPECT_FALSE(service->Content(c.document).has_value());
      continue;
    }
    const auto content = nlohmann::json::parse(text(service->Content(c.document)));
    EXPECT_EQ(content.value("filename", ""), "f.pdf");
    EXPECT_EQ(content.value("filesize", 0), 3);
    const auto document = service->GetByNR(c.document);
    EXPECT_EQ(document->DOCUMENT_NR, c.document);
    EXPECT_TRUE(document->password.empty());  // never handed out
  }
  const auto read = Service(user_.get())->GetByNR(kByUser);
  EXPECT_EQ(read->clientname, "Meier");
  EXPECT_EQ(read->projectname, "Teil");
  EXPECT_EQ(read->mainprojectname, "Haupt");
  EXPECT_EQ(read->Documentfoldername, "Berichte");
  EXPECT_EQ(read->lastname, "Nutzer");
  EXPECT_EQ(read->filetype, 1);
  const auto json = OVObjectToJson(*read);
  EXPECT_EQ(json["type"], 1);
  EXPECT_EQ(json["parent_project_nr"], kMain);
}

TEST_P(DocumentsService, ListFiltersPagesAndSorts) {
  TDocumentsServiceFilterParams own;
  // Without the rights to see all or the projects in charge, a user lists what he created.
  EXPECT_EQ(Titles(user_.get(), own), "Angebot Teil,Brief");
  EXPECT_EQ(Titles(outsider_.get(), own), "Plan");
  struct Case {
    const char* name;
    std::function<void(TDocumentsServiceFilterParams&)> set;
    std::string titles;
  };
  const std::vector<Case> cases = {
      {"search in title and comment", [](auto& f) { f.search = "angebot"; }, "Angebot Teil,Brief"},
      {"main project matches its subprojects", [](auto& f) { f.project_nr = kMain; }, "Angebot Teil,Brief"},
      {"subproject", [](auto& f) { f.project_nr = kSub; }, "Angebot Teil"},
      {"folder", [](auto& f) { f.documentfolder_nr = kFolder; }, "Angebot Teil"},
      // Another creator named by a user who may see only his own: a name narrows a list, never widens it.
      {"creator", [](auto& f) { f.user_nr = kOutsider; }, "Angebot Teil,Brief"},
      {"one day, its end included",
       [](auto& f) {
         f.daterangefrom = TDateTime::fromDate(2024, 3, 4);
         f.daterangetill = TDateTime::fromDate(2024, 3, 4);
       },
       "Angebot Teil"},
      {"open end", [](auto& f) { f.daterangefrom = TDateTime::fromDate(2024, 3, 5); }, "Brief"},
      {"open start", [](auto& f) { f.daterangetill = TDateTime::fromDate(2024, 3, 5); }, "Angebot Teil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDocumentsServiceFilterParams filter;
    c.set(filter);
    EXPECT_EQ(Titles(user_.get(), filter), c.titles);
  }
  // The administrator sees all with visibility "all".
  TDocumentsServiceFilterParams all;
  all.visibility = ovvmAll;
  EXPECT_EQ(Titles(admin_.get(), all), "Angebot Teil,Brief,Fremd,Plan");
  // Paging: the total count counts every row.
  EXPECT_EQ(Titles(admin_.get(), all, "title", 1, 2), "Fremd,Plan");
  EXPECT_EQ(totalCount_, 4);
  // Only plain column names sort; anything else leaves the statement without ORDER BY.
  for (const char* field : {"title,(select 1)", "1;x", "title desc"}) {
    SCOPED_TRACE(field);
    platform::db::Params params;
    const std::string sql = Service(user_.get())->BuildDocumentsSQL(own, params, field, "desc");
    EXPECT_EQ(sql.find("order by"), std::string::npos) << sql;
    EXPECT_EQ(Titles(user_.get(), own, field).size(), std::string("Angebot Teil,Brief").size());
  }
  EXPECT_EQ(Titles(user_.get(), own, "title"), "Angebot Teil,Brief");
  // A column of the list may be named with its table's alias; a column of a joined table the list does not
  // return, or an alias of no table, leaves the list unordered.
  {
    platform::db::Params params;
    const std::string sql = Service(user_.get())->BuildDocumentsSQL(own, params, "d.title", "desc");
    EXPECT_NE(sql.find("order by d.title desc"), std::string::npos) << sql;
  }
  for (const char* field : {"password", "u.password", "storniert", "x.title", "d.password"}) {
    platform::db::Params params;
    const std::string sql = Service(user_.get())->BuildDocumentsSQL(own, params, field, "desc");
    EXPECT_EQ(sql.find("order by"), std::string::npos) << field << ": " << sql;
  }
  // A name that several joined tables carry sorts by the list's own column (projects Fremd, Haupt, Teil).
  EXPECT_EQ(Titles(admin_.get(), all, "projectname").rfind("Fremd,Brief,", 0), 0u);
}

TEST_P(DocumentsService, AddUpdateAndDelete) {
  auto service = Service(user_.get());
  TOVDocument added;
  added.title = "Neu";
  added.filename = "neu.txt";
  added.documentnumber = 999;
  added.comment = "Zeile%201%0AZeile%202";
  service->Add(added);
  ASSERT_EQ(added.DOCUMENT_NR.size(), 38u);
  EXPECT_EQ(added.documentnumber, 6);  // the sent number is ignored
  EXPECT_EQ(Count("select count(*) from documentprojects where document_nr = :K", {{"K", added.DOCUMENT_NR}}), 0);
  EXPECT_EQ(Titles(user_.get(), {}), "Angebot Teil,Brief");  // unlinked: in no list

  // Update: authorship, the content's size and date and the password stay; other values change.
  auto document = service->GetByNR(kByUser);
  document->title = "Angebot neu";
  document->filesize = 123456;
  document->Creator_Nr = kOutsider;
  service->Update(*document);
  const auto row = db_->open(
      "select title, filesize, password, creator_nr, filecontent from documents"
      " where document_nr = :K",
      {{"K", kByUser}});
  EXPECT_EQ(row.value("title").asText(), "Angebot neu");
  EXPECT_EQ(row.value("filesize").asInt(), 3);
  EXPECT_EQ(row.value("password").asText(), "geheim");
  EXPECT_EQ(row.value("creator_nr").asText(), kUser);
  EXPECT_EQ(row.value("filecontent").bytes(), "zip");
  // A deleted document is brought back by an update of whoever saw it, with its content, size and password.
  TOVDocument deleted;
  deleted.DOCUMENT_NR = kDeleted;
  deleted.title = "Weg";
  deleted.filename = "f.pdf";
  EXPECT_THROW(Service(outsider_.get())->Update(deleted), EServiceMissing);
  EXPECT_FALSE(
      db_->open("select storniert from documents where document_nr = :K", {{"K", kDeleted}}).value(0).isNull());
  deleted.title = "Wieder da";
  service->Update(deleted);
  const auto revived = db_->open(
      "select storniert, storniertvon_nr, filesize, password from documents where document_nr = :K", {{"K", kDeleted}});
  EXPECT_TRUE(revived.value("storniert").isNull());
  EXPECT_TRUE(revived.value("storniertvon_nr").isNull());
  EXPECT_EQ(revived.value("filesize").asInt(), 3);
  EXPECT_EQ(revived.value("password").asText(), "geheim");
  EXPECT_EQ(service->GetByNR(kDeleted)->title, "Wieder da");
  // Empty title or file name.
  document->title.clear();
  EXPECT_THROW(service->Update(*document), EServiceInvalidValue);

  // Delete marks the document and its link; the content stays.
  auto toDelete = service->GetByNR(kByUser);
  service->Delete(*toDelete);
  EXPECT_EQ(Count("select count(*) from documents where document_nr = :K and storniert is not null", {{"K", kByUser}}),
            1);
  EXPECT_EQ(
      Count("select count(*) from documentprojects where document_nr = :K and storniert is null", {{"K", kByUser}}), 0);
  EXPECT_EQ(db_->open("select filecontent from documents where document_nr = :K", {{"K", kByUser}}).value(0).bytes(),
            "zip");

  // Re-saved, the document comes back with the link its delete took, and is read and listed again; a link
  // removed before the delete stays removed.
  Exec(*db_,
       "insert into documentprojects (documentproject_nr, document_nr, client_nr, parent_project_nr, project_nr,"
       " storniert) values (:K, :D, :C, :M, :P, '2020-01-01 00:00:00')",
       {{"K", Key('3', 90)}, {"D", kByUser}, {"C", kClient}, {"M", kForeign}, {"P", kForeign}});
  toDelete->title = "Angebot zurück";
  service->Update(*toDelete);
  EXPECT_EQ(Count("select count(*) from documents where document_nr = :K and storniert is null", {{"K", kByUser}}), 1);
  EXPECT_EQ(
      Count("select count(*) from documentprojects where document_nr = :K and storniert is null", {{"K", kByUser}}), 1);
  const auto back = service->GetByNR(kByUser);
  EXPECT_EQ(back->title, "Angebot zurück");
  EXPECT_EQ(back->project_nr, kSub);
  EXPECT_NE(Titles(user_.get(), {}).find("Angebot zurück"), std::string::npos);
  // Saved again, it keeps its one link.
  service->Update(*back);
  EXPECT_EQ(
      Count("select count(*) from documentprojects where document_nr = :K and storniert is null", {{"K", kByUser}}), 1);
}

TEST_P(DocumentsService, FileLinksMustNameAFileBelowTheDocumentsFolder) {
  WriteFile("store/akten/brief.txt", "Brief");
  auto service = Service(user_.get());
  for (const char* path : {"/etc/passwd", "../secret.txt", "akten/../../x", "fehlt.txt"}) {
    SCOPED_TRACE(path);
    TOVDocument link;
    link.title = "Link";
    link.filename = path;
    link.filetype = 2;
    EXPECT_THROW(service->Add(link), std::runtime_error);
  }
  EXPECT_EQ(Count("select count(*) from documents where title = 'Link'"), 0);
  TOVDocument inside;
  inside.title = "Link";
  inside.filename = "akten/brief.txt";
  inside.filetype = 2;
  service->Add(inside);
  // An existing document cannot be turned into a link to a file elsewhere either.
  auto document = service->GetByNR(kByUser);
  document->filetype = 3;
  document->filename = "/etc/shadow";
  EXPECT_THROW(service->Update(*document), EServiceRefused);
  EXPECT_EQ(db_->open("select type from documents where document_nr = :K", {{"K", kByUser}}).value(0).asInt(), 1);
}

OV_INSTANTIATE_BACKENDS(DocumentsService);

}  // namespace
