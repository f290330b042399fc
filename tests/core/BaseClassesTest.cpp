// The base classes of business objects and services: one property description driving JSON, statement
// parameters and row mapping; the audit fields; paging and counts of lists on a real database.
#include <string>

#include <gtest/gtest.h>

#include "platform/db/ConnectionPool.h"
#include "platform/web/WebContext.h"
#include "server/core/BusinessObject.Base.h"
#include "server/core/OVDataModule.h"
#include "server/core/OVFuncs.h"
#include "server/core/BusinessObject.Json.h"
#include "server/core/Service.Base.h"
#include "tests/support/DatabaseTest.h"

using ovtest::Exec;
using ovtest::Key;
using Json = nlohmann::ordered_json;

namespace {

// An entity as the domain units declare one: members and one description table.
class TOVTestActivity : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;
  // The members' case differs from their JSON keys. The description table below ties each member
  // to its key and column.
  std::string ACTIVITY_NR;
  std::string ActivityName;
  std::string SHORTCUT;
  int COLOR = 0;
  bool ACTIVE = false;
  double Rate = 0;  // no column of the table: never in a statement, still in JSON

  // The description is built once in a function-local static, and each call returns that same
  // list. As the key test shows, the list holds the own entries in table order, followed by the
  // four audit properties.
  const TOVPropertyList& Properties() const override {
    // An entry with one name uses it for the column as well. An entry with two names gives the
    // column separately, as ActivityName is stored in ACTIVITYNAME.
    static const TOVPropertyList list = OVDescribe<TOVTestActivity>({
        {"ACTIVITY_NR", &TOVTestActivity::ACTIVITY_NR},
        {"ActivityName", "ACTIVITYNAME", &TOVTestActivity::ActivityName},
        {"SHORTCUT", &TOVTestActivity::SHORTCUT},
        {"COLOR", &TOVTestActivity::COLOR},
        {"ACTIVE", &TOVTestActivity::ACTIVE},
        {"Rate", "RATE", &TOVTestActivity::Rate},
    });
    return list;
  }
};

// Each NEW_ parameter names a column in upper case. OVFillParams fills each one from the property
// of that column, and NEW_STORNIERT, which no property has, is left NULL.
const char* kInsert =
    "insert into activities (activity_nr, activityname, shortcut, color, active, date_created, creator_nr,"
    " lastchange, lastchangeby_nr, storniert) values (:NEW_ACTIVITY_NR, :NEW_ACTIVITYNAME, :NEW_SHORTCUT,"
    " :NEW_COLOR, :NEW_ACTIVE, :NEW_DATE_CREATED, :NEW_CREATOR_NR, :NEW_LASTCHANGE, :NEW_LASTCHANGEBY_NR,"
    " :NEW_STORNIERT)";

// Users use keys of kind 'A'. The audit test needs two of them to tell the session user from an
// earlier creator.
const std::string kUser = Key('A', 1);
const std::string kOtherUser = Key('A', 2);

}  // namespace

// JSON keys come out in lower case, even for members written in mixed case. findColumn matches
// without regard to case, returns the property with its declared name and kind, and returns
// nullptr for an unknown column.
TEST(BusinessObjectDescription, OwnPropertiesThenAuditKeysInLowerCase) {
  TOVTestActivity activity;
  std::vector<std::string> keys;
  for (const auto& property : activity.Properties()) keys.push_back(property.jsonKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"activity_nr", "activityname", "shortcut", "color", "active", "rate",
                                            "date_created", "lastchange", "lastchangeby_nr", "creator_nr"}));
  ASSERT_NE(activity.Properties().findColumn("activityName"), nullptr);
  EXPECT_EQ(activity.Properties().findColumn("activityName")->name, "ActivityName");
  EXPECT_EQ(activity.Properties().findColumn("LastChangeBy_Nr")->kind, TOVPropertyKind::String);
  EXPECT_EQ(activity.Properties().findColumn("nothing"), nullptr);
}

