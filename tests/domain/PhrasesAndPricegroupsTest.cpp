// The text-phrase and price-group services on SQLite and MariaDB: the duplicate check of phrases on the
// stored text, phrases with "%", the phrase list's group filter and order, the short price-group list, and
// price groups that are removed only while nothing uses them.
#include <gtest/gtest.h>

#include <vector>

#include "server/core/OVUserrights.h"
#include "server/domain/Service.Pricegroups.h"
#include "server/domain/Service.Textphrases.h"
#include "tests/domain/CataloguesTestSupport.h"

using cataloguetest::Outcome;
using ovtest::Exec;
using ovtest::Key;

namespace phrases_and_pricegroups_test {

const std::string kAdmin = Key('A', 1);
const std::string kViewer = Key('A', 2);

class PhrasesAndPricegroups : public cataloguetest::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped()) return;
    User(kAdmin, "ADMIN");
    User(kViewer, "VIEW");
    // The viewer may list phrases and handle price groups but may not add phrases. The
    // project-item rights let the last test show that they do not open price-group updates.
    Grant(kViewer, {Userright::TextphrasesView, Userright::Pricegroups, Userright::ProjectitemsAdd,
                    Userright::ProjectitemsEdit});
    admin_ = ovtest::LoggedIn(kAdmin, true);
    viewer_ = ovtest::LoggedIn(kViewer);
  }

  // Returns the new key on success; otherwise it returns the outcome text. A duplicate is "ok" but
  // leaves the key empty, so the helper returns an empty string. The tests tell keys from messages
  // by their 38-character length.
  std::string AddPhrase(const std::string& text, int group, bool global, const std::string& shortcut = "s") {
    TOVTextphrase phrase;
    phrase.TEXTPHRASE = text;
    phrase.GROUPID = group;
    phrase.ISGLOBAL = global;
    phrase.SHORTCUT = shortcut;
    const std::string outcome = Outcome([&] { Service<TTextphrasesService>(admin_.get())->Add(phrase); });
    return outcome == "ok" ? phrase.TEXTPHRASE_NR : outcome;
  }
  // Unlike Subjects in the notes test, this keeps list order in a vector.
  std::vector<std::string> PhraseTexts(const std::string& sort, const std::string& search, int group) {
    std::vector<std::string> texts;
    for (const auto& phrase : Service<TTextphrasesService>(viewer_.get())->GetAll({0, 0, sort, ""}, search, group))
      texts.push_back(phrase->TEXTPHRASE);
    return texts;
  }

  std::unique_ptr<platform::web::WebContext> admin_, viewer_;
};

TEST_P(PhrasesAndPricegroups, ADuplicatePhraseIsSkippedWithoutErrorAndNoNewPhraseIsLost) {
  // A stored phrase comes back as a 38-character key.
  ASSERT_EQ(AddPhrase("Thank you", 1, false).size(), 38u);
  ASSERT_EQ(AddPhrase("abc", 1, false).size(), 38u);
  struct Case {
    const char* what;
    std::string text;
    int group;
    bool global;
    bool stored;
  };
  // The duplicate check compares the decoded text together with group and global flag, so
  // "Thank%20you" matches "Thank you" but a change of group or flag makes a new phrase. "a%" and
  // "ab_" are stored although a LIKE pattern would match "abc".
  const std::vector<Case> cases = {
      {"same text, group and flag", "Thank you", 1, false, false},
      {"same text once decoded", "Thank%20you", 1, false, false},
      {"another group", "Thank you", 2, false, true},
      {"another global flag", "Thank you", 1, true, true},
      {"a wildcard that would match another text", "a%", 1, false, true},
      {"an underscore", "ab_", 1, false, true},
  };
  for (const Case& c : cases) {
    const std::int64_t before = Number("select count(*) from textphrases");
    const std::string result = AddPhrase(c.text, c.group, c.global);
    EXPECT_EQ(result.size() == 38u, c.stored) << c.what << ": " << result;
    // A duplicate raises nothing and leaves the phrase's key as it was sent (empty).
    if (!c.stored) {
      EXPECT_EQ(result, "") << c.what;
    }
    // Each case is checked against the count taken just before it, so one wrong case does not
    // shift the counts of the others.
    EXPECT_EQ(Number("select count(*) from textphrases"), before + (c.stored ? 1 : 0)) << c.what;
  }
}

