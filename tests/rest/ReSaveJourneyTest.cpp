// A journey through the real service (the host's web module, REST and JSON-RPC, over HTTP with the real login,
// on SQLite and MariaDB): an administrator creates a record of each kind, deletes it, saves it again by its key
// and reads it back. What the re-save does depends on the kind:
// - look-ups, history, workgroups and user groups come back: their stored update has always cleared the
//   deletion mark;
// - a document comes back too, with the link its delete took, so it is read and listed again;
// - contacts and text phrases are changed and stay deleted: their update names no deletion mark;
// - records with visibility of their own (clients, projects, tasks, time records, notes, project items) are
//   invisible once deleted, so the re-save answers as for a missing record and changes nothing;
// - a price group's delete removes the row, so there is nothing to save.
// And the system rows (keyed with the empty marker) of clients, projects and tasks cannot be deleted.
#include <map>

#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

enum class ReSaved {
  Revived,           // live again, with the new values
  ChangedAsDeleted,  // the new values, still deleted
  Refused,           // "... not found", the row deleted and unchanged
  Gone,              // "... not found", no row
};

struct ReSaveCase {
  std::string path;                             // "/api/clients"
  std::string create;                           // body of the POST (for documents: the upload's parameters)
  std::string update;                           // body of the re-save
  std::string table, keyColumn, column, value;  // where the re-save writes `value`
  ReSaved outcome;
  std::string updated;   // message of a successful re-save
  std::string notFound;  // message of a refused one
  int missing = 404;     // status of a read by key of a missing record
};

