// The contacts service on SQLite and MariaDB: its name check, the birthday without a date, the decoded
// description, the list (joined with the clients, whose duplicate columns never override the contact's),
// its search, client filter, order and paging, and updates that neither revive nor lose authorship.
#include <gtest/gtest.h>

#include <vector>

#include "server/core/OVUserrights.h"
#include "server/domain/Service.Contacts.h"
#include "tests/domain/CataloguesTestSupport.h"

using cataloguetest::Outcome;
using ovtest::Exec;
using ovtest::Key;

namespace contacts_service_test {

const std::string kAdmin = Key('A', 1);
const std::string kViewer = Key('A', 2);
const std::string kMeier = Key('C', 1);
const std::string kAlpha = Key('C', 2);
const std::string kGone = Key('C', 3);  // a client deleted after its contacts were added

class ContactsService : public cataloguetest::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped()) return;
    User(kAdmin, "ADMIN");
    User(kViewer, "VIEW");
    Grant(kViewer, {Userright::ContactsView});
    Client(kMeier, "Meier", 1);
    Client(kAlpha, "Alpha", 1);
    Client(kGone, "Gone", 1);
    admin_ = ovtest::LoggedIn(kAdmin, true);
    viewer_ = ovtest::LoggedIn(kViewer);
  }

  std::string Add(const std::string& client, const std::string& name, const std::string& firstname,
                  bool active = true) {
    TOVContact contact;
    contact.client_nr = client;
    contact.name = name;
    contact.firstname = firstname;
    contact.Active = active;
    Service<TContactsService>(admin_.get())->Add(contact);
    return contact.contact_nr;
  }
  static std::vector<std::string> Names(const std::vector<std::unique_ptr<TOVContact>>& list) {
    std::vector<std::string> names;
    for (const auto& contact : list) names.push_back(contact->name + "," + contact->firstname);
    return names;
  }

  std::unique_ptr<platform::web::WebContext> admin_, viewer_;
};

TEST_P(ContactsService, AContactNeedsAName) {
  struct Case {
    const char* name;
    const char* firstname;
    const char* outcome;
  };
  for (const Case& c : std::vector<Case>{{"Meier", "", "ok"},
                                         {"", "Anna", "ok"},
                                         {"", "", "plain: Either lastname or firstname must not be empty"}}) {
    TOVContact contact;
    contact.client_nr = kMeier;
    contact.name = c.name;
    contact.firstname = c.firstname;
    EXPECT_EQ(Outcome([&] { Service<TContactsService>(admin_.get())->Add(contact); }), c.outcome)
        << c.name << "/" << c.firstname;
  }
}

TEST_P(ContactsService, BirthdayAndDescriptionAreStoredAsMeant) {
  auto service = Service<TContactsService>(admin_.get());
  TOVContact contact;
  contact.client_nr = kMeier;
  contact.name = "Meier";
  contact.description = "line one%0Aline%20two";
  service->Add(contact);
  EXPECT_EQ(Text("select birthday from contacts where contact_nr = :K", {{"K", contact.contact_nr}}), "<null>");
  const auto read = service->GetByNR(contact.contact_nr);
  EXPECT_TRUE(read->birthday.isZero());
  EXPECT_EQ(read->description, "line one\r\nline two");
  EXPECT_EQ(read->Creator_Nr, kAdmin);

  read->birthday = TDateTime::fromDate(1980, 5, 17);
  service->Update(*read);
  EXPECT_EQ(service->GetByNR(contact.contact_nr)->birthday, TDateTime::fromDate(1980, 5, 17));
}

TEST_P(ContactsService, ListJoinsLiveClientsAndKeepsTheContactsOwnColumns) {
  const std::string inactive = Add(kMeier, "Meier", "Berta", false);  // the client is active
  Add(kMeier, "Meier", "Anna");
  Add(kMeier, "Adler", "Zoe");
  Add(kAlpha, "Zander", "Max");
  const std::string ofGone = Add(kGone, "Gone", "Gina");
  Exec(*db_, "update clients set storniert = '2026-01-05 10:00:00' where client_nr = :K", {{"K", kGone}});
  auto service = Service<TContactsService>(viewer_.get());

  // Client keys order the default list; last and first name within a client.
  const auto all = service->GetAll({0, 0, "", ""}, "", "");
  EXPECT_EQ(Names(all), (std::vector<std::string>{"Adler,Zoe", "Meier,Anna", "Meier,Berta", "Zander,Max"}));
  for (const auto& contact : all)
    if (contact->contact_nr == inactive) {
      EXPECT_FALSE(contact->Active) << "the client's active must not win";
    }
  // A direction without a sort field applies to the first name.
  EXPECT_EQ(Names(service->GetAll({0, 0, "", "desc"}, "", kMeier)),
            (std::vector<std::string>{"Adler,Zoe", "Meier,Berta", "Meier,Anna"}));
  EXPECT_EQ(Names(service->GetAll({0, 0, "", ""}, "nn", "")), (std::vector<std::string>{"Meier,Anna"}));
  EXPECT_EQ(Names(service->GetAll({0, 0, "", ""}, "ZA", "")), (std::vector<std::string>{"Zander,Max"}));
  // A column both tables have sorts by the contact's.
  EXPECT_EQ(service->GetAll({0, 0, "active", ""}, "", "").front()->contact_nr, inactive);
  // Paging with the total of all pages.
  EXPECT_EQ(Names(service->GetAll({1, 2, "", ""}, "", "")), (std::vector<std::string>{"Meier,Berta", "Zander,Max"}));

  // A contact of a deleted client is not listed, but its own row can still be read.
  EXPECT_EQ(service->GetByNR(ofGone)->firstname, "Gina");
}

TEST_P(ContactsService, AnUpdateChangesADeletedContactWithoutRevivingIt) {
  const std::string key = Add(kMeier, "Meier", "Anna");
  auto service = Service<TContactsService>(admin_.get());
  auto contact = service->GetByNR(key);
  service->Delete(*contact);
  contact->firstname = "Again";
  EXPECT_EQ(Outcome([&] { service->Update(*contact); }), "ok");
  EXPECT_EQ(RowState("contacts", "contact_nr", key), "deleted");
  EXPECT_EQ(Text("select firstname from contacts where contact_nr = :K", {{"K", key}}), "Again");
  EXPECT_EQ(Outcome([&] { service->GetByNR(key); }), "service: Contact not found");
  contact->contact_nr = Key('F', 9);
  EXPECT_EQ(Outcome([&] { service->Update(*contact); }), "plain: Contact not found");

  auto viewer = Service<TContactsService>(viewer_.get());
  EXPECT_EQ(Outcome([&] { viewer->Add(*contact); }), "plain: " + std::string(UserrightsDeniedMessage));
}

OV_INSTANTIATE_BACKENDS(ContactsService);

}  // namespace contacts_service_test
