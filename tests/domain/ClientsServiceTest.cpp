// The clients service and the common service shape on seeded data, on SQLite and MariaDB: add with its
// defaults and numbering, update (not found, deleted rows stay deleted, authorship kept), delete with every
// cascade (one deletion time, the service's; earlier deletions keep their time and user), the system client,
// the list's search, states, sorting and paging, and the rights step.
#include <gtest/gtest.h>

#include "platform/db/ConnectionPool.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVUserrights.h"
#include "server/domain/Service.Clients.h"
#include "tests/support/DatabaseTest.h"

using ovtest::Exec;
using ovtest::Key;

namespace {

const std::string kAdmin = Key('A', 1);
const std::string kViewer = Key('A', 2);  // view clients only
const std::string kClient = Key('C', 1);
const std::string kOther = Key('C', 2);
const std::string kLiveProject = Key('E', 1);
const std::string kDeadProject = Key('E', 2);  // deleted before
const std::string kOtherProject = Key('E', 3);
const std::string kEarlierUser = Key('A', 9);
const std::string kEarlier = "2020-01-02 03:04:05";

class ClientsService : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    ovtest::DatabaseTest::SetUp();
    if (IsSkipped()) return;
    Seed();
    connection_ = RegisterConnection();
    dm_ = std::make_unique<TdmMain>(connection_);
    admin_ = ovtest::LoggedIn(kAdmin, true);
    viewer_ = ovtest::LoggedIn(kViewer, false);
  }
  void TearDown() override {
    dm_.reset();
    ovtest::DatabaseTest::TearDown();
  }

  void Seed() {
    Exec(*db_, "insert into users (user_nr, shortcut, active, admin) values (:U, 'ADMIN', 1, 1)", {{"U", kAdmin}});
    Exec(*db_, "insert into users (user_nr, shortcut, active, admin) values (:U, 'VIEW', 1, 0)", {{"U", kViewer}});
    Exec(*db_, "insert into usergroups (usergroup_nr, groupname) values (:G, 'V')", {{"G", Key('B', 1)}});
    Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
         {{"K", Key('8', 1)}, {"U", kViewer}, {"G", Key('B', 1)}});
    Exec(*db_, "insert into usergrouprights (usergroupright_nr, usergroup_nr, right_nr) values (:K, :G, :R)",
         {{"K", Key('9', 1)}, {"G", Key('B', 1)}, {"R", std::string(Userright::ClientsView)}});
    Exec(*db_,
         "insert into clients (client_nr, clientname, clientid, active, creator_nr) values (:C, 'Meier', 7, 1, :U)",
         {{"C", kClient}, {"U", kAdmin}});
    Exec(*db_, "insert into clients (client_nr, clientname, clientid, active) values (:C, 'Zander', 12, 0)",
         {{"C", kOther}});
    // A deleted client with the highest id: numbering counts live clients only.
    Exec(*db_,
         "insert into clients (client_nr, clientname, clientid, active, storniert) values (:C, 'Gone', 99, 1, :D)",
         {{"C", Key('C', 3)}, {"D", kEarlier}});
    auto project = [&](const std::string& nr, const std::string& client, bool dead) {
      Exec(*db_,
           "insert into projects (project_nr, client_nr, parent_project_nr, projectname, storniert, storniertvon_nr)"
           " values (:P, :C, :P, 'P', :D, :BY)",
           {{"P", nr},
            {"C", client},
            {"D", dead ? platform::db::Value(kEarlier) : platform::db::Value::null(platform::db::FieldType::Text)},
            {"BY",
             dead ? platform::db::Value(kEarlierUser) : platform::db::Value::null(platform::db::FieldType::Text)}});
    };
    project(kLiveProject, kClient, false);
    project(kDeadProject, kClient, true);
    project(kOtherProject, kOther, false);
    int n = 0;
    for (const std::string& p : {kLiveProject, kDeadProject, kOtherProject}) {
      Exec(*db_, "insert into times (times_nr, project_nr, user_nr, minutesneeded) values (:K, :P, :U, 10)",
           {{"K", Key('5', ++n)}, {"P", p}, {"U", kAdmin}});
      Exec(*db_, "insert into todo (todo_nr, project_nr, text) values (:K, :P, 'T')", {{"K", Key('D', n)}, {"P", p}});
    }
    // A time record of the live project deleted earlier keeps its deletion.
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, storniert, storniertvon_nr) values (:K, :P, :U, :D, :BY)",
         {{"K", Key('5', 9)}, {"P", kLiveProject}, {"U", kAdmin}, {"D", kEarlier}, {"BY", kEarlierUser}});
    Exec(*db_, "insert into notes (note_nr, subject, client_nr) values (:K, 'n', :C)",
         {{"K", Key('6', 1)}, {"C", kClient}});
    Exec(*db_, "insert into notes (note_nr, subject, client_nr) values (:K, 'n', :C)",
         {{"K", Key('6', 2)}, {"C", kOther}});
    // Document 1 linked live, document 2 through a link deleted earlier, document 3 of the other client.
    for (int d = 1; d <= 3; ++d)
      Exec(*db_, "insert into documents (document_nr, title) values (:K, 'd')", {{"K", Key('4', d)}});
    auto link = [&](int number, int document, const std::string& client, bool dead) {
      Exec(*db_,
           "insert into documentprojects (documentproject_nr, document_nr, client_nr, storniert) values (:K, :D, :C, "
           ":S)",
           {{"K", Key('3', number)},
            {"D", Key('4', document)},
            {"C", client},
            {"S", dead ? platform::db::Value(kEarlier) : platform::db::Value::null(platform::db::FieldType::Text)}});
    };
    link(1, 1, kClient, false);
    link(2, 2, kClient, true);
    link(3, 3, kOther, false);
  }

  std::unique_ptr<TClientsService> Service(platform::web::WebContext* context) {
    auto service = std::make_unique<TClientsService>(dm_.get());
    service->SetContext(context);
    return service;
  }

  // "live", "earlier" (kept its earlier deletion) or "now by <user>" / "now".
  std::string StateOf(const std::string& table, const std::string& keyColumn, const std::string& key) {
    const bool withUser = table != "documentprojects";
    platform::db::Query row = db_->open("select storniert" + std::string(withUser ? ", storniertvon_nr" : "") +
                                            " from " + table + " where " + keyColumn + " = :K",
                                        {{"K", key}});
    if (row.value(0).isNull()) return "live";
    if (row.value(0).asDateTime().toString() == kEarlier)
      return withUser && row.value(1).asText() != kEarlierUser ? "earlier, other user" : "earlier";
    if (!withUser) return "now";
    return row.value(1).isNull()
               ? "now"
               : "now by " + (row.value(1).asText() == kAdmin ? std::string("admin") : row.value(1).asText());
  }

  std::string connection_;  // the pooled name of the test's database
  std::unique_ptr<TdmMain> dm_;
  std::unique_ptr<platform::web::WebContext> admin_, viewer_;
};

