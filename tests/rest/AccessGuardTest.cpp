// The guard of every access path through the real server, on the access world (tests/support/AccessFixture.h)
// in workgroup modes 0 and 1: what a caller's lists show (every visibility, every user filter, the printed
// lists) is what he may read, change and delete by key (documents: what he created or reaches through an
// assignment to its project or to another project of its client, whatever the lists show); every other record answers exactly as a missing one and stays as it was.
// Beside it the writes that name what the caller may not reach, the shared catalogues, and tokens of users who
// may no longer log in.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "db/DatabaseSetup.h"
#include "platform/web/Router.h"
#include "server/core/OVLoginPermit.h"
#include "server/core/OVUserrights.h"
#include "server/jsonrpc/Controller.JSONRPC.h"
#include "server/reports/OVFuncsFR.h"
#include "tests/rest/PrintTestSupport.h"
#include "tests/rest/RestTestSupport.h"
#include "tests/support/AccessFixture.h"
#include "tests/support/ReportReaders.h"

using namespace accesstest;
using ovtest::Exec;
using resttest::Answer;
using resttest::Json;

namespace access_guard_test {

// The access world's administrator, not the one of the REST tests' own data.
using accesstest::kAdmin;

namespace {

const std::string kMissing = "{0BADC0DE-0000-4000-8000-000000000404}";

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The answer with the key named in it replaced, so that a refusal of one key compares with that of another.
std::string Neutral(const Answer& answer, const std::string& key) {
  std::string body = answer.body;
  for (const std::string& spelling : {key, Upper(key), resttest::Lower(key)})
    for (std::size_t at; (at = body.find(spelling)) != std::string::npos;) body.replace(at, spelling.size(), "<key>");
  return std::to_string(answer.status) + " " + body;
}

// The message of an error answer (its body when it has none).
std::string Message(const Answer& answer) {
  return answer.json.is_object() ? answer.json.value("message", answer.body) : answer.body;
}

// The key values of the rows of a list answer (the key field in any case), upper-cased.
std::set<std::string> Keys(const Answer& answer, const std::string& field) {
  std::set<std::string> keys;
  const Json& rows = answer.json.is_object() && answer.json.contains("data") ? answer.json["data"] : answer.json;
  if (!rows.is_array()) return keys;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    for (const auto& [name, value] : row.items())
      if (Upper(name) == Upper(field) && value.is_string()) keys.insert(Upper(value.get<std::string>()));
  }
  return keys;
}

// The JSON-RPC methods that read one record of an entity by its key, each with its parameters ("@key" for
// the key).
struct TKeyMethod {
  const char* entity;
  const char* method;
  std::vector<std::string> params;
};
const std::vector<TKeyMethod>& KeyMethods() {
  static const std::vector<TKeyMethod> methods = {
      {"tasks", "TaskGetContent", {"@key"}},
      {"tasks", "GetTaskname", {"@key"}},
      {"times", "GetTimestamp", {"@key"}},
      {"documents", "DocumentGetContent", {"@key"}},
  };
  return methods;
}

class AccessGuard : public ovtest::ServiceStackTest {
 protected:
  std::shared_ptr<platform::web::WebEngine> BuildEngine() override {
    auto controllers = resttest::AllRestControllers();
    controllers.push_back(JSONRPCControllerRegistration());
    return EngineWithLogin(std::move(controllers));
  }
  void Seed() override { SeedAccessWorld(*db_); }
  void SetUp() override {
    ovtest::ServiceStackTest::SetUp();
    if (IsSkipped()) return;
    reports_ = folder_.Dir() / "reports";
    resttest::UseReportFolder(reports_);
  }
  void TearDown() override {
    OVSetReportSettings(TOVReportSettings{});
    ovtest::ServiceStackTest::TearDown();
  }

  // The result of a JSON-RPC method, or "error: <message>", as text with `key` taken out.
  std::string Rpc(const std::string& token, const TKeyMethod& method, const std::string& key) {
    Json params = Json::array();
    for (const std::string& param : method.params) params.push_back(param == "@key" ? key : param);
    const Json request = {{"jsonrpc", "2.0"}, {"method", method.method}, {"params", params}, {"id", 1}};
    const Answer answer = Call("POST", "/api/jsonrpc", token, request.dump());
    EXPECT_EQ(answer.status, 200) << method.method << ": " << answer.body;
    const Json result = answer.json.contains("error")
                            ? Json("error: " + answer.json["error"].value("message", std::string()))
                            : answer.json.value("result", Json());
    Answer keyless;
    keyless.status = 200;
    keyless.body = result.dump();
    return Neutral(keyless, key);
  }

  // The text of a PDF answer (empty for an empty answer).
  std::string PdfText(const Answer& answer) {
    if (answer.body.empty()) return {};
    const std::filesystem::path path = folder_.Dir() / ("answer" + std::to_string(++answers_) + ".pdf");
    std::ofstream(path, std::ios::binary) << answer.body;
    return reporttest::PdfText(path.string());
  }

  // The prints, exports and reports of every caller but the administrator under the workgroup mode.
  void ExpectPrintsFollowTheLists(int workgroupMode);

  std::filesystem::path reports_;
  int answers_ = 0;

  // Tokens of the four users, logged in under the workgroup mode.
  std::map<std::string, std::string> LoginAll(int workgroupMode) {
    SetWorkgroupMode(*db_, workgroupMode);
    std::map<std::string, std::string> tokens;
    for (const auto& user : AccessUsers()) tokens[user.key] = Login(user.name, user.password);
    return tokens;
  }

  // Every record any list of the caller shows: each visibility (5 is "no mode chosen") with each user filter,
  // with each workgroup filter, and the printed list where the entity has one.
  std::set<std::string> Listed(const TAccessEntity& entity, const std::string& token) {
    std::set<std::string> keys;
    for (int visibility = 0; visibility <= 5; ++visibility) {
      for (const std::string& user : {std::string(), kPlain, kOther}) {
        for (const std::string& workgroup : {std::string(), kWorkgroup2}) {
          std::string query = "?pagesize=1000&visibility=" + std::to_string(visibility);
          if (!user.empty()) query += "&user_nr=" + user;
          if (!workgroup.empty()) query += "&workgroup_nr=" + workgroup;
          const Answer list = Get(std::string(entity.route) + query, token);
          EXPECT_EQ(list.status, 200) << entity.route << query << " " << list.body;
          keys.merge(Keys(list, entity.keyField));
          if (std::string(entity.name) == "tasks" || std::string(entity.name) == "times") {
            const Answer printed = Call("POST", std::string(entity.route) + "/print" + query, token);
            EXPECT_EQ(printed.status, 200) << entity.route << "/print" << query << " " << printed.body;
            keys.merge(Keys(printed, entity.keyField));
          }
        }
      }
    }
    return keys;
  }

  // The stored row's change marks and deletion mark, to see that a refused write left it alone.
  std::string RowState(const TAccessEntity& entity, const std::string& key) {
    static const std::map<std::string, std::pair<std::string, std::string>> tables = {
        {"tasks", {"todo", "todo_nr"}},
        {"times", {"times", "times_nr"}},
        {"history", {"history", "history_nr"}},
        {"projectitems", {"projectitems", "projectitem_nr"}},
        {"documents", {"documents", "document_nr"}}};
    const auto& [table, column] = tables.at(entity.name);
    const platform::db::Query row =
        db_->open("select lastchangeby_nr, storniert from " + table + " where " + column + " = :K", {{"K", key}});
    if (row.eof()) return "missing";
    return (row.value(0).isNull() ? std::string("-") : Upper(row.value(0).asText())) + " " +
           (row.value(1).isNull() ? "live" : "deleted");
  }
};

// Which records a caller's lists must show, whatever visibility he asks for, where the world decides it
// alone: PLAIN only his own record (OTHER's lies on a project he is not assigned to, his secret one above
// his security level); the administrator all three, except history, which shows every user only his own
// entries and those of projects he is assigned to. SEER's lists follow his rights; his level keeps the
// secret record out. Empty: no expectation beyond the key reads agreeing with the lists.
std::set<Placement> ExpectedFor(const std::string& entity, const std::string& caller) {
  if (caller == kPlain) return {Placement::Own};
  if (caller == kAdmin && entity != "history") return {Placement::Own, Placement::Other, Placement::Secret};
  return {};
}

// Who opens a document by key, whatever the lists show: its creator and the users assigned to its project or
// to any project of its client, within their security level; the administrator no more than anyone else.
// PLAIN's record lies on the shared project (PLAIN, SEER and OTHER assigned), OTHER's on the other project
// (OTHER alone) of the same client, the secret one above every level but the administrator's, who is
// assigned to nothing.
bool OpensDocument(const std::string& caller, Placement placement) {
  switch (placement) {
    case Placement::Own:
    case Placement::Other: return caller == kPlain || caller == kSeer || caller == kOther;
    case Placement::Secret: break;
  }
  return false;
}

}  // namespace

TEST_P(AccessGuard, WhatAListShowsIsWhatAKeyReaches) {
  for (const int workgroupMode : {0, 1}) {
    const auto tokens = LoginAll(workgroupMode);
    for (const TAccessEntity& entity : AccessEntities()) {
      const std::string route = entity.route;
      for (const auto& user : AccessUsers()) {
        SCOPED_TRACE(route + " as " + user.name + ", workgroup mode " + std::to_string(workgroupMode));
        const std::string& token = tokens.at(user.key);
        const std::set<std::string> listed = Listed(entity, token);
        if (const std::set<Placement> expected = ExpectedFor(entity.name, user.key); !expected.empty()) {
          for (const TAccessRecord& record : entity.records) {
            EXPECT_EQ(listed.count(Upper(record.key)) == 1, expected.count(record.placement) == 1)
                << "record " << record.key << " of placement " << int(record.placement);
          }
        }
        if (user.key != kAdmin) {
          EXPECT_EQ(listed.count(Upper(entity.Record(Placement::Secret).key)), 0u) << "above the caller's level";
        }
        const std::string missing = Neutral(Get(route + "/" + kMissing, token), kMissing);
        // A document opens by key for its creator and the teams of its client's projects alone, whatever the
        // lists show.
        const bool byKeyRule = std::string(entity.name) == "documents";
        const auto reached = [&](const TAccessRecord& record) {
          return byKeyRule ? OpensDocument(user.key, record.placement) : listed.count(Upper(record.key)) == 1;
        };
        for (const TAccessRecord& record : entity.records) {
          const Answer read = Get(route + "/" + record.key, token);
          if (reached(record)) {
            EXPECT_EQ(read.status, 200) << record.key << " is reached but not served: " << read.body;
          } else {
            EXPECT_EQ(Neutral(read, record.key), missing) << record.key << " is not reached but answers otherwise";
          }
        }
        // The JSON-RPC reads by key (the contents among them) follow the same lists.
        for (const TKeyMethod& method : KeyMethods()) {
          if (method.entity != std::string(entity.name)) continue;
          const std::string missingRpc = Rpc(token, method, kMissing);
          for (const TAccessRecord& record : entity.records) {
            const std::string answer = Rpc(token, method, record.key);
            if (reached(record)) {
              EXPECT_EQ(answer.find("\"error: "), std::string::npos)
                  << method.method << " " << record.key << " is reached but not served: " << answer;
              EXPECT_NE(answer, missingRpc) << method.method << " " << record.key;
            } else {
              EXPECT_EQ(answer, missingRpc)
                  << method.method << " " << record.key << " is not reached but answers otherwise";
            }
          }
        }
      }
    }
  }
}