TEST_P(PhrasesAndPricegroups, PhrasesAreStoredActiveAndListedByGroupAndText) {
  TOVTextphrase inactive;
  // The stored text is decoded, so listings return "50% discount".
  inactive.TEXTPHRASE = "50%25 discount";  // "50% discount" once decoded
  inactive.GROUPID = 2;
  inactive.ACTIVE = false;
  Service<TTextphrasesService>(admin_.get())->Add(inactive);
  // The phrase is stored active although ACTIVE was sent as false.
  EXPECT_TRUE(Service<TTextphrasesService>(viewer_.get())->GetByNR(inactive.TEXTPHRASE_NR)->ACTIVE);
  AddPhrase("Best regards", 1, false);
  // Two 61-character texts that differ only in their last character.
  AddPhrase(std::string(60, 'z') + "a", 3, false);
  AddPhrase(std::string(60, 'z') + "b", 3, false);

  EXPECT_EQ(PhraseTexts("", "50%", 0), std::vector<std::string>{"50% discount"});
  EXPECT_EQ(PhraseTexts("textphrase", "", 0).front(), "50% discount");
  // Group -1 lists all four phrases. Group 0 also returns the group-2 phrase, so neither value
  // limits the list to one group here.
  EXPECT_EQ(PhraseTexts("textphrase", "", -1).size(), 4u);
  EXPECT_EQ(PhraseTexts("", "", 1), std::vector<std::string>{"Best regards"});
  EXPECT_EQ(PhraseTexts("textphrase", "", 3).size(), 2u);  // equal in their first 50 characters
  // The denial names the missing right after the standard message.
  EXPECT_EQ(Outcome([&] { Service<TTextphrasesService>(viewer_.get())->Add(inactive); }),
            "plain: " + std::string(UserrightsDeniedMessage) + " right_nr: " + std::string(Userright::TextphrasesAdd));
  TOVTextphrase empty;
  EXPECT_EQ(Outcome([&] { Service<TTextphrasesService>(admin_.get())->Add(empty); }),
            "plain: TEXTPHRASE must not be empty");
}

TEST_P(PhrasesAndPricegroups, PricegroupListsCarryKeyNumberAndNameOnly) {
  auto service = Service<TPricegroupsService>(admin_.get());
  TOVPricegroup standard;
  standard.pricegroupname = "Standard";
  standard.pricegroupid = 7;
  // The comment is sent encoded; read by key it comes back decoded as "normal rate".
  standard.comment = "normal%20rate";
  standard.active = true;
  service->Add(standard);
  TOVPricegroup retired;
  retired.pricegroupname = "Retired";
  // "Retired" is never set active and is missing from the list below.
  service->Add(retired);
  // The workgroup is written straight into the table, so the update below can be seen to keep it.
  Exec(*db_, "update pricegroups set workgroup_nr = :W where pricegroup_nr = :K",
       {{"W", Key('7', 1)}, {"K", standard.pricegroup_nr}});

  const auto listed = Service<TPricegroupsService>(viewer_.get())->GetAll({0, 0, "pricegroupname", ""}, "");
  ASSERT_EQ(listed.size(), 1u);  // active, live groups without the system row
  EXPECT_EQ(listed[0]->pricegroupname, "Standard");
  EXPECT_EQ(listed[0]->pricegroupid, 7);
  // The short list leaves the comment empty even though one is stored.
  EXPECT_EQ(listed[0]->comment, "");
  auto read = service->GetByNR(standard.pricegroup_nr);
  EXPECT_EQ(read->comment, "normal rate");

  read->pricegroupname = "Standard rate";
  service->Update(*read);
  EXPECT_EQ(Text("select workgroup_nr from pricegroups where pricegroup_nr = :K", {{"K", standard.pricegroup_nr}}),
            Key('7', 1));
  // Project-item rights do not reach price groups.
  EXPECT_EQ(Outcome([&] { Service<TPricegroupsService>(viewer_.get())->Update(*read); }),
            "plain: " + std::string(UserrightsDeniedMessage));
}

TEST_P(PhrasesAndPricegroups, APricegroupInUseIsNotDeleted) {
  auto service = Service<TPricegroupsService>(admin_.get());
  TOVPricegroup used;
  used.pricegroupname = "Used";
  used.active = true;
  service->Add(used);
  // A live time record naming the group keeps it from being deleted, and the row stays live.
  Exec(*db_, "insert into times (times_nr, project_nr, user_nr, pricegroup_nr) values (:K, :P, :U, :G)",
       {{"K", Key('5', 1)}, {"P", std::string(kOVEmptyGuid)}, {"U", kAdmin}, {"G", used.pricegroup_nr}});
  EXPECT_EQ(Outcome([&] { service->Delete(used); }), "plain: " + std::string(kPricegroupInUse));
  EXPECT_EQ(RowState("pricegroups", "pricegroup_nr", used.pricegroup_nr), "live");

  // Once the time record is deleted, the price group goes for good.
  Exec(*db_, "update times set storniert = '2025-01-01 00:00:00' where times_nr = :K", {{"K", Key('5', 1)}});
  service->Delete(used);
  EXPECT_EQ(RowState("pricegroups", "pricegroup_nr", used.pricegroup_nr), "missing");
  EXPECT_EQ(Outcome([&] { service->GetByNR(used.pricegroup_nr); }), "service: Pricegroup not found");

  // A user-project row, and then a user's own price group, each block deletion the same way.
  for (const char* table : {"userprojects", "users"}) {
    TOVPricegroup assigned;
    assigned.pricegroupname = table;
    service->Add(assigned);
    if (std::string(table) == "users")
      Exec(*db_, "update users set pricegroup_nr = :G where user_nr = :U",
           {{"G", assigned.pricegroup_nr}, {"U", kViewer}});
    else
      Exec(*db_,
           "insert into userprojects (userproject_nr, user_nr, project_nr, pricegroup_nr) values (:K, :U, :P, :G)",
           {{"K", Key('6', 1)}, {"U", kViewer}, {"P", Key('E', 1)}, {"G", assigned.pricegroup_nr}});
    EXPECT_EQ(Outcome([&] { service->Delete(assigned); }), "plain: " + std::string(kPricegroupInUse)) << table;
  }
}

OV_INSTANTIATE_BACKENDS(PhrasesAndPricegroups);

}  // namespace phrases_and_pricegroups_test
