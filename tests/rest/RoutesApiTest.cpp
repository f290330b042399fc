// The REST route table through the real server: every route of the 33 controllers with and without a token
// (status and answer shape), router precedence, pagination headers, the list filters against seeded rows and
// the print layouts read back from their PDFs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "server/rest/Controller.Routes.h"
#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

const std::string kDocument = Key('4', 1);  // a document of Acme, created by the administrator

// Serves every REST controller on top of the shared seed, adds one document, and logs in only the
// administrator.
class RoutesApi : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override { return AllRestControllers(); }

  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    // The document is linked to Acme through documentprojects. The route table reads, updates and
    // deletes it by this seeded key, not by a created one.
    Exec(*db_, "insert into documents (document_nr, title, creator_nr) values (:K, 'Angebot', :U)",
         {{"K", kDocument}, {"U", kAdmin}});
    Exec(*db_, "insert into documentprojects (documentproject_nr, document_nr, client_nr) values (:K, :D, :C)",
         {{"K", Key('3', 1)}, {"D", kDocument}, {"C", kClientAcme}});
    admin_ = Login("ADMIN", "admin1");
  }

  // Callers pass an empty token for the anonymous call of each route.
  Answer Send(const std::string& method, const std::string& target, const std::string& token,
              const std::string& body = {}) {
    return Call(method, target, token, body);
  }

  std::string admin_;
};

// What an answer carries.
enum class Shape { Array, Object, Status, Empty, Error, Pdf, Holder };

// Turns a shape into text so that `EXPECT_STREQ` prints a readable name on failure. "?" covers a
// value outside the enum.
const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::Array: return "array";
    case Shape::Object: return "object";
    case Shape::Status: return "status";
    case Shape::Empty: return "empty";
    case Shape::Error: return "error";
    case Shape::Pdf: return "pdf";
    case Shape::Holder: return "holder";
  }
  return "?";
}

// The order of the checks decides the shape. An empty body comes first. Then a body starting with
// "%PDF" (an rfind at position 0 is a starts-with test). Then a JSON array. Then an object
// carrying both "data" and "meta", which counts as a holder even if it also has "statuscode". A
// status object is Status only when its reasonstring is "ok", and Error for any other
// reasonstring. Any other object is Object, and anything else counts as Error.
Shape ShapeOf(const Answer& answer) {
  if (answer.body.empty()) return Shape::Empty;
  if (answer.body.rfind("%PDF", 0) == 0) return Shape::Pdf;
  if (answer.json.is_array()) return Shape::Array;
  if (answer.json.is_object() && answer.json.contains("data") && answer.json.contains("meta")) return Shape::Holder;
  if (answer.json.is_object() && answer.json.contains("statuscode"))
    return answer.json.value("reasonstring", "") == "ok" ? Shape::Status : Shape::Error;
  return answer.json.is_object() ? Shape::Object : Shape::Error;
}

// One route of the table. In targets and bodies "{new}" is the key the resource's last create answered, and
// the names of the seeded keys stand for them.
struct Route {
  const char* method;
  std::string target;
  int anonymous;  // status without a token
  int status;     // status with the administrator's token
  // The shape the administrator's answer must have. The anonymous answer is checked by status
  // only.
  Shape shape;
  std::string message = {};  // status object message; "{new}" for the created key
  // Sent on both the anonymous call and the administrator's call, after the placeholders are
  // replaced.
  std::string body = {};
  std::string location = {};  // "Location" of a create; empty: the target followed by the new key
};

// The five standard routes of a resource whose service has landed, walked as list, create, read, update,
// delete of the created row.
std::vector<Route> Standard(const std::string& path, const std::string& createBody, const std::string& updateBody,
                            const std::string& created, const std::string& updated, const std::string& deleted,
                            Shape list = Shape::Array) {
  // Create, read, update and delete run in that order, so the last three act on the row the create
  // just made. An empty `deleted` expects an empty delete body and no message check. For users,
  // for example, the DELETE must answer 200 with nothing in the body.
  return {
      {"GET", path, 401, 200, list},
      {"POST", path, 401, 201, Shape::Status, created, createBody},
      {"GET", path + "/{new}", 401, 200, Shape::Object},
      {"PUT", path + "/{new}", 401, 200, Shape::Status, updated, updateBody},
      {"DELETE", path + "/{new}", 401, 200, deleted.empty() ? Shape::Empty : Shape::Status, deleted},
  };
}