TEST_P(ClientsService, AddFillsKeyDefaultsAndNumber) {
  auto owned = Service(admin_.get());
  TClientsService& service = *owned;
  TOVClient client;
  client.Clientname = "Neu";
  client.Active = false;
  client.ClientID = 500;
  client.Info = "Zeile%201%0AZeile%202";
  service.Add(client);
  ASSERT_EQ(client.CLIENT_NR.size(), 38u);
  EXPECT_EQ(client.ClientID, 13);  // one more than the highest live id (12)

  const auto read = service.GetByNR(client.CLIENT_NR);
  EXPECT_EQ(read->Clientname, "Neu");
  EXPECT_TRUE(read->Active);
  EXPECT_EQ(read->ClientID, 13);
  EXPECT_EQ(read->Info, "Zeile 1\r\nZeile 2");
  EXPECT_EQ(read->maincontact_nr, kOVEmptyGuid);
  EXPECT_EQ(read->Creator_Nr, kAdmin);
  EXPECT_TRUE(db_->open("select relationstatedate from clients where client_nr = :K", {{"K", client.CLIENT_NR}})
                  .value(0)
                  .isNull());

  TOVClient keyed;
  keyed.CLIENT_NR = Key('C', 50);
  keyed.Clientname = "Mit Schlüssel";
  service.Add(keyed);
  EXPECT_EQ(keyed.CLIENT_NR, Key('C', 50));
  EXPECT_EQ(keyed.ClientID, 14);

  TOVClient unnamed;
  try {
    service.Add(unnamed);
    FAIL() << "an empty name was stored";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Clientname must not be empty");
  }
}

