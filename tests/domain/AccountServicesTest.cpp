// The services that act for the logged-in user, on SQLite and MariaDB: user settings (the default document,
// one row per type and user, no takeover of another user's row, database errors reported), the system
// information (its values, the missing row and columns), the rights list (distinct rows and an exact count;
// the full list for users who pass every check) and the locations of the caller's time records.
#include <ctime>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/OVUpdateCheck.h"
#include "server/core/OVUserrights.h"
#include "server/core/vxServiceFuncs.h"
#include "server/domain/Service.Locations.h"
#include "server/domain/Service.System.h"
#include "server/domain/Service.Userrights.h"
#include "server/domain/Service.Usersettings.h"
#include "tests/domain/EntitiesTestSupport.h"

using namespace entitytest;

namespace account_services_test {

const std::string kMe = Key('A', 1);
const std::string kOther = Key('A', 2);
const std::string kAdminFlag = Key('A', 3);  // users.admin = 1, no group

class AccountServices : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    if (IsSkipped()) return;
    User(kMe, "ME");
    User(kOther, "OTHER");
    User(kAdminFlag, "FLAG");
    Exec(*db_, "update users set admin = 1 where user_nr = :U", {{"U", kAdminFlag}});
  }
  // A service acting for the user; kept until the test ends, the last one answers TotalCount().
  template <class S>
  S* As(const std::string& user, bool admin = false) {
    contexts_.push_back(ovtest::LoggedIn(user, admin));
    services_.push_back(std::make_unique<S>(dm_.get()));
    services_.back()->SetContext(contexts_.back().get());
    return static_cast<S*>(services_.back().get());
  }
  // The total the last service's last list counted.
  std::string TotalCount() {
    const std::optional<std::int64_t> count = services_.back()->TakeTotalCount();
    return count ? std::to_string(*count) : "none";
  }
  std::int64_t SettingsRows(const std::string& user) {
    return Number("select count(*) from usersettings where user_nr = :U", {{"U", user}});
  }

  std::vector<std::unique_ptr<platform::web::WebContext>> contexts_;
  std::vector<std::unique_ptr<TServiceBase>> services_;
};

// ---- user settings ----

TEST_P(AccountServices, SettingsDefaultIsTheFixedDocumentWithAFreshKeyAndNothingStored) {
  auto service = As<TUsersettingsService>(kMe);
  auto first = service->Get();
  auto second = service->Get();
  EXPECT_EQ(first->SETTINGSTYPE, 1);
  EXPECT_EQ(first->USER_NR, kMe);
  EXPECT_NE(first->USERSETTING_NR, second->USERSETTING_NR);
  EXPECT_EQ(SettingsRows(kMe), 0);
  EXPECT_EQ(first->SETTINGS.find('\n'), std::string::npos);
  const auto document = nlohmann::ordered_json::parse(first->SETTINGS);
  ASSERT_EQ(document.size(), 42u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) keys.push_back(key);
  EXPECT_EQ(keys.front(), "language");
  EXPECT_EQ(keys[4], "timebar");
  EXPECT_EQ(keys[21], "iseasymode");
  EXPECT_EQ(keys.back(), "showtimebarbutton_editpricegroup");
  EXPECT_TRUE(document["timebar"].is_null());
  EXPECT_EQ(document["timeformatdecimals"], 2);
  EXPECT_EQ(document["usequickstart"], true);
  EXPECT_EQ(document["showtimebarbutton_stopstart"], false);
}

