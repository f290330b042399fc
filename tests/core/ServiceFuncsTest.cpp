#include "common/vxFiles.h"
#include "common/vxSettings.h"
#include "server/core/vxServiceFuncs.h"
#include "server/core/OVErrors.h"
#include "server/core/OVParameters.h"
#include "tests/support/TempFolder.h"

using ovtest::ScopedEnv;
using ovtest::TempFolder;

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <set>

TEST(MinutesToTimeText, HoursAndDecimals) {
  struct Row {
    int minutes;
    bool decimal;
    int minD, maxD;
    const char* expected;
  };
  for (const Row& r : {Row{-75, false, 2, 2, "-1:15"}, Row{90, true, 2, 2, "1.50"}, Row{59, false, 2, 2, "0:59"},
                       Row{1500, false, 2, 2, "25:00"}, Row{0, false, 2, 2, "0:00"}, Row{20, true, 0, 2, "0.33"},
                       Row{60, true, 0, 2, "1"}, Row{-90, true, 1, 3, "-1.5"}, Row{45, true, 2, 4, "0.75"},
                       Row{INT32_MIN, false, 2, 2, "-35791394:08"}})
    EXPECT_EQ(MinutesToTimeText(r.minutes, r.decimal, r.minD, r.maxD), r.expected) << r.minutes;
  EXPECT_EQ(MinutesToTimeText(90, true, 2, 2, ','), "1,50");
}

TEST(DecimalsFormat, Patterns) {
  EXPECT_EQ(DecimalsFormat(2, 2), "0.00");
  EXPECT_EQ(DecimalsFormat(0, 2), "0.##");
  EXPECT_EQ(DecimalsFormat(3, 1), "0.000");
  EXPECT_EQ(DecimalsFormat(12, 20), "0.000000000########");  // nine zeros at most; 20 - 12 hashes
  EXPECT_EQ(FormatFloatPattern(0.125, "0.00"), "0.13");      // half away from zero
  EXPECT_EQ(FormatFloatPattern(-0.001, "0.00"), "0.00");
  // Past the integer path the separator and the optional places still apply.
  EXPECT_EQ(FormatFloatPattern(-1.5e17, "0.0#", ','), "-150000000000000000,0");
  EXPECT_EQ(MinutesToTimeText(INT64_C(1099511627776), true, 2, 9, ','), "18325193796,266666412");
}

TEST(Tokens, ExtractAndCount) {
  struct Row {
    int index;
    const char* text;
    char sep;
    const char* expected;
  };
  for (const Row& r : {Row{2, "a=b=c", '=', "b"}, Row{1, " 'x' ;y", ';', "x"}, Row{2, "a; \"b\" ", ';', "b"},
                       Row{0, "a;b", ';', "a"}, Row{3, "a;b", ';', ""}, Row{2, "a\r\nb", ';', ""},
                       Row{3, "a\r\nb", ';', "b"}, Row{2, "a;", ';', ""}, Row{1, "'", ';', "'"}})
    EXPECT_EQ(ExtractToken(r.index, r.text, r.sep), r.expected) << r.text << " #" << r.index;
  EXPECT_EQ(GetToken("a=b=c", 3, '='), "c");
  EXPECT_EQ(TokenCount("", ';'), 0);
  EXPECT_EQ(TokenCount("abc", ';'), 1);
  EXPECT_EQ(TokenCount("a;b;", ';'), 3);
  EXPECT_EQ(TokenCount("a\r\nb", ';'), 3);
}

TEST(TextHelpers, TrimPosShorten) {
  EXPECT_EQ(TrimSpaces("  a b \t "), "a b \t");
  EXPECT_EQ(PosFrom("b", "abcb", 0), 2);
  EXPECT_EQ(PosFrom("b", "abcb", 3), 4);
  EXPECT_EQ(PosFrom("b", "abcb", 9), 0);
  EXPECT_EQ(ShortenString("abcdefghijklmnopqrst", 10), "abcdefg...");
  EXPECT_EQ(ShortenString("short", 10), "short");
  EXPECT_EQ(ShortenString("äöüäöüäöüäöü", 5), "äö...");  // characters, never half of one
}

