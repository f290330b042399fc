// Shared enumerations, session values, GUIDs, passwords, URL-decoded texts and captions.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/web/WebContext.h"
#include "server/core/OVDateTime.h"
#include "server/core/OVFuncs.h"
#include "server/core/OVIncludes.h"

namespace {

// ---------------------------------------------------------------- enumerations

// The numbers are a contract with clients, tokens, settings and stored data.
static_assert(opmJson == 0 && opmPDF == 1 && opmXLSX == 2 && opmODS == 3 && opmXLS == 4 && opmCSV == 5);
static_assert(etExcelXML == 0 && etODS == 1 && etCSV == 2 && etExcel97 == 3);
static_assert(ovfdDateAll == 0 && ovfdDateToday == 1 && ovfdDateYesterday == 2 && ovfdDateThisWeek == 3 &&
              ovfdDateLastWeek == 4 && ovfdDateThisMonth == 5 && ovfdDateLastMonth == 6 && ovfdDateThisYear == 7 &&
              ovfdDateLastYear == 8 && ovfdDateUserdefined == 9 && ovfdDateThisQuarter == 10 &&
              ovfdDateLastQuarter == 11 && ovfdDateLast3Days == 12 && ovfdDateLast7Days == 13 &&
              ovfdDateLast14Days == 14 && ovfdDateLast21Days == 15 && ovfdDateLast30Days == 16);
static_assert(ovvmOwn == 0 && ovvmWorkgroup == 1 && ovvmAll == 2 && ovvmInChargeOfProject == 3 &&
              ovvmInChargeOfWorkgroup == 4 && ovvmNotInitialized == 5);
static_assert(ovwmOff == 0 && ovwmMultiWorkgroup == 1 && ovwmSingleworkgroup == 2);
static_assert(ovexpDays == 0 && ovexpHours == 1 && ovexpMinutes == 2);
static_assert(ovsmProject == 0 && ovsmTask == 1 && ovsmMainProject == 2 && ovsmClient == 3 && ovsmActivity == 4 &&
              ovsmPricegroup == 5 && ovsmUser == 6 && ovsmProjecttype == 7 && ovsmDay == 8 && ovsmWeek == 9 &&
              ovsmMonth == 10 && ovsmYear == 11);
static_assert(sizeof(TOVOutputMode) == 1 && sizeof(TOVDaterangeFilter) == 1 && sizeof(TOVVisibilityMode) == 1);

TEST(Enumerations, OrdinalsFromOutsideAreRangeChecked) {
  struct Case {
    long long ordinal;
    TOVOutputMode expected;
  };
  for (const Case& c : std::vector<Case>{{-1, opmJson},
                                         {0, opmJson},
                                         {1, opmPDF},
                                         {4, opmXLS},
                                         {5, opmCSV},
                                         {6, opmJson},
                                         {9, opmJson},
                                         {256, opmJson},
                                         {261, opmJson}})
    EXPECT_EQ(OVEnumFromInt(c.ordinal, opmJson), c.expected) << c.ordinal;
  EXPECT_EQ(OVEnumFromInt(16, ovfdDateAll), ovfdDateLast30Days);
  EXPECT_EQ(OVEnumFromInt(17, ovfdDateAll), ovfdDateAll);
  EXPECT_EQ(OVEnumFromInt(40, ovfdDateUserdefined), ovfdDateUserdefined);
  EXPECT_EQ(OVEnumFromInt(-1, ovvmOwn), ovvmOwn);
  EXPECT_EQ(OVEnumFromInt(5, ovvmOwn), ovvmNotInitialized);
  EXPECT_EQ(OVEnumFromInt(6, ovvmOwn), ovvmOwn);
  EXPECT_EQ(OVEnumFromInt(256 + 1, ovwmOff), ovwmOff);  // no wrap through a byte
  EXPECT_EQ(OVEnumFromInt(2, ovexpDays), ovexpMinutes);
  EXPECT_EQ(OVEnumFromInt(3, etExcelXML), etExcel97);
  EXPECT_EQ(OVEnumFromInt(4, etExcelXML), etExcelXML);
}

// ---------------------------------------------------------------- session values

using platform::web::WebContext;
using platform::web::WebSession;
using Values = std::map<std::string, std::string>;

// A request context as the login leaves it: the token's custom data and, optionally, a web session.
std::unique_ptr<WebContext> MakeContext(const Values& customData, const Values& session, bool withSession = true) {
  auto context = std::make_unique<WebContext>();
  context->loggedUser().userName = customData.empty() ? "" : "demo";
  context->loggedUser().customData = customData;
  if (withSession) {
    auto s = std::make_shared<WebSession>("session-1");
    for (const auto& [key, value] : session) s->set(key, value);
    context->setSession(s);
  }
  return context;
}

const std::string kUser = "{8A1F5C22-0B4D-4E39-9C1A-2F6B7D8E9A01}";
const std::string kOtherUser = "{5B2E6D33-1C5E-4F4A-8D2B-3A7C8E9FAB12}";
const std::string kWorkgroup = "{0C3F7E44-2D6F-405B-9E3C-4B8D9FA0BC23}";
const std::string kMarker(kOVEmptyGuid);

TEST(SessionValues, UserNrFromTokenThenSessionThenMarker) {
  struct Case {
    const char* name;
    Values customData;
    Values session;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"token wins", {{"ovuser_nr", kUser}}, {{"ovuser_nr", kOtherUser}}, kUser},
      {"empty token value falls to session", {{"ovuser_nr", ""}}, {{"ovuser_nr", kOtherUser}}, kOtherUser},
      {"no custom data: session", {}, {{"ovuser_nr", kOtherUser}}, kOtherUser},
      {"nothing: marker", {}, {}, kMarker},
      {"empty everywhere: marker", {{"ovuser_nr", ""}}, {{"ovuser_nr", ""}}, kMarker},
  };
  for (const Case& c : cases) EXPECT_EQ(OVGetUserNr(MakeContext(c.customData, c.session).get()), c.expected) << c.name;
  EXPECT_EQ(OVGetUserNr(nullptr), kMarker);
  EXPECT_EQ(OVGetUserNr(MakeContext({}, {}, false).get()), kMarker);
  // Custom data without the key comes from a token our login did not make: an error, not the marker.
  EXPECT_THROW(OVGetUserNr(MakeContext({{"ovusername", "demo"}}, {{"ovuser_nr", kUser}}).get()), std::runtime_error);
}

