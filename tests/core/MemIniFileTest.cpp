#include "common/vxReportError.h"
#include "server/core/vxMemIniFile.h"

#include <gtest/gtest.h>

TEST(TvxMemIniFile, TextRoundTrip) {
  TvxMemIniFile ini("");
  ini.SetText("");
  EXPECT_EQ(ini.Text(), "");
  ini.WriteUserParam("Allgemein", "Name", TVariant("Wert"));
  EXPECT_EQ(ini.Text(), "[Allgemein]\nName=Wert\n");
  TvxMemIniFile copy;
  copy.SetText(ini.Text());
  EXPECT_EQ(copy.ReadUserParam("allgemein", "name", TVariant("")).AsString(), "Wert");
}

TEST(TvxMemIniFile, TypedReadsFollowTheDefault) {
  TvxMemIniFile ini;
  ini.SetText(
      "[s]\ni=42\nbad=abc\nf1=1,5\nf2=1.5\nb2=2\nb0=0\nbt=true\n"
      "d1=2026-03-01 13:05:09\nd2=01.03.2026 13:05:09\nd3=01.03.2026\ndx=gestern\nh=$10\n");
  struct Row {
    const char* key;
    TVariant fallback;
    std::string expected;
  };
  const Row rows[] = {
      {"i", TVariant(0), "42"},
      {"bad", TVariant(7), "7"},  // no integer: the default
      {"h", TVariant(0), "16"},
      {"f1", TVariant(0.0), "1.5"},
      {"f2", TVariant(0.0), "1.5"},
      {"bad", TVariant(9.0), "0"},  // no number: 0
      {"f1", TVariant::OfFloat(varCurrency, 0), "1.5"},
      {"b2", TVariant(false), "1"},
      {"b0", TVariant(true), "0"},
      {"bt", TVariant(false), "0"},  // "true" is no integer: the default
      {"d1", TVariant::OfDate(0), "2026-03-01 13:05:09"},
      {"d2", TVariant::OfDate(0), "2026-03-01 13:05:09"},
      {"d3", TVariant::OfDate(0), "2026-03-01 00:00:00"},
      {"dx", TVariant::OfDate(EncodeDateTime(2000, 1, 1)), "2000-01-01 00:00:00"},
      {"missing", TVariant("d"), "d"},
  };
  for (const Row& r : rows) {
    TVariant v = ini.ReadUserParam("S", r.key, r.fallback);
    EXPECT_EQ(v.VarType(), r.fallback.VarType()) << r.key;
    EXPECT_EQ(v.AsString(), r.expected) << r.key;
  }
}

TEST(TvxMemIniFile, WritesThenReadsEveryType) {
  TvxMemIniFile ini;
  const TVariant values[] = {TVariant(-3),
                             TVariant::OfInteger(varInt64, 1LL << 40),
                             TVariant(2.25),
                             TVariant::OfFloat(varCurrency, 12.5),
                             TVariant(true),
                             TVariant("Text mit = und ;"),
                             TVariant::OfDate(EncodeDateTime(2024, 2, 29, 23, 59, 58))};
  int n = 0;
  for (const TVariant& v : values) {
    std::string key = "k" + std::to_string(n++);
    ini.WriteUserParam("s", key, v);
    EXPECT_EQ(ini.ReadUserParam("s", key, v).AsString(), v.AsString()) << key;
  }
  ini.WriteUserParam("s", "k0", TVariant(5));
  EXPECT_EQ(ini.ReadSectionValues("s").front(), "k1=1099511627776");  // a write deletes the key first
  EXPECT_THROW(ini.WriteUserParam("s", "k0", TVariant("a\r\nb=c")), EIniFileError);
  EXPECT_EQ(ini.ReadUserParam("s", "k0", TVariant(0)).AsInteger(), 5);  // a refused value keeps the old one
}

TEST(TvxMemIniFile, UnsupportedTypesGoThroughTheReportingHook) {
  std::vector<std::string> reported;
  TReportErrorHook previous = SetReportErrorHook([&](const std::string& text) { reported.push_back(text); });
  TvxMemIniFile ini;
  ini.SetText("[s]\nole=x\n");
  EXPECT_EQ(ini.ReadUserParam("s", "ole", TVariant::OfString(varOleStr, "d")).AsString(), "d");
  ini.WriteUserParam("s", "ole", TVariant::OfString(varOleStr, "y"));
  EXPECT_FALSE(ini.ValueExists("s", "ole"));  // the key is gone
  SetReportErrorHook(previous);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], "ReadUserParams: Feld \"ole\" - Datentyp 8 wird nicht unterstützt!");
  EXPECT_EQ(reported[1], "WriteUserParams: Feld \"ole\" - Datentyp 8 wird nicht unterstützt!");
}

TEST(TvxMemIniFile, SectionsAndKeys) {
  TvxMemIniFile ini;
  ini.SetText("[a]\nx=1\n[b]\ny=2\n");
  std::vector<std::string> sections;
  ini.ReadSectionsUserParam(sections);
  EXPECT_EQ(sections, (std::vector<std::string>{"a", "b"}));
  ini.DeleteKeyUserParam("B", "Y");
  ini.ClearSectionUserParam("A");
  EXPECT_EQ(ini.Text(), "[b]\n");
}

class MostRecentLists : public ::testing::Test {
 protected:
  TvxMemIniFile ini;
  std::vector<std::string> Read(int max, bool noDuplicates = true) {
    std::vector<std::string> values;
    ini.ReadSectionValuesListUserParam("mru", values, max, noDuplicates);
    return values;
  }
};

TEST_F(MostRecentLists, ReadsAtMostMaxValuesAndDropsRepeats) {
  ini.SetText("[mru]\n1=a\n2=b\n3=a\n4=c\n5=d\n");
  EXPECT_EQ(Read(3, false), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(Read(3, true), (std::vector<std::string>{"a", "b"}));  // fewer than max: taken first, then de-duplicated
  EXPECT_EQ(Read(10, true), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(Read(0).empty());
}

TEST_F(MostRecentLists, AddPutsNewValuesFirstAndKeepsExistingOnes) {
  ini.WriteSectionValuesListUserParam("mru", {"a", "b", "c", "d"}, 3);
  EXPECT_EQ(ini.Text(), "[mru]\n1=a\n2=b\n3=c\n");
  ini.AddSectionValuesListUserParam("mru", "n", 3);
  EXPECT_EQ(Read(3), (std::vector<std::string>{"n", "a", "b"}));
  const std::string before = ini.Text();
  ini.AddSectionValuesListUserParam("mru", "a", 3);
  EXPECT_EQ(ini.Text(), before);
  ini.AddSectionValuesListUserParam("mru", "A", 3);  // case-sensitive
  EXPECT_EQ(Read(3), (std::vector<std::string>{"A", "n", "a"}));
}

TEST_F(MostRecentLists, ValuesWithEqualsSignsAndQuotesAreCutAsStored) {
  ini.WriteSectionValuesListUserParam("mru", {"a=b=c", "  'quoted'  "}, 5);
  EXPECT_EQ(Read(5), (std::vector<std::string>{"a", "quoted"}));
}