std::vector<ReSaveCase> Cases() {
  // A look-up entry that a re-save brings back.
  const auto lookUp = [](std::string path, std::string table, std::string key, std::string column, std::string updated,
                         std::string notFound, std::string extra = {}) {
    return ReSaveCase{path,
                      "{\"" + column + "\":\"Alt\"" + extra + "}",
                      "{\"" + column + "\":\"Neu\"" + extra + "}",
                      table,
                      key,
                      column,
                      "Neu",
                      ReSaved::Revived,
                      updated,
                      notFound};
  };
  std::vector<ReSaveCase> cases = {
      {"/api/clients", R"({"clientname":"Alt"})", R"({"clientname":"Neu"})", "clients", "client_nr", "clientname",
       "Neu", ReSaved::Refused, "Client Updated", "Client not found"},
      {"/api/projects", R"({"projectname":"Alt","client_nr":"{acme}","user_nr":"{admin}"})",
       R"({"projectname":"Neu","client_nr":"{acme}","user_nr":"{admin}"})", "projects", "project_nr", "projectname",
       "Neu", ReSaved::Refused, "Project Updated", "Project not found", 500},
      {"/api/tasks", R"({"project_nr":"{alpha}","user_nr":"{admin}","text":"Alt"})",
       R"({"project_nr":"{alpha}","user_nr":"{admin}","text":"Neu"})", "todo", "todo_nr", "text", "Neu",
       ReSaved::Refused, "Task Updated", "Task not found"},
      {"/api/times",
       R"({"project_nr":"{alpha}","user_nr":"{anna}","fromtime":"2026-03-02T08:00:00","tilltime":"2026-03-02T10:00:00","comment":"Alt"})",
       R"({"project_nr":"{alpha}","user_nr":"{anna}","fromtime":"2026-03-02T08:00:00","tilltime":"2026-03-02T10:00:00","comment":"Neu"})",
       "times", "times_nr", "comment", "Neu", ReSaved::Refused, "Timestamp Updated", "Timestamp not found"},
      {"/api/notes", R"({"subject":"Alt","client_nr":"{acme}","project_nr":"{alpha}","notecategory_nr":"{marker}"})",
       R"({"subject":"Neu","client_nr":"{acme}","project_nr":"{alpha}","notecategory_nr":"{marker}"})", "notes",
       "note_nr", "subject", "Neu", ReSaved::Refused, "Note Updated", "Note not found"},
      {"/api/projectitems",
       R"({"projectitemname":"Alt","project_nr":"{alpha}","user_nr":"{admin}","quantity":3,"catalogitem_nr":"{marker}","itemunit_nr":"{marker}","itemcategory_nr":"{marker}"})",
       R"({"projectitemname":"Neu","project_nr":"{alpha}","user_nr":"{admin}","quantity":3,"catalogitem_nr":"{marker}","itemunit_nr":"{marker}","itemcategory_nr":"{marker}"})",
       "projectitems", "projectitem_nr", "projectitemname", "Neu", ReSaved::Refused, "Projectitem Updated",
       "Projectitem not found"},
      {"/api/contacts", R"({"name":"Alt","client_nr":"{acme}"})", R"({"name":"Neu","client_nr":"{acme}"})", "contacts",
       "contact_nr", "name", "Neu", ReSaved::ChangedAsDeleted, "Contact Updated", "Contact not found"},
      {"/api/textphrases", R"({"textphrase":"Alt","groupid":1})", R"({"textphrase":"Neu","groupid":1})", "textphrases",
       "textphrase_nr", "textphrase", "Neu", ReSaved::ChangedAsDeleted, "Textphrase Updated", "Textphrase not found"},
      {"/api/history", R"({"text":"Alt","project_nr":"{alpha}","user_nr":"{admin}"})",
       R"({"text":"Neu","project_nr":"{alpha}","user_nr":"{admin}"})", "history", "history_nr", "text", "Neu",
       ReSaved::Revived, "History Updated", "History not found"},
      {"/api/documents", R"(["{acme}","{alpha}","","Alt","alt.txt","","YWJj"])",
       R"({"title":"Neu","filename":"alt.txt"})", "documents", "document_nr", "title", "Neu", ReSaved::Revived,
       "Document Updated", "Document not found"},
      {"/api/pricegroups", R"({"pricegroupname":"Alt"})", R"({"pricegroupname":"Neu"})", "pricegroups", "pricegroup_nr",
       "pricegroupname", "Neu", ReSaved::Gone, "Pricegroup Updated", "Pricegroup not found"},
      lookUp("/api/workgroups", "workgroups", "workgroup_nr", "groupname", "Workgroup Updated", "Workgroup not found"),
      lookUp("/api/usergroups", "usergroups", "usergroup_nr", "groupname", "Usergroup Updated", "Usergroup not found"),
      lookUp("/api/activities", "activities", "activity_nr", "activityname", "Activity Updated", "Activity not found"),
      lookUp("/api/projecttypes", "projecttypes", "projecttype_nr", "typename", "Projecttype Updated",
             "Projecttype not found"),
      lookUp("/api/todocategories", "todocategory", "todocategory_nr", "categoryname", "Todocategory Updated",
             "Category not found"),
      lookUp("/api/itemunits", "itemunits", "itemunit_nr", "itemunitname", "ItemUnit Updated", "Itemunit not found",
             R"(,"active":true)"),
      lookUp("/api/itemcategories", "itemcategory", "itemcategory_nr", "itemcategoryname", "ItemCategory Updated",
             "Itemcategory not found"),
      lookUp("/api/notecategories", "notecategory", "notecategory_nr", "categoryname", "Notecategory Updated",
             "Category not found"),
      lookUp("/api/projectstates", "projectstates", "projectstate_nr", "projectstatename", "Projectstates Updated",
             "Projectstate not found"),
      lookUp("/api/taskstates", "taskstates", "taskstate_nr", "taskstatename", "Taskstate Updated",
             "Taskstate not found"),
      lookUp("/api/documentfolders", "documentfolders", "documentfolder_nr", "foldername", "Documentfolder Updated",
             "Documentfolder not found"),
      lookUp("/api/catalogitems", "catalogitems", "catalogitem_nr", "itemname", "CatalogItem Updated",
             "Catalogitem not found"),
  };
  return cases;
}