TEST(SessionValues, WorkgroupModeAndMainWorkgroup) {
  struct Case {
    const char* name;
    Values customData;
    Values session;
    int mode;
    std::string mainWorkgroup;
  };
  const std::vector<Case> cases = {
      {"single workgroup", {{"ovworkgroupmode", "2"}, {"ovmainworkgroup_nr", kWorkgroup}}, {}, 2, kWorkgroup},
      {"mode 0 hides the main workgroup",
       {{"ovworkgroupmode", "0"}, {"ovmainworkgroup_nr", kWorkgroup}},
       {},
       0,
       kMarker},
      {"mode missing in token: session",
       {{"ovmainworkgroup_nr", kWorkgroup}},
       {{"ovworkgroupmode", "1"}},
       1,
       kWorkgroup},
      {"main workgroup from session", {{"ovworkgroupmode", "1"}}, {{"ovmainworkgroup_nr", kWorkgroup}}, 1, kWorkgroup},
      {"no number counts as 0", {{"ovworkgroupmode", "abc"}, {"ovmainworkgroup_nr", kWorkgroup}}, {}, 0, kMarker},
      {"nothing anywhere", {}, {}, 0, kMarker},
      {"mode set, no workgroup", {{"ovworkgroupmode", "2"}}, {}, 2, kMarker},
  };
  for (const Case& c : cases) {
    const auto context = MakeContext(c.customData, c.session);
    EXPECT_EQ(OVGetWorkgroupMode(context.get()), c.mode) << c.name;
    EXPECT_EQ(OVGetMainWorkgroupNr(context.get()), c.mainWorkgroup) << c.name;
  }
  EXPECT_EQ(OVGetWorkgroupMode(nullptr), 0);
  EXPECT_EQ(OVGetMainWorkgroupNr(nullptr), kMarker);
}

