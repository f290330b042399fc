// Journeys of a team through the real service (REST and JSON-RPC over HTTP with the real login, on SQLite and
// MariaDB): a team lead's day, who corrects, adds and deletes the time records of the colleagues whose records
// his lists show, under each of the visibility rights, while the minute totals stay the sums of the records;
// and a client's documents, which every member assigned to the project or to another project of its client
// opens, by key and by content, whoever filed them.
#include <optional>

#include "server/core/OVUserrights.h"
#include "platform/base/Text.h"
#include "tests/rest/RestTestSupport.h"

namespace team_journey_test {

using resttest::Answer;
using resttest::Json;
using resttest::kAnna;
using resttest::kBert;
using resttest::Key;
using resttest::kProjectAlpha;
using resttest::kProjectGamma;

const std::string kDenied = "You dont have the neccessary access rights for this operation.";
const std::string kLead = Key('A', 20);       // LEAD / lead1: the time-record rights and one visibility right
const std::string kLeadGroup = Key('B', 20);  // his user group
const std::string kTeam = Key('B', 21);       // the workgroup of LEAD and BERT

class TeamJourney : public resttest::RestAndRpcServerTest {
 protected:
  void Seed() override {
    RestServerTest::Seed();
    ovtest::Exec(*db_,
                 "insert into users (user_nr, firstname, lastname, shortcut, password, persnr, loginmode, active,"
                 " admin, securitylevel) values (:U, 'Lea', 'Lead', 'LEAD', :PW, 2, 3, 1, 0, 0)",
                 {{"U", kLead}, {"PW", OVHashPassword("lead1", kLead)}});
    ovtest::Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Leitung')", {{"G", kLeadGroup}});
    ovtest::Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
                 {{"K", Key('8', 200)}, {"U", kLead}, {"G", kLeadGroup}});
    for (std::string_view right : {Userright::TimesView, Userright::TimesEdit, Userright::TimesAdd,
                                   Userright::TimesDelete, Userright::DocumentsView})
      Grant(right);
    // The lead works on both projects himself.
    int n = 200;
    for (const std::string& project : {kProjectAlpha, kProjectGamma})
      ovtest::Exec(*db_, "insert into userprojects (userproject_nr, user_nr, project_nr) values (:K, :U, :P)",
                   {{"K", Key('7', ++n)}, {"U", kLead}, {"P", project}});
  }

  void Grant(std::string_view right) {
    ovtest::Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
                 {{"K", Key('9', 200 + ++granted_)}, {"G", kLeadGroup}, {"R", std::string(right)}});
  }

  // A finished record of `minutes` from 08:00 on a day of May 2026.
  static Json Record(const std::string& user, const std::string& project, int day, int minutes) {
    const std::string date = "2026-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    const int till = 8 * 60 + minutes;
    auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return {{"project_nr", project},
            {"user_nr", user},
            {"fromtime", date + "T08:00:00"},
            {"tilltime", date + "T" + two(till / 60) + ":" + two(till % 60) + ":00"},
            {"comment", "Tag " + std::to_string(day)}};
  }

  static std::string CreatedKey(const Answer& created) {
    const std::string location = created.header("Location");
    return location.substr(location.rfind('/') + 1);
  }

  // The minutes of the live records of the user on the project, summed from the records themselves.
  std::int64_t RecordedMinutes(const std::string& user, const std::string& project) {
    return db_
        ->open(
            "select coalesce(sum(minutesneeded), 0) from times where user_nr = :U and project_nr = :P"
            " and storniert is null",
            {{"U", user}, {"P", project}})
        .value(0)
        .asInt();
  }
  std::int64_t ProjectRecordedMinutes(const std::string& project) {
    return db_
        ->open("select coalesce(sum(minutesneeded), 0) from times where project_nr = :P and storniert is null",
               {{"P", project}})
        .value(0)
        .asInt();
  }

  int granted_ = 0;
};

// How the lead comes to see his colleague BERT's records on Alpha, and whose records he does not see.
struct TLeadCase {
  const char* what;
  std::string_view right;
  int workgroupMode;
  // A user and project whose records the lead's lists do not show: no record is added for it, or moved to it.
  std::optional<std::pair<std::string, std::string>> unseen;
};

