// Stored texts and list answers are bounded, through the real server on SQLite and MariaDB: a text longer than its
// column's bound is refused with 400 naming the field and the bound on every write, and nothing of it is stored; a
// text at the bound is stored whole; a list answer as heavy as an export takes an export slot and answers busy when
// none is free, while the pages clients ask for answer as always.
#include <chrono>
#include <thread>

#include "server/core/OVExportGate.h"
#include "server/core/OVTextLimits.h"
#include "tests/rest/RestTestSupport.h"

using namespace resttest;

namespace {

class TextBoundsApi : public RestServerTest {
 protected:
  std::vector<platform::web::ControllerRegistration> Controllers() override { return AllRestControllers(); }

  void SetUp() override {
    RestServerTest::SetUp();
    if (IsSkipped()) return;
    anna_ = Login("ANNA", "anna1");
    admin_ = Login("ADMIN", "admin1");
  }

  static std::string Repeat(std::size_t characters, const std::string& one = "x") {
    std::string text;
    text.reserve(characters * one.size());
    for (std::size_t i = 0; i < characters; ++i) text += one;
    return text;
  }
  Json Record(const std::string& field, const std::string& text) {
    Json record{{"project_nr", kProjectAlpha},
                {"user_nr", kAnna},
                {"fromtime", "2026-03-02T08:00:00"},
                {"tilltime", "2026-03-02T09:00:00"}};
    record[field] = text;
    return record;
  }
  std::int64_t Count(const std::string& table) { return db_->open("select count(*) from " + table).value(0).asInt(); }

  std::string anna_, admin_;
};

}  // namespace

TEST_P(TextBoundsApi, ATextPastItsBoundIsRefusedNamingFieldAndBoundAndATextAtItIsStoredWhole) {
  struct Case {
    const char* what;
    std::function<Answer(const std::string& text)> write;
    const char* table;
    std::size_t bound;
    const char* field;
    std::string one;  // the character repeated
  };
  const Case cases[] = {
      {"time record comment",
       [&](const std::string& t) { return Call("POST", "/api/times", anna_, Record("comment", t).dump()); }, "times",
       kOVMemoMaxLength, "comment", "x"},
      {"time record location",
       [&](const std::string& t) { return Call("POST", "/api/times", anna_, Record("location", t).dump()); }, "times",
       255, "location", "ü"},
      {"client name",
       [&](const std::string& t) {
         return Call("POST", "/api/clients", admin_, Json{{"clientname", t}}.dump());
       },
       "clients", 200, "clientname", "é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t before = Count(c.table);
    const Answer refused = c.write(Repeat(c.bound + 1, c.one));
    EXPECT_EQ(refused.status, 400) << refused.body.substr(0, 300);
    EXPECT_EQ(refused.json.value("message", ""), "Field \"" + std::string(c.field) + "\" is too long: at most " +
                                                     std::to_string(c.bound) + " characters (" +
                                                     std::to_string(c.bound + 1) + " given)");
    EXPECT_EQ(Count(c.table), before);
    const std::string whole = Repeat(c.bound, c.one);
    const Answer stored = c.write(whole);
    ASSERT_EQ(stored.status, 201) << stored.body.substr(0, 300);
    EXPECT_EQ(Count(c.table), before + 1);
    EXPECT_EQ(db_->open("select count(*) from " + std::string(c.table) + " where " + c.field + " = :T", {{"T", whole}})
                  .value(0)
                  .asInt(),
              1);
  }
}

TEST_P(TextBoundsApi, AnUpdatePastTheBoundIsRefusedAndTheStoredTextStays) {
  const Answer created = Call("POST", "/api/times", anna_, Record("comment", "vorher").dump());
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string key = created.json.value("message", "");
  const Answer refused =
      Call("PUT", "/api/times/" + key, anna_, Record("comment", Repeat(kOVMemoMaxLength + 1)).dump());
  EXPECT_EQ(refused.status, 400) << refused.body.substr(0, 300);
  EXPECT_NE(refused.json.value("message", "").find("\"comment\""), std::string::npos) << refused.body.substr(0, 300);
  EXPECT_EQ(db_->open("select comment from times where times_nr = :K", {{"K", key}}).value(0).asText(), "vorher");
  EXPECT_EQ(ProjectMinutes(kProjectAlpha), 1000 + 60);  // booked once, by the create
}

TEST_P(TextBoundsApi, AListAnswerAsHeavyAsAnExportTakesAnExportSlotAndAnswersBusyWithoutOne) {
  // Five records of a million characters each: a page of all of them is some 5 MB, as heavy as an export.
  for (int n = 1; n <= 5; ++n)
    Exec(*db_,
         "insert into times (times_nr, project_nr, user_nr, itemdate, fromtime, tilltime, minutesneeded, comment)"
         " values (:K, :P, :U, '2026-03-02', '2026-03-02 08:00:00', '2026-03-02 09:00:00', 60, :C)",
         {{"K", Key('7', n)}, {"P", kProjectAlpha}, {"U", kAnna}, {"C", Repeat(kOVMemoMaxLength)}});
  const ExportSlotsForTest oneSlot(1, 0);
  {
    const TOVExportGate::TSlot running = TOVExportGate::Service().Enter();
    const Answer busy = Get("/api/times?pagesize=100", anna_);
    EXPECT_EQ(busy.status, 503) << busy.body.substr(0, 300);
    EXPECT_EQ(busy.header("Retry-After"), "1");
    EXPECT_EQ(busy.json.value("message", ""), "Server busy, please retry later");
    // A page of two records stays below the size and answers as always.
    const Answer page = Get("/api/times?pagesize=2", anna_);
    EXPECT_EQ(page.status, 200) << page.body.substr(0, 300);
    EXPECT_EQ(page.json.size(), 2u);
  }
  const Answer all = Get("/api/times?pagesize=100", anna_);
  ASSERT_EQ(all.status, 200) << all.body.substr(0, 300);
  EXPECT_EQ(all.json.size(), 5u);
  // The slot is given back once the answer is sent.
  for (int i = 0; i < 200 && TOVExportGate::Service().Running() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(TOVExportGate::Service().Running(), 0u);
}

OV_INSTANTIATE_BACKENDS(TextBoundsApi);