TEST(SessionValues, SecurityLevelAndAdmin) {
  struct Case {
    const char* name;
    Values customData;
    Values session;
    int level;
  };
  const std::vector<Case> levels = {
      {"token", {{"ovsecuritylevel", "3"}}, {{"ovsecuritylevel", "9"}}, 3},
      {"no custom data: session", {}, {{"ovsecuritylevel", "9"}}, 9},
      {"blanks around", {{"ovsecuritylevel", " 4 "}}, {}, 4},
      {"nothing", {}, {}, 0},
  };
  for (const Case& c : levels)
    EXPECT_EQ(OVGetSecurityLevel(MakeContext(c.customData, c.session).get()), c.level) << c.name;
  EXPECT_EQ(OVGetSecurityLevel(nullptr), 0);
  EXPECT_THROW(OVGetSecurityLevel(MakeContext({{"ovsecuritylevel", "abc"}}, {}).get()), EOVConvertError);
  EXPECT_THROW(OVGetSecurityLevel(MakeContext({}, {{"ovsecuritylevel", "3x"}}).get()), EOVConvertError);

  struct AdminCase {
    const char* value;
    bool expected;
  };
  for (const AdminCase& c : std::vector<AdminCase>{
           {"1", true}, {"0", false}, {"true", true}, {"False", false}, {"TRUE", true}, {"-1", true}})
    EXPECT_EQ(OVIsAdmin(MakeContext({{"ovisadmin", c.value}}, {}).get()), c.expected) << c.value;
  EXPECT_FALSE(OVIsAdmin(nullptr));
  EXPECT_FALSE(OVIsAdmin(MakeContext({}, {{"ovisadmin", "1"}}).get()));  // the session never makes an admin
  EXPECT_THROW(OVIsAdmin(MakeContext({{"ovisadmin", "yes please"}}, {}).get()), EOVConvertError);
  EXPECT_THROW(OVIsAdmin(MakeContext({{"ovuser_nr", kUser}}, {}).get()), std::runtime_error);
}

// ---------------------------------------------------------------- GUIDs