TEST_P(AccessGuard, RecordsOutsideTheListAreChangedAndDeletedAsMissingOnes) {
  const auto tokens = LoginAll(1);
  const std::string& plain = tokens.at(kPlain);
  for (const TAccessEntity& entity : AccessEntities()) {
    const std::string route = entity.route;
    // What PLAIN reaches by key: his own record, and a colleague's document on another project of his client.
    std::vector<const TAccessRecord*> reached = {&entity.Record(Placement::Own)};
    for (const Placement placement : {Placement::Other, Placement::Secret}) {
      const TAccessRecord& record = entity.Record(placement);
      if (std::string(entity.name) == "documents" && OpensDocument(kPlain, placement)) {
        reached.push_back(&record);
        continue;
      }
      SCOPED_TRACE(route + "/" + record.key);
      // The record as its own list shows it, sent back as the change.
      Json body = Get(route + "/" + record.key, tokens.at(kAdmin)).json;
      ASSERT_TRUE(body.is_object());
      const std::string before = RowState(entity, record.key);
      const std::string text = body.dump();
      std::string missingText = text;
      for (std::size_t at; (at = missingText.find(record.key)) != std::string::npos;)
        missingText.replace(at, record.key.size(), kMissing);
      EXPECT_EQ(Neutral(Call("PUT", route + "/" + record.key, plain, text), record.key),
                Neutral(Call("PUT", route + "/" + kMissing, plain, missingText), kMissing));
      EXPECT_EQ(Neutral(Call("DELETE", route + "/" + record.key, plain), record.key),
                Neutral(Call("DELETE", route + "/" + kMissing, plain), kMissing));
      EXPECT_EQ(RowState(entity, record.key), before) << "a refused write changed the row";
    }
    // What he reaches is served to the same requests.
    for (const TAccessRecord* record : reached) {
      SCOPED_TRACE(route + "/" + record->key);
      const Answer read = Get(route + "/" + record->key, plain);
      ASSERT_EQ(read.status, 200) << read.body;
      const Answer changed = Call("PUT", route + "/" + record->key, plain, read.json.dump());
      EXPECT_EQ(changed.status, 200) << changed.body;
      EXPECT_NE(RowState(entity, record->key).find(" live"), std::string::npos);
    }
  }
}

// A print, an export or a report holds what the list of the same request shows and nothing else: the texts
// of a printed or exported list are those of listed records, and a report's minutes are those of the
// listed time records (60 for each). The administrator, who sees every record, is left out.
void AccessGuard::ExpectPrintsFollowTheLists(int workgroupMode) {
  struct File {
    const char* entity;
    std::string target;  // the request's filter follows
    bool pdf;
  };
  const std::vector<File> files = {
      {"tasks", "/api/tasks?outputmode=1&", true},
      {"projectitems", "/api/projectitems?outputmode=1&", true},
      {"times", "/api/times/print?outputmode=1&columns=itemdate,minutesneeded,comment&", true},
      {"times", "/api/times?outputmode=4&columns=itemdate,minutesneeded,comment&", false},
  };
  // The reports, whose rows each carry their sum.
  const std::vector<std::string> reports = {"/api/reporttotals?sumupmode=11&",
                                            "/api/reportmonth?year=2026&month=3&sumupmode=6&",
                                            "/api/reportyear?year=2026&"};
  const auto tokens = LoginAll(workgroupMode);
  for (const auto& user : AccessUsers()) {
    if (user.key == kAdmin) continue;
    const std::string& token = tokens.at(user.key);
    for (int visibility = 0; visibility <= 5; ++visibility) {
      for (const std::string& named : {std::string(), kOther}) {
        std::string filter = "visibility=" + std::to_string(visibility);
        if (!named.empty()) filter += "&user_nr=" + named;
        SCOPED_TRACE(std::string(user.name) + ", workgroup mode " + std::to_string(workgroupMode) + ", " + filter);
        std::map<std::string, std::set<std::string>> listed;
        for (const char* name : {"tasks", "projectitems", "times"}) {
          const TAccessEntity& entity = AccessEntity(name);
          listed[name] = Keys(Get(std::string(entity.route) + "?pagesize=1000&" + filter, token), entity.keyField);
        }
        for (const File& file : files) {
          const Answer answer =
              Call(file.target.find("/print") != std::string::npos ? "POST" : "GET", file.target + filter, token);
          ASSERT_EQ(answer.status, 200) << file.target << filter << " " << answer.body.substr(0, 300);
          const std::string text = file.pdf ? PdfText(answer) : answer.body;
          for (const TAccessRecord& record : AccessEntity(file.entity).records) {
            EXPECT_EQ(reporttest::ContainsIgnoringBlanks(text, record.text),
                      listed[file.entity].count(Upper(record.key)) == 1)
                << file.target << filter << ": " << record.text << "\n"
                << text;
          }
        }
        for (const std::string& report : reports) {
          const Answer answer = Get(report + filter, token);
          ASSERT_EQ(answer.status, 200) << report << filter << " " << answer.body;
          std::int64_t minutes = 0;
          for (const auto& row : answer.json)
            if (row.contains("totalminutes") && row["totalminutes"].is_number())
              minutes += row["totalminutes"].get<std::int64_t>();
          EXPECT_EQ(minutes, 60 * static_cast<std::int64_t>(listed["times"].size()))
              << report << filter << " " << answer.body;
        }
      }
    }
  }
}

// The header of a print names the client, project and user the request narrows it to only where the
// caller's lists show them: PLAIN sees neither OTHER nor the other project nor the secret client.
TEST_P(AccessGuard, PrintHeadersNameOnlyWhatTheCallerSees) {
  const auto tokens = LoginAll(0);
  const std::string projectFilter = "showheader=true&visibility=0&project_nr=" + kProjectOther;
  const std::string clientFilter = "showheader=true&visibility=2&client_nr=" + kClientSecret + "&user_nr=" + kOther;
  struct Print {
    std::string method, target;
    std::string hidden;  // a name the header would show
  };
  const std::vector<Print> prints = {
      {"GET", "/api/tasks?outputmode=1&" + projectFilter, "Fremd"},
      {"GET", "/api/projectitems?outputmode=1&" + projectFilter, "Fremd"},
      {"POST", "/api/times/print?outputmode=1&" + projectFilter, "Fremd"},
      {"POST", "/api/reportmonth?outputmode=1&year=2026&month=3&" + projectFilter, "Fremd"},
      {"GET", "/api/tasks?outputmode=1&" + clientFilter, "Geheim"},
      {"GET", "/api/tasks?outputmode=1&" + clientFilter, "OTHER Tester"},
      {"GET", "/api/clients?outputmode=1&" + clientFilter, "OTHER Tester"},
      {"GET", "/api/projects?outputmode=1&" + clientFilter, "Geheim"},
  };
  for (const Print& print : prints) {
    SCOPED_TRACE(print.target + ": " + print.hidden);
    const Answer plain = Call(print.method, print.target, tokens.at(kPlain));
    ASSERT_EQ(plain.status, 200) << plain.body.substr(0, 300);
    EXPECT_FALSE(reporttest::ContainsIgnoringBlanks(PdfText(plain), print.hidden));
    // The administrator's header names it: the print shows names where the lists do.
    const Answer admin = Call(print.method, print.target, tokens.at(kAdmin));
    ASSERT_EQ(admin.status, 200) << admin.body.substr(0, 300);
    EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(PdfText(admin), print.hidden));
  }
}

TEST_P(AccessGuard, PrintsExportsAndReportsHoldOnlyWhatTheListShowsWithoutWorkgroups) { ExpectPrintsFollowTheLists(0); }

TEST_P(AccessGuard, PrintsExportsAndReportsHoldOnlyWhatTheListShowsWithWorkgroups) { ExpectPrintsFollowTheLists(1); }

OV_INSTANTIATE_BACKENDS(AccessGuard);

namespace {

// A user without any right, beside the access world.
const std::string kNobody = ovtest::Key('A', 105);

class AccessWrites : public AccessGuard {
 protected:
  void Seed() override {
    AccessGuard::Seed();
    Exec(*db_,
         "insert into users (user_nr, firstname, lastname, shortcut, password, persnr, loginmode, active, admin,"
         " securitylevel) values (:NR, 'NOBODY', 'Tester', 'NOBODY', :PW, 0, 3, 1, 0, 0)",
         {{"NR", kNobody}, {"PW", OVHashPassword("nobody1", kNobody)}});
    Exec(*db_, "insert into itemunits (itemunit_nr, itemunitname, active) values (:K, 'Stück', 1)", {{"K", kUnit}});
    Exec(*db_, "insert into itemcategory (itemcategory_nr, itemcategoryname) values (:K, 'Dienst')",
         {{"K", kCategory}});
    Exec(*db_, "insert into documentfolders (documentfolder_nr, foldername) values (:K, 'Ablage')", {{"K", kFolder}});
    // PLAIN records time live.
    Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Erfassung')", {{"G", kRecording}});
    int n = 500;
    for (std::string_view right : {Userright::TimesStartFirst, Userright::TimesStartSecond, Userright::NotesView,
                                   Userright::NotesAdd, Userright::NotesEdit})
      Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", ovtest::Key('9', ++n)}, {"G", kRecording}, {"R", std::string(right)}});
    Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
         {{"K", ovtest::Key('9', ++n)}, {"U", kPlain}, {"G", kRecording}});
  }
  std::int64_t Count(const std::string& sql, const platform::db::Params& params = {}) {
    return db_->open(sql, params).value(0).asInt();
  }
  // The own records of the kinds the JSON-RPC methods name, and a task category of the key given; the shared
  // project becomes a team project.
  struct OwnRecords {
    std::string task, record, item, document, category;
  };
  OwnRecords SeedOwnRecords(int categoryKey) {
    OwnRecords own{AccessEntity("tasks").Record(Placement::Own).key, AccessEntity("times").Record(Placement::Own).key,
                   AccessEntity("projectitems").Record(Placement::Own).key,
                   AccessEntity("documents").Record(Placement::Own).key, ovtest::Key('F', categoryKey)};
    Exec(*db_, "insert into todocategory (todocategory_nr, categoryname) values (:K, 'Anruf')", {{"K", own.category}});
    Exec(*db_, "update projects set teamproject = 1 where project_nr = :P", {{"P", kProjectShared}});
    return own;
  }

  const std::string kUnit = ovtest::Key('F', 201), kCategory = ovtest::Key('F', 202), kFolder = ovtest::Key('F', 203);
  const std::string kRecording = ovtest::Key('B', 121);
};

}  // namespace