// The lead corrects BERT's record, adds one in BERT's name and deletes one, with each visibility right in
// turn; a record is never written where his lists would not show it; the totals of the assignment and the
// project move with the records, so that they stay the sums of the live records.
TEST_P(TeamJourney, ATeamLeadsDay) {
  const std::vector<TLeadCase> cases = {
      {"all records", Userright::TimesSeeAll, 0, std::nullopt},
      {"projects in charge", Userright::TimesSeeProjectsInCharge, 0, std::pair{kAnna, kProjectGamma}},
      {"own workgroups", Userright::TimesSeeOwnWorkgroups, 1, std::pair{kAnna, kProjectAlpha}},
      {"workgroups in charge", Userright::TimesSeeWorkgroupsInChargeByUser, 1, std::pair{kAnna, kProjectAlpha}},
  };
  // The lead is in charge of Alpha; he and BERT form a workgroup that he leads and that works on Alpha.
  ovtest::Exec(*db_, "update projects set user_nr = :U where project_nr = :P", {{"U", kLead}, {"P", kProjectAlpha}});
  ovtest::Exec(*db_, "insert into workgroups (workgroup_nr, groupname, incharge_nr) values (:W, 'Team', :U)",
               {{"W", kTeam}, {"U", kLead}});
  int n = 200;
  for (const std::string& member : {kLead, kBert})
    ovtest::Exec(*db_, "insert into workgroupusers (workgroupuser_nr, workgroup_nr, user_nr) values (:K, :W, :U)",
                 {{"K", Key('6', ++n)}, {"W", kTeam}, {"U", member}});
  ovtest::Exec(*db_,
               "insert into workgroupprojects (workgroupproject_nr, workgroup_nr, project_nr) values (:K, :W, :P)",
               {{"K", Key('6', 250)}, {"W", kTeam}, {"P", kProjectAlpha}});

  const std::string bert = Login("BERT", "bert1");
  ASSERT_FALSE(bert.empty());
  const std::int64_t assignment = AssignmentMinutes(kBert, kProjectAlpha) - RecordedMinutes(kBert, kProjectAlpha);
  const std::int64_t project = ProjectMinutes(kProjectAlpha) - ProjectRecordedMinutes(kProjectAlpha);
  const std::int64_t annaGamma = AssignmentMinutes(kAnna, kProjectGamma);
  auto totalsAreTheSums = [&](const char* when) {
    EXPECT_EQ(AssignmentMinutes(kBert, kProjectAlpha), assignment + RecordedMinutes(kBert, kProjectAlpha)) << when;
    EXPECT_EQ(ProjectMinutes(kProjectAlpha), project + ProjectRecordedMinutes(kProjectAlpha)) << when;
  };

  int day = 0;
  for (const TLeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Grant(c.right);
    ovtest::Exec(*db_, "update {id system} set workgroupmode = :M", {{"M", c.workgroupMode}});
    const std::string lead = Login("LEAD", "lead1");
    ASSERT_FALSE(lead.empty());

    // BERT records his morning; the lead opens it and corrects its length.
    const Answer own = Call("POST", "/api/times", bert, Record(kBert, kProjectAlpha, ++day, 60).dump());
    ASSERT_EQ(own.status, 201) << own.body;
    const std::string key = CreatedKey(own);
    Answer read = Get("/api/times/" + key, lead);
    ASSERT_EQ(read.status, 200) << read.body;
    Json corrected = read.json;
    corrected["tilltime"] = Record(kBert, kProjectAlpha, day, 90)["tilltime"];
    const Answer put = Call("PUT", "/api/times/" + key, lead, corrected.dump());
    ASSERT_EQ(put.status, 200) << put.body;
    EXPECT_EQ(Get("/api/times/" + key, bert).json.value("minutesneeded", 0), 90);
    totalsAreTheSums("after the correction");

    // He adds the afternoon BERT forgot, in BERT's name, and it is BERT's.
    const Answer added = Call("POST", "/api/times", lead, Record(kBert, kProjectAlpha, day, 45).dump());
    ASSERT_EQ(added.status, 201) << added.body;
    const std::string addedKey = CreatedKey(added);
    const Answer mine = Get("/api/times/" + addedKey, bert);
    ASSERT_EQ(mine.status, 200) << mine.body;
    EXPECT_EQ(platform::upperAscii(mine.json.value("user_nr", "")), platform::upperAscii(kBert));
    totalsAreTheSums("after the addition");

    // A record is neither added for, nor moved to, a user whose records his lists do not show.
    if (c.unseen) {
      const auto& [user, target] = *c.unseen;
      const std::int64_t records = db_->open("select count(*) from times where storniert is null").value(0).asInt();
      const Answer refused = Call("POST", "/api/times", lead, Record(user, target, day, 30).dump());
      EXPECT_EQ(refused.status, 500) << refused.body;
      EXPECT_EQ(refused.json.value("message", ""), kDenied) << refused.body;
      Json moved = Get("/api/times/" + addedKey, lead).json;
      moved["user_nr"] = user;
      moved["project_nr"] = target;
      const Answer notMoved = Call("PUT", "/api/times/" + addedKey, lead, moved.dump());
      EXPECT_EQ(notMoved.status, 500) << notMoved.body;
      EXPECT_EQ(notMoved.json.value("message", ""), kDenied) << notMoved.body;
      EXPECT_EQ(platform::upperAscii(Get("/api/times/" + addedKey, bert).json.value("user_nr", "")),
                platform::upperAscii(kBert));
      EXPECT_EQ(db_->open("select count(*) from times where storniert is null").value(0).asInt(), records);
      EXPECT_EQ(AssignmentMinutes(kAnna, kProjectGamma), annaGamma);
      totalsAreTheSums("after the refusals");
    }

    // He deletes the corrected morning; its minutes go with it.
    const Answer deleted = Call("DELETE", "/api/times/" + key, lead);
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(Get("/api/times/" + key, bert).status, 404);
    totalsAreTheSums("after the delete");

    ovtest::Exec(*db_, "delete from usergrouprights where usergroup_nr = :G and right_nr = :R",
                 {{"G", kLeadGroup}, {"R", std::string(c.right)}});
  }

  // ANNA, who sees only her own records, reaches none of BERT's and writes none in his name.
  ovtest::Exec(*db_, "update {id system} set workgroupmode = 0");
  const std::string anna = Login("ANNA", "anna1");
  ASSERT_FALSE(anna.empty());
  const Answer berts = Call("POST", "/api/times", bert, Record(kBert, kProjectAlpha, ++day, 30).dump());
  ASSERT_EQ(berts.status, 201) << berts.body;
  const std::string key = CreatedKey(berts);
  EXPECT_EQ(Get("/api/times/" + key, anna).status, 404);
  const Answer put = Call("PUT", "/api/times/" + key, anna, Record(kBert, kProjectAlpha, day, 60).dump());
  EXPECT_EQ(put.status, 500) << put.body;
  EXPECT_EQ(put.json.value("message", ""), "Timestamp not found") << put.body;
  EXPECT_EQ(Call("DELETE", "/api/times/" + key, anna).status, 500);
  const Answer forBert = Call("POST", "/api/times", anna, Record(kBert, kProjectAlpha, day, 15).dump());
  EXPECT_EQ(forBert.status, 500) << forBert.body;
  EXPECT_EQ(forBert.json.value("message", ""), kDenied) << forBert.body;
  // Her own record she cannot hand to BERT either.
  const Answer hers = Call("POST", "/api/times", anna, Record(kAnna, kProjectAlpha, day, 15).dump());
  ASSERT_EQ(hers.status, 201) << hers.body;
  Json handed = Get("/api/times/" + CreatedKey(hers), anna).json;
  handed["user_nr"] = kBert;
  const Answer refused = Call("PUT", "/api/times/" + CreatedKey(hers), anna, handed.dump());
  EXPECT_EQ(refused.status, 500) << refused.body;
  EXPECT_EQ(refused.json.value("message", ""), kDenied) << refused.body;
  EXPECT_EQ(Get("/api/times/" + key, bert).json.value("minutesneeded", 0), 30);
  totalsAreTheSums("after the plain user's attempts");
}