TEST(HexText, WritesAndReadsEveryCharacter) {
  // Codes up to 255 are one pair (their Latin-1 byte); higher ones the pairs of their UTF-8 bytes.
  struct Row {
    const char* text;
    const char* hex;
  };
  for (const Row& r : {
           Row{"", ""}, Row{"A", "41"}, Row{"Müller", "4DFC6C6C6572"}, Row{"Straße 1", "53747261DF652031"},
           Row{"\x7F\xC2\x80\xC3\xBF", "7F80FF"},  // the edges of one byte
           Row{"Ā", "C480"},                       // U+0100, the first character above 255
           Row{"€ 5", "E282AC2035"}, Row{"a\xF0\x9F\x98\x80z", "61F09F98807A"},  // four UTF-8 bytes
           Row{"\xF4\x8F\xBF\xBF", "F48FBFBF"},                                  // U+10FFFF, the last code point
       }) {
    EXPECT_EQ(StringToHex(r.text), r.hex) << r.text;
    EXPECT_EQ(HexToString(r.hex), r.text) << r.hex;
  }
  // Every Latin-1 character alone and behind "Ä", and a run of all of them, come back.
  std::string all;
  for (char32_t code = 1; code <= 0xFF; ++code) {
    const std::string one = Latin1ToUtf8(std::string(1, static_cast<char>(code)));
    EXPECT_EQ(HexToString(StringToHex(one)), one) << static_cast<unsigned>(code);
    if (code < 0x80 || code > 0xBF) {
      EXPECT_EQ(HexToString(StringToHex("Ä" + one)), "Ä" + one) << static_cast<unsigned>(code);
    }
    all += one;
  }
  EXPECT_EQ(HexToString(StringToHex(all + "€")), all + "€");
}

TEST(HexText, ReadsOddAndBrokenTexts) {
  struct Row {
    const char* hex;
    std::string text;
  };
  for (const Row& r : {
           Row{"414", std::string("A\x04")},                   // a lone last digit is a code of its own
           Row{"4", std::string("\x04")}, Row{"41G242", "A"},  // reading stops at a pair that is no hex
           Row{"41X", "A"},                                    // a lone last character that is no digit is dropped
           Row{"4d75", "Mu"},                                  // lower-case digits
           Row{"C3A9", "Ã©"},                                  // UTF-8 of a code up to 255 is never written: two codes
           Row{"C0AF", "À¯"},                                  // an overlong sequence is no character
           Row{"EDA080", "í\xC2\xA0\xC2\x80"},                 // nor a surrogate
           Row{"E282", "â\xC2\x82"},                           // nor a sequence cut short
       })
    EXPECT_EQ(HexToString(r.hex), r.text) << r.hex;
  // Bytes that are no UTF-8 are written as codes of their own rather than lost.
  EXPECT_EQ(StringToHex("a\xFF"
                        "b"),
            "61FF62");
  EXPECT_EQ(StringToHex("\xE2\x82"), "E282");
}

TEST(ReplaceAllIgnoreCase, RemovesAdjacentOccurrencesAndTerminates) {
  EXPECT_EQ(ReplaceAllIgnoreCase("xaay", "A", ""), "xy");
  EXPECT_EQ(ReplaceAllIgnoreCase("Report REPORT report", "report", "r"), "r r r");
  EXPECT_EQ(ReplaceAllIgnoreCase("aa", "a", "AA"), "AAAA");  // a replacement holding the pattern cannot loop
  EXPECT_EQ(ReplaceAllIgnoreCase("abc", "", "x"), "abc");
}

TEST(Numbers, IsNumericAndLighten) {
  EXPECT_TRUE(IsNumeric("12"));
  EXPECT_TRUE(IsNumeric("1.5"));
  EXPECT_TRUE(IsNumeric("1,5", ','));
  EXPECT_FALSE(IsNumeric("1,5"));
  EXPECT_FALSE(IsNumeric("x"));
  EXPECT_EQ(LightenColor(0xFF10F0FEu, 0x20), 0x30FFFFu);
}

