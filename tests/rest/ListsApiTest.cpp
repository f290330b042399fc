// The REST lists through the real server: their filters against seeded rows, the pagination headers of the
// lists that write them (and their absence where none are written), output modes, reads by key of missing
// rows, and the printed lists read back from their PDFs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "server/reports/OVFuncsFR.h"
#include "server/rest/Controller.Routes.h"
#include "tests/rest/PrintTestSupport.h"
#include "tests/support/ReportReaders.h"

using namespace resttest;

namespace {

const std::string kMissing = "{0BADC0DE-0000-4000-8000-000000000000}";
const std::string kNotAKey = "%7B%C3%A4%7D";  // "{ä}"

class ListsApi : public PrintServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override { return AllRestControllers(); }

  void SetUp() override {
    PrintServerTest::SetUp();
    if (IsSkipped()) return;
    Exec(*db_, "update clients set info = 'Stammkunde' where client_nr = :C", {{"C", kClientAcme}});
    Exec(*db_, "update projects set projectnumber = 'P-100', user_nr = :U where project_nr = :P",
         {{"U", kAdmin}, {"P", kProjectAlpha}});
    // Tasks the list joins: category, user and creator.
    Exec(*db_, "update todo set todocategory_nr = :M, creator_nr = :A",
         {{"M", std::string(kOVEmptyGuid)}, {"A", kAdmin}});
    Exec(*db_, "update todo set user_nr = :U, text = 'Angebot schreiben', comment = 'Preise klären' where todo_nr = :T",
         {{"U", kAnna}, {"T", kTask1}});
    Exec(*db_, "update todo set user_nr = :U, text = 'Rechnung', taskstate = 6 where todo_nr = :T",
         {{"U", kBert}, {"T", kTask2}});
    Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
         {{"K", Key('9', 60)}, {"G", kGroup}, {"R", std::string(Userright::TasksView)}});
    Exec(*db_, "insert into documents (document_nr, title, creator_nr, filename) values (:K, 'Angebot', :U, 'a.txt')",
         {{"K", Key('4', 1)}, {"U", kAdmin}});
    Exec(*db_, "insert into documents (document_nr, title, creator_nr, filename) values (:K, 'Vertrag', :U, 'v.txt')",
         {{"K", Key('4', 2)}, {"U", kAdmin}});
    for (int d = 1; d <= 2; ++d) {
      Exec(*db_, "insert into documentprojects (documentproject_nr, document_nr, client_nr) values (:K, :D, :C)",
           {{"K", Key('3', d)}, {"D", Key('4', d)}, {"C", d == 1 ? kClientAcme : kClientBeta}});
    }
    const std::string marker(kOVEmptyGuid);
    auto item = [&](int n, const char* name, const std::string& user, const char* day) {
      Exec(*db_,
           "insert into projectitems (projectitem_nr, project_nr, user_nr, creator_nr, projectitemname, quantity,"
           " itemunit_nr, itemcategory_nr, catalogitem_nr, itemdate) values (:K, :P, :U, :C, :N, 2, :M, :M, :M, :D)",
           {{"K", Key('2', n)},
            {"P", kProjectAlpha},
            {"U", user},
            {"C", kBert},
            {"N", std::string(name)},
            {"M", marker},
            {"D", std::string(day)}});
    };
    item(1, "Beratung", kAdmin, "2025-05-05");
    item(2, "Schulung", kAnna, "2025-06-10");
    admin_ = Login("ADMIN", "admin1");
    anna_ = Login("ANNA", "anna1");
  }

  // The values of one key over the rows of a JSON list.
  static std::set<std::string> Values(const Answer& answer, const std::string& key) {
    std::set<std::string> values;
    if (!answer.json.is_array()) return values;
    for (const auto& row : answer.json) {
      if (row.contains(key) && row[key].is_string()) values.insert(row[key].get<std::string>());
    }
    return values;
  }

  std::string PdfText(const Answer& answer) { return reporttest::PdfText(Keep(answer, ".pdf")); }

  // A time record of Anna's on project Alpha, from 8 to 9 o'clock on that day of January 2021.
  void BookAnHourForAnna(int day) {
    const std::string date = "2021-01-0" + std::to_string(day);
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, todo_nr, activity_nr, pricegroup_nr, itemdate,"
         " fromtime, tilltime, minutesneeded, state) values (:K, :P, :U, :E, :E, :E, :D, :F, :T, 60, 0)",
         {{"K", Key('5', day)},
          {"P", kProjectAlpha},
          {"U", kAnna},
          {"E", std::string(kOVEmptyGuid)},
          {"D", date + " 00:00:00"},
          {"F", date + " 08:00:00"},
          {"T", date + " 09:00:00"}});
  }

  std::string admin_, anna_;
};

}  // namespace