TEST(BusinessObjectDescription, JsonOutAndIn) {
  // The pin fixes OVNow for the test's scope, so the two calls to OVNow below give the same time.
  TOVClockPin pin(TDateTime::fromParts(2025, 1, 15, 9, 5, 7));
  TOVTestActivity activity;
  activity.ACTIVITY_NR = Key('C', 1);
  activity.ActivityName = "Beratung \"vor Ort\"";
  activity.COLOR = 255;
  activity.ACTIVE = true;
  activity.Rate = 1.5;
  activity.LastChange = OVNow();
  // The conversion to JSON goes through the base's description, the same way the web engine
  // renders the object.
  const Json json = activity;  // as the web engine renders it
  EXPECT_EQ(json["activity_nr"], Key('C', 1));
  EXPECT_EQ(json["activityname"], "Beratung \"vor Ort\"");
  EXPECT_EQ(json["color"], 255);
  EXPECT_EQ(json["active"], true);
  EXPECT_EQ(json["rate"], 1.5);
  EXPECT_TRUE(json["date_created"].is_null()) << "the zero date is no date";
  EXPECT_EQ(json["lastchange"], OVLocalToISO8601(OVNow()));

  TOVTestActivity read;
  // Reading matches keys without regard to case ("ACTIVITYNAME") and accepts 3.0 as the integer 3
  // and 1 as true. It ignores unknown keys and leaves a member at its default for null. It also
  // drops the audit keys, so a body cannot set the creator or the last change.
  OVObjectFromJson(read, Json::parse(R"({"ACTIVITYNAME": "Support", "color": 3.0, "active": 1, "unknown": [1],
      "rate": 2, "creator_nr": "{A0000000-0000-4000-8000-000000000099}", "lastchange": "2020-01-01T00:00:00Z",
      "activity_nr": null})"));
  EXPECT_EQ(read.ActivityName, "Support");
  EXPECT_EQ(read.COLOR, 3);
  EXPECT_TRUE(read.ACTIVE);
  EXPECT_EQ(read.Rate, 2.0);
  EXPECT_EQ(read.ACTIVITY_NR, "");
  EXPECT_EQ(read.Creator_Nr, "") << "audit fields are the server's";
  EXPECT_TRUE(read.LastChange.isZero());

  struct Bad {
    const char* body;
    const char* message;
  };
  // Each bad body must throw std::invalid_argument with exactly this message. 1.5 is refused for
  // an integer member even though 3.0 is accepted, and a body that is not an object is refused
  // before any key is read.
  for (const Bad& bad : std::initializer_list<Bad>{
           {R"({"color": "red"})", "Invalid value for \"color\": an integer expected"},
           {R"({"color": 1.5})", "Invalid value for \"color\": an integer expected"},
           {R"({"active": "yes"})", "Invalid value for \"active\": true or false expected"},
           {R"({"rate": "x"})", "Invalid value for \"rate\": a number expected"},
           {R"({"activityname": {"a": 1}})", "Invalid value for \"activityname\": text expected"},
           {R"([1, 2])", "Invalid body: a JSON object expected"}}) {
    TOVTestActivity target;
    try {
      OVObjectFromJson(target, Json::parse(bad.body));
      ADD_FAILURE() << bad.body;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), bad.message);
    }
  }
}