TEST_P(ClientsService, UpdateChangesOnlyLiveRowsAndKeepsAuthorship) {
  auto owned = Service(admin_.get());
  TClientsService& service = *owned;
  auto client = service.GetByNR(kClient);
  client->Clientname = "Meier & Co";
  client->Creator_Nr = Key('A', 7);  // forged in the body
  service.Update(*client);
  service.Update(*client);  // the same values again still find their row
  const auto read = service.GetByNR(kClient);
  EXPECT_EQ(read->Clientname, "Meier & Co");
  EXPECT_EQ(read->Creator_Nr, kAdmin);
  EXPECT_EQ(read->LastChangeBy_Nr, kAdmin);

  for (const std::string& key : {Key('C', 77), Key('C', 3)}) {  // missing, and deleted
    TOVClient ghost;
    ghost.CLIENT_NR = key;
    ghost.Clientname = "Ghost";
    try {
      service.Update(ghost);
      FAIL() << key << " was updated";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Client not found");
    }
  }
  EXPECT_EQ(StateOf("clients", "client_nr", Key('C', 3)).substr(0, 7), "earlier");
  EXPECT_THROW(service.GetByNR(Key('C', 3)), EServiceException);
}

TEST_P(ClientsService, DeleteCascadesOverEverythingOfTheClient) {
  auto owned = Service(admin_.get());
  TClientsService& service = *owned;
  auto client = service.GetByNR(kClient);
  const TOVClockPin pin(TDateTime::fromParts(2025, 6, 12, 9, 30));
  service.Delete(*client);
  struct Row {
    const char* table;
    const char* keyColumn;
    std::string key;
    std::string state;
  } rows[] = {
      {"clients", "client_nr", kClient, "now"},
      {"projects", "project_nr", kLiveProject, "now by admin"},
      {"projects", "project_nr", kDeadProject, "earlier"},
      {"times", "times_nr", Key('5', 1), "now by admin"},
      {"times", "times_nr", Key('5', 2), "now by admin"},  // of the project deleted before
      {"times", "times_nr", Key('5', 9), "earlier"},
      {"todo", "todo_nr", Key('D', 1), "now by admin"},
      {"todo", "todo_nr", Key('D', 2), "now by admin"},
      {"notes", "note_nr", Key('6', 1), "now by admin"},
      {"documents", "document_nr", Key('4', 1), "now by admin"},
      {"documents", "document_nr", Key('4', 2), "live"},  // its link was dead already
      {"documentprojects", "documentproject_nr", Key('3', 1), "now"},
      {"documentprojects", "documentproject_nr", Key('3', 2), "earlier"},
      // The other client is untouched.
      {"clients", "client_nr", kOther, "live"},
      {"projects", "project_nr", kOtherProject, "live"},
      {"times", "times_nr", Key('5', 3), "live"},
      {"todo", "todo_nr", Key('D', 3), "live"},
      {"notes", "note_nr", Key('6', 2), "live"},
      {"documents", "document_nr", Key('4', 3), "live"},
      {"documentprojects", "documentproject_nr", Key('3', 3), "live"},
  };
  for (const auto& row : rows) {
    const std::string state = StateOf(row.table, row.keyColumn, row.key);
    EXPECT_EQ(state.substr(0, row.state.size()), row.state) << row.table << " " << row.key;
    // One deletion time, the service's clock: the client's own row as every row its delete cascades to.
    if (state.substr(0, 3) == "now") {
      EXPECT_EQ(db_->open("select storniert from " + std::string(row.table) + " where " + row.keyColumn + " = :K",
                          {{"K", row.key}})
                    .value(0)
                    .asDateTime()
                    .toString(),
                "2025-06-12 09:30:00")
          << row.table << " " << row.key;
    }
  }
  EXPECT_THROW(service.GetByNR(kClient), EServiceException);
  // Deleting it again finds no live row.
  EXPECT_THROW(service.Delete(*client), EServiceNotFound);

  TOVClient system;
  system.CLIENT_NR = std::string(kOVEmptyGuid);
  try {
    service.Delete(system);
    FAIL() << "the system client was deleted";
  } catch (const EServiceRefused& e) {
    EXPECT_EQ(std::string(e.what()), "The System Client {11111111-1111-1111-1111-111111111111} can not be deleted");
  }
}