// Item units, item categories and document folders are every user's to read; only the right that fits
// (catalogue items' edit right, documents' edit right) changes or deletes them.
TEST_P(AccessWrites, SharedCataloguesNeedTheFittingRightToChange) {
  const auto tokens = LoginAll(0);
  const std::string nobody = Login("NOBODY", "nobody1");
  struct Row {
    std::string route, key, table, keyColumn, nameColumn, body;
    std::string allowed;  // a caller who holds the fitting right (besides the administrator)
  };
  const std::vector<Row> rows = {
      {"/api/itemunits", kUnit, "itemunits", "itemunit_nr", "itemunitname", R"({"itemunitname":"GEÄNDERT"})", ""},
      {"/api/itemcategories", kCategory, "itemcategory", "itemcategory_nr", "itemcategoryname",
       R"({"itemcategoryname":"GEÄNDERT"})", ""},
      {"/api/documentfolders", kFolder, "documentfolders", "documentfolder_nr", "foldername",
       R"({"foldername":"GEÄNDERT"})", tokens.at(kPlain)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.route);
    auto state = [&] {
      const platform::db::Query q =
          db_->open("select " + row.nameColumn + ", storniert from " + row.table + " where " + row.keyColumn + " = :K",
                    {{"K", row.key}});
      return q.value(0).asText() + (q.value(1).isNull() ? " live" : " deleted");
    };
    const std::string before = state();
    for (const std::string& token : {nobody, row.allowed.empty() ? tokens.at(kPlain) : nobody}) {
      EXPECT_EQ(Get(row.route, token).status, 200) << "reads stay open";
      const Answer put = Call("PUT", row.route + "/" + row.key, token, row.body);
      EXPECT_NE(put.status, 200) << put.body;
      EXPECT_NE(put.body.find(UserrightsDeniedMessage), std::string::npos) << put.body;
      EXPECT_NE(Call("DELETE", row.route + "/" + row.key, token).status, 200);
      EXPECT_NE(Call("POST", row.route, token, row.body).status, 201);
      EXPECT_EQ(state(), before);
    }
    const std::string& allowed = row.allowed.empty() ? tokens.at(kAdmin) : row.allowed;
    EXPECT_EQ(Call("PUT", row.route + "/" + row.key, allowed, row.body).status, 200);
    EXPECT_EQ(state(), "GEÄNDERT live");
  }
}

// A record names another user only where the caller may act for others, and never a client, project, task or
// time record the caller's lists do not show, nor a key of another kind of record in their place; assigning a
// task to a colleague stays allowed.
TEST_P(AccessWrites, InsertsNameOnlyWhatTheCallerReaches) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  const std::string otherTask = AccessEntity("tasks").Record(Placement::Other).key;
  struct Row {
    std::string route, body;
    int status;           // 201 for a stored record
    std::string message;  // part of the refusal
  };
  auto body = [](const std::string& text, const std::string& project, const std::string& user,
                 const std::string& more = {}) {
    return "{" + text + R"(,"project_nr":")" + project + R"(","user_nr":")" + user + "\"" + more + "}";
  };
  const std::string kDenied(UserrightsDeniedMessage);
  const std::string history = R"("text":"Neu")",
                    item = R"("projectitemname":"Neu","quantity":1,"catalogitem_nr":")" + std::string(kOVEmptyGuid) +
                           R"(","itemunit_nr":")" + std::string(kOVEmptyGuid) + R"(","itemcategory_nr":")" +
                           std::string(kOVEmptyGuid) + "\"",
                    task = R"("text":"Neu")";
  const std::string otherRecord = AccessEntity("times").Record(Placement::Other).key;
  const std::string ownRecord = AccessEntity("times").Record(Placement::Own).key;
  // A note on the client, project and task given ("" leaves the field out).
  auto note = [](const std::string& client, const std::string& project, const std::string& task) {
    std::string text = R"({"subject":"Neu","notecategory_nr":")" + std::string(kOVEmptyGuid) + "\"";
    if (!client.empty()) text += R"(,"client_nr":")" + client + "\"";
    if (!project.empty()) text += R"(,"project_nr":")" + project + "\"";
    if (!task.empty()) text += R"(,"todo_nr":")" + task + "\"";
    return text + "}";
  };
  const std::string ownTask = AccessEntity("tasks").Record(Placement::Own).key;
  const std::vector<Row> rows = {
      {"/api/notes", note("", kProjectShared, ""), 201, ""},
      {"/api/notes", note(kClientOpen, "", ""), 201, ""},
      {"/api/notes", note("", "", ownTask), 201, ""},
      {"/api/notes", note("", kProjectOther, ""), 500, "Project is not assigned to user"},
      {"/api/notes", note("", kProjectSecret, ""), 500, "Project is not assigned to user"},
      {"/api/notes", note(kClientSecret, "", ""), 500, "Client not found"},
      {"/api/notes", note("", "", otherTask), 500, "task not found"},
      // Keys of other kinds of record in the place of a project, client or task.
      {"/api/notes", note("", kOther, ""), 500, "Project is not assigned to user"},
      {"/api/notes", note("", ownRecord, ""), 500, "Project is not assigned to user"},
      {"/api/notes", note(kProjectShared, "", ""), 500, "Client not found"},
      {"/api/notes", note("", "", kProjectShared), 500, "task not found"},
      {"/api/history", body(history, kProjectShared, kPlain, R"(,"times_nr":")" + ownRecord + "\""), 201, ""},
      {"/api/history", body(history, kProjectShared, kPlain, R"(,"times_nr":")" + otherRecord + "\""), 500,
       "Timestamp not found"},
      {"/api/history", body(history, kProjectShared, kPlain, R"(,"times_nr":")" + ownTask + "\""), 500,
       "Timestamp not found"},
      {"/api/projectitems", body(item, kProjectShared, kPlain, R"(,"client_nr":")" + kClientSecret + "\""), 500,
       "Client not found"},
      {"/api/tasks", body(task, kProjectShared, kProjectShared), 500, "User not found"},
      {"/api/history", body(history, kProjectShared, kPlain), 201, ""},
      {"/api/history", body(history, kProjectShared, kOther), 500, kDenied},
      {"/api/history", body(history, kProjectOther, kPlain), 500, "Project is not assigned to user"},
      {"/api/history", body(history, kProjectSecret, kPlain), 500, "Project is not assigned to user"},
      {"/api/history", body(history, kProjectShared, kPlain, R"(,"todo_nr":")" + otherTask + "\""), 500,
       "task not found"},
      {"/api/projectitems", body(item, kProjectShared, kPlain), 201, ""},
      {"/api/projectitems", body(item, kProjectShared, kOther), 500, kDenied},
      {"/api/projectitems", body(item, kProjectOther, kPlain), 500, "Project is not assigned to user"},
      {"/api/tasks", body(task, kProjectShared, kPlain), 201, ""},
      {"/api/tasks", body(task, kProjectShared, kOther), 201, ""},
      {"/api/tasks", body(task, kProjectOther, kPlain), 500, "Project is not assigned to user"},
      {"/api/tasks", body(task, kProjectOther, kOther), 500, "Project is not assigned to user"},
      {"/api/tasks", body(task, kProjectSecret, kPlain), 500, "Project is not assigned to user"},
  };
  auto written = [&] {
    return Count("select count(*) from history where text = 'Neu'") +
           Count("select count(*) from projectitems where projectitemname = 'Neu'") +
           Count("select count(*) from todo where text = 'Neu'") +
           Count("select count(*) from notes where subject = 'Neu'");
  };
  const std::int64_t before = written();
  std::int64_t stored = 0;
  for (const Row& row : rows) {
    const Answer answer = Call("POST", row.route, plain, row.body);
    EXPECT_EQ(answer.status == 201, row.status == 201) << row.route << " " << row.body << ": " << answer.body;
    if (row.status == 201) ++stored;
    if (!row.message.empty()) {
      EXPECT_NE(answer.body.find(row.message), std::string::npos)
          << row.route << " " << row.body << ": " << answer.body;
    }
  }
  EXPECT_EQ(written(), before + stored);
  // The administrator acts for others.
  EXPECT_EQ(Call("POST", "/api/history", tokens.at(kAdmin), body(history, kProjectOther, kOther)).status, 201);
}