TEST(Guids, EmptyMarkerAndSetTests) {
  EXPECT_EQ(OVEmptyGuid(1), "{11111111-1111-1111-1111-111111111111}");
  EXPECT_EQ(OVEmptyGuid(), kMarker);
  EXPECT_EQ(OVEmptyGuid(0), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(OVEmptyGuid(7), "{77777777-7777-7777-7777-777777777777}");

  struct Case {
    std::string text;
    bool set;
  };
  const std::vector<Case> cases = {
      {"{11111111-1111-1111-1111-111111111111}", false}, {"", false}, {kUser, true},
      {"{8a1f5c22-0b4d-4e39-9c1a-2f6b7d8e9a01}", true},  // lower case is a key as well
      {"11111111-1111-1111-1111-111111111111", true},    // the marker only counts in its stored form
      {"{00000000-0000-0000-0000-000000000000}", true},  {" ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OVIsGuidSet(c.text), c.set) << "'" << c.text << "'";
    EXPECT_EQ(OVIsGuidEmpty(c.text), !c.set) << "'" << c.text << "'";
  }
}

TEST(Guids, NewGuidsAreBracedUpperCaseVersion4AndUnique) {
  // {XXXXXXXX-XXXX-4XXX-[89AB]XXX-XXXXXXXXXXXX} with upper-case hexadecimal digits.
  auto hasShape = [](const std::string& g) {
    if (g.size() != 38 || g.front() != '{' || g.back() != '}' || g[15] != '4') return false;
    if (g[20] != '8' && g[20] != '9' && g[20] != 'A' && g[20] != 'B') return false;
    for (std::size_t i = 1; i < 37; ++i) {
      const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
      const char c = g[i];
      if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string guid = OVNewGuid();
    ASSERT_EQ(guid.size(), 38u);
    ASSERT_TRUE(hasShape(guid)) << guid;
    ASSERT_TRUE(OVIsGuidSet(guid));
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// ---------------------------------------------------------------- passwords

class Passwords : public ::testing::Test {
 protected:
  // bcrypt cost 4 keeps the tests fast; production never goes below 11.
  static void SetUpTestSuite() { OVAllowLowBcryptCostForTests(4); }
};

TEST_F(Passwords, BcryptHashesVerifyAndHaveTheStoredForm) {
  const std::string hash = OVHashPassword("geheim", kUser);
  EXPECT_EQ(hash.substr(0, 7), "$2a$04$");
  EXPECT_TRUE(OVIsBcryptHash(hash));
  EXPECT_EQ(OVHashPasswordBcrypt("geheim", kUser).substr(0, 4), "$2a$");
  EXPECT_NE(OVHashPassword("geheim", kUser), hash);  // a fresh random salt each time

  struct Case {
    const char* name;
    std::string password;
    std::string salt;
    bool ok;
  };
  std::string lowerSalt = kUser;
  for (char& c : lowerSalt) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<Case> cases = {
      {"same password", "geheim", kUser, true},   {"salt in lower case", "geheim", lowerSalt, true},
      {"wrong password", "Geheim", kUser, false}, {"other salt", "geheim", kOtherUser, false},
      {"empty password", "", kUser, false},       {"password with NUL", std::string("geheim\0x", 8), kUser, false},
  };
  for (const Case& c : cases) EXPECT_EQ(OVCheckPassword(c.password, hash, c.salt), c.ok) << c.name;
  EXPECT_TRUE(OVCheckPasswordBcrypt("geheim", hash, kUser));
  EXPECT_FALSE(OVCheckPasswordBcrypt("geheim", "not a hash", kUser));
  EXPECT_THROW(OVHashPassword(std::string("a\0b", 3), kUser), std::invalid_argument);

  // Non-ASCII passwords hash their UTF-8 bytes.
  const std::string umlauts = OVHashPassword("Grüße", "");
  EXPECT_TRUE(OVCheckPassword("Grüße", umlauts, ""));
  EXPECT_FALSE(OVCheckPassword("Grusse", umlauts, ""));
}

TEST_F(Passwords, HashesOfAnotherBcryptImplementationVerify) {
  // htpasswd (Apache's own bcrypt) writes "$2y$"; the salted text goes in exactly as the login builds it.
  const std::string salted = kUser + "pass word" + kUser;
  const std::string command = "htpasswd -nbB -C 5 user '" + salted + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 256> buffer{};
  std::string output;
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  ASSERT_EQ(pclose(pipe), 0) << "htpasswd (apache2-utils) is needed by this test";
  const std::string hash = output.substr(output.find(':') + 1, 60);
  ASSERT_EQ(hash.substr(0, 7), "$2y$05$") << output;
  EXPECT_TRUE(OVIsBcryptHash(hash));
  EXPECT_TRUE(OVCheckPassword("pass word", hash, kUser));
  EXPECT_FALSE(OVCheckPassword("pass words", hash, kUser));
  // The same hash in the "$2a$" and "$2b$" spellings (identical algorithm for these inputs) verifies as well.
  EXPECT_TRUE(OVCheckPassword("pass word", "$2a$" + hash.substr(4), kUser));
  EXPECT_TRUE(OVCheckPassword("pass word", "$2b$" + hash.substr(4), kUser));
}

TEST_F(Passwords, ProductionCostNeverBelowEleven) {
  EXPECT_EQ(OVBcryptMinimumCost(), 4);  // lowered by this test suite
  OVSetBcryptCost(2);
  EXPECT_EQ(OVBcryptCost(), 4);
  OVSetBcryptCost(40);
  EXPECT_EQ(OVBcryptCost(), 31);
  OVAllowLowBcryptCostForTests(20);  // cannot raise the production floor either
  EXPECT_EQ(OVBcryptMinimumCost(), 11);
  OVSetBcryptCost(5);
  EXPECT_EQ(OVBcryptCost(), 11);
  OVAllowLowBcryptCostForTests(4);
  EXPECT_EQ(OVBcryptCost(), 4);
}

TEST_F(Passwords, LegacyMd5Values) {
  // Reference digests from md5sum over the salted text (UPPER(salt) + password + UPPER(salt)).
  auto md5sum = [](const std::string& text) {
    const std::string command = "printf '%s' '" + text + "' | md5sum";
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 128> buffer{};
    std::string output;
    while (pipe != nullptr && fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    if (pipe != nullptr) pclose(pipe);
    return output.substr(0, 32);
  };
  const std::string stored = md5sum(kUser + "geheim" + kUser);
  ASSERT_EQ(stored.size(), 32u);
  EXPECT_EQ(OVHashPasswordMD5("geheim", kUser), stored);
  EXPECT_EQ(OVHashPasswordMD5("geheim", ""), "e8636ea013e682faf61f56ce1cb1ab5c");  // MD5 of "geheim"

  struct Case {
    const char* name;
    std::string password;
    std::string storedValue;
    bool ok;
  };
  std::string upperStored = stored;
  for (char& c : upperStored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<Case> cases = {
      {"right password", "geheim", stored, true},
      {"wrong password", "geheim!", stored, false},
      {"empty password, empty stored value", "", "", false},
      {"digest in upper case is no exact match", "geheim", upperStored, false},
      {"60 characters that are no bcrypt hash", "geheim", "$2a$10$" + std::string(52, 'x') + "!", false},
      {"stored value with a trailing blank", "geheim", stored + " ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OVCheckPassword(c.password, c.storedValue, kUser), c.ok) << c.name;
  EXPECT_TRUE(OVCheckPasswordMD5("geheim", stored, kUser));
}

TEST(PasswordForms, BcryptPattern) {
  const std::string body53(53, 'a');
  struct Case {
    std::string text;
    bool bcrypt;
  };
  const std::vector<Case> cases = {
      {"$2a$10$" + body53, true},
      {"$2b$10$" + body53, true},
      {"$2y$10$" + body53, true},
      {"$2x$10$" + body53, false},
      {"$2a$1$" + body53 + "a", false},  // one digit of cost leaves 54, not 53
      {"$2a$100$" + body53.substr(1), false},
      {"$2a$10$" + body53.substr(1) + "!", false},
      {"$2a$10$" + body53 + "a", false},
      {"$2a$10$" + body53.substr(1), false},
      {"", false},
      {"$1$10$" + body53 + "a", false},
      {"$2a$1a$" + body53, false},
  };
  for (const Case& c : cases) EXPECT_EQ(OVIsBcryptHash(c.text), c.bcrypt) << c.text;
}

// ---------------------------------------------------------------- texts and captions

TEST(Texts, DecodeUrlTextAndLineBreaks) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"Hello%20World", "Hello World"},
      {"a+b", "a b"},
      {"1%2B1", "1+1"},
      {"line1%0Aline2", "line1\r\nline2"},
      {"line1%0D%0Aline2", "line1\r\nline2"},
      {"line1\nline2\r\nline3", "line1\r\nline2\r\nline3"},
      {"lone%0Dcr", "lone\rcr"},
      {"%0A%0A", "\r\n\r\n"},
      {"Gr%C3%BC%C3%9Fe", "Grüße"},
      {"Grüße", "Grüße"},
      {"50%", "50%"},
      {"50% off", "50% off"},
      {"%zz%4", "%zz%4"},
      {"%E4", "\xEF\xBF\xBD"},                                // a Latin-1 byte is no UTF-8
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong form of "/"
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OVDecodeURLText(c.text), c.expected) << c.text;
  EXPECT_EQ(OVDecodeURLText("a%00b"), std::string("a\0b", 3));
}

TEST(Texts, GermanCaptions) {
  struct Case {
    int value;
    bool withZero;
    const char* task;
    const char* project;
  };
  const std::vector<Case> states = {
      {0, true, "Nicht begonnen", "Aktiv"},
      {0, false, "", ""},
      {1, false, "Wird geprüft", "Pausiert"},
      {2, false, "In Bearbeitung", "Abgebrochen"},
      {3, false, "Zurückgestellt", "Abgeschlossen"},
      {4, false, "Warte auf Rückmeldung", "Inaktiv"},
      {5, false, "Zurückgewiesen", "Abgerechnet"},
      {6, false, "Erledigt", "Freigegeben"},
      {7, false, "Testen", ""},
      {8, false, "Test nicht bestanden", ""},
      {9, false, "Test bestanden", ""},
      {10, false, "Problem", ""},
      {11, false, "Kann begonnen werden", ""},
      {12, false, "", ""},
      {20, true, "Läuft", ""},
      {-1, true, "", ""},
  };
  for (const Case& c : states) {
    EXPECT_EQ(OVGetTaskstateText(c.value, c.withZero), c.task) << c.value << " " << c.withZero;
    EXPECT_EQ(OVGetProjectstateText(c.value, c.withZero), c.project) << c.value << " " << c.withZero;
  }
  const std::vector<std::pair<int, const char*>> accountModes = {
      {0, "Nicht verrechnen"}, {1, "Nur interne Kalkulation"}, {2, "Verrechnen"}, {3, ""}, {-1, ""}};
  for (auto [value, caption] : accountModes) EXPECT_EQ(OVGetAccountmodetext(value), caption) << value;
  const std::vector<std::pair<int, const char*>> timestampStates = {
      {0, "Verrechnen"}, {1, "Nicht verrechnen"}, {2, "Bereits verrechnet"}, {3, ""}};
  for (auto [value, caption] : timestampStates) EXPECT_EQ(OVGetTimestampStateText(value), caption) << value;
}

TEST(Texts, ServiceExceptionCarriesItsMessage) {
  try {
    throw EServiceException("Client not found");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Client not found");
  }
}

}  // namespace