TEST_P(ListsApi, FiltersNarrowTheLists) {
  const std::string acme = Lower(kClientAcme);
  struct Case {
    std::string target;
    std::string key;  // the JSON key whose values are compared
    std::set<std::string> expected;
    bool asAnna = false;
  };
  const std::vector<Case> cases = {
      // Text filters reach the service in lower case.
      {"/api/clients?visibility=2&clientname=ACME", "clientname", {"Acme"}},
      {"/api/clients?visibility=2&clientname=beta&state=-1", "clientname", {"Beta"}},
      {"/api/projects?visibility=2&projectstate=5", "projectname", {"Gamma"}},
      // A negative state means any state.
      {"/api/projects?visibility=2&client_nr=" + acme + "&projectstate=-4",
       "projectname",
       {"Alpha", "Alpha Sub", "No Account"}},
      {"/api/projects?visibility=2&client_nr=" + acme + "&mainprojectsonly=TRUE",
       "projectname",
       {"Alpha", "No Account"}},
      {"/api/projects?visibility=2&client_nr=" + acme + "&mainprojectsonly=1",
       "projectname",
       {"Alpha", "Alpha Sub", "No Account"}},
      {"/api/projects?visibility=2&accountmode=2", "projectname", {"Alpha Sub"}},
      {"/api/projects?visibility=2&projectname=SUB", "projectname", {"Alpha Sub"}},
      {"/api/tasks?visibility=2&comment=RECHNUNG", "subject", {"Rechnung"}},
      {"/api/tasks?visibility=2&taskstate=6", "subject", {"Rechnung"}},
      {"/api/tasks?visibility=2&user_nr=" + Lower(kAnna), "subject", {"Angebot schreiben"}},
      // Without visibility the list is the caller's own, whatever user it names.
      {"/api/tasks?user_nr=" + Lower(kBert), "subject", {"Angebot schreiben"}, true},
      {"/api/users?visibility=2&username=anna", "firstname", {"ANNA"}},
      {"/api/documents?visibility=2&title=VERTR", "title", {"Vertrag"}},
      {"/api/documents?visibility=2&client_nr=" + acme, "title", {"Angebot"}},
      {"/api/projectitems?visibility=2&comment=SCHUL", "projectitemname", {"Schulung"}},
      {"/api/projectitems?visibility=2&daterange=9&daterangefrom=2025-06-01", "projectitemname", {"Schulung"}},
      {"/api/projectitems?visibility=2&daterange=9&daterangetill=2025-05-31", "projectitemname", {"Beratung"}},
      {"/api/workgroups?groupname=NIEMAND", "groupname", {}},
      // Parameter names are exact: "Visibility" and "ClientName" are none of the list's parameters, so the
      // administrator's own clients (none) and no name filter.
      {"/api/clients?Visibility=2", "clientname", {}},
      {"/api/clients?visibility=2&ClientName=acme", "clientname", {"Acme", "Beta"}},
      // A key with characters no key has (sent URL-encoded) names nothing: an empty list, not an error.
      {"/api/documents?visibility=2&client_nr=" + kNotAKey, "title", {}},
      {"/api/documents?visibility=2&client_nr=%F0%9F%98%80", "title", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = Get(c.target, c.asAnna ? anna_ : admin_);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(Values(answer, c.key), c.expected) << answer.body;
  }
}

TEST_P(ListsApi, PaginationHeaders) {
  struct Case {
    std::string target;
    std::string next, prev;  // empty: no header
  };
  const std::vector<Case> cases = {
      {"/api/clients?visibility=2&pagesize=1", "/api/clients?page=1", ""},
      {"/api/clients?visibility=2&pagesize=1&pagenumber=1", "/api/clients?page=2", ""},
      {"/api/clients?visibility=2&pagesize=1&pagenumber=-1", "/api/clients?page=0", ""},
      {"/api/projects?visibility=2&pagesize=1&pagenumber=3", "/api/projects?page=4", "/api/projects?page=2"},
      {"/api/users?pagesize=2&pagenumber=2", "/api/users?page=3", "/api/users?page=1"},
      {"/api/documents?visibility=2&pagesize=1&pagenumber=2", "/api/documents?page=3", "/api/documents?page=1"},
      {"/api/catalogitems?pagenumber=2", "/api/catalogitems?page=3", "/api/catalogitems?page=1"},
      {"/api/workgroups", "/api/workgroups?page=1", ""},
      {"/api/usergroups?pagenumber=5", "/api/usergroups?page=6", "/api/usergroups?page=4"},
      {"/api/locations", "/api/locations?page=1", ""},
      {"/api/projectitems?visibility=2", "", ""},
      // The task and time-record lists write no hints.
      {"/api/tasks?visibility=2&pagesize=1&pagenumber=3", "", ""},
      {"/api/times?visibility=2&pagesize=1&pagenumber=3", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = Get(c.target, admin_);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.header("ov-next-page"), c.next);
    EXPECT_EQ(answer.header("ov-prev-page"), c.prev);
    EXPECT_EQ(answer.hasHeader("ov-next-page"), !c.next.empty());
    EXPECT_EQ(answer.header("Cache-Control") == "no-cache", !c.next.empty());
    EXPECT_TRUE(answer.hasHeader("ov-total-count"));
  }
  // The count ignores the paging.
  const Answer page = Get("/api/projects?visibility=2&pagesize=1", admin_);
  const Answer all = Get("/api/projects?visibility=2&pagesize=100", admin_);
  EXPECT_EQ(page.json.size(), 1u);
  EXPECT_EQ(page.header("ov-total-count"), std::to_string(all.json.size()));
}

// A negative page number reaches the services as it is; every list reads it as its first page.
TEST_P(ListsApi, ANegativePageNumberReadsTheFirstPage) {
  for (const std::string list :
       {"/api/clients?visibility=2", "/api/projects?visibility=2", "/api/tasks?visibility=2", "/api/times?visibility=2",
        "/api/users?visibility=2", "/api/documents?visibility=2", "/api/projectitems?visibility=2",
        "/api/catalogitems?x=", "/api/workgroups?x=", "/api/usergroups?x=", "/api/locations?x=", "/api/contacts?x=",
        "/api/notes?x=", "/api/history?x=", "/api/activities?x=", "/api/textphrases?x=", "/api/pricegroups?x=",
        "/api/projecttypes/paged?x="}) {
    SCOPED_TRACE(list);
    const Answer first = Get(list + "&pagesize=1&pagenumber=0", admin_);
    const Answer negative = Get(list + "&pagesize=1&pagenumber=-1", admin_);
    ASSERT_EQ(first.status, 200) << first.body;
    ASSERT_EQ(negative.status, 200) << negative.body;
    EXPECT_EQ(negative.json, first.json);
    EXPECT_EQ(negative.header("ov-total-count"), first.header("ov-total-count"));
  }
}

// Every list that takes "outputmode" answers the JSON rows for 0 and for what is no answer kind (negative, past
// the byte: 257 would wrap into 1), and an empty body for a kind it does not write: 6 to 255 everywhere, the
// file kinds on lists without that file (the users list writes none).
TEST_P(ListsApi, OutputModesAndOutOfRangeNumbers) {
  const std::vector<std::string> lists = {"/api/users?",
                                          "/api/clients?visibility=2&",
                                          "/api/projects?visibility=2&",
                                          "/api/tasks?visibility=2&",
                                          "/api/projectitems?visibility=2&",
                                          "/api/times?visibility=2&",
                                          "/api/reportyear?year=2025&",
                                          "/api/reportmonth?year=2025&month=5&",
                                          "/api/reportweek?year=2025&week=19&",
                                          "/api/reporttotals?"};
  struct Mode {
    std::string value;
    bool empty;
  };
  const std::vector<Mode> modes = {{"0", false}, {"-1", false}, {"257", false},
                                   {"6", true},  {"7", true},   {"255", true}};
  std::vector<std::pair<std::string, bool>> cases = {
      {"/api/users?outputmode=1", true},
      {"/api/clients?visibility=2&outputmode=3", true},
      {"/api/projects?visibility=2&outputmode=2", true},
      {"/api/tasks?visibility=2&outputmode=5", true},
  };
  for (const std::string& list : lists)
    for (const Mode& mode : modes) cases.emplace_back(list + "outputmode=" + mode.value, mode.empty);
  for (const auto& [target, empty] : cases) {
    SCOPED_TRACE(target);
    const Answer answer = Get(target, admin_);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.empty(), empty) << answer.body.substr(0, 200);
    if (!empty) {
      EXPECT_TRUE(answer.json.is_array()) << answer.body.substr(0, 200);
    }
  }
  // Visibility 256 would wrap to 0 (own); it is out of range and so the own list as well, not "all".
  EXPECT_EQ(Get("/api/tasks?visibility=256", anna_).json, Get("/api/tasks", anna_).json);
}