// Every look-up key a written record names is unset, or the key of a live row of its table: a key of no row,
// of a deleted row or of a row of another table is refused as not found, a value that is no key as not valid,
// on an insert and on a change alike. Nothing is stored or booked, so no record lands outside every list with
// its minutes counted. PLAIN writes his own records of the access world; the administrator the contacts,
// catalogue items, users, projects, clients and workgroups.
TEST_P(AccessWrites, WritesNameOnlyLiveLookupRows) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  const std::string& admin = tokens.at(kAdmin);
  // The record each entity's writes change, the table it lives in and who writes it. A new record is the
  // record read back without its key (and without what must differ between two records).
  struct Target {
    std::string route, keyField, table, key, token;
    std::vector<std::string> clearedForNew = {};
  };
  const std::string contact = ovtest::Key('7', 690), article = ovtest::Key('7', 691);
  Exec(*db_, "insert into contacts (contact_nr, client_nr, name) values (:K, :C, 'Kontakt')",
       {{"K", contact}, {"C", kClientOpen}});
  Exec(*db_, "insert into catalogitems (catalogitem_nr, itemname, active) values (:K, 'Beratung', 1)",
       {{"K", article}});
  auto accessTarget = [&](const std::string& name, const std::string& table) {
    const TAccessEntity& entity = AccessEntity(name);
    return Target{entity.route, entity.keyField, table, entity.Record(Placement::Own).key, plain};
  };
  const std::map<std::string, Target> targets = {
      {"times", accessTarget("times", "times")},
      {"tasks", accessTarget("tasks", "todo")},
      {"projectitems", accessTarget("projectitems", "projectitems")},
      {"contacts", {"/api/contacts", "contact_nr", "contacts", contact, admin}},
      {"catalogitems", {"/api/catalogitems", "catalogitem_nr", "catalogitems", article, admin}},
      {"users", {"/api/users", "user_nr", "users", kOther, admin, {"loginname"}}},
      {"projects", {"/api/projects", "project_nr", "projects", kProjectShared, admin, {"parent_project_nr"}}},
      {"clients", {"/api/clients", "client_nr", "clients", kClientOpen, admin}},
      {"workgroups", {"/api/workgroups", "workgroup_nr", "workgroups", kWorkgroup1, admin}},
  };
  // One live and one deleted row of each look-up table.
  struct Lookup {
    std::string entity, field, table, keyColumn, nameColumn, notFound;
    bool insertOnly = false;  // a change leaves the field as stored, whatever row it names
    std::string live = {}, deleted = {};
  };
  const std::vector<Lookup> lookups = {
      {"times", "activity_nr", "activities", "activity_nr", "activityname", "Activity not found"},
      {"times", "pricegroup_nr", "pricegroups", "pricegroup_nr", "pricegroupname", "Pricegroup not found"},
      {"tasks", "todocategory_nr", "todocategory", "todocategory_nr", "categoryname", "Category not found"},
      {"projectitems", "catalogitem_nr", "catalogitems", "catalogitem_nr", "itemname", "Catalogitem not found"},
      {"projectitems", "itemunit_nr", "itemunits", "itemunit_nr", "itemunitname", "Itemunit not found"},
      {"projectitems", "itemcategory_nr", "itemcategory", "itemcategory_nr", "itemcategoryname",
       "Itemcategory not found"},
      {"contacts", "client_nr", "clients", "client_nr", "clientname", "Client not found"},
      {"catalogitems", "itemunit_nr", "itemunits", "itemunit_nr", "itemunitname", "Itemunit not found"},
      {"catalogitems", "itemcategory_nr", "itemcategory", "itemcategory_nr", "itemcategoryname",
       "Itemcategory not found"},
      {"users", "pricegroup_nr", "pricegroups", "pricegroup_nr", "pricegroupname", "Pricegroup not found"},
      {"users", "mainworkgroup_nr", "workgroups", "workgroup_nr", "groupname", "Workgroup not found", true},
      {"projects", "user_nr", "users", "user_nr", "lastname", "User not found"},
      {"projects", "secondincharge_nr", "users", "user_nr", "lastname", "User not found"},
      {"projects", "pricetable_id_nr", "pricegroups", "pricegroup_nr", "pricegroupname", "Pricegroup not found"},
      {"projects", "maincontact_nr", "contacts", "contact_nr", "name", "Contact not found"},
      {"projects", "created_workgroup_nr", "workgroups", "workgroup_nr", "groupname", "Workgroup not found"},
      {"clients", "pricetable_id_nr", "pricegroups", "pricegroup_nr", "pricegroupname", "Pricegroup not found"},
      {"clients", "maincontact_nr", "contacts", "contact_nr", "name", "Contact not found"},
      {"clients", "created_workgroup_nr", "workgroups", "workgroup_nr", "groupname", "Workgroup not found"},
      {"workgroups", "incharge_nr", "users", "user_nr", "lastname", "User not found"},
      {"workgroups", "secondincharge_nr", "users", "user_nr", "lastname", "User not found"},
  };
  int n = 700;
  std::vector<Lookup> seeded;
  for (Lookup lookup : lookups) {
    lookup.live = ovtest::Key('7', ++n);
    lookup.deleted = ovtest::Key('7', ++n);
    for (const std::string& key : {lookup.live, lookup.deleted})
      Exec(*db_,
           "insert into " + lookup.table + " (" + lookup.keyColumn + ", " + lookup.nameColumn + ", storniert)" +
               " values (:K, 'Nachschlag', " + (key == lookup.deleted ? "'2026-01-05 10:00:00'" : "NULL") + ")",
           {{"K", key}});
    seeded.push_back(lookup);
  }
  auto minutes = [&] {
    return Count("select minutesneeded from projects where project_nr = :P", {{"P", kProjectShared}});
  };
  auto rows = [&](const Target& target) {
    return Count("select count(*) from " + target.table + " where storniert is null");
  };
  int added = 0;
  for (const Lookup& lookup : seeded) {
    const Target& target = targets.at(lookup.entity);
    const std::string& route = target.route;
    const Answer read = Get(route + "/" + target.key, target.token);
    ASSERT_EQ(read.status, 200) << read.body;
    auto with = [&](const std::string& value, bool asNew) {
      Json body = read.json;
      bool named = false;
      for (auto& [field, held] : body.items()) {
        if (Upper(field) == Upper(lookup.field)) {
          held = value;
          named = true;
        }
        if (asNew && Upper(field) == Upper(target.keyField)) held = "";
      }
      EXPECT_TRUE(named) << route << " reads no " << lookup.field;
      if (asNew) {
        ++added;
        for (const std::string& field : target.clearedForNew)
          body[field] = field == "loginname" ? "NEU" + std::to_string(added) : "";
      }
      return body.dump();
    };
    auto stored = [&] {
      const platform::db::Query row = db_->open(
          "select " + lookup.field + ", storniert from " + target.table + " where " + target.keyField + " = :K",
          {{"K", target.key}});
      return row.eof() ? "missing" : Upper(row.value(0).asText()) + (row.value(1).isNull() ? " live" : " deleted");
    };
    struct Refusal {
      std::string what, value;
      int status;
      std::string message;
    };
    const std::vector<Refusal> refusals = {
        {"a key of no row", kMissing, 500, lookup.notFound},
        {"a deleted row", lookup.deleted, 500, lookup.notFound},
        {"a key of another table", kProjectShared, 500, lookup.notFound},
        {"no key", "x1", 400, "Parameter \"" + lookup.field + "\" is not valid. \"x1\""},
    };
    const std::string before = stored();
    const std::int64_t booked = minutes(), live = rows(target);
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(route + " " + lookup.field + ": " + refusal.what);
      const Answer posted = Call("POST", route, target.token, with(refusal.value, true));
      EXPECT_EQ(posted.status, refusal.status) << posted.body;
      EXPECT_NE(Message(posted).find(refusal.message), std::string::npos) << posted.body;
      const Answer changed = Call("PUT", route + "/" + target.key, target.token, with(refusal.value, false));
      // A key a change leaves as stored is not looked up, but of the one form all the same.
      if (lookup.insertOnly && refusal.status != 400) {
        EXPECT_EQ(changed.status, 200) << changed.body;
      } else {
        EXPECT_EQ(changed.status, refusal.status) << changed.body;
        EXPECT_NE(Message(changed).find(refusal.message), std::string::npos) << changed.body;
      }
    }
    EXPECT_EQ(stored(), before) << lookup.field;
    EXPECT_EQ(rows(target), live) << lookup.field;
    EXPECT_EQ(minutes(), booked) << lookup.field;

    // A live row is taken, and the record stays in its lists; a row deleted since may stay on a record that
    // names it already.
    const Answer posted = Call("POST", route, target.token, with(lookup.live, true));
    ASSERT_EQ(posted.status, 201) << lookup.field << " " << posted.body;
    const Answer changed = Call("PUT", route + "/" + target.key, target.token, with(lookup.live, false));
    ASSERT_EQ(changed.status, 200) << lookup.field << " " << changed.body;
    EXPECT_EQ(Keys(Get(route + "?pagesize=1000&visibility=2", target.token), target.keyField).count(Upper(target.key)),
              1u)
        << lookup.field;
    Exec(*db_, "update " + lookup.table + " set storniert = '2026-01-06 10:00:00' where " + lookup.keyColumn + " = :K",
         {{"K", lookup.live}});
    EXPECT_EQ(Call("PUT", route + "/" + target.key, target.token, with(lookup.live, false)).status, 200)
        << lookup.field;
    Exec(*db_, "update " + lookup.table + " set storniert = NULL where " + lookup.keyColumn + " = :K",
         {{"K", lookup.live}});
  }

  // The keys a time record finds by visibility answer a value that is no key as the look-up keys do.
  const Target& times = targets.at("times");
  const Json record = Get(times.route + "/" + times.key, plain).json;
  for (const std::string field : {"todo_nr", "project_nr", "user_nr"}) {
    SCOPED_TRACE(field);
    Json body = record;
    body[field] = "not-a-key";
    const Answer changed = Call("PUT", times.route + "/" + times.key, plain, body.dump());
    body[times.keyField] = "";
    const Answer posted = Call("POST", times.route, plain, body.dump());
    for (const Answer& answer : {posted, changed}) {
      EXPECT_EQ(answer.status, 400) << answer.body;
      EXPECT_EQ(Message(answer), "Parameter \"" + field + "\" is not valid. \"not-a-key\"") << answer.body;
    }
  }

  // Live recording starts nothing with an activity or price group of no row, and leaves a running record
  // running.
  auto start = [&](const std::string& activity, const std::string& pricegroup) {
    const Json request = {{"jsonrpc", "2.0"},
                          {"method", "TimestampStart"},
                          {"params", Json::array({"2026-03-02T10:00:00", "Europe/Berlin", "", kProjectShared, "", "",
                                                  activity, pricegroup, "", -1, -1})},
                          {"id", 1}};
    const Answer answer = Call("POST", "/api/jsonrpc", plain, request.dump());
    return answer.json.contains("error") ? answer.json["error"].value("message", std::string()) : "started";
  };
  const std::int64_t stored = rows(times);
  EXPECT_EQ(start(kMissing, ""), "Activity not found");
  EXPECT_EQ(start("", kMissing), "Pricegroup not found");
  EXPECT_EQ(start("a1", ""), "Parameter \"activity_nr\" is not valid. \"a1\"");
  EXPECT_EQ(rows(times), stored);
  EXPECT_EQ(Count("select count(*) from times where user_nr = :U and tilltime is null", {{"U", kPlain}}), 0);
}