// CheckUpdate sets LastChange to now in every case. With a session, an empty or marker creator
// becomes the user, a zero creation date becomes now, and the last changer is always the user.
// Without a session, empty fields get the marker kOVEmptyGuid and real values stay.
TEST(BusinessObjectAudit, CheckUpdateFillsAuditFieldsFromSessionAndClock) {
  const TDateTime now = TDateTime::fromParts(2025, 3, 30, 2, 30);
  TOVClockPin pin(now);
  const TDateTime earlier = TDateTime::fromParts(2024, 1, 2, 3, 4, 5);
  const std::string marker(kOVEmptyGuid);
  auto session = ovtest::LoggedIn(kUser);
  struct Case {
    const char* what;
    bool logged;
    std::string creator, changer;
    TDateTime created;
    std::string expectedCreator, expectedChanger;
    TDateTime expectedCreated;
  };
  const std::vector<Case> cases = {
      {"new object of a logged user", true, "", "", TDateTime(), kUser, kUser, now},
      {"marker creator becomes the user", true, marker, marker, earlier, kUser, kUser, earlier},
      {"a real creator stays, the last changer is whoever changes now", true, kOtherUser, kOtherUser, earlier,
       kOtherUser, kUser, earlier},
      {"no session: the marker", false, "", "", TDateTime(), marker, marker, now},
      {"no session keeps a real last changer", false, kOtherUser, kOtherUser, earlier, kOtherUser, kOtherUser, earlier},
  };
  for (const auto& c : cases) {
    // The second constructor argument is the web context; nullptr stands for a request without a
    // logged user.
    TOVTestActivity activity(nullptr, c.logged ? session.get() : nullptr);
    activity.Creator_Nr = c.creator;
    activity.LastChangeBy_Nr = c.changer;
    activity.Date_Created = c.created;
    // LastChange starts at an earlier time, so the last check proves that CheckUpdate overwrites
    // it.
    activity.LastChange = earlier;
    activity.CheckUpdate();
    EXPECT_EQ(activity.Creator_Nr, c.expectedCreator) << c.what;
    EXPECT_EQ(activity.LastChangeBy_Nr, c.expectedChanger) << c.what;
    EXPECT_EQ(activity.Date_Created, c.expectedCreated) << c.what;
    EXPECT_EQ(activity.LastChange, now) << c.what;
  }
}

namespace {

// A service as the domain units derive them, opening its statements through the base.
class TTestService : public TServiceBase {
 public:
  using TServiceBase::GetDistinctCount;
  using TServiceBase::GetRecordCount;
  using TServiceBase::KeepCreationAudit;
  using TServiceBase::OpenList;
  using TServiceBase::PagingOf;
  using TServiceBase::SetTotalCount;
  using TServiceBase::TServiceBase;
};

class BaseClassesOnDatabase : public ovtest::DatabaseTest {
 protected:
  void SetUp() override {
    ovtest::DatabaseTest::SetUp();
    // The base SetUp skips when MariaDB is not configured and then leaves no database, so the rest
    // must not run.
    if (IsSkipped()) return;
    connection_ = RegisterConnection();
    dm_ = std::make_unique<TdmMain>(connection_);
    // This inserts 35 rows with keys E1 to E35. The shortcut i % 4 gives four distinct values, and
    // the color i % 7 reaches 6 for five rows (6, 13, 20, 27, 34). The table also holds a marker
    // row, which brings the count to 36 and is excluded by `<> :emptyguid`.
    for (int i = 1; i <= 35; ++i) {
      Exec(*db_, "insert into activities (activity_nr, activityname, shortcut, color) values (:NR, :NAME, :SC, :COLOR)",
           {{"NR", Key('E', i)},
            {"NAME", "Activity " + std::to_string(i)},
            {"SC", "S" + std::to_string(i % 4)},
            {"COLOR", i % 7}});
    }
  }
  // The data module is released before the base drops the connection and the database.
  void TearDown() override {
    dm_.reset();
    ovtest::DatabaseTest::TearDown();
  }

  std::string connection_;  // the pooled name of the test's database
  std::unique_ptr<TdmMain> dm_;
};

// Collects the first column of each row as text, in query order.
std::vector<std::string> Names(const platform::db::Query& query) {
  std::vector<std::string> names;
  for (const auto& row : query.rows()) names.push_back(row[0].asText());
  return names;
}

}  // namespace

