#include "tests/support/AccessFixture.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "server/domain/OVTimeRecordFilter.h"
#include "server/domain/vxFuncsZlib.h"
#include "tests/support/Passwords.h"

namespace accesstest {

namespace {

using ovtest::Key;
using platform::db::Params;

const std::string kMarker(kOVEmptyGuid);
const std::string kPlainGroup = Key('B', 111);
const std::string kSeerGroup = Key('B', 112);

// The rights of the working users: every entity's view, edit, add and delete.
const std::vector<std::string_view> kEntityRights = {
    Userright::TimesView,        Userright::TimesEdit,        Userright::TimesAdd,        Userright::TimesDelete,
    Userright::TasksView,        Userright::TasksEdit,        Userright::TasksAdd,        Userright::TasksDelete,
    Userright::HistoryView,      Userright::HistoryEdit,      Userright::HistoryAdd,      Userright::HistoryDelete,
    Userright::ProjectitemsView, Userright::ProjectitemsEdit, Userright::ProjectitemsAdd, Userright::ProjectitemsDelete,
    Userright::DocumentsView,    Userright::DocumentsEdit,    Userright::DocumentsAdd,    Userright::DocumentsDelete,
    Userright::ProjectsView,     Userright::ClientsView};

// What a seer holds beyond them: every visibility right.
std::vector<std::string_view> VisibilityRights() {
  std::vector<std::string_view> rights;
  for (const auto* list : {&TimesVisibilityRights, &TasksVisibilityRights, &ProjectitemsVisibilityRights,
                           &ClientsVisibilityRights, &ProjectsVisibilityRights})
    rights.insert(rights.end(), list->begin(), list->end());
  rights.insert(rights.end(), UsersVisibilityRights.begin(), UsersVisibilityRights.end());
  for (std::string_view right :
       {Userright::DocumentsSeeAll, Userright::DocumentsSeeOwnWorkgroups, Userright::DocumentsSeeProjectsInCharge,
        Userright::DocumentsSeeWorkgroupsInCharge, Userright::TasksSeePool})
    rights.push_back(right);
  return rights;
}

// The record keys: the entity's letter, the placement's number; the texts: the entity's word and that number.
std::vector<TAccessRecord> Records(char kind, const std::string& word) {
  return {{Key(kind, 201), kPlain, kProjectShared, Placement::Own, word + " 201"},
          {Key(kind, 202), kOther, kProjectOther, Placement::Other, word + " 202"},
          {Key(kind, 203), kPlain, kProjectSecret, Placement::Secret, word + " 203"}};
}

void Exec(platform::db::Connection& connection, const std::string& sql, const Params& params) {
  connection.execute(sql, params);
}

std::string ClientOf(const std::string& project) { return project == kProjectSecret ? kClientSecret : kClientOpen; }

}  // namespace

const std::vector<TAccessUser>& AccessUsers() {
  static const std::vector<TAccessUser> users = {
      {"ADMIN", "admin1", kAdmin}, {"SEER", "seer1", kSeer}, {"PLAIN", "plain1", kPlain}, {"OTHER", "other1", kOther}};
  return users;
}

const TAccessRecord& TAccessEntity::Record(Placement placement) const {
  for (const auto& record : records)
    if (record.placement == placement) return record;
  throw std::logic_error("no such record");
}

const std::vector<TAccessEntity>& AccessEntities() {
  static const std::vector<TAccessEntity> entities = {
      {"tasks", "/api/tasks", "todo_nr", Records('D', "Aufgabe")},
      {"times", "/api/times", "times_nr", Records('5', "Arbeit")},
      {"history", "/api/history", "history_nr", Records('6', "Eintrag")},
      {"projectitems", "/api/projectitems", "projectitem_nr", Records('2', "Posten")},
      {"documents", "/api/documents", "document_nr", Records('4', "Dokument")},
  };
  return entities;
}

const TAccessEntity& AccessEntity(const std::string& name) {
  for (const auto& entity : AccessEntities())
    if (name == entity.name) return entity;
  throw std::logic_error("no such entity: " + name);
}

void SetWorkgroupMode(platform::db::Connection& connection, int mode) {
  Exec(connection, "update {id system} set workgroupmode = :M", {{"M", mode}});
}

void SeedAccessWorld(platform::db::Connection& connection) {
  ovtest::LowerBcryptCost();
  int n = 300;
  auto next = [&] { return Key('9', ++n); };

  for (const auto& user : AccessUsers()) {
    Exec(connection,
         "insert into users (user_nr, firstname, lastname, shortcut, password, persnr, loginmode, active, admin,"
         " securitylevel, mainworkgroup_nr) values (:NR, :FN, 'Tester', :SC, :PW, 0, 3, 1, :ADM, 0, :WG)",
         {{"NR", user.key},
          {"FN", std::string(user.name)},
          {"SC", std::string(user.name)},
          {"PW", OVHashPassword(user.password, user.key)},
          {"ADM", user.key == kAdmin ? 1 : 0},
          {"WG", user.key == kOther ? kWorkgroup2 : kWorkgroup1}});
  }
  auto grant = [&](const std::string& group, const char* name, const std::vector<std::string_view>& rights,
                   const std::vector<std::string>& members) {
    Exec(connection, "insert into usergroups (usergroup_nr, groupname) values (:G, :N)",
         {{"G", group}, {"N", std::string(name)}});
    for (std::string_view right : rights)
      Exec(connection, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
           {{"K", next()}, {"G", group}, {"R", std::string(right)}});
    for (const std::string& member : members)
      Exec(connection, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
           {{"K", next()}, {"U", member}, {"G", group}});
  };
  grant(kPlainGroup, "Mitarbeiter", kEntityRights, {kSeer, kPlain, kOther});
  grant(kSeerGroup, "Leitung", VisibilityRights(), {kSeer});

  for (const auto& [workgroup, name] : {std::pair{kWorkgroup1, "Team 1"}, std::pair{kWorkgroup2, "Team 2"}})
    Exec(connection, "insert into workgroups (workgroup_nr, groupname) values (:W, :N)",
         {{"W", workgroup}, {"N", std::string(name)}});
  for (const auto& [user, workgroup] :
       {std::pair{kSeer, kWorkgroup1}, std::pair{kPlain, kWorkgroup1}, std::pair{kOther, kWorkgroup2}})
    Exec(connection, "insert into workgroupusers (workgroupuser_nr, workgroup_nr, user_nr) values (:K, :W, :U)",
         {{"K", next()}, {"W", workgroup}, {"U", user}});

  Exec(connection,
       "insert into clients (client_nr, clientname, clientid, active, securitylevel) values (:C, 'Offen', 101, 1, 0)",
       {{"C", kClientOpen}});
  Exec(connection,
       "insert into clients (client_nr, clientname, clientid, active, securitylevel) values (:C, 'Geheim', 102, 1, 5)",
       {{"C", kClientSecret}});
  auto project = [&](const std::string& key, const char* name, int level, const std::string& workgroup,
                     const std::vector<std::string>& workgroups, const std::vector<std::string>& assigned) {
    Exec(connection,
         "insert into projects (project_nr, client_nr, parent_project_nr, projectname, projecttype_nr, accountmode,"
         " state, timeaccount, minutesneeded, securitylevel, created_workgroup_nr, user_nr, secondincharge_nr)"
         " values (:P, :C, :P, :N, :M, 0, 0, 1, 0, :L, :W, :M, :M)",
         {{"P", key}, {"C", ClientOf(key)}, {"N", std::string(name)}, {"M", kMarker}, {"L", level}, {"W", workgroup}});
    for (const std::string& wg : workgroups)
      Exec(connection,
           "insert into workgroupprojects (workgroupproject_nr, workgroup_nr, project_nr) values (:K, :W, :P)",
           {{"K", next()}, {"W", wg}, {"P", key}});
    for (const std::string& user : assigned)
      Exec(connection,
           "insert into userprojects (userproject_nr, user_nr, project_nr, minutesneeded) values (:K, :U, :P, 0)",
           {{"K", next()}, {"U", user}, {"P", key}});
  };
  project(kProjectShared, "Gemeinsam", 0, kWorkgroup1, {kWorkgroup1, kWorkgroup2}, {kSeer, kPlain, kOther});
  project(kProjectOther, "Fremd", 0, kWorkgroup2, {kWorkgroup2}, {kOther});
  project(kProjectSecret, "Geheim", 5, kWorkgroup1, {kWorkgroup1}, {kPlain, kOther});

  for (const auto& entity : AccessEntities()) {
    const std::string name = entity.name;
    int number = 0;
    for (const auto& r : entity.records) {
      ++number;
      const Params values{{"K", r.key},  {"P", r.project}, {"C", ClientOf(r.project)}, {"U", r.owner}, {"M", kMarker},
                          {"N", number}, {"X", r.text}};
      if (name == "tasks") {
        Exec(connection,
             "insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, todonumber,"
             " textformat, minutesneeded) values (:K, :P, :U, :U, :M, :X, :N, :F, 0)",
             {{"K", r.key},
              {"P", r.project},
              {"U", r.owner},
              {"M", kMarker},
              {"N", number},
              {"X", r.text},
              {"F", r.placement == Placement::Own ? 2 : 1}});
      } else if (name == "times") {
        Exec(connection,
             "insert into times (times_nr, project_nr, user_nr, todo_nr, activity_nr, pricegroup_nr, itemdate,"
             " fromtime, tilltime, minutesneeded, comment) values (:K, :P, :U, :M, :M, :M, '2026-03-02',"
             " '2026-03-02 08:00:00', '2026-03-02 09:00:00', 60, :X)",
             values);
      } else if (name == "history") {
        Exec(connection,
             "insert into history (history_nr, project_nr, user_nr, todo_nr, times_nr, text, itemdate, creator_nr)"
             " values (:K, :P, :U, :M, :M, :X, '2026-03-02', :U)",
             values);
      } else if (name == "projectitems") {
        Exec(connection,
             "insert into projectitems (projectitem_nr, project_nr, user_nr, creator_nr, projectitemname, quantity,"
             " itemunit_nr, itemcategory_nr, catalogitem_nr, itemdate) values (:K, :P, :U, :U, :X, 1, :M, :M,"
             " :M, '2026-03-02')",
             values);
      } else if (name == "documents") {
        // The content as the document store keeps it: compressed.
        std::vector<std::uint8_t> content;
        CompressStreamToStream("Inhalt " + r.text, content, kZlibStoreLevel);
        Params document = values;
        document.set("B", platform::db::Value(content));
        Exec(connection,
             "insert into documents (document_nr, title, creator_nr, filename, documentnumber, documentfolder_nr,"
             " type, filecontent) values (:K, :X, :U, 'd.txt', :N, :M, 1, :B)",
             document);
        Exec(connection,
             "insert into documentprojects (documentproject_nr, document_nr, client_nr, project_nr, todo_nr)"
             " values (:D, :K, :C, :P, :M)",
             {{"D", next()}, {"K", r.key}, {"C", ClientOf(r.project)}, {"P", r.project}, {"M", kMarker}});
      }
    }
  }
}

}  // namespace accesstest