// Every key a write names is unset or well-formed before anything it names is looked up: a value that is no
// key answers 400 "Parameter "<field>" is not valid" on an insert and on a change alike, where the key of no
// row answers as not found or as not assigned, and nothing is stored. A new record's own key, when the request
// gives one, is a well-formed key or refused the same way; a well-formed one is stored as given. A change names
// its record in the address: a value that is no key there answers as the key of no record does. A key in
// lower case is the same key: every key of a write, the record's own too, is stored in the one spelling the
// service gives keys (upper case), and the address finds the record in either.
TEST_P(AccessWrites, EveryKeyAWriteNamesIsWellFormed) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  const std::string& admin = tokens.at(kAdmin);
  const std::string contact = ovtest::Key('7', 890), article = ovtest::Key('7', 891);
  Exec(*db_, "insert into contacts (contact_nr, client_nr, name) values (:K, :C, 'Kontakt')",
       {{"K", contact}, {"C", kClientOpen}});
  Exec(*db_, "insert into catalogitems (catalogitem_nr, itemname, active) values (:K, 'Beratung', 1)",
       {{"K", article}});
  ASSERT_EQ(Call("POST", "/api/notes", plain,
                 Json({{"subject", "Notiz"}, {"project_nr", kProjectShared}, {"notecategory_nr", kOVEmptyGuid}}).dump())
                .status,
            201);
  const std::string note = db_->open("select note_nr from notes where subject = 'Notiz'").value(0).asText();
  // A project is changed with the user in charge of it.
  Exec(*db_, "update projects set user_nr = :U where project_nr = :P", {{"U", kAdmin}, {"P", kProjectShared}});
  // The record each entity's writes change, its table, who writes it and the keys it names. A new record is
  // the record read back without its key (and without what must differ between two records).
  struct Target {
    std::string route, keyField, table, key, token;
    std::vector<std::string> keys;
    std::vector<std::string> clearedForNew = {};
  };
  auto accessTarget = [&](const std::string& name, const std::string& table, std::vector<std::string> keys) {
    const TAccessEntity& entity = AccessEntity(name);
    return Target{entity.route, entity.keyField, table, entity.Record(Placement::Own).key, plain, std::move(keys)};
  };
  // A key a change leaves as stored (the booking archive of a time record, the main workgroup of a user, the links
  // of a document) is of the one form all the same.
  const std::vector<Target> targets = {
      accessTarget("times", "times",
                   {"project_nr", "todo_nr", "user_nr", "activity_nr", "pricegroup_nr", "bookingarchive_nr"}),
      accessTarget("tasks", "todo", {"project_nr", "user_nr", "todocategory_nr"}),
      accessTarget("history", "history", {"project_nr", "user_nr", "todo_nr", "times_nr"}),
      accessTarget("projectitems", "projectitems",
                   {"project_nr", "client_nr", "user_nr", "catalogitem_nr", "itemunit_nr", "itemcategory_nr"}),
      accessTarget(
          "documents", "documents",
          {"originaldocument_nr", "documentfolder_nr", "client_nr", "parent_project_nr", "project_nr", "todo_nr"}),
      {"/api/notes", "note_nr", "notes", note, plain, {"client_nr", "project_nr", "todo_nr", "notecategory_nr"}},
      {"/api/projects",
       "project_nr",
       "projects",
       kProjectShared,
       admin,
       {"client_nr", "parent_project_nr", "projecttype_nr", "user_nr", "secondincharge_nr", "pricetable_id_nr",
        "maincontact_nr", "created_workgroup_nr"},
       {"parent_project_nr"}},
      {"/api/clients",
       "client_nr",
       "clients",
       kClientOpen,
       admin,
       {"pricetable_id_nr", "maincontact_nr", "created_workgroup_nr"}},
      {"/api/contacts", "contact_nr", "contacts", contact, admin, {"client_nr"}},
      {"/api/catalogitems", "catalogitem_nr", "catalogitems", article, admin, {"itemunit_nr", "itemcategory_nr"}},
      {"/api/users", "user_nr", "users", kOther, admin, {"pricegroup_nr", "mainworkgroup_nr"}, {"loginname"}},
      {"/api/workgroups", "workgroup_nr", "workgroups", kWorkgroup1, admin, {"incharge_nr", "secondincharge_nr"}},
  };
  // The rows of the target's table and the target's row as stored, every column.
  auto state = [&](const Target& target) {
    std::string text = std::to_string(Count("select count(*) from " + target.table));
    const platform::db::Query row =
        db_->open("select * from " + target.table + " where " + target.keyField + " = :K", {{"K", target.key}});
    for (int field = 0; !row.eof() && field < row.fieldCount(); ++field) text += "|" + row.value(field).asText();
    return text;
  };
  auto notValid = [](const std::string& field, const std::string& value) {
    return "Parameter \"" + field + "\" is not valid. \"" + value + "\"";
  };
  int added = 0;
  for (const Target& target : targets) {
    const Answer read = Get(target.route + "/" + target.key, target.token);
    ASSERT_EQ(read.status, 200) << target.route << " " << read.body;
    // The record read back with `field` set to `value` (none: as read), as a new record or as a change.
    auto with = [&](const std::string& field, const std::string& value, bool asNew) {
      Json body = read.json;
      bool named = field.empty();
      for (auto& [name, held] : body.items()) {
        if (!field.empty() && Upper(name) == Upper(field)) {
          held = value;
          named = true;
        }
        if (asNew && Upper(name) == Upper(target.keyField) && Upper(field) != Upper(target.keyField)) held = "";
      }
      EXPECT_TRUE(named) << target.route << " reads no " << field;
      if (asNew) {
        ++added;
        for (const std::string& cleared : target.clearedForNew)
          if (cleared != field) body[cleared] = cleared == "loginname" ? "NEU" + std::to_string(added) : "";
      }
      return body.dump();
    };
    const std::string before = state(target);
    for (const std::string& field : target.keys) {
      // A key followed by more text is no key either: it would be stored as written.
      for (const std::string& value : {std::string("abc"), std::string("x'; --"), target.key + ";x"}) {
        SCOPED_TRACE(target.route + " " + field + " " + value);
        const Answer posted = Call("POST", target.route, target.token, with(field, value, true));
        EXPECT_EQ(posted.status, 400) << posted.body;
        EXPECT_EQ(Message(posted), notValid(field, value)) << posted.body;
        const Answer changed = Call("PUT", target.route + "/" + target.key, target.token, with(field, value, false));
        EXPECT_EQ(changed.status, 400) << changed.body;
        EXPECT_EQ(Message(changed), notValid(field, value)) << changed.body;
      }
    }
    // The record's own key: no key is refused, a well-formed new one is taken as it is; a change, whose address
    // names the record, refuses it in its body all the same.
    for (const std::string& value :
         {std::string("not a guid"), std::string("x'; --"), ovtest::Key('7', 899) + ";x", target.key + ";x"}) {
      SCOPED_TRACE(target.route + " own key " + value);
      const Answer posted = Call("POST", target.route, target.token, with(target.keyField, value, true));
      EXPECT_EQ(posted.status, 400) << posted.body;
      EXPECT_EQ(Message(posted), notValid(target.keyField, value)) << posted.body;
      const Answer changed =
          Call("PUT", target.route + "/" + target.key, target.token, with(target.keyField, value, false));
      EXPECT_EQ(changed.status, 400) << changed.body;
      EXPECT_EQ(Message(changed), notValid(target.keyField, value)) << changed.body;
    }
    // The address names no record: as the key of no record.
    for (const std::string& value : {std::string("not-a-key"), std::string("x1"), target.key + ";x"}) {
      SCOPED_TRACE(target.route + " change of " + value);
      const Answer missing = Call("PUT", target.route + "/" + kMissing, target.token, with("", "", false));
      const Answer changed = Call("PUT", target.route + "/" + value, target.token, with("", "", false));
      EXPECT_NE(missing.status, 200) << missing.body;
      EXPECT_EQ(Neutral(changed, value), Neutral(missing, kMissing));
    }
    EXPECT_EQ(state(target), before) << target.route;

    // The next request works: the record as read is changed, and a new one is stored under the key given.
    EXPECT_EQ(Call("PUT", target.route + "/" + target.key, target.token, with("", "", false)).status, 200)
        << target.route;
    const std::string given = ovtest::Key('7', 900 + added);
    const Answer posted = Call("POST", target.route, target.token, with(target.keyField, given, true));
    EXPECT_EQ(posted.status, 201) << target.route << " " << posted.body;
    EXPECT_EQ(Count("select count(*) from " + target.table + " where " + target.keyField + " = :K", {{"K", given}}), 1)
        << target.route;

    // Every key in lower case, the new record's own too: stored in upper case, on the insert and on a change
    // by the address in lower case.
    const std::string lower = resttest::Lower(ovtest::Key('D', 900 + added));
    Json spelled = Json::parse(with(target.keyField, lower, true));
    // The caller's own record (a document is his to read as its creator).
    if (spelled.contains("creator_nr")) spelled["creator_nr"] = "";
    for (const std::string& field : target.keys)
      if (spelled.contains(field) && spelled[field].is_string())
        spelled[field] = resttest::Lower(spelled[field].get<std::string>());
    auto stored = [&] {
      std::map<std::string, std::string> columns;
      const platform::db::Query row =
          db_->open("select * from " + target.table + " where " + target.keyField + " = :K", {{"K", Upper(lower)}});
      for (int field = 0; !row.eof() && field < row.fieldCount(); ++field) {
        const std::string name = resttest::Lower(row.fields()[field].name);
        if (name == target.keyField || std::find(target.keys.begin(), target.keys.end(), name) != target.keys.end())
          columns[name] = row.value(field).asText();
      }
      return columns;
    };
    auto expectUpper = [&](const char* write) {
      const auto columns = stored();
      EXPECT_EQ(columns.count(target.keyField), 1u) << target.route << " " << write;
      for (const auto& [name, value] : columns)
        EXPECT_EQ(value, Upper(value)) << target.route << " " << write << " stores " << name << " as given";
    };
    const Answer inLower = Call("POST", target.route, target.token, spelled.dump());
    ASSERT_EQ(inLower.status, 201) << target.route << " " << inLower.body;
    expectUpper("insert");
    // A document added here is linked to nothing, so no read or change by key reaches it.
    if (target.table == "documents") continue;
    EXPECT_EQ(Get(target.route + "/" + lower, target.token).status, 200) << target.route;
    const Answer changedInLower = Call("PUT", target.route + "/" + lower, target.token, spelled.dump());
    EXPECT_EQ(changedInLower.status, 200) << target.route << " " << changedInLower.body;
    expectUpper("change");
  }
}