// Pages count from zero: page 2 of size 10 gives E21 to E30. A size of zero or below returns every
// row, a negative page counts as page 0, and a page past the end comes back empty. So do the
// largest int values, which must not overflow the offset.
TEST_P(BaseClassesOnDatabase, PagingCountsAndTotalCountHeader) {
  platform::web::WebContext context;
  TTestService service(dm_.get());
  service.SetContext(&context);
  // The parameters never name :emptyguid; the base binds it itself, and without that the list
  // would match no rows.
  const std::string list =
      "select activity_nr from activities where activity_nr <> :emptyguid and color >= :MINCOLOR order by activity_nr";
  const platform::db::Params params{{"MINCOLOR", 0}};
  struct Case {
    std::int64_t page, size;
    std::vector<int> expected;
  };
  auto keys = [](int from, int to) {
    std::vector<int> numbers;
    for (int i = from; i <= to; ++i) numbers.push_back(i);
    return numbers;
  };
  for (const Case& c : std::initializer_list<Case>{{2, 10, keys(21, 30)},
                                                   {0, 0, keys(1, 35)},
                                                   {5, -3, keys(1, 35)},
                                                   {3, 10, keys(31, 35)},
                                                   {4, 10, {}},
                                                   {2147483647, 2147483647, {}},
                                                   {-1, 10, keys(1, 10)}}) {
    const platform::db::Paging paging = TTestService::PagingOf({c.page, c.size, "", ""});
    std::vector<std::string> expected;
    for (int i : c.expected) expected.push_back(Key('E', i));
    EXPECT_EQ(Names(service.OpenList(list, params, paging)), expected) << c.page << " x " << c.size;
  }
  // GetRecordCount counts the rows the statement returns, DISTINCT included. GetDistinctCount
  // counts the distinct values of the named column, here the four shortcut groups. A statement
  // with no rows counts 0.
  EXPECT_EQ(service.GetRecordCount(list, params), 35);
  EXPECT_EQ(service.GetRecordCount(list, {{"MINCOLOR", 6}}), 5);
  EXPECT_EQ(service.GetRecordCount("select distinct shortcut from activities where activity_nr <> :emptyguid"), 4)
      << "DISTINCT rows are what the list shows";
  EXPECT_EQ(service.GetDistinctCount("select shortcut, count(*) from activities where activity_nr <> :emptyguid"
                                     " group by shortcut order by shortcut",
                                     "shortcut"),
            4);
  EXPECT_EQ(service.GetRecordCount("select activity_nr from activities where 1 = 0"), 0);
  // None of the counts above touched the total. SetTotalCount stores it, and TakeTotalCount hands
  // it out once and then returns nullopt again.
  EXPECT_EQ(service.TakeTotalCount(), std::nullopt);
  service.SetTotalCount(35);
  EXPECT_EQ(service.TakeTotalCount(), 35);
  EXPECT_EQ(service.TakeTotalCount(), std::nullopt) << "handed over once";
}