TEST_P(AccountServices, SettingsStayOneRowPerUserAndTypeAndAreNeverTakenOver) {
  auto mine = As<TUsersettingsService>(kMe);
  auto others = As<TUsersettingsService>(kOther);
  // Repeated adds (a body without type counts as type 1) keep one row.
  TOVUsersetting add;
  add.SETTINGS = R"({"language":"en"})";
  mine->Add(add);
  const std::string myKey = add.USERSETTING_NR;
  TOVUsersetting again;
  again.SETTINGS = R"({"language":"fr"})";
  again.USER_NR = kOther;  // ignored: the caller owns what he stores
  mine->Add(again);
  EXPECT_EQ(again.USERSETTING_NR, myKey);
  EXPECT_EQ(SettingsRows(kMe), 1);
  EXPECT_EQ(SettingsRows(kOther), 0);
  EXPECT_EQ(mine->Get()->SETTINGS, R"({"language":"fr"})");

  // Another user naming my key changes nothing of mine and gets a row of his own.
  TOVUsersetting takeover;
  takeover.USERSETTING_NR = myKey;
  takeover.SETTINGS = R"({"language":"xx"})";
  others->Update(takeover);
  EXPECT_EQ(mine->Get()->SETTINGS, R"({"language":"fr"})");
  EXPECT_EQ(Text("select user_nr from usersettings where usersetting_nr = :K", {{"K", myKey}}), kMe);
  EXPECT_EQ(SettingsRows(kOther), 1);
  EXPECT_NE(others->Get()->USERSETTING_NR, myKey);
  EXPECT_EQ(others->Get()->SETTINGS, R"({"language":"xx"})");
  // Nor can he delete it.
  others->Delete(takeover);
  EXPECT_EQ(SettingsRows(kMe), 1);

  // My update of my row keeps its key.
  auto stored = mine->Get();
  stored->SETTINGS = R"({"language":"it"})";
  mine->Update(*stored);
  EXPECT_EQ(mine->Get()->USERSETTING_NR, myKey);
  EXPECT_EQ(mine->Get()->SETTINGS, R"({"language":"it"})");
  // An update of an unknown key stores for the caller, still one row.
  TOVUsersetting unknown;
  unknown.USERSETTING_NR = Key('F', 1);
  unknown.SETTINGS = R"({"language":"nl"})";
  mine->Update(unknown);
  EXPECT_EQ(SettingsRows(kMe), 1);
  EXPECT_EQ(mine->Get()->SETTINGS, R"({"language":"nl"})");

  // Delete is physical.
  auto current = mine->Get();
  mine->Delete(*current);
  EXPECT_EQ(SettingsRows(kMe), 0);
  EXPECT_NE(mine->Get()->USERSETTING_NR, myKey);
}

TEST_P(AccountServices, SettingsUpdateReportsDatabaseErrorsInsteadOfInserting) {
  auto mine = As<TUsersettingsService>(kMe);
  TOVUsersetting add;
  add.SETTINGS = "{}";
  mine->Add(add);
  Exec(*db_, "alter table usersettings rename to usersettings_away");
  add.SETTINGS = R"({"a":1})";
  EXPECT_ANY_THROW(mine->Update(add));
  Exec(*db_, "alter table usersettings_away rename to usersettings");
  EXPECT_EQ(SettingsRows(kMe), 1);
  EXPECT_EQ(mine->Get()->SETTINGS, "{}");
}

// ---- system information ----

class FoundUpdate : public IOVUpdateCheckSource {
 public:
  TOVUpdateCheckValues UpdateCheckValues() const override { return {"99.0.0.1", 46000.5}; }
};

TEST_P(AccountServices, SystemInformationTellsRowLevelsUsersTimeVersionAndConfiguration) {
  User(Key('A', 7), "OVADMIN");
  User(Key('A', 8), "INACTIVE", "I", "I", 0, 0);
  User(Key('A', 9), "DELETED");
  Exec(*db_, "update users set storniert = '2025-01-01 00:00:00' where user_nr = :U", {{"U", Key('A', 9)}});
  Exec(*db_, "update {id system} set settings = :S, isdemodb = 1, workgroupmode = 2, dblanguageid = 7",
       {{"S", std::string("[Config]\r\nKundenAktiv=0\r\nDMSMaxSize=2048\r\ninvoice_default_vat=7\r\n"
                          "pricetable_id_nr={C0000000-0000-4000-8000-000000000001}\r\n")}});
  OVSetUpdateCheckSource(std::make_shared<FoundUpdate>());
  auto system = As<TSystemService>(kMe)->Get();
  OVSetUpdateCheckSource(nullptr);
  EXPECT_EQ(system->SYSTEM_NR, Text("select system_nr from {id system}"));
  EXPECT_EQ(system->PATCHLEVELSERVER, 89);
  EXPECT_EQ(system->RESTAPILEVEL, 1);
  EXPECT_EQ(system->WORKGROUPMODE, 2);
  EXPECT_TRUE(system->ISDEMODB);
  EXPECT_EQ(system->DBLANGUAGEID, 7);
  // The three test users and the seeded administrator login without OVADMIN, inactive and deleted ones.
  EXPECT_EQ(system->CURRENTUSERCOUNT, Number("select count(*) from users where storniert is null and active = 1 and"
                                             " (shortcut is null or shortcut <> 'OVADMIN')"));
  EXPECT_EQ(Number("select count(*) from users where shortcut = 'OVADMIN' and active = 1"), 1);
  EXPECT_EQ(system->VERSION, GetVersionNumberText("", false));
  EXPECT_EQ(system->VERSIONAVAILABLE, "99.0.0.1");
  EXPECT_EQ(system->VERSIONDATEAVAILABLE, "09.12.2025 12:00:00");
  EXPECT_TRUE(system->UPDATEAVAILABLE);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_FLOAT_EQ(system->TIMEZONEBIAS, static_cast<float>(local.tm_gmtoff / 3600.0));
  EXPECT_FALSE(system->ModuleActiveCLIENTS);
  EXPECT_TRUE(system->ModuleActiveTASKS);
  EXPECT_EQ(system->DMSMaxSize, 2048);
  EXPECT_FLOAT_EQ(system->vatpercentage, 7);
  EXPECT_EQ(system->PRICETABLE_ID_NR, "{C0000000-0000-4000-8000-000000000001}");
  EXPECT_EQ(system->PasswordMinimumLength, 4);
  // JSON keys are the columns in lower case.
  EXPECT_NE(system->Properties().findJsonKey("moduleactiveclients"), nullptr);
  EXPECT_NE(system->Properties().findJsonKey("tasksactive"), nullptr);
}