// The JSON-RPC writes store every key they are given in the one spelling too: a key in lower case names the
// same record and is stored in upper case.
TEST_P(AccessWrites, OperationsStoreTheKeysTheyAreGivenInOneSpelling) {
  const auto tokens = LoginAll(0);
  const std::string& admin = tokens.at(kAdmin);
  const std::string& plain = tokens.at(kPlain);
  const auto [task, record, item, document, category] = SeedOwnRecords(213);
  const std::string activity = ovtest::Key('F', 211), pricegroup = ovtest::Key('F', 212),
                    type = ovtest::Key('F', 214);
  Exec(*db_, "insert into activities (activity_nr, activityname) values (:K, 'Beratung')", {{"K", activity}});
  Exec(*db_, "insert into pricegroups (pricegroup_nr, pricegroupname) values (:K, 'Standard')", {{"K", pricegroup}});
  Exec(*db_, "insert into projecttypes (projecttype_nr, typename) values (:K, 'Wartung')", {{"K", type}});
  using resttest::Lower;
  struct Row {
    std::string method;
    Json params;
    std::string stored;  // the key column written, selected; :R is the method's result where it is a key
    std::string expected;
    const std::string* token = nullptr;
  };
  const std::vector<Row> rows = {
      {"TaskSetUser", {task, Lower(kOther)}, "select user_nr from todo where todo_nr = '" + task + "'", kOther},
      {"TaskSetTodoCategory",
       {task, Lower(category)},
       "select todocategory_nr from todo where todo_nr = '" + task + "'",
       category},
      {"ProjectitemSetItemunit",
       {item, Lower(kUnit)},
       "select itemunit_nr from projectitems where projectitem_nr = '" + item + "'",
       kUnit},
      {"ProjectitemSetItemcategory",
       {item, Lower(kCategory)},
       "select itemcategory_nr from projectitems where projectitem_nr = '" + item + "'",
       kCategory},
      {"DocumentSetDocumentfolder",
       {document, Lower(kFolder)},
       "select documentfolder_nr from documents where document_nr = '" + document + "'",
       kFolder,
       &plain},
      {"ProjectSetProjectType",
       {kProjectShared, Lower(type)},
       "select projecttype_nr from projects where project_nr = '" + kProjectShared + "'",
       type},
      {"TimestampSetActivity",
       {record, Lower(activity)},
       "select activity_nr from times where times_nr = '" + record + "'",
       activity},
      {"TimestampSetPricegroup",
       {record, Lower(pricegroup)},
       "select pricegroup_nr from times where times_nr = '" + record + "'",
       pricegroup},
      {"ProjectAssignUser",
       {Lower(kProjectShared), Lower(kNobody), false},
       "select user_nr from userprojects where storniert is null and user_nr = '" + kNobody + "'",
       kNobody},
      // The assignment just made, as stored.
      {"ProjectAssignUser",
       {Lower(kProjectShared), Lower(kNobody), false},
       "select project_nr from userprojects where storniert is null and user_nr = '" + kNobody + "'",
       kProjectShared},
      {"AddProject",
       {"Neuprojekt", Lower(kClientOpen), "", "", ""},
       "select client_nr from projects where project_nr = :R",
       kClientOpen},
      {"AddTask",
       {"Neue Aufgabe", Lower(kProjectShared), Lower(kPlain)},
       "select user_nr from todo where todo_nr = :R",
       kPlain},
      {"AddNote",
       {"Neue Notiz", "", Lower(kProjectShared), ""},
       "select project_nr from notes where note_nr = :R",
       kProjectShared},
      {"DocumentAddFile",
       {"", Lower(kProjectShared), "", "Brief", "brief.txt", Lower(kFolder), "data:text/plain;base64,SGFsbG8="},
       "select dp.project_nr from documentprojects dp, documents d where d.document_nr = dp.document_nr and"
       " d.title = 'Brief'",
       kProjectShared},
      {"TimestampStart",
       {"", "", "", Lower(kProjectShared), "", "", Lower(activity), "", "", 0, 0},
       "select activity_nr from times where user_nr = '" + kPlain + "' and tilltime is null",
       activity,
       &plain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    const Json request = {{"jsonrpc", "2.0"}, {"method", row.method}, {"params", row.params}, {"id", 1}};
    const Answer answer = Call("POST", "/api/jsonrpc", row.token ? *row.token : admin, request.dump());
    EXPECT_EQ(answer.status, 200) << answer.body;
    if (answer.json.contains("error")) {
      ADD_FAILURE() << answer.body;
      continue;
    }
    const Json& result = answer.json["result"];
    const std::string key = result.is_string() ? result.get<std::string>() : std::string();
    const platform::db::Query stored =
        db_->open(row.stored, row.stored.find(":R") != std::string::npos ? platform::db::Params{{"R", key}}
                                                                         : platform::db::Params{});
    ASSERT_FALSE(stored.eof()) << answer.body;
    EXPECT_EQ(stored.value(0).asText(), row.expected);
  }
}

// Every key parameter of a JSON-RPC method, of a read as of a write, has the one form of a key: a value that is no
// key, also a key followed by more text, answers "Parameter "<field>" is not valid. "<value>"" and changes
// nothing; a key in lower case names its record, and a well-formed key of no record answers as a missing one.
TEST_P(AccessWrites, EveryKeyParameterHasTheOneForm) {
  const auto tokens = LoginAll(0);
  const std::string& admin = tokens.at(kAdmin);
  const std::string& plain = tokens.at(kPlain);
  const auto [task, record, item, document, category] = SeedOwnRecords(221);
  Exec(*db_, "insert into userprojects (userproject_nr, user_nr, project_nr) values (:K, :U, :P)",
       {{"K", ovtest::Key('F', 222)}, {"U", kOther}, {"P", kProjectShared}});
  struct Row {
    std::string method;
    Json params;  // "@" stands for the key under test
    std::string field, key;
    const std::string* token = nullptr;
  };
  const std::vector<Row> rows = {
      {"TaskSetPriority", {"@", 3}, "todo_nr", task},
      {"TaskSetUser", {task, "@"}, "user_nr", kOther},
      {"TaskSetTodoCategory", {task, "@"}, "todocategory_nr", category},
      {"TaskGetContent", {"@"}, "todo_nr", task},
      {"TaskGetMinutesNeeded", {"@"}, "todo_nr", task},
      {"TaskRecalcMinutesNeeded", {"@"}, "todo_nr", task},
      {"ProjectSetProgress", {"@", 50}, "project_nr", kProjectShared},
      {"ProjectSetFavorite", {"@", true}, "project_nr", kProjectShared},
      {"ProjectGetTimeaccount", {"@"}, "project_nr", kProjectShared},
      {"ProjectGetMinutesNeeded", {"@"}, "project_nr", kProjectShared},
      {"ProjectRecalcMinutesNeeded", {"@"}, "project_nr", kProjectShared},
      {"ProjectAssignUser", {"@", kNobody, false}, "project_nr", kProjectShared},
      {"ProjectAssignUser", {kProjectShared, "@", false}, "user_nr", kNobody},
      {"ProjectUnassignUser", {"@", kOther}, "project_nr", kProjectShared},
      {"ProjectUnassignUser", {kProjectShared, "@"}, "user_nr", kOther},
      {"ProjectitemSetQuantity", {"@", 2.5}, "projectitem_nr", item},
      {"ProjectitemSetItemunit", {item, "@"}, "itemunit_nr", kUnit},
      {"DocumentSetDocumentfolder", {"@", kFolder}, "document_nr", document, &plain},
      {"DocumentSetDocumentfolder", {document, "@"}, "documentfolder_nr", kFolder, &plain},
      {"DocumentGetContent", {"@"}, "document_nr", document, &plain},
      {"TimestampSetComment", {"@", "Notiz"}, "times_nr", record},
      {"GetTimestamp", {"@"}, "times_nr", record},
      {"GetActiveTimestamp", {"@"}, "user_nr", kPlain},
      {"GetRecentProjects", {"@", 5}, "user_nr", kPlain},
      {"GetFavoriteProjectsCount", {"@"}, "user_nr", kPlain},
      {"TimestampStart", {"", "", "", "@", "", "", "", "", "", 0, 0}, "project_nr", kProjectShared, &plain},
  };
  // What the methods could change.
  auto state = [&] {
    std::string text;
    for (const char* table : {"todo", "times", "projects", "projectitems", "documents", "userprojects"}) {
      platform::db::Query query = db_->open(std::string("select * from ") + table);
      for (; !query.eof(); query.next())
        for (int field = 0; field < query.fieldCount(); ++field) text += query.value(field).asText() + "|";
    }
    return text;
  };
  auto call = [&](const Row& row, const std::string& value) {
    Json params = row.params;
    for (auto& param : params)
      if (param == "@") param = value;
    const Json request = {{"jsonrpc", "2.0"}, {"method", row.method}, {"params", params}, {"id", 1}};
    const Answer answer = Call("POST", "/api/jsonrpc", row.token ? *row.token : admin, request.dump());
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json.contains("error") ? answer.json["error"].value("message", std::string()) : std::string();
  };
  const std::string before = state();
  for (const Row& row : rows) {
    for (const std::string& value : {std::string("abc"), row.key + ";x", "x" + row.key}) {
      SCOPED_TRACE(row.method + " " + row.field + " " + value);
      EXPECT_EQ(call(row, value), "Parameter \"" + row.field + "\" is not valid. \"" + value + "\"");
    }
    EXPECT_EQ(state(), before) << row.method;
    // A key of no record is of the right form: it answers as a missing record does, and changes nothing.
    SCOPED_TRACE(row.method + " " + row.field + " of no record");
    call(row, kMissing);
    EXPECT_EQ(state(), before) << row.method;
  }
  // A key in lower case names its record: the answer is the one of the key in upper case.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + " " + row.field + " in lower case");
    if (row.method == "TimestampStart") continue;  // a second start would stop the first
    const std::string lower = call(row, resttest::Lower(row.key));
    EXPECT_EQ(lower.find("is not valid"), std::string::npos) << lower;
    EXPECT_EQ(lower, call(row, row.key));
  }
}

// The groups an administrator gives a user are live groups named by their key: a value that is no key, or the key
// of no live group, answers 400 and leaves the user as he was; a key in lower case is stored in upper case.
TEST_P(AccessWrites, AUsersGroupsAreLiveGroupsNamedByKey) {
  const auto tokens = LoginAll(0);
  const std::string& admin = tokens.at(kAdmin);
  const std::string cancelled = ovtest::Key('F', 231);
  Exec(*db_, "insert into usergroups (usergroup_nr, groupname, storniert) values (:G, 'Alt', '2026-01-02 03:04:05')",
       {{"G", cancelled}});
  const Answer read = Get("/api/users/" + kPlain, admin);
  ASSERT_EQ(read.status, 200) << read.body;
  auto memberships = [&] {
    std::string text;
    platform::db::Query rows =
        db_->open("select * from userusergroups where user_nr = :U order by userusergroup_nr", {{"U", kPlain}});
    for (; !rows.eof(); rows.next())
      for (int field = 0; field < rows.fieldCount(); ++field) text += rows.value(field).asText() + "|";
    return text + std::to_string(Count("select count(*) from userusergroups"));
  };
  auto change = [&](const Json& groups) {
    Json body = read.json;
    body["usergroups"] = groups;
    return Call("PUT", "/api/users/" + kPlain, admin, body.dump());
  };
  const std::string before = memberships();
  const std::string noGroup = "{ABCDEF01-0000-4000-8000-00000000BA12}";
  for (const std::string& value : {std::string("abc"), kRecording + ";x", noGroup, cancelled}) {
    SCOPED_TRACE(value);
    const Answer changed = change(Json::array({kRecording, value}));
    EXPECT_EQ(changed.status, 400) << changed.body;
    EXPECT_EQ(Message(changed), "Parameter \"usergroups\" is not valid. \"" + value + "\"") << changed.body;
    EXPECT_EQ(memberships(), before);
  }
  const Answer lower = change(Json::array({resttest::Lower(kRecording)}));
  EXPECT_EQ(lower.status, 200) << lower.body;
  EXPECT_EQ(Count("select count(*) from userusergroups where user_nr = :U and storniert is null and usergroup_nr = :G",
                  {{"U", kPlain}, {"G", kRecording}}),
            1);
  EXPECT_EQ(Count("select count(*) from userusergroups where user_nr = :U and storniert is null", {{"U", kPlain}}), 1);
}

// An address whose key is no key names no record, on every resource and verb: it answers exactly as the key of
// a missing record, never as a value the write refuses, and changes nothing. A key followed by more text is no
// key either, whatever record the key before it names.
TEST_P(AccessWrites, AnAddressThatIsNoKeyAnswersAsAMissingRecord) {
  const auto tokens = LoginAll(0);
  const std::string& admin = tokens.at(kAdmin);
  auto rows = [&] {
    std::string text;
    for (const char* table : {"clients", "projects", "todo", "times", "users", "workgroups", "projecttypes"})
      text += std::to_string(Count(std::string("select count(*) from ") + table + " where storniert is null")) + " ";
    return text;
  };
  const std::string before = rows();
  int resources = 0;
  for (const auto& row : OVRestControllerTable()) {
    const platform::web::ControllerRegistration& controller = row.registration;
    for (const platform::web::ActionRoute& route : controller.routes) {
      // The key routes of the resources; user fields are addressed by their table's name, no key.
      if (route.path.rfind("/($", 0) != 0 || route.path == "/($tablename)") continue;
      const std::string verb = route.actionName.rfind("Get", 0) == 0      ? "GET"
                               : route.actionName.rfind("Update", 0) == 0 ? "PUT"
                                                                          : "DELETE";
      if (verb == "GET") ++resources;
      // The body of a change is the same for both keys: the key decides the answer before the body is read.
      const Answer missing = Call(verb, controller.classPath + "/" + kMissing, admin, "{}");
      const Answer found = Get(controller.classPath + "/" + kMissing, admin);
      for (const std::string& value :
           {kClientOpen + ";x", kMissing + ";x", std::string("x'; --"), std::string("abc")}) {
        SCOPED_TRACE(verb + " " + controller.classPath + "/" + value);
        const Answer answer =
            Call(verb, controller.classPath + "/" + platform::web::PercentEncodePath(value), admin, "{}");
        if (verb == "PUT") {
          // A change of a missing record may first refuse its empty body; the address alone gives the
          // not-found answer of a read, with the status of a change.
          EXPECT_EQ(answer.status, 500) << answer.body;
          EXPECT_EQ(Message(answer), Message(found)) << answer.body;
        } else {
          EXPECT_EQ(Neutral(answer, value), Neutral(missing, kMissing));
        }
      }
    }
  }
  EXPECT_GE(resources, 20);
  EXPECT_EQ(rows(), before);
}