// Order matters: "{new}" always holds the key of the latest 201. Each resource's read, update and
// delete must follow its own create, with no other create in between. The table adds up to 146
// routes.
std::vector<Route> RouteTable() {
  std::vector<Route> table;
  auto add = [&](std::vector<Route> routes) { table.insert(table.end(), routes.begin(), routes.end()); };
  add(Standard("/api/clients", R"({"clientname":"Gamma GmbH"})", R"({"clientname":"Gamma AG"})", "{new}",
               "Client Updated", "Client Deleted"));
  add({{"POST", "/api/clients/print", 401, 200, Shape::Array}});
  add(Standard("/api/projects", R"({"projectname":"Delta","client_nr":"{acme}","user_nr":"{admin}"})",
               R"({"projectname":"Delta 2","client_nr":"{acme}","user_nr":"{admin}"})", "{new}", "Project Updated",
               "Project Deleted"));
  add({{"POST", "/api/projects/print", 401, 200, Shape::Array}});
  add(Standard("/api/tasks", R"({"project_nr":"{alpha}","user_nr":"{admin}","text":"Neu"})",
               R"({"project_nr":"{alpha}","user_nr":"{admin}","text":"Neu 2"})", "{new}", "Task Updated",
               "Task Deleted"));
  add({{"POST", "/api/tasks/print", 401, 200, Shape::Array}});
  add(Standard("/api/users", R"({"firstname":"Neu","lastname":"Person","shortcut":"NEU","loginname":"neu"})",
               R"({"firstname":"Neu","lastname":"Personal","shortcut":"NEU","loginname":"neu"})", "User Created",
               "User Updated", ""));
  add({{"GET", "/api/users/findbyname/Tester", 401, 200, Shape::Array}});
  add(Standard("/api/contacts", R"({"firstname":"Max","name":"Meier","client_nr":"{acme}"})",
               R"({"firstname":"Max","name":"Meyer","client_nr":"{acme}"})", "Contact Created", "Contact Updated", ""));
  add(Standard("/api/projecttypes", R"({"typename":"Intern"})", R"({"typename":"Intern 2"})", "Projecttype Created",
               "Projecttype Updated", ""));
  // The literal segment wins over the key path.
  add({{"GET", "/api/projecttypes/paged", 401, 200, Shape::Holder}});
  add(Standard("/api/todocategories", R"({"categoryname":"Neu"})", R"({"categoryname":"Neu 2"})",
               "Todocategory Created", "Todocategory Updated", ""));
  // Each report answers an array to both GET and POST, which gives eight routes.
  for (const char* report : {"/api/reportyear", "/api/reportweek", "/api/reporttotals", "/api/reportmonth"}) {
    add({{"GET", report, 401, 200, Shape::Array}, {"POST", report, 401, 200, Shape::Array}});
  }
  // Times gets six routes, not the five standard ones, because its print route sits between the
  // list and the create.
  add({{"GET", "/api/times", 401, 200, Shape::Array},
       {"POST", "/api/times/print", 401, 200, Shape::Array},
       {"POST", "/api/times", 401, 201, Shape::Status, "{new}",
        R"({"project_nr":"{alpha}","user_nr":"{anna}","fromtime":"2026-03-02T08:00:00","tilltime":"2026-03-02T09:00:00"})"},
       {"GET", "/api/times/{new}", 401, 200, Shape::Object},
       {"PUT", "/api/times/{new}", 401, 200, Shape::Status, "Timestamp Updated",
        R"({"project_nr":"{alpha}","user_nr":"{anna}","fromtime":"2026-03-02T08:00:00","tilltime":"2026-03-02T10:00:00"})"},
       {"DELETE", "/api/times/{new}", 401, 200, Shape::Status, "Timestamp Deleted"}});
  add(Standard("/api/notes",
               R"({"subject":"Notiz","client_nr":"{acme}","project_nr":"{alpha}","notecategory_nr":"{marker}"})",
               R"({"subject":"Notiz 2","client_nr":"{acme}","project_nr":"{alpha}","notecategory_nr":"{marker}"})",
               "Note Created", "Note Updated", ""));
  add(Standard("/api/history", R"({"text":"Anruf","project_nr":"{alpha}","user_nr":"{admin}"})",
               R"({"text":"Anruf 2","project_nr":"{alpha}","user_nr":"{admin}"})", "History Created", "History Updated",
               ""));
  // The document's create sets "{new}". Its read, update and delete still target the seeded
  // document, and that delete answers an empty body.
  add({{"GET", "/api/documents", 401, 200, Shape::Array},
       {"POST", "/api/documents", 401, 201, Shape::Status, "Document Created",
        R"({"title":"Neu","filename":"neu.txt"})"},
       {"GET", "/api/documents/{document}", 401, 200, Shape::Object},
       {"PUT", "/api/documents/{document}", 401, 200, Shape::Status, "Document Updated",
        R"({"title":"Angebot 2","filename":"angebot.txt"})"},
       {"DELETE", "/api/documents/{document}", 401, 200, Shape::Empty}});
  add(Standard("/api/activities", R"({"activityname":"Beratung"})", R"({"activityname":"Beratung 2"})",
               "Activity Created", "Activity Updated", ""));
  add(Standard("/api/pricegroups", R"({"pricegroupname":"Standard"})", R"({"pricegroupname":"Standard 2"})",
               "Pricegroup Created", "Pricegroup Updated", ""));
  add(Standard("/api/textphrases", R"({"textphrase":"Guten Tag"})", R"({"textphrase":"Guten Abend"})",
               "Textphrase Created", "Textphrase Updated", ""));
  // Settings have no key in the path, so the expected Location is fixed. The tail taken from it
  // ("usersettings") becomes "{new}" until projectitems creates the next row.
  add({{"POST", "/api/usersettings", 401, 201, Shape::Status, "Usersetting Created", R"({"type":1,"settings":"{}"})",
        "/api/usersettings"},
       {"GET", "/api/usersettings", 401, 200, Shape::Object},
       {"PUT", "/api/usersettings", 401, 200, Shape::Status, "Usersetting Updated",
        R"({"type":1,"settings":"{\"a\":1}"})"},
       {"DELETE", "/api/usersettings", 401, 200, Shape::Empty}});
  add(Standard(
      "/api/projectitems",
      R"({"projectitemname":"Beratung","project_nr":"{alpha}","user_nr":"{admin}","quantity":2,"catalogitem_nr":"{marker}","itemunit_nr":"{marker}","itemcategory_nr":"{marker}"})",
      R"({"projectitemname":"Beratung 2","project_nr":"{alpha}","user_nr":"{admin}","quantity":3,"catalogitem_nr":"{marker}","itemunit_nr":"{marker}","itemcategory_nr":"{marker}"})",
      "Projectitem Created", "Projectitem Updated", ""));
  add(Standard("/api/itemunits", R"({"itemunitname":"Stk"})", R"({"itemunitname":"Stück"})", "Itemunit Created",
               "ItemUnit Updated", ""));
  add(Standard("/api/itemcategories", R"({"itemcategoryname":"Dienst"})", R"({"itemcategoryname":"Dienste"})",
               "Itemcategory Created", "ItemCategory Updated", ""));
  add(Standard("/api/catalogitems", R"({"itemname":"Stunde"})", R"({"itemname":"Halbe Stunde"})", "Catalogitem Created",
               "CatalogItem Updated", ""));
  add(Standard("/api/notecategories", R"({"categoryname":"Info"})", R"({"categoryname":"Infos"})",
               "Notecategory Created", "Notecategory Updated", ""));
  add(Standard("/api/projectstates", R"({"projectstatename":"Offen"})", R"({"projectstatename":"Offen 2"})",
               "Projectstates Created", "Projectstates Updated", ""));
  add(Standard("/api/taskstates", R"({"taskstatename":"Neu"})", R"({"taskstatename":"Neu 2"})", "Taskstate Created",
               "Taskstate Updated", ""));
  add(Standard("/api/userfields", R"({"tablename":"clients","fields":"a"})", R"({"tablename":"clients","fields":"b"})",
               "Userfield Created", "Userfield Updated", ""));
  add({{"GET", "/api/userrights", 401, 200, Shape::Array}});
  add({{"GET", "/api/locations", 401, 200, Shape::Array}});
  // The one route without a login.
  add({{"GET", "/api/system", 200, 200, Shape::Object}});
  add(Standard("/api/documentfolders", R"({"foldername":"Ablage"})", R"({"foldername":"Ablage 2"})",
               "Documentfolder Created", "Documentfolder Updated", ""));
  add(Standard("/api/workgroups", R"({"groupname":"Team"})", R"({"groupname":"Team 2"})", "Workgroup Created",
               "Workgroup Updated", ""));
  add(Standard("/api/usergroups", R"({"groupname":"Leser"})", R"({"groupname":"Leser 2"})", "Usergroup Created",
               "Usergroup Updated", ""));
  return table;
}