class ReSaveJourney : public RestServerTest {
 protected:
  // The whole service as it runs: REST and JSON-RPC behind the login.
  std::vector<platform::web::ControllerRegistration> Controllers() override { return {}; }
  std::shared_ptr<platform::web::WebEngine> BuildEngine() override { return ovtest::ServiceStackTest::BuildEngine(); }

  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    admin_ = Login("ADMIN", "admin1");
  }

  // Creates the record as a client does and returns its key: a POST on the resource, or for a document the
  // upload of its content (a POST on the resource files neither content nor link, so no read would show it).
  std::string Create(const ReSaveCase& c) {
    if (c.path == "/api/documents") {
      const Json call = {
          {"jsonrpc", "2.0"}, {"id", 1}, {"method", "DocumentAddFile"}, {"params", Json::parse(Filled(c.create))}};
      const Answer answer = Call("POST", "/api/jsonrpc", admin_, call.dump());
      EXPECT_EQ(answer.status, 200) << answer.body;
      const Json result = Json::parse(answer.json.value("result", std::string("{}")), nullptr, false);
      return result.is_object() ? result.value("document_nr", "") : "";
    }
    const Answer created = Call("POST", c.path, admin_, Filled(c.create));
    EXPECT_EQ(created.status, 201) << created.body;
    const std::string location = created.header("Location");
    return location.substr(location.rfind('/') + 1);
  }

  // "live", "deleted" or "gone", and the column's value.
  std::pair<std::string, std::string> Row(const ReSaveCase& c, const std::string& key) {
    const platform::db::Query row = db_->open(
        "select storniert, " + c.column + " from " + c.table + " where " + c.keyColumn + " = :K", {{"K", key}});
    if (row.eof()) return {"gone", ""};
    return {row.value(0).isNull() ? "live" : "deleted", row.value(1).asText()};
  }

  std::string admin_;
};

TEST_P(ReSaveJourney, ADeleteAndReSaveOfEachKindOfRecord) {
  for (const ReSaveCase& c : Cases()) {
    SCOPED_TRACE(c.path);
    const std::string key = Create(c);
    ASSERT_FALSE(key.empty());
    const std::string target = c.path + "/" + key;
    ASSERT_EQ(Get(target, admin_).status, 200);

    const Answer deleted = Call("DELETE", target, admin_);
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    const Answer gone = Get(target, admin_);
    EXPECT_EQ(gone.status, c.missing) << gone.body;
    EXPECT_EQ(gone.json.value("message", ""), c.notFound);

    const Answer resaved = Call("PUT", target, admin_, Filled(c.update));
    const bool saved = c.outcome != ReSaved::Refused && c.outcome != ReSaved::Gone;
    EXPECT_EQ(resaved.status, saved ? 200 : 500) << resaved.body;
    EXPECT_EQ(resaved.json.value("message", ""), saved ? c.updated : c.notFound);

    const Answer read = Get(target, admin_);
    if (c.outcome == ReSaved::Revived) {
      ASSERT_EQ(read.status, 200) << read.body;
      EXPECT_EQ(read.json.value(c.column, ""), c.value) << read.body;
    } else {
      EXPECT_EQ(read.status, c.missing) << read.body;
    }

    const std::map<ReSaved, std::pair<std::string, std::string>> stored = {
        {ReSaved::Revived, {"live", c.value}},
        {ReSaved::ChangedAsDeleted, {"deleted", c.value}},
        {ReSaved::Refused, {"deleted", "Alt"}},
        {ReSaved::Gone, {"gone", ""}}};
    EXPECT_EQ(Row(c, key), stored.at(c.outcome));
  }
}

// The system rows are in no list and no read, and every delete of one is refused by name; a caller without the
// delete right hears of his rights first.
TEST_P(ReSaveJourney, TheSystemClientProjectAndTaskCannotBeDeleted) {
  const std::string marker(kOVEmptyGuid);
  const std::string anna = Login("ANNA", "anna1");
  for (const auto& [path, word, table, keyColumn] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"/api/clients/", "Client", "clients", "client_nr"},
           {"/api/projects/", "Project", "projects", "project_nr"},
           {"/api/tasks/", "Task", "todo", "todo_nr"}}) {
    SCOPED_TRACE(path);
    const Answer refused = Call("DELETE", path + marker, admin_);
    EXPECT_EQ(refused.status, 500) << refused.body;
    EXPECT_EQ(refused.json.value("message", ""), "The System " + word + " " + marker + " can not be deleted");
    const Answer unentitled = Call("DELETE", path + marker, anna);
    EXPECT_EQ(unentitled.status, 500) << unentitled.body;
    EXPECT_NE(unentitled.json.value("message", "").find("access rights"), std::string::npos) << unentitled.body;
    EXPECT_EQ(db_->open("select count(*) from " + table + " where " + keyColumn + " = :K and storniert is null",
                        {{"K", marker}})
                  .value(0)
                  .asInt(),
              1);
  }
  // The next delete works as ever.
  const Answer created = Call("POST", "/api/clients", admin_, R"({"clientname":"Weg"})");
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(Call("DELETE", created.header("Location"), admin_).json.value("message", ""), "Client Deleted");
}

OV_INSTANTIATE_BACKENDS(ReSaveJourney);

}  // namespace