// A key parameter has one form, for every call that names one: a braced GUID and nothing around it, taken in
// any case and given back upper case.
TEST(Guids, KeyParametersHaveOneForm) {
  const std::string key = "{36E04AB5-3127-4BEE-96D9-BD0B4F8289E2}";
  EXPECT_EQ(OVKeyOf("todo_nr", key), key);
  EXPECT_EQ(OVKeyOf("todo_nr", "{36e04ab5-3127-4bee-96d9-bd0b4f8289e2}"), key);
  EXPECT_EQ(OVRequireKeyParameter("todo_nr", "{36e04ab5-3127-4bee-96d9-bd0b4f8289e2}"), key);
  for (const std::string refused : {std::string("abc"), key + ";tail", key + ";", key + " ", " " + key,
                                    std::string("36E04AB531274BEE96D9BD0B4F8289E2"),
                                    std::string("{36E04AB5-3127-4BEE-96D9-BD0B4F8289EZ}"), std::string()}) {
    try {
      (void)OVKeyOf("todo_nr", refused);
      ADD_FAILURE() << "taken: \"" << refused << "\"";
    } catch (const EServiceInvalidParameter& e) {
      EXPECT_EQ(std::string(e.what()), "Parameter \"todo_nr\" is not valid. \"" + refused + "\"");
    }
  }
  try {
    (void)OVRequireKeyParameter("todo_nr", "");
    ADD_FAILURE() << "an empty key taken";
  } catch (const EServiceInvalidValue& e) {
    EXPECT_EQ(std::string(e.what()), "Parameter \"todo_nr\" missing.");
  }
}