TEST_P(BaseClassesOnDatabase, DescriptionFillsStatementParametersAndReadsRows) {
  TOVClockPin pin(TDateTime::fromParts(2025, 2, 3, 4, 5, 6));
  auto session = ovtest::LoggedIn(kUser);
  TTestService service(dm_.get());
  service.SetContext(session.get());

  TOVTestActivity activity(dm_.get(), session.get());
  activity.ACTIVITY_NR = Key('C', 7);
  activity.ActivityName = "It's \"quoted\"";
  activity.SHORTCUT = "Q";
  activity.COLOR = 12;
  activity.ACTIVE = true;
  // The audit fields are filled from the session and the pinned clock before the parameters are
  // taken from the object.
  activity.CheckInsert();
  activity.CheckUpdate();
  platform::db::Params params;
  // The parameter names come from the statement. After the prefix is stripped, each name is looked
  // up as a column in the description.
  OVFillParams(params, kInsert, activity, "NEW_");
  ASSERT_NE(params.find("NEW_STORNIERT"), nullptr);
  EXPECT_TRUE(params.find("NEW_STORNIERT")->isNull()) << "no property: NULL";
  params.set("NEW_STORNIERT", platform::db::DateTime{1899, 12, 30});
  // CheckNullParams turns the zero date into NULL before the statement runs.
  service.CheckNullParams(params);
  EXPECT_TRUE(params.find("NEW_STORNIERT")->isNull()) << "the zero date is written as NULL";
  service.GetConnection().execute(kInsert, params);

  platform::db::Query rows =
      service.GetConnection().open("select * from activities where activity_nr = :K", {{"K", Key('C', 7)}});
  // The rows are mapped back to objects by their column names, one object per row.
  auto read = OVRowsToObjects<TOVTestActivity>(rows);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->ActivityName, "It's \"quoted\"");
  EXPECT_EQ(read[0]->COLOR, 12);
  EXPECT_TRUE(read[0]->ACTIVE);
  EXPECT_EQ(read[0]->Creator_Nr, kUser);
  EXPECT_EQ(read[0]->LastChangeBy_Nr, kUser);
  EXPECT_EQ(read[0]->Date_Created, TDateTime::fromParts(2025, 2, 3, 4, 5, 6));
  EXPECT_EQ(read[0]->LastChange, TDateTime::fromParts(2025, 2, 3, 4, 5, 6));

  // The soft delete takes the key from the OLD_ parameter.
  platform::db::Params old;
  // The same lookup with the prefix "OLD_" takes the key from the row that was read back.
  OVFillParams(old, "update activities set storniert = { NOW() } where activity_nr = :OLD_ACTIVITY_NR", *read[0],
               "OLD_");
  EXPECT_EQ(old.find("OLD_ACTIVITY_NR")->asText(), Key('C', 7));
  // execute returns the number of rows it changed: exactly the one row.
  EXPECT_EQ(service.GetConnection().execute(
                "update activities set storniert = { NOW() } where activity_nr = :OLD_ACTIVITY_NR", old),
            1);

  // An update request carries no creator: the stored one is kept, the changer is the current user.
  auto other = ovtest::LoggedIn(kOtherUser);
  TOVTestActivity update(dm_.get(), other.get());
  // The body names a creator, which reading drops. KeepCreationAudit then loads the stored creator
  // and creation date from the row with this key, so that CheckUpdate only sets the changer and
  // the change time.
  OVObjectFromJson(update, Json::parse(R"({"activity_nr": "{C0000000-0000-4000-8000-000000000007}",
      "creator_nr": "{A0000000-0000-4000-8000-000000000099}"})"));
  service.SetContext(other.get());
  service.KeepCreationAudit(update, "activities", "activity_nr", update.ACTIVITY_NR);
  update.CheckUpdate();
  EXPECT_EQ(update.Creator_Nr, kUser);
  EXPECT_EQ(update.LastChangeBy_Nr, kOtherUser);
  EXPECT_EQ(update.Date_Created, TDateTime::fromParts(2025, 2, 3, 4, 5, 6));
  // A table name with other characters is refused with std::invalid_argument instead of being put
  // into the statement.
  EXPECT_THROW(service.KeepCreationAudit(update, "activities; drop table users", "activity_nr", "x"),
               std::invalid_argument);
}

TEST_P(BaseClassesOnDatabase, TransactionsAndOwnDataModule) {
  TTestService service(dm_.get());
  // The rollback brings back all 36 rows, the marker row included. The committed delete of one key
  // leaves 35.
  service.StartTransaction();
  service.GetConnection().execute("delete from activities where activity_nr <> :MARKER",
                                  {{"MARKER", std::string(kOVEmptyGuid)}});
  service.Rollback();
  EXPECT_EQ(service.GetConnection().count("select * from activities"), 36);
  service.StartTransaction();
  service.GetConnection().execute("delete from activities where activity_nr = :K", {{"K", Key('E', 1)}});
  service.Commit();
  EXPECT_EQ(service.GetConnection().count("select * from activities"), 35);

  TOVTestActivity activity;
  activity.CreateDatamod();  // on OVCONNECTION, which this test did not register: the module exists unconnected
  ASSERT_NE(activity.DM, nullptr);
  EXPECT_THROW(activity.DM->Connection(), std::exception);
}

// Runs each TEST_P of this fixture once per database backend.
OV_INSTANTIATE_BACKENDS(BaseClassesOnDatabase);