// A list narrowed by a key that is no key shows nothing, as a key of no record does: the filters convert
// what the query string gives and never fail (an unreadable number reads as its default), so every list
// answers 200 with no rows, whichever list and filter it is.
TEST_P(AccessWrites, AFilterKeyThatIsNoKeyListsNothing) {
  const auto tokens = LoginAll(0);
  const std::string& admin = tokens.at(kAdmin);
  const std::vector<std::pair<std::string, std::vector<std::string>>> filters = {
      {"/api/users", {"project_nr"}},
      {"/api/projects", {"client_nr", "parent_project_nr", "projecttype_nr"}},
      {"/api/tasks", {"client_nr", "project_nr", "parent_project_nr", "todocategory_nr"}},
      {"/api/projectitems", {"client_nr", "project_nr", "itemcategory_nr", "itemunit_nr"}},
      {"/api/workgroups", {"project_nr"}},
      {"/api/catalogitems", {"itemcategory_nr", "itemunit_nr"}},
      {"/api/usergroups", {"user_nr"}},
      {"/api/times", {"client_nr", "project_nr", "todo_nr", "projecttype_nr"}},
      {"/api/notes", {"client_nr", "project_nr", "todo_nr"}},
      {"/api/history", {"client_nr", "project_nr", "todo_nr"}},
      {"/api/documents", {"client_nr", "project_nr", "todo_nr", "documentfolder_nr"}},
      {"/api/contacts", {"client_nr"}},
  };
  for (const auto& [route, params] : filters) {
    for (const std::string& param : params) {
      for (const std::string& value : {std::string("abc"), kProjectShared + ";x", kClientOpen + "x"}) {
        const std::string query = route + "?visibility=2&" + param + "=" + platform::web::PercentEncodePath(value);
        SCOPED_TRACE(query);
        const Answer list = Get(query, admin);
        EXPECT_EQ(list.status, 200) << list.body;
        EXPECT_EQ(list.json, Json::array()) << list.body;
      }
    }
  }
}

// The user settings' own key: a key in the stored form, or refused as every key of a write is; nothing is
// stored under a text that is no key.
TEST_P(AccessWrites, UserSettingsAreStoredUnderAKeyOnly) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  auto settings = [&](const std::string& key) {
    return Json({{"usersetting_nr", key}, {"type", 1}, {"settings", "{\"language\":\"de\"}"}}).dump();
  };
  auto rows = [&] { return Count("select count(*) from usersettings"); };
  const std::int64_t before = rows();
  for (const std::string& value : {std::string("x'; --"), std::string("abc"), kMissing + ";x"}) {
    SCOPED_TRACE(value);
    for (const char* verb : {"POST", "PUT"}) {
      const Answer answer = Call(verb, "/api/usersettings", plain, settings(value));
      EXPECT_EQ(answer.status, 400) << verb << " " << answer.body;
      EXPECT_EQ(Message(answer), "Parameter \"usersetting_nr\" is not valid. \"" + value + "\"") << verb;
      EXPECT_EQ(rows(), before) << verb;
    }
  }
  const std::string given = ovtest::Key('D', 990);
  ASSERT_EQ(Call("POST", "/api/usersettings", plain, settings(resttest::Lower(given))).status, 201);
  const platform::db::Query stored =
      db_->open("select usersetting_nr from usersettings where usersetting_nr = :K", {{"K", given}});
  ASSERT_FALSE(stored.eof());
  EXPECT_EQ(stored.value(0).asText(), given);
}

// A note names a live note category, and is attached only to a record of a known table that some list of the
// caller shows: a hidden record answers exactly as a missing one. What a stored note names already may stay.
TEST_P(AccessWrites, NotesAttachOnlyWhatTheCallerReaches) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  const std::string ownRecord = AccessEntity("times").Record(Placement::Own).key;
  const std::string othersRecord = AccessEntity("times").Record(Placement::Other).key;
  const std::string secretRecord = AccessEntity("times").Record(Placement::Secret).key;
  const std::string ownTask = AccessEntity("tasks").Record(Placement::Own).key;
  const std::string category = ovtest::Key('7', 801);
  Exec(*db_, "insert into notecategory (notecategory_nr, categoryname) values (:K, 'Telefon')", {{"K", category}});
  auto note = [&](const std::string& table, const std::string& object, const std::string& noteCategory) {
    Json body = {{"subject", "Anhang"}, {"project_nr", kProjectShared}, {"notecategory_nr", noteCategory}};
    if (!table.empty()) body["tablename"] = table;
    if (!object.empty()) body["object_nr"] = object;
    return body.dump();
  };
  const std::string marker(kOVEmptyGuid);
  struct Row {
    std::string what, table, object, category;
    int status;
    std::string message;  // part of the answer; the missing key's answer where `hidden` is set
    bool hidden = false;
  };
  const std::vector<Row> rows = {
      {"his time record", "times", ownRecord, marker, 201, ""},
      {"his task", "todo", ownTask, category, 201, ""},
      {"the shared project", "projects", kProjectShared, marker, 201, ""},
      {"a colleague's time record", "times", othersRecord, marker, 500, "Timestamp not found", true},
      {"a time record above his level", "TIMES", secretRecord, marker, 500, "Timestamp not found", true},
      {"a project he is not assigned to", "projects", kProjectOther, marker, 500, "Project not found", true},
      {"a client above his level", "clients", kClientSecret, marker, 500, "Client not found", true},
      {"a project's key as a time record", "times", kProjectShared, marker, 500, "Timestamp not found"},
      {"a time record's key as a user", "users", ownRecord, marker, 500, "User not found"},
      {"an unknown table", "geheim", ownRecord, marker, 400, "Parameter \"tablename\" is not valid. \"geheim\""},
      {"a key without a table", "", ownRecord, marker, 400, "Parameter \"tablename\" is not valid. \"\""},
      {"a table without a key", "times", "", marker, 400, "Parameter \"object_nr\" missing."},
      {"no key", "times", "x1", marker, 400, "Parameter \"object_nr\" is not valid. \"x1\""},
      {"a key with more after it", "clients", kClientSecret + ";x", marker, 400,
       "Parameter \"object_nr\" is not valid. \"" + kClientSecret + ";x\""},
      {"a category of no row", "", "", kMissing, 500, "Category not found"},
      {"a project as category", "", "", kProjectShared, 500, "Category not found"},
      {"no category key", "", "", "c1", 400, "Parameter \"notecategory_nr\" is not valid. \"c1\""},
  };
  auto stored = [&] { return Count("select count(*) from notes where subject = 'Anhang'"); };
  std::int64_t expected = stored();
  std::string kept;  // a note of PLAIN's on his own record
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Answer answer = Call("POST", "/api/notes", plain, note(row.table, row.object, row.category));
    EXPECT_EQ(answer.status, row.status) << answer.body;
    EXPECT_NE(Message(answer).find(row.message), std::string::npos) << answer.body;
    if (row.hidden) {
      EXPECT_EQ(Neutral(answer, row.object),
                Neutral(Call("POST", "/api/notes", plain, note(row.table, kMissing, row.category)), kMissing));
    }
    if (row.status == 201) {
      ++expected;
      if (row.object == ownRecord)
        kept = db_->open("select note_nr from notes where object_nr = :K", {{"K", ownRecord}}).value(0).asText();
    }
    // A change of a stored note answers the same and leaves the note as it was.
    if (!kept.empty() && row.status != 201) {
      Json changed = Json::parse(note(row.table, row.object, row.category));
      const Answer put = Call("PUT", "/api/notes/" + kept, plain, changed.dump());
      EXPECT_EQ(put.status, row.status) << put.body;
      EXPECT_NE(Message(put).find(row.message), std::string::npos) << put.body;
      EXPECT_EQ(Upper(db_->open("select object_nr from notes where note_nr = :K", {{"K", kept}}).value(0).asText()),
                Upper(ownRecord));
    }
  }
  EXPECT_EQ(stored(), expected);
  ASSERT_FALSE(kept.empty());
  // The record it is attached to moves out of his sight (another writer deletes it): the note is still his
  // to change.
  Exec(*db_, "update times set storniert = '2026-03-05 10:00:00' where times_nr = :K", {{"K", ownRecord}});
  Json text = Json::parse(note("times", ownRecord, marker));
  text["text"] = "geändert";
  EXPECT_EQ(Call("PUT", "/api/notes/" + kept, plain, text.dump()).status, 200);
}

// A key that a stored record has already answers the same whether the caller sees that record or not, and
// whether it is live or deleted.
TEST_P(AccessWrites, ATakenKeySaysTheSameForEveryRecord) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  for (const char* name : {"tasks", "times", "projectitems"}) {
    const TAccessEntity& entity = AccessEntity(name);
    const Answer read = Get(std::string(entity.route) + "/" + entity.Record(Placement::Own).key, plain);
    ASSERT_EQ(read.status, 200) << read.body;
    std::vector<std::string> answers;
    for (const Placement placement : {Placement::Own, Placement::Other, Placement::Secret}) {
      const std::string key = entity.Record(placement).key;
      Json body = read.json;
      for (auto& [field, value] : body.items())
        if (Upper(field) == Upper(entity.keyField)) value = key;
      const Answer answer = Call("POST", entity.route, plain, body.dump());
      EXPECT_EQ(Message(answer), OVKeyInUseText(key)) << name;
      answers.push_back(Neutral(answer, key));
    }
    EXPECT_EQ(answers[0], answers[1]) << name;
    EXPECT_EQ(answers[0], answers[2]) << name;
  }
}

// A change of an own record may not move it onto a project the caller's lists do not show; the record
// stays where it was.
TEST_P(AccessWrites, ChangesMoveRecordsOnlyOntoReachableProjects) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  for (const char* name : {"tasks", "history", "projectitems"}) {
    const TAccessEntity& entity = AccessEntity(name);
    const TAccessRecord& own = entity.Record(Placement::Own);
    const std::string route = std::string(entity.route) + "/" + own.key;
    const Answer read = Get(route, plain);
    ASSERT_EQ(read.status, 200) << route << " " << read.body;
    for (const std::string& project : {kProjectOther, kProjectSecret}) {
      SCOPED_TRACE(route + " onto " + project);
      Json moved = read.json;
      for (auto& [field, value] : moved.items())
        if (Upper(field) == "PROJECT_NR") value = project;
      const Answer answer = Call("PUT", route, plain, moved.dump());
      EXPECT_NE(answer.status, 200) << answer.body;
      EXPECT_NE(answer.body.find("Project is not assigned to user"), std::string::npos) << answer.body;
    }
    const std::string table = std::string(name) == "tasks" ? "todo" : name;
    const std::string column = std::string(name) == "tasks" ? "todo_nr" : std::string(entity.keyField);
    EXPECT_EQ(Upper(db_->open("select project_nr from " + table + " where " + column + " = :K", {{"K", own.key}})
                        .value(0)
                        .asText()),
              Upper(kProjectShared))
        << name;
    EXPECT_EQ(Call("PUT", route, plain, read.json.dump()).status, 200) << route;
  }
}