TEST_P(AccountServices, SystemInformationFailuresAreDatabaseAccessErrors) {
  auto service = As<TSystemService>(kMe);
  // The service's connection prepares with the row shape it last saw (SQLite learns of another connection's
  // change only when a statement runs): after each change one statement runs there first, and nothing is
  // taken from its statement cache.
  dm_->Connection().setStatementCacheCapacity(0);
  auto change = [&](const std::string& ddl) {
    Exec(*db_, ddl);
    dm_->Connection().open("select count(*) from users");
  };
  change("alter table {id system} drop column dblanguageid");
  EXPECT_EQ(service->Get()->DBLANGUAGEID, 0);
  change("alter table {id system} drop column settings");
  auto message = [&] {
    try {
      service->Get();
    } catch (const EServiceException& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(), R"(Database access error - Database field "SETTINGS" not found in table "SYSTEM")");
  // Who is not logged in (the route needs no login) learns nothing of the database.
  platform::web::WebContext anonymous;
  service->SetContext(&anonymous);
  EXPECT_EQ(message(), "Database access error");
  service->SetContext(contexts_.back().get());
  change("delete from {id system}");
  EXPECT_EQ(message(), "Database access error - System entry not found");
}

TEST(SystemService, UpdateIsAvailableOnlyForANewerVersionFound) {
  EXPECT_FALSE(TSystemService::UpdateAvailable("", "5.1.9.9"));
  EXPECT_TRUE(TSystemService::UpdateAvailable("5.2.0.1", "5.1.9.9"));
  EXPECT_TRUE(TSystemService::UpdateAvailable("5.1.9.10", "5.1.9.9"));
  EXPECT_FALSE(TSystemService::UpdateAvailable("5.1.9.9", "5.1.9.9"));
  EXPECT_FALSE(TSystemService::UpdateAvailable("5.1.9.8", "5.1.9.9"));
  EXPECT_EQ(TSystemService::DateTimeText(0), "");
  EXPECT_EQ(TSystemService::DateTimeText(TDateTime::fromParts(2025, 3, 30, 2, 5, 9).toDays()), "30.03.2025 02:05:09");
}

// ---- rights list ----

TEST_P(AccountServices, RightsListHasEachKnownRightOnceWithAnExactCount) {
  EXPECT_TRUE(As<TUserrightsService>(kOther)->GetAll().empty());
  EXPECT_EQ(TotalCount(), "0");

  // Two groups grant the same right; an unknown right is never listed.
  Grant(kMe, {Userright::TasksView, Userright::ClientsView, "{F0000000-0000-4000-8000-000000000000}"});
  Grant(kMe, {Userright::TasksView});
  auto rights = As<TUserrightsService>(kMe)->GetAll();
  std::set<std::string> listed;
  for (const auto& r : rights) listed.insert(r->RIGHT_NR);
  EXPECT_EQ(listed, (std::set<std::string>{std::string(Userright::TasksView), std::string(Userright::ClientsView)}));
  EXPECT_EQ(rights.size(), 2u);
  EXPECT_EQ(TotalCount(), "2");

  // Whoever passes every check gets every live known right.
  Exec(*db_, "update rights set storniert = '2025-01-01 00:00:00' where right_nr = :R",
       {{"R", std::string(Userright::Reports)}});
  std::int64_t known = 0;
  for (std::string_view right : UserrightGuids)
    known +=
        Number("select count(*) from rights where storniert is null and right_nr = :R", {{"R", std::string(right)}});
  ASSERT_GT(known, 100);
  for (auto [user, admin] : {std::pair{kOther, true}, std::pair{kAdminFlag, false}}) {
    auto all = As<TUserrightsService>(user, admin)->GetAll();
    EXPECT_EQ(static_cast<std::int64_t>(all.size()), known) << user;
    EXPECT_EQ(TotalCount(), std::to_string(known));
  }
  Exec(*db_, "insert into userusergroups (userusergroup_nr, user_nr, usergroup_nr) values (:K, :U, :G)",
       {{"K", Key('8', 900)}, {"U", kOther}, {"G", std::string(Userright::AdministratorsGroup)}});
  EXPECT_EQ(static_cast<std::int64_t>(As<TUserrightsService>(kOther)->GetAll().size()), known);
}

// ---- locations ----

TEST_P(AccountServices, LocationsAreTheCallersRecentPlaces) {
  int n = 0;
  auto record = [&](const std::string& user, const std::string& location, const std::string& from, double lat) {
    Exec(*db_,
         "insert into times (times_nr, user_nr, project_nr, fromtime, location, gps_latitude_start,"
         " gps_longitude_start) values (:K, :U, :P, :F, :L, :LAT, 13.4)",
         {{"K", Key('9', ++n)},
          {"U", user},
          {"P", std::string(kOVEmptyGuid)},
          {"F", from},
          {"L", location},
          {"LAT", lat}});
  };
  // The clock stands at 2025-06-11 10:30: the last 30 days begin on 2025-05-12.
  record(kMe, "Office", "2025-06-09 08:00:00", 52.5);
  record(kMe, "Office", "2025-06-05 08:00:00", 52.4);
  record(kMe, "Yard", "2025-06-10 08:00:00", 48.1);
  record(kMe, "Site A", "2025-05-11 08:00:00", 50.0);
  record(kMe, "   ", "2025-06-10 09:00:00", 1);
  record(kMe, "Gone", "2025-06-10 09:00:00", 1);
  Exec(*db_, "update times set storniert = '2025-06-10 10:00:00' where location = 'Gone'");
  record(kOther, "Secret", "2025-06-10 08:00:00", 1);

  auto service = As<TLocationsService>(kMe);
  auto names = [](const std::vector<std::unique_ptr<TOVLocation>>& list) {
    std::vector<std::string> out;
    for (const auto& l : list) out.push_back(l->locationname);
    return out;
  };
  auto recent = service->GetAll({0, 0, "", ""}, "");
  EXPECT_EQ(names(recent), (std::vector<std::string>{"Office", "Yard"}));
  EXPECT_EQ(TotalCount(), "2");
  EXPECT_DOUBLE_EQ(recent.front()->lat, 52.5);
  EXPECT_DOUBLE_EQ(recent.front()->lng, 13.4);
  EXPECT_EQ(recent.front()->lastused, TDateTime::fromParts(2025, 6, 9, 8, 0));
  EXPECT_EQ(names(service->GetAll({0, 0, "lastused", "desc"}, "")), (std::vector<std::string>{"Yard", "Office"}));
  EXPECT_EQ(names(service->GetAll({0, 0, "locationname", "desc"}, "")), (std::vector<std::string>{"Office", "Yard"}));
  EXPECT_EQ(names(service->GetAll({0, 0, "", ""}, "site")), (std::vector<std::string>{"Site A"}));
  EXPECT_EQ(TotalCount(), "1");
  EXPECT_EQ(names(service->GetAll({0, 0, "", ""}, "e")), (std::vector<std::string>{"Office", "Site A"}));
  EXPECT_EQ(names(service->GetAll({0, 1, "", ""}, "")), (std::vector<std::string>{"Office"}));
  EXPECT_EQ(TotalCount(), "2");
}

OV_INSTANTIATE_BACKENDS(AccountServices);

}  // namespace account_services_test