TEST_P(ClientsService, ListSearchesStatesSortsAndPages) {
  auto owned = Service(admin_.get());
  TClientsService& service = *owned;
  struct Row {
    TClientsServiceFilterParams filter;
    std::string sortField, sortDirection;
    std::vector<std::string> names;
  };
  auto filter = [](std::string name, int state) {
    TClientsServiceFilterParams f;
    f.visibility = ovvmAll;
    f.clientname = std::move(name);
    f.state = state;
    return f;
  };
  const Row rows[] = {
      {filter("", -1), "", "", {"Meier", "Zander"}},
      {filter("", -1), "clientname", "desc", {"Zander", "Meier"}},
      {filter("", -1), "clientid", "DESC", {"Zander", "Meier"}},
      {filter("", -1), "c.clientid", "DESC", {"Zander", "Meier"}},  // not a name of the answer: clientname desc
      {filter("", -1), "clientname desc", "", {"Meier", "Zander"}},
      {filter("", -1), "clientname,(select 1)", "desc", {"Zander", "Meier"}},
      {filter("", -1), "name'", "", {"Meier", "Zander"}},
      {filter("12", -1), "", "", {"Zander"}},  // the client id matches too
      {filter("ande", -1), "", "", {"Zander"}},
      {filter("-5", -1), "", "", {}},
      {filter("", 1), "", "", {"Meier"}},
      {filter("", 0), "", "", {"Zander"}},
  };
  for (const auto& row : rows) {
    platform::db::Query query = service.GetAll({0, 10, row.sortField, row.sortDirection}, row.filter);
    std::vector<std::string> names;
    for (; !query.eof(); query.next()) names.push_back(query.value("clientname").asText());
    EXPECT_EQ(names, row.names) << row.filter.clientname << " " << row.filter.state << " " << row.sortField;
    EXPECT_EQ(service.TakeTotalCount(), static_cast<std::int64_t>(row.names.size()));
  }
  platform::db::Query second = service.GetAll({1, 1, "", ""}, filter("", -1));
  ASSERT_EQ(second.recordCount(), 1);
  EXPECT_EQ(second.value("clientname").asText(), "Zander");
  EXPECT_EQ(service.TakeTotalCount(), 2);
  EXPECT_EQ(service.GetAll({0, 0, "", ""}, filter("", -1)).recordCount(), 2);
}

TEST_P(ClientsService, RightsStepRefusesWithTheMessage) {
  auto owned = Service(viewer_.get());
  TClientsService& viewer = *owned;
  // A client the viewer neither created nor reaches through an assignment answers as a missing one.
  EXPECT_THROW(viewer.GetByNR(kClient), EServiceNotFound);
  Exec(*db_, "update clients set creator_nr = :U where client_nr = :C", {{"U", kViewer}, {"C", kClient}});
  EXPECT_EQ(viewer.GetByNR(kClient)->Clientname, "Meier");
  TOVClient client;
  client.Clientname = "X";
  auto refused = [&](const std::function<void()>& call) {
    try {
      call();
      return std::string("passed");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  const std::string denied(UserrightsDeniedMessage);
  EXPECT_EQ(refused([&] { viewer.Add(client); }), denied);
  auto stored = viewer.GetByNR(kClient);
  EXPECT_EQ(refused([&] { viewer.Update(*stored); }), denied);
  EXPECT_EQ(refused([&] { viewer.Delete(*stored); }), denied);
  EXPECT_EQ(StateOf("clients", "client_nr", kClient), "live");
}

OV_INSTANTIATE_BACKENDS(ClientsService);

}  // namespace