// The keys of the lists' rows in their order: clients read the rows by position, and the exported files take
// their columns in the same order.
TEST_P(ListsApi, ListsKeepTheOrderOfTheirKeys) {
  const std::string marker(kOVEmptyGuid);
  Exec(*db_,
       "insert into times (times_nr, project_nr, user_nr, todo_nr, itemdate, fromtime, tilltime, minutesneeded)"
       " values (:K, :P, :U, :T, '2025-05-05', '2025-05-05 09:00:00', '2025-05-05 10:00:00', 60)",
       {{"K", Key('5', 1)}, {"P", kProjectAlphaSub}, {"U", kAdmin}, {"T", kTask1}});
  Exec(*db_,
       "insert into notes (note_nr, client_nr, project_nr, todo_nr, notecategory_nr, subject, creator_nr)"
       " values (:K, :C, :P, :T, :M, 'Anruf', :U)",
       {{"K", Key('6', 1)}, {"C", kClientAcme}, {"P", kProjectAlpha}, {"T", kTask1}, {"M", marker}, {"U", kAdmin}});
  Exec(*db_,
       "insert into history (history_nr, project_nr, user_nr, todo_nr, times_nr, text, itemdate, creator_nr)"
       " values (:K, :P, :U, :M, :M, 'Begonnen', '2025-05-05', :U)",
       {{"K", Key('7', 1)}, {"P", kProjectAlpha}, {"U", kAdmin}, {"M", marker}});
  struct Case {
    std::string target;
    std::string keys;  // the first row's keys, separated by spaces
  };
  const std::vector<Case> cases = {
      {"/api/times?visibility=2",
       "times_nr project_nr todo_nr user_nr itemdate fromtime tilltime pausedsince minutesneeded "
       "minutespause manualentry state timezonename fulltimestampmode tilltimebeforerounding comment "
       "location location_lat location_lng activity_nr pricegroup_nr bookingarchive_nr client_nr "
       "parent_project_nr clientname clientid mainprojectname mainprojectnumber projectname projectnumber "
       "taskname tasknumber lastname firstname persnr activityname activityshortcut activitycolor "
       "pricegroupname isteamproject projectstate date_created lastchange lastchangeby_nr creator_nr"},
      {"/api/tasks?visibility=2",
       "client_nr clientname clientid parent_project_nr mainprojectname mainprojectnumber projectname "
       "projectnumber projectstate hastimeaccount firstname lastname creatorfirstname creatorlastname "
       "todocategory todo_nr project_nr user_nr todocategory_nr itemdate donedate readdate tobedonefrom "
       "tobedonetill subject priority progress tasknumber taskstate taskstatecomment notecount "
       "attachmentcount minutesneeded minutesestimated textformat date_created creator_nr lastchange "
       "lastchangeby_nr"},
      {"/api/projects?visibility=2",
       "clientname clientid mainprojectname typename projectname projectnumber comment project_nr client_nr "
       "parent_project_nr accountmode user_nr state projecttype_nr timeaccount subprojectorder "
       "minutesneeded progress minutesestimated priority userdefined1 userdefined2 userdefined3 "
       "userdefined4 userdefined5 userdefined6 userdefined7 userdefined8 userdefined9 userdefined10 color "
       "securitylevel teamproject billingunit priceperbillingunit flatrateprice startdate enddate "
       "datestarted datefinished getpricefrom roundmode escalationstate_comment fulltimestampthreshold "
       "escalationstate secondincharge_nr pricetable_id_nr maincontact_nr fulltimestampmode "
       "created_workgroup_nr addtimestamptext addtimestampmode"},
      {"/api/projectitems?visibility=2",
       "client_nr clientname clientid parent_project_nr mainprojectname mainprojectnumber projectname "
       "projectnumber itemunitname itemcategoryname catalogitemname catalogitemnumber firstname lastname "
       "creatorfirstname creatorlastname projectitem_nr project_nr user_nr catalogitem_nr itemdate "
       "projectitemname comment location accountable quantity price_accountable price_payable itemunit_nr "
       "itemcategory_nr date_accounted currency_lcid vatpercentage userdefined1 userdefined2 userdefined3 "
       "userdefined4 userdefined5 date_created creator_nr lastchange lastchangeby_nr storniert "
       "storniertvon_nr"},
      {"/api/notes?visibility=2",
       "note_nr subject text contactname notecategory_nr client_nr project_nr todo_nr tablename object_nr "
       "parent_project_nr clientname clientid mainprojectname mainprojectnumber projectname projectnumber "
       "taskname tasknumber lastname firstname notecategoryname date_created lastchange lastchangeby_nr "
       "creator_nr"},
      {"/api/documents?visibility=2",
       "document_nr originaldocument_nr title filename version keywords filesize filedate password state "
       "type documentnumber securitylevel documentfolder_nr comment client_nr parent_project_nr project_nr "
       "todo_nr clientname mainprojectname mainprojectnumber projectname projectnumber taskname lastname "
       "firstname documentfoldername clientid tasknumber date_created lastchange lastchangeby_nr creator_nr"},
      {"/api/history?visibility=2",
       "history_nr project_nr todo_nr times_nr user_nr text itemdate client_nr parent_project_nr clientname "
       "clientid mainprojectname mainprojectnumber projectname projectnumber taskname tasknumber lastname "
       "firstname date_created lastchange lastchangeby_nr creator_nr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = Get(c.target, admin_);
    ASSERT_TRUE(answer.json.is_array() && !answer.json.empty()) << answer.body;
    std::string keys;
    for (const auto& [key, value] : answer.json[0].items()) keys += (keys.empty() ? "" : " ") + key;
    EXPECT_EQ(keys, c.keys);
  }
}

TEST_P(ListsApi, ReadsByKey) {
  const Answer current = Get("/api/users/current", anna_);
  ASSERT_EQ(current.status, 200) << current.body;
  EXPECT_EQ(current.json.value("user_nr", ""), kAnna);
  EXPECT_EQ(Get("/api/users/findbyname/ANNA", admin_).json.size(), 1u);
  struct Case {
    std::string target;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/api/clients/" + kMissing, 404, "Client not found"},     {"/api/tasks/" + kMissing, 404, "Task not found"},
      {"/api/documents/" + kMissing, 404, "Document not found"}, {"/api/users/" + kMissing, 500, "User not found"},
      {"/api/projects/" + kMissing, 500, "Project not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = Get(c.target, admin_);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(answer.json.value("message", ""), c.message);
    // A key with characters no key has answers exactly as a missing one.
    std::string notAKey = c.target;
    notAKey.replace(notAKey.find(kMissing), kMissing.size(), kNotAKey);
    const Answer other = Get(notAKey, admin_);
    EXPECT_EQ(other.status, c.status) << other.body;
    EXPECT_EQ(other.json.value("message", ""), c.message);
  }
  // A path key sent URL-encoded reads the same row.
  const Answer encoded = Get("/api/clients/%7B" + kClientAcme.substr(1, 36) + "%7D", admin_);
  EXPECT_EQ(encoded.json.value("clientname", ""), "Acme");
}

TEST_P(ListsApi, UpdateTakesTheKeyOfThePath) {
  const Answer answer = Call("PUT", "/api/clients/" + kClientAcme, admin_,
                             R"({"client_nr":")" + kClientBeta + R"(","clientname":"Acme Neu"})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(Get("/api/clients/" + kClientAcme, admin_).json.value("clientname", ""), "Acme Neu");
  EXPECT_EQ(Get("/api/clients/" + kClientBeta, admin_).json.value("clientname", ""), "Beta");
}

TEST_P(ListsApi, UnpagedCatalogues) {
  // "/paged" wins over the key path: every project type with the page "1" and the count, whatever paging is asked.
  const Answer paged = Get("/api/projecttypes/paged?pagesize=1&pagenumber=3", admin_);
  ASSERT_EQ(paged.status, 200) << paged.body;
  ASSERT_TRUE(paged.json.contains("data")) << paged.body;
  EXPECT_EQ(paged.json["meta"].value("page", ""), "1");
  EXPECT_EQ(paged.json["meta"].value("count", ""), std::to_string(paged.json["data"].size()));
  EXPECT_GE(paged.json["data"].size(), 1u);
  // The catalogue lists read no paging and write no count or hints.
  const Answer states = Get("/api/taskstates?pagesize=1&pagenumber=2", admin_);
  ASSERT_EQ(states.status, 200) << states.body;
  EXPECT_EQ(states.json, Get("/api/taskstates", admin_).json);
  EXPECT_FALSE(states.hasHeader("ov-total-count"));
  EXPECT_FALSE(states.hasHeader("ov-next-page"));
}

TEST_P(ListsApi, FailingDeletesLeaveTheRow) {
  const std::string nori = Login("NORI", "nori1");
  auto live = [&](const std::string& client) {
    return db_->open("select count(*) from clients where client_nr = :C and storniert is null", {{"C", client}})
        .value(0)
        .asInt();
  };
  // Without the delete right, and the system client: refused, nothing deleted.
  const Answer refused = Call("DELETE", "/api/clients/" + kClientAcme, nori);
  EXPECT_GE(refused.status, 400) << refused.body;
  EXPECT_EQ(refused.json.value("reasonstring", ""), "error");
  EXPECT_EQ(live(kClientAcme), 1);
  const Answer system = Call("DELETE", "/api/clients/" + std::string(kOVEmptyGuid), admin_);
  EXPECT_GE(system.status, 400) << system.body;
  EXPECT_EQ(live(std::string(kOVEmptyGuid)), 1);
  // The next request works, and a delete of the row answers once and then reads as missing.
  const Answer deleted = Call("DELETE", "/api/clients/" + kClientBeta, admin_);
  EXPECT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.json.value("message", ""), "Client Deleted");
  EXPECT_EQ(live(kClientBeta), 0);
  EXPECT_EQ(Get("/api/clients/" + kClientBeta, admin_).status, 404);
}

TEST_P(ListsApi, PrintedLists) {
  struct Case {
    std::string target;
    std::vector<std::string> texts;  // in the PDF's text
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      // Without columns: Name, Nummer, Kommentar; the search text and the named user in the header.
      {"/api/clients?outputmode=1&visibility=2&showheader=true&clientname=acm&user_nr=" + Lower(kAnna),
       {"Kunden", "Name", "Nummer", "Kommentar", "Acme", "Stammkunde", "ANNA Tester", "acm"},
       {"Beta"}},
      {"/api/projects?outputmode=1&visibility=2&title=Meine%20Projekte&showheader=true&client_nr=" + Lower(kClientAcme),
       {"Meine Projekte", "Projekt", "Nummer", "Status", "Dauer", "Alpha", "P-100"},
       {"Gamma"}},
      {"/api/projects?outputmode=1&visibility=2&columns=projectname,projecttype,accountmode",
       {"Projekttyp", "Abrechnung", "Extern", "Gamma"},
       {"Dauer"}},
      {"/api/tasks?outputmode=1&visibility=2&columns=subject,projectname,body,tasknumber",
       {"Aufgaben", "Betreff", "Projekt", "Text", "ID", "Angebot schreiben", "Preise klären"},
       {"Erstellt"}},
      {"/api/tasks?outputmode=1&visibility=2", {"Erstellt", "Betreff", "Projekt", "Bearbeiter", "Rechnung"}, {}},
      // Without columns: Erbracht, Bezeichnung, Projekt, Bearbeiter, Menge, Einheit.
      {"/api/projectitems?outputmode=1&visibility=2",
       {"Leistungen", "Erbracht", "Bezeichnung", "Projekt", "Bearbeiter", "Menge", "Einheit", "Beratung", "Schulung"},
       {"Ersteller"}},
      // The creator's name comes with the list.
      {"/api/projectitems?outputmode=1&visibility=2&columns=projectitemname,creatorname&comment=beratung",
       {"Bezeichnung", "Ersteller", "Beratung", "B. Tester"},
       {"Schulung"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = Get(c.target, admin_);
    ASSERT_EQ(answer.status, 200) << answer.body;
    ASSERT_EQ(answer.header("Content-Type"), "application/pdf");
    const std::string text = PdfText(answer);
    for (const std::string& expected : c.texts)
      EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(text, expected)) << expected << "\n" << text;
    for (const std::string& absent : c.absent)
      EXPECT_FALSE(reporttest::ContainsIgnoringBlanks(text, absent)) << absent << "\n" << text;
  }
  // The print route answers the same list; its body is not read.
  const Answer print = Call("POST", "/api/clients/print?outputmode=1&visibility=2", admin_, "{}");
  EXPECT_EQ(print.header("Content-Type"), "application/pdf");
  EXPECT_TRUE(reporttest::ContainsIgnoringBlanks(PdfText(print), "Beta"));
}

namespace {

// The words of a text as a reader finds them: split at blanks and line breaks.
std::vector<std::string> TitleWords(const std::string& text) {
  std::vector<std::string> words(1);
  for (char c : text) {
    if (c == ' ' || c == '\r' || c == '\n') {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// A text as the value of a query parameter, every byte but letters and digits percent-encoded.
std::string PercentEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

using reporttest::PdfWord;

// A printed list as a reader finds it: its words in reading order, each page's footer top ("Druckdatum:"), the
// first column heading, and the words above that heading's box outside the page footers (title and header).
struct PrintedList {
  std::vector<PdfWord> words;
  std::map<int, double> footer;
  const PdfWord* heading = nullptr;
  std::vector<const PdfWord*> above;
};

PrintedList ReadPrintedList(const std::string& pdf, const std::string& heading) {
  constexpr double kHeadingsAboveMiddle = 0.4 / 2.54 * 72;  // the headings' box: 0.8 cm around their middle
  PrintedList list;
  list.words = reporttest::PdfWords(pdf);
  std::stable_sort(list.words.begin(), list.words.end(), [](const PdfWord& a, const PdfWord& b) {
    return std::tie(a.page, a.yMin, a.xMin) < std::tie(b.page, b.yMin, b.xMin);
  });
  for (const PdfWord& w : list.words) {
    if (w.text == "Druckdatum:") list.footer[w.page] = w.yMin;
    if (w.text == heading && !list.heading) list.heading = &w;
  }
  if (!list.heading) return list;
  const double headingsTop = (list.heading->yMin + list.heading->yMax) / 2 - kHeadingsAboveMiddle;
  for (const PdfWord& w : list.words) {
    if (w.page > list.heading->page || (w.page == list.heading->page && w.yMax > headingsTop)) continue;
    const auto footer = list.footer.find(w.page);
    if (footer == list.footer.end() || w.yMin < footer->second - 0.5) list.above.push_back(&w);
  }
  return list;
}

}  // namespace

// A title prints whole above the column headings in every list and report that prints one, portrait and landscape:
// a long one wraps, one with paragraphs (a CR alone among its breaks) keeps its lines, one taller than a page goes
// on over the next pages. Every word of it once and in order, above the first heading and outside the page footer;
// the header's rows, the headings and the first row follow below it.
TEST_P(ListsApi, ATitlePrintsWholeAboveTheHeadings) {
  // Anna's time records in the first week of 2021, for her list and reports.
  for (int day : {4, 5}) BookAnHourForAnna(day);
  struct List {
    const char* name;
    std::string target;
    const std::string* token;
    const char* heading;  // a column heading
    const char* row;      // part of a word of the first row
  };
  const std::vector<List> lists = {
      {"times", "/api/times?daterange=9&daterangefrom=2021-01-01&daterangetill=2021-01-31&showheader=true", &anna_,
       "Datum", "04.01.2021"},
      {"tasks", "/api/tasks?visibility=2", &admin_, "Betreff", "Angebot"},
      {"projects", "/api/projects?visibility=2&showheader=true&client_nr=" + Lower(kClientAcme), &admin_, "Projekt",
       "Alpha"},
      {"clients", "/api/clients?visibility=2", &admin_, "Name", "Acme"},
      {"project items", "/api/projectitems?visibility=2", &admin_, "Erbracht", "Beratung"},
      {"week", "/api/reportweek?year=2021&week=1&sumupmode=0", &anna_, "Name", "Alpha"},
      {"month", "/api/reportmonth?year=2021&month=1&sumupmode=0&showheader=true", &anna_, "Name", "Alpha"},
      {"year", "/api/reportyear?year=2021", &anna_, "Monat", "Januar"},
      {"totals", "/api/reporttotals?sumupmode=0&daterange=9&daterangefrom=2021-01-01&daterangetill=2021-01-31", &anna_,
       "Name", "Alpha"},
  };
  std::string tall;  // seventy lines: more than a page holds, portrait or landscape
  for (int i = 1; i <= 70; ++i)
    tall += (i > 1 ? "\r\n" : "") + std::string(i < 10 ? "Z0" : "Z") + std::to_string(i) + " Titelzeile";
  const std::vector<std::pair<const char*, std::string>> titles = {
      {"99 characters",
       "Monatsliste der Abteilung Entwicklung für den Kunden Müller und Söhne GmbH, alle Projekte im Dezember"},
      {"paragraphs", "T01 Straße\rT01P0002 Haus\r\n\r\nT02 Zweiter Absatz\r\n\r\nT03 Dritter Absatz"},
      {"taller than a page", tall},
  };
  const auto check = [&](const List& list, const std::string& title, int orientation) {
    const Answer answer = Get(
        list.target + "&outputmode=1&orientation=" + std::to_string(orientation) + "&title=" + PercentEncoded(title),
        *list.token);
    ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
    const PrintedList printed = ReadPrintedList(Keep(answer, ".pdf"), list.heading);
    ASSERT_NE(printed.heading, nullptr);
    const std::vector<PdfWord>& words = printed.words;
    const PdfWord* heading = printed.heading;
    const std::map<int, double>& footer = printed.footer;
    const std::vector<const PdfWord*>& above = printed.above;
    for (const PdfWord* w : above) ASSERT_EQ(footer.count(w->page), 1u);
    const std::vector<std::string> expected = TitleWords(title);
    std::vector<std::string> read;
    for (size_t i = 0; i < std::min(above.size(), expected.size()); ++i) read.push_back(above[i]->text);
    ASSERT_EQ(read, expected);
    const PdfWord& last = *above[expected.size() - 1];
    EXPECT_LE(last.yMax, footer.at(last.page) + 0.01);
    for (size_t i = expected.size(); i < above.size(); ++i)
      EXPECT_TRUE(above[i]->page > last.page || above[i]->yMin >= last.yMax - 0.01)
          << above[i]->text << " at " << above[i]->yMin << " is not below the title's end at " << last.yMax;
    // The first row below the headings.
    const auto row = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) {
      return w.text.find(list.row) != std::string::npos &&
             (w.page > heading->page || (w.page == heading->page && w.yMin >= heading->yMax - 0.01));
    });
    EXPECT_NE(row, words.end()) << list.row;
  };
  for (const List& list : lists)
    for (const auto& [titleName, title] : titles)
      for (int orientation : {0, 1}) {
        SCOPED_TRACE(std::string(list.name) + ", " + titleName + (orientation ? ", landscape" : ", portrait"));
        check(list, title, orientation);
      }
  EXPECT_TRUE(ReportFolderEmptied());
}

// A header taller than a page goes on over the next pages as the title does, portrait and landscape: a search text
// of seventy lines or of one word of 5,000 characters (clients and projects), a client's name of many lines (the
// lists and reports that name the client). Every word of its row once and in order below the title and above the
// column headings, and no word of the list inside a page footer or past the page's edges.
TEST_P(ListsApi, AHeaderTallerThanAPageGoesOnOverThePages) {
  std::string lines;  // seventy lines: more than a page holds, portrait or landscape
  for (int i = 1; i <= 70; ++i)
    lines += (i > 1 ? "\r\n" : "") + std::string(i < 10 ? "Suche0" : "Suche") + std::to_string(i);
  std::string word;  // one word of 5,000 characters
  for (int i = 0; word.size() < 5000; ++i) word += "Wort" + std::to_string(i);
  word.resize(5000);
  // A client name of many lines within the 200 characters a name holds: two letters a line.
  std::string name;
  for (int i = 0; i < 66; ++i)
    name += (i > 0 ? "\n" : "") + std::string{static_cast<char>('K' + i / 26), static_cast<char>('a' + i % 26)};
  Exec(*db_, "update clients set clientname = :N where client_nr = :C", {{"N", name}, {"C", kClientAcme}});
  BookAnHourForAnna(4);
  const std::string acme = "&client_nr=" + Lower(kClientAcme);
  struct Case {
    const char* name;
    std::string target;
    const std::string* token;
    const char* heading;  // a column heading
    const char* label;    // the header row's label
    std::string value;
  };
  const std::vector<Case> cases = {
      {"clients, seventy lines", "/api/clients?visibility=2&clientname=" + PercentEncoded(lines), &admin_, "Name",
       "Kunde:", lines},
      {"clients, one long word", "/api/clients?visibility=2&clientname=" + word, &admin_, "Name", "Kunde:", word},
      {"projects, seventy lines", "/api/projects?visibility=2&projectname=" + PercentEncoded(lines), &admin_, "Projekt",
       "Projekt:", lines},
      {"projects, one long word", "/api/projects?visibility=2&projectname=" + word, &admin_, "Projekt",
       "Projekt:", word},
      {"projects, the client's name", "/api/projects?visibility=2" + acme, &admin_, "Projekt", "Kunde:", name},
      {"tasks, the client's name", "/api/tasks?visibility=2" + acme, &admin_, "Betreff", "Kunde:", name},
      {"times, the client's name", "/api/times?daterange=9&daterangefrom=2021-01-01&daterangetill=2021-01-31" + acme,
       &anna_, "Datum", "Kunde:", name},
      {"month, the client's name", "/api/reportmonth?year=2021&month=1&sumupmode=0" + acme, &anna_, "Name",
       "Kunde:", name},
  };
  // The pieces a text prints as, joined: its words, a word broken over lines without the hyphens drawn there.
  const auto joined = [](const std::vector<std::string>& pieces) {
    std::string text;
    for (std::string piece : pieces) {
      if (piece.size() > 1 && piece.back() == '-') piece.pop_back();
      text += piece;
    }
    return text;
  };
  const auto footerWord = [](const std::string& text) {
    return text == "Druckdatum:" || text.find_first_not_of("0123456789./") == std::string::npos;
  };
  for (const Case& c : cases)
    for (int orientation : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (orientation ? ", landscape" : ", portrait"));
      const Answer answer = Get(
          c.target + "&outputmode=1&showheader=true&title=Kurz&orientation=" + std::to_string(orientation), *c.token);
      ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 300);
      const PrintedList printed = ReadPrintedList(Keep(answer, ".pdf"), c.heading);
      ASSERT_NE(printed.heading, nullptr);
      ASSERT_FALSE(printed.above.empty());
      EXPECT_EQ(printed.above.front()->text, "Kurz");
      // The row's value: the words after its label, up to the next label (a word ending in ":").
      const auto label = std::find_if(printed.above.begin(), printed.above.end(),
                                      [&](const PdfWord* w) { return w->text == c.label; });
      ASSERT_NE(label, printed.above.end()) << c.label;
      std::vector<std::string> value;
      for (auto w = label + 1; w != printed.above.end() && (*w)->text.back() != ':'; ++w) value.push_back((*w)->text);
      // Search texts reach the service, and its header, in lower case.
      const std::string read = Lower(joined(value)), expected = Lower(joined(TitleWords(c.value)));
      EXPECT_TRUE(read == expected) << "read " << read.size() << " of " << expected.size() << " characters, ending in "
                                    << read.substr(read.size() > 40 ? read.size() - 40 : 0);
      EXPECT_GT(printed.heading->page, 1) << "the header is taller than a page";
      for (const PdfWord& w : printed.words) {
        EXPECT_TRUE(w.xMin >= -0.01 && w.xMax <= w.pageWidth + 0.01 && w.yMin >= -0.01 && w.yMax <= w.pageHeight + 0.01)
            << w.text.substr(0, 40) << " past the edge of page " << w.page;
        const auto footer = printed.footer.find(w.page);
        ASSERT_NE(footer, printed.footer.end()) << "page " << w.page;
        if (w.yMax > footer->second + 0.01) {
          EXPECT_TRUE(footerWord(w.text)) << w.text.substr(0, 40) << " in the footer";
        }
      }
    }
  EXPECT_TRUE(ReportFolderEmptied());
}

OV_INSTANTIATE_BACKENDS(ListsApi);