// An update writes a record in the name it carries only where an insert could name that user, or where the
// record named him already: PLAIN moves none of his records to another user, still changes a colleague's
// entry he sees under the colleague's name, SEER (who handles every user's items) and the administrator
// move them.
TEST_P(AccessWrites, UpdatesMoveRecordsOnlyIntoNamesAnInsertMayGive) {
  const auto tokens = LoginAll(0);
  // A colleague's entry on the shared project, which PLAIN's history shows.
  const std::string colleagues = ovtest::Key('6', 210);
  Exec(*db_,
       "insert into history (history_nr, project_nr, user_nr, todo_nr, times_nr, text, itemdate, creator_nr)"
       " values (:K, :P, :U, :M, :M, 'Kollege', '2026-03-02', :U)",
       {{"K", colleagues}, {"P", kProjectShared}, {"U", kOther}, {"M", std::string(kOVEmptyGuid)}});
  const std::string ownEntry = AccessEntity("history").Record(Placement::Own).key;
  const std::string ownItem = AccessEntity("projectitems").Record(Placement::Own).key;
  const std::string othersItem = AccessEntity("projectitems").Record(Placement::Other).key;
  struct Row {
    std::string entity, key, caller, user;
    bool changed;
  };
  const std::vector<Row> rows = {
      {"history", ownEntry, kPlain, kAdmin, false},      {"history", ownEntry, kPlain, kOther, false},
      {"projectitems", ownItem, kPlain, kAdmin, false},  {"projectitems", ownItem, kPlain, kSeer, false},
      {"history", colleagues, kPlain, kOther, true},     {"projectitems", othersItem, kSeer, kOther, true},
      {"projectitems", othersItem, kSeer, kPlain, true}, {"projectitems", ownItem, kAdmin, kOther, true},
  };
  for (const Row& row : rows) {
    const TAccessEntity& entity = AccessEntity(row.entity);
    const std::string route = std::string(entity.route) + "/" + row.key;
    SCOPED_TRACE(route + " by " + row.caller + " in the name of " + row.user);
    const std::string table = row.entity, column = entity.keyField;
    auto owner = [&] {
      return Upper(
          db_->open("select user_nr from " + table + " where " + column + " = :K", {{"K", row.key}}).value(0).asText());
    };
    const std::string before = owner();
    const Answer read = Get(route, tokens.at(row.caller));
    ASSERT_EQ(read.status, 200) << read.body;
    Json body = read.json;
    for (auto& [field, value] : body.items())
      if (Upper(field) == "USER_NR") value = row.user;
    const Answer answer = Call("PUT", route, tokens.at(row.caller), body.dump());
    if (row.changed) {
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(owner(), Upper(row.user));
    } else {
      EXPECT_EQ(answer.status, 500) << answer.body;
      EXPECT_NE(answer.body.find(UserrightsDeniedMessage), std::string::npos) << answer.body;
      EXPECT_EQ(owner(), before);
    }
  }
}

// Live recording and the time records answer a project or a task that the caller's lists do not show as a
// missing one, never naming it; where the caller sees them, the answers name them as before. Nothing starts.
TEST_P(AccessWrites, HiddenProjectsAndTasksAnswerAsMissingOnes) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  const std::string othersTask = AccessEntity("tasks").Record(Placement::Other).key;
  const std::string secretTask = AccessEntity("tasks").Record(Placement::Secret).key;
  // TimestampStart as `token` for the user (empty: the caller); the error with `key` taken out, or "started".
  auto start = [&](const std::string& token, const std::string& user, const std::string& project,
                   const std::string& task, const std::string& key) {
    const Json request = {
        {"jsonrpc", "2.0"},
        {"method", "TimestampStart"},
        {"params", Json::array({"2026-03-02T10:00:00", "Europe/Berlin", user, project, task, "", "", "", "", -1, -1})},
        {"id", 1}};
    const Answer answer = Call("POST", "/api/jsonrpc", token, request.dump());
    if (!answer.json.contains("error")) return std::string("started");
    const std::string message = answer.json["error"].value("message", std::string());
    if (key.empty()) return message;
    Answer keyless;
    keyless.body = message;
    return Neutral(keyless, key);
  };
  struct Case {
    std::string what, project, task, hidden;  // `hidden` stands where a missing key stands in the second call
  };
  const std::vector<Case> cases = {
      {"a project he is not assigned to", kProjectOther, "", kProjectOther},
      {"a project above his security level", kProjectSecret, "", kProjectSecret},
      {"a colleague's task", kProjectShared, othersTask, othersTask},
      {"a colleague's task naming the project", "", othersTask, othersTask},
      {"his task above his security level", "", secretTask, secretTask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto missing = [&](const std::string& key) { return key == c.hidden ? kMissing : key; };
    const std::string hidden = start(plain, "", c.project, c.task, c.hidden);
    EXPECT_NE(hidden, "started");
    EXPECT_EQ(hidden, start(plain, "", missing(c.project), missing(c.task), kMissing));
  }
  // The administrator sees the project, so the answer may name it.
  const std::string named = start(tokens.at(kAdmin), kPlain, kProjectOther, "", "");
  EXPECT_NE(named.find("Fremd\" not assigned to user \"PLAIN Tester\""), std::string::npos) << named;

  // A time record names such a task as it names a missing one, written new or changed.
  const TAccessRecord& own = AccessEntity("times").Record(Placement::Own);
  const std::string before = RowState(AccessEntity("times"), own.key);
  Json record = Get("/api/times/" + own.key, plain).json;
  ASSERT_TRUE(record.is_object());
  for (const std::string method : {"PUT", "POST"}) {
    const std::string route = method == "PUT" ? "/api/times/" + own.key : "/api/times";
    auto write = [&](const std::string& task) {
      Json body = record;
      for (auto& [field, value] : body.items()) {
        if (Upper(field) == "TODO_NR") value = task;
        if (Upper(field) == "TIMES_NR" && method == "POST") value = "";
      }
      return Neutral(Call(method, route, plain, body.dump()), task);
    };
    const std::string answer = write(othersTask);
    EXPECT_NE(answer.find("task not found: <key>"), std::string::npos) << method << " " << answer;
    EXPECT_EQ(answer, write(kMissing)) << method;
  }
  EXPECT_EQ(RowState(AccessEntity("times"), own.key), before);
  EXPECT_EQ(Count("select count(*) from times where user_nr = :U and tilltime is null", {{"U", kPlain}}), 0);
}

// A user who may no longer log in is refused from his next request on, whatever token he holds: at once
// after a change through the service, within seconds after one by another writer of the database.
TEST_P(AccessWrites, TokensEndWithTheLogin) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  const std::string& admin = tokens.at(kAdmin);
  ASSERT_EQ(Get("/api/times", plain).status, 200);
  auto setActive = [&](bool active) {
    Json user = Get("/api/users/" + kPlain, admin).json;
    ASSERT_TRUE(user.is_object());
    for (auto& [name, value] : user.items())
      if (Upper(name) == "ACTIVE") value = active;
    ASSERT_EQ(Call("PUT", "/api/users/" + kPlain, admin, user.dump()).status, 200);
  };
  setActive(false);
  EXPECT_EQ(Get("/api/times", plain).status, 401);
  EXPECT_EQ(Call("POST", "/api/times", plain, "{}").status, 401);
  setActive(true);
  EXPECT_EQ(Get("/api/times", plain).status, 200);

  // Another writer sets the login mode to 0: refused within the cache's seconds, and the token serves
  // again once the row allows a login.
  const std::string& seer = tokens.at(kSeer);
  ASSERT_EQ(Get("/api/times", seer).status, 200);
  Exec(*db_, "update users set loginmode = 0 where user_nr = :U", {{"U", kSeer}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kOVLoginPermitSeconds + 3);
  int status = 200;
  while (status != 401 && std::chrono::steady_clock::now() < deadline) {
    status = Get("/api/times", seer).status;
    if (status != 401) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(status, 401);
  Exec(*db_, "update users set loginmode = 3 where user_nr = :U", {{"U", kSeer}});
  EXPECT_FALSE(Login("SEER", "seer1").empty());
  EXPECT_EQ(Get("/api/times", seer).status, 200);
}

// A token issued before the user's password last changed is refused: at once after his own change through the
// service, within seconds after a change by another writer; the new password's login serves, other users' tokens
// are untouched.
TEST_P(AccessWrites, TokensIssuedBeforeAPasswordChangeAreRefused) {
  const auto tokens = LoginAll(0);
  const std::string& plain = tokens.at(kPlain);
  const std::string& other = tokens.at(kOther);
  ASSERT_EQ(Get("/api/times", plain).status, 200);
  const Json change = {
      {"jsonrpc", "2.0"}, {"method", "UserSetPasswordCurrentUser"}, {"params", {"plain2", "plain1"}}, {"id", 1}};
  const Answer changed = Call("POST", "/api/jsonrpc", plain, change.dump());
  ASSERT_EQ(changed.status, 200) << changed.body;
  ASSERT_FALSE(changed.json.contains("error")) << changed.body;
  for (const char* route : {"/api/times", "/api/tasks"}) {
    const Answer refused = Get(route, plain);
    EXPECT_EQ(refused.status, 401) << route;
    EXPECT_NE(refused.body.find("password has changed"), std::string::npos) << refused.body;
  }
  EXPECT_EQ(Call("POST", "/api/jsonrpc", plain, change.dump()).status, 401);
  EXPECT_EQ(Call("POST", "/api/login", {}, {}, {{"jwtusername", "PLAIN"}, {"jwtpassword", "plain1"}}).status, 500);
  const std::string renewed = Login("PLAIN", "plain2");
  ASSERT_FALSE(renewed.empty());
  EXPECT_EQ(Get("/api/times", renewed).status, 200);
  EXPECT_EQ(Get("/api/times", other).status, 200);

  // Another writer (the desktop program, another instance) sets a new password.
  Exec(*db_, "update users set password = :PW where user_nr = :U",
       {{"PW", OVHashPassword("plain3", kPlain)}, {"U", kPlain}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kOVLoginPermitSeconds + 3);
  int status = 200;
  while (status != 401 && std::chrono::steady_clock::now() < deadline) {
    status = Get("/api/times", renewed).status;
    if (status != 401) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(status, 401);
  EXPECT_EQ(Get("/api/times", other).status, 200);
  EXPECT_EQ(Get("/api/times", Login("PLAIN", "plain3")).status, 200);
}

OV_INSTANTIATE_BACKENDS(AccessWrites);

namespace {

// The demo database as the service creates it.
class DemoLists : public ovtest::ServiceStackTest {
 protected:
  std::shared_ptr<platform::web::WebEngine> BuildEngine() override {
    return EngineWithLogin(resttest::AllRestControllers());
  }
  void Seed() override { schema::CreateDemoData(*db_, TCivilDate{2026, 3, 16}); }
};

}  // namespace

// No live record is lost from every list: the administrator's list of all records (with the task pool beside
// the assigned tasks) counts each live row of its table (the marker rows, which stand for "none", aside).
TEST_P(DemoLists, TheAdministratorsListsShowEveryLiveRecord) {
  const std::string admin = Login("admin", "admin");
  ASSERT_FALSE(admin.empty());
  struct List {
    std::string route, table, keyColumn;
  };
  // The task list shows the pool tasks (a template among them) beside the assigned ones on request.
  const std::vector<List> lists = {
      {"/api/clients", "clients", "client_nr"},
      {"/api/projects", "projects", "project_nr"},
      {"/api/tasks?taskpoolmode=2&", "todo", "todo_nr"},
      {"/api/times", "times", "times_nr"},
      {"/api/projectitems", "projectitems", "projectitem_nr"},
      {"/api/notes", "notes", "note_nr"},
      {"/api/history", "history", "history_nr"},
      {"/api/contacts", "contacts", "contact_nr"},
  };
  for (const List& list : lists) {
    SCOPED_TRACE(list.route);
    const std::int64_t live =
        db_->open("select count(*) from " + list.table + " where storniert is null and " + list.keyColumn + " <> :M",
                  {{"M", std::string(kOVEmptyGuid)}})
            .value(0)
            .asInt();
    const bool queried = list.route.find('?') != std::string::npos;
    const Answer answer = Get(list.route + (queried ? "" : "?") + "visibility=2&pagesize=1", admin);
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    EXPECT_GT(live, 0);
    EXPECT_EQ(answer.header("ov-total-count"), std::to_string(live));
  }
}

OV_INSTANTIATE_BACKENDS(DemoLists);

}  // namespace access_guard_test