// BERT files a document on Gamma through the recording client; ANNA, assigned to Gamma, opens it by key and
// by content as the count of the project's documents promised, although her list shows only what she filed.
// The lead, who is assigned too, opens it; NORI and the administrator, assigned to nothing, get "Document not
// found" and an empty content. ANNA files one on Alpha Sub, which she alone works on: BERT and the lead, who
// work on Alpha of the same client, open it too. Deleted and saved again, a document comes back with its link.
TEST_P(TeamJourney, AProjectTeamsDocuments) {
  // The document rights for the team; NORI holds them as well, but works on no project.
  const std::string docs = Key('B', 22);
  ovtest::Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'Dokumente')", {{"G", docs}});
  int n = 220;
  for (std::string_view right :
       {Userright::DocumentsView, Userright::DocumentsEdit, Userright::DocumentsAdd, Userright::DocumentsDelete})
    ovtest::Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
                 {{"K", Key('9', ++n)}, {"G", docs}, {"R", std::string(right)}});
  for (const std::string& member : {kAnna, kBert, resttest::kNori})
    ovtest::Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
                 {{"K", Key('8', ++n)}, {"U", member}, {"G", docs}});
  const std::string anna = Login("ANNA", "anna1");
  const std::string bert = Login("BERT", "bert1");
  const std::string lead = Login("LEAD", "lead1");
  const std::string nori = Login("NORI", "nori1");
  const std::string admin = Login("ADMIN", "admin1");
  for (const std::string* token : {&anna, &bert, &lead, &nori, &admin}) ASSERT_FALSE(token->empty());

  auto rpc = [&](const std::string& token, const std::string& method, const Json& params) {
    const Json request = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 1}};
    const Answer answer = Call("POST", "/api/jsonrpc", token, request.dump());
    EXPECT_EQ(answer.status, 200) << method << ": " << answer.body;
    EXPECT_TRUE(answer.json.contains("result")) << method << ": " << answer.body;
    return answer.json.value("result", Json());
  };
  // "Protokoll" in Base64.
  const Json filed = rpc(bert, "DocumentAddFile",
                         Json::array({"", kProjectGamma, "", "Protokoll", "protokoll.txt", "", "UHJvdG9rb2xs"}));
  ASSERT_TRUE(filed.is_string()) << filed.dump();
  const std::string key = Json::parse(filed.get<std::string>()).value("document_nr", "");
  ASSERT_EQ(key.size(), 38u) << filed.dump();

  EXPECT_EQ(rpc(anna, "ProjectGetDocumentCount", Json::array({"", kProjectGamma, ""})), "1");
  EXPECT_TRUE(Get("/api/documents?pagesize=10", anna).json.empty()) << "her list shows what she filed";
  // Who opens the document (title and Base64 content as filed) and who gets a missing one.
  using Callers = std::vector<std::pair<const char*, const std::string*>>;
  const auto expectOpened = [&](const std::string& document, const std::string& title, const std::string& base64,
                                const Callers& opening, const Callers& refused) {
    for (const auto& [who, token] : opening) {
      const Answer opened = Get("/api/documents/" + document, *token);
      ASSERT_EQ(opened.status, 200) << who << ": " << opened.body;
      EXPECT_EQ(opened.json.value("title", ""), title) << who;
      const Json content = rpc(*token, "DocumentGetContent", Json::array({document}));
      ASSERT_TRUE(content.is_string()) << who;
      ASSERT_FALSE(content.get<std::string>().empty()) << who;
      EXPECT_EQ(Json::parse(content.get<std::string>()).value("content", ""), base64) << who;
    }
    for (const auto& [who, token] : refused) {
      const Answer hidden = Get("/api/documents/" + document, *token);
      EXPECT_EQ(hidden.status, 404) << who << ": " << hidden.body;
      EXPECT_EQ(hidden.json.value("message", ""), "Document not found") << who;
      EXPECT_EQ(rpc(*token, "DocumentGetContent", Json::array({document})), "") << who;
    }
  };
  expectOpened(key, "Protokoll", "UHJvdG9rb2xs", {{"ANNA", &anna}, {"BERT", &bert}, {"LEAD", &lead}},
               {{"NORI", &nori}, {"ADMIN", &admin}});

  // "Skizze" in Base64, on the subproject of Alpha.
  const Json sketch = rpc(anna, "DocumentAddFile",
                          Json::array({"", resttest::kProjectAlphaSub, "", "Skizze", "skizze.txt", "", "U2tpenpl"}));
  ASSERT_TRUE(sketch.is_string()) << sketch.dump();
  const std::string sketchKey = Json::parse(sketch.get<std::string>()).value("document_nr", "");
  ASSERT_EQ(sketchKey.size(), 38u) << sketch.dump();
  expectOpened(sketchKey, "Skizze", "U2tpenpl", {{"ANNA", &anna}, {"BERT", &bert}, {"LEAD", &lead}},
               {{"NORI", &nori}, {"ADMIN", &admin}});

  // ANNA corrects the title; BERT deletes the document and saves it again: it is back, opened by the team
  // and counted on the project, with the one link it had.
  Json document = Get("/api/documents/" + key, anna).json;
  document["title"] = "Protokoll Mai";
  const Answer put = Call("PUT", "/api/documents/" + key, anna, document.dump());
  ASSERT_EQ(put.status, 200) << put.body;
  const Answer deleted = Call("DELETE", "/api/documents/" + key, bert);
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(Get("/api/documents/" + key, anna).status, 404);
  EXPECT_EQ(rpc(anna, "ProjectGetDocumentCount", Json::array({"", kProjectGamma, ""})), "0");
  const Answer resaved = Call("PUT", "/api/documents/" + key, bert, document.dump());
  ASSERT_EQ(resaved.status, 200) << resaved.body;
  const Answer back = Get("/api/documents/" + key, anna);
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(back.json.value("title", ""), "Protokoll Mai");
  EXPECT_EQ(platform::upperAscii(back.json.value("project_nr", "")), platform::upperAscii(kProjectGamma));
  EXPECT_EQ(rpc(anna, "ProjectGetDocumentCount", Json::array({"", kProjectGamma, ""})), "1");
  EXPECT_EQ(
      db_->open("select count(*) from documentprojects where document_nr = :D and storniert is null", {{"D", key}})
          .value(0)
          .asInt(),
      1);
  EXPECT_EQ(Get("/api/documents/" + key, nori).status, 404);
}

OV_INSTANTIATE_BACKENDS(TeamJourney);

}  // namespace team_journey_test