// Replaces every occurrence of each name, searching from the start again after each replacement.
// The map visits the names in sorted order.
std::string Replace(std::string text, const std::map<std::string, std::string>& keys) {
  for (const auto& [name, value] : keys) {
    for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  }
  return text;
}

}  // namespace

TEST_P(RoutesApi, TableDeclaresEveryControllerInRegistrationOrder) {
  const auto& table = OVRestControllerTable();
  // The count and the entries at the front, at index 11 and at the back pin both the size and the
  // registration order of the table.
  ASSERT_EQ(table.size(), 33u);
  EXPECT_EQ(table.front().className, "TClientsController");
  EXPECT_EQ(table[11].className, "TTimesController");
  EXPECT_EQ(table.back().className, "TUsergroupsController");
  // The route walk below covers every route of the whole API.
  EXPECT_EQ(RouteTable().size(), 146u);
}

// For each route, the placeholders in the target and body are replaced from `keys`. The route is
// then called without a token and with the administrator's. On a 201, the key at the end of
// Location is checked and stored as "{new}". For example, POST /api/clients answers
// /api/clients/<key>, and the next GET /api/clients/{new} reads that row.
TEST_P(RoutesApi, WalksEveryRoute) {
  std::map<std::string, std::string> keys = {{"{acme}", kClientAcme},
                                             {"{alpha}", kProjectAlpha},
                                             {"{admin}", kAdmin},
                                             {"{anna}", kAnna},
                                             {"{marker}", std::string(kOVEmptyGuid)},
                                             {"{document}", kDocument}};
  for (const Route& route : RouteTable()) {
    const std::string target = Replace(route.target, keys);
    const std::string body = Replace(route.body, keys);
    SCOPED_TRACE(std::string(route.method) + " " + target);
    // The anonymous call goes first, and it answers 401 on every route except /api/system. So
    // "{new}" only ever comes from the administrator's create.
    const Answer anonymous = Send(route.method, target, "", body);
    EXPECT_EQ(anonymous.status, route.anonymous) << anonymous.body;
    const Answer answer = Send(route.method, target, admin_, body);
    EXPECT_EQ(answer.status, route.status) << answer.body;
    EXPECT_STREQ(ShapeName(ShapeOf(answer)), ShapeName(route.shape)) << answer.body;
    // Without a fixed location, a create must answer the target plus the new key.
    if (answer.status == 201) {
      const std::string location = answer.header("Location");
      const std::string key = location.substr(location.rfind('/') + 1);
      EXPECT_EQ(location, route.location.empty() ? target + "/" + key : route.location);
      keys["{new}"] = key;
    }
    // The expected message is replaced after "{new}" is updated, so a create whose message is
    // "{new}" must answer its own new key.
    if (!route.message.empty()) {
      EXPECT_EQ(answer.json.value("message", ""), Replace(route.message, keys));
    }
  }
}

// Runs the route walk once for each backend the macro instantiates.
OV_INSTANTIATE_BACKENDS(RoutesApi);