TEST(Guids, FilledGuids) {
  EXPECT_EQ(MakeFilledGuid(0), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(MakeFilledGuid(1), "{11111111-1111-1111-1111-111111111111}");
}

TEST(MatchesWildcard, MasksAsTheFileCleanUpUsesThem) {
  struct Row {
    const char* name;
    const char* mask;
    bool expected;
  };
  for (const Row& r : {Row{"report123.pdf", "report*.pdf", true}, Row{"REPORT1.PDF", "report*.pdf", true},
                       Row{"report1.pdfx", "report*.pdf", false}, Row{"README", "*.*", true}, Row{"README", "*", true},
                       Row{"a.txt", "", false}, Row{"abc", "a?c", true}, Row{"ac", "a?c", false},
                       Row{"abcde", "ab*.*", true}, Row{"", "*", true}, Row{"x", "", false},
                       Row{"Ärger.txt", "ä*", true}, Row{"aXbXc", "a*b*c", true}, Row{"aXbXd", "a*b*c", false}})
    EXPECT_EQ(MatchesWildcard(r.name, r.mask), r.expected) << r.name << " ~ " << r.mask;
}

TEST(MatchesWildcard, PathologicalMasksFinishQuickly) {
  const std::string name(20000, 'a');
  const std::string mask = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(MatchesWildcard(name, mask));
  // Generous bound: a backtracking matcher takes hours here, the linear one milliseconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

class FileCleanUp : public ::testing::Test {
 protected:
  TempFolder temp;
  ScopedEnv config{"XDG_CONFIG_HOME", temp / "config"};
  std::string folder = temp / "program";
  void SetUp() override {
    std::filesystem::create_directories(folder);
    // The plain log goes where the per-user setting says.
    WriteRegUserParam("Configuration", "Logfilepath", TVariant(temp / "logs"));
  }
  void MakeFile(const std::string& name, int ageDays) {
    std::string path = folder + "/" + name;
    TempFolder::WriteFile(path, "x");
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - static_cast<time_t>(ageDays) * 86400 - 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(folder + "/" + name); }
};

TEST_F(FileCleanUp, DeletesOldMatchingFilesOnlyAndLogsThem) {
  MakeFile("report1.pdf", 3);
  MakeFile("REPORT2.PDF", 3);
  MakeFile("report3.pdf", 0);  // written today: too young for a minimum age of 1 day
  MakeFile("other.pdf", 3);
  MakeFile("report4.pdf", 3);
  std::filesystem::create_directory(folder + "/report5.pdf");  // folders are never deleted
  EXPECT_EQ(DeleteFilesByMask(folder, "report*.pdf", 1, "*4.pdf"), 2);
  EXPECT_FALSE(Exists("report1.pdf"));
  EXPECT_FALSE(Exists("REPORT2.PDF"));
  EXPECT_TRUE(Exists("report3.pdf"));
  EXPECT_TRUE(Exists("other.pdf"));
  EXPECT_TRUE(Exists("report4.pdf"));
  EXPECT_TRUE(Exists("report5.pdf"));
  std::string log = TempFolder::ReadFile(temp.Path() + "/logs/" + ModuleName() + ".log");
  EXPECT_NE(log.find("  Lösche Datei: " + folder + "/report1.pdf\n\n"), std::string::npos) << log;

  EXPECT_EQ(DeleteFilesByMask(folder, "report*.pdf", 0, ""), 2);  // no minimum age
  EXPECT_EQ(DeleteFilesByMask("", "*", 0, ""), 0);
  EXPECT_EQ(DeleteFilesByMask(temp / "missing", "*", 0, ""), 0);
}

TEST_F(FileCleanUp, CountsOnlyFilesReallyDeleted) {
  MakeFile("report1.pdf", 3);
  ::chmod(folder.c_str(), 0500);
  bool enforced = IsFolderNotWritable(folder);
  int deleted = DeleteFilesByMask(folder, "*.pdf", 0, "");
  ::chmod(folder.c_str(), 0700);
  if (!enforced) GTEST_SKIP() << "running with rights that ignore folder modes";
  EXPECT_EQ(deleted, 0);
}

TEST(TempFiles, UniqueExclusiveAndNeverThroughALink) {
  TempFolder temp;
  ScopedEnv tmp("TMPDIR", temp.Path());
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    std::string name = GetTempFileNameExt(".pdf", "report", false);
    ASSERT_EQ(name.rfind(temp.Path() + "/report", 0), 0u) << name;
    ASSERT_EQ(name.substr(name.size() - 4), ".pdf");
    ASSERT_TRUE(std::filesystem::is_regular_file(name));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1000u);
  // The file itself is created (O_EXCL, mode 0600): a name taken by a planted file or link is never reused.
  std::string name = CreateUniqueFile(temp.Path(), "csv", "x", true);
  struct stat st {};
  ASSERT_EQ(::lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(name.substr(name.size() - 4), ".csv");
  DeleteTempFiles();
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_THROW(CreateUniqueFile(temp.Path(), "/../x", "r", false), std::invalid_argument);
  EXPECT_THROW(CreateUniqueFile(temp / "missing", ".pdf", "r", false), std::system_error);
}

TEST(FilesAndVersions, SizesFoldersAndVersionTexts) {
  TempFolder temp;
  TempFolder::WriteFile(temp / "f", "12345");
  EXPECT_EQ(GetFileSize64(temp / "f"), 5);
  EXPECT_EQ(GetFileSize64(temp / "missing"), -1);
  EXPECT_EQ(GetFileSize64(temp.Path()), -1);
  EXPECT_TRUE(IsPathDriveValid(temp.Path()));
  EXPECT_FALSE(IsPathDriveValid(temp / "f"));
  EXPECT_EQ(GetVersionNumberText(temp / "missing", false), "");
  int ma, mi, re, bu;
  ParseVersionNumbers(OV_VERSION_TEXT, ma, mi, re, bu);
  EXPECT_EQ(GetVersionNumberText("", false),
            std::to_string(ma) + "." + std::to_string(mi) + "." + std::to_string(re) + "." + std::to_string(bu));
  EXPECT_EQ(GetVersionNumberText("", true), std::to_string(ma) + "." + std::to_string(mi));
}

TEST(LocalIPAddress, OnlyUpNonLoopbackIPv4) {
  std::vector<std::string> addresses = LocalIPv4Addresses();
  for (const std::string& a : addresses) {
    in_addr parsed{};
    EXPECT_EQ(::inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
    EXPECT_NE(a.rfind("127.", 0), 0u) << a;
  }
  std::string first = GetLocalIPAddress(false);
  EXPECT_EQ(first, addresses.empty() ? "" : addresses.front());
  std::string all = GetLocalIPAddress(true);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), addresses.empty() ? 0 : static_cast<long>(addresses.size()) - 1);
}
