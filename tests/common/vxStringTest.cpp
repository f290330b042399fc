#include "common/vxString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "platform/base/Text.h"

TEST(IntToStrPadded, PadsAfterTheSign) {
  struct Row {
    std::int64_t value;
    int width;
    const char* expected;
  };
  for (const Row& r : {Row{7, 3, "007"}, Row{-5, 3, "-05"}, Row{1234, 3, "1234"}, Row{0, 0, "0"},
                       Row{INT64_MIN, 1, "-9223372036854775808"}})
    EXPECT_EQ(IntToStrPadded(r.value, r.width), r.expected) << r.value;
}

TEST(ReplaceIgnoreCase, ResumesOnTheLastInsertedCharacter) {
  struct Row {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  };
  for (const Row& r : {
           Row{"aaaa", "aa", "a", "aaa"},  // the match inside the replacement ends the replacing
           Row{"abab", "AB", "x", "xx"},
           Row{"xaay", "a", "", "xy"},                         // adjacent occurrences are all removed
           Row{"aab", "a", "", "b"},                           // also at the very start
           Row{"a", "a", "aa", "aa"},                          // a replacement holding the pattern ends
           Row{"Größe GRÖSSE", "größe", "Maß", "Maß GRÖSSE"},  // Latin-1 letters fold, "ß" does not
           Row{"ÄRGER ärger", "ärger", "x", "x x"},
           Row{"text", "", "x", "text"},
       })
    EXPECT_EQ(ReplaceIgnoreCase(r.text, r.pattern, r.replacement), r.expected) << r.text << " / " << r.pattern;
}

TEST(ReplaceExact, ReplacesEveryOccurrenceOnce) {
  EXPECT_EQ(ReplaceExact("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(ReplaceExact("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceExact("Abc", "a", "x"), "Abc");
}

TEST(RemoveChars, RemovesEveryListedCharacter) {
  EXPECT_EQ(RemoveChars("{}-", "{1234-5678}"), "12345678");
  EXPECT_EQ(RemoveChars("ä", "Bär"), "Br");  // whole UTF-8 characters, not bytes
}

TEST(GUIDStrings, NormalizeAndClean) {
  const std::string braced = "{0864BEB0-FEDA-40E1-879A-E613059787AD}";
  EXPECT_EQ(NormalizeGUIDString("0864BEB0FEDA40E1879AE613059787AD"), braced);
  EXPECT_EQ(NormalizeGUIDString("0864BEB0-FEDA-40E1-879A-E613059787AD"), braced);
  EXPECT_EQ(NormalizeGUIDString(braced), braced);
  EXPECT_EQ(NormalizeGUIDString("abc"), "abc");
  EXPECT_EQ(CleanGUIDString(braced, false), "0864BEB0-FEDA-40E1-879A-E613059787AD");
  EXPECT_EQ(CleanGUIDString(braced, true), "0864BEB0FEDA40E1879AE613059787AD");
}

TEST(GUIDStrings, NewGUIDsAreBracedUpperCaseVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string g = NewGUIDString();
    ASSERT_TRUE(IsGUIDText(g)) << g;
    EXPECT_EQ(g, AnsiUpperCase(g));
    EXPECT_EQ(g[15], '4');                                          // version
    EXPECT_NE(std::string("89AB").find(g[20]), std::string::npos);  // variant
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(DelimitedFields, QuotesLineBreaksAndIndexes) {
  const std::string text = "a;\"b;c\";d";
  struct Row {
    int index;
    const char* expected;
  };
  for (const Row& r : {Row{0, "a"}, Row{1, "a"}, Row{2, "b;c"}, Row{3, "d"}, Row{4, ""}})
    EXPECT_EQ(GetDelimitedField(text, r.index, ";"), r.expected) << r.index;
  EXPECT_EQ(GetDelimitedField("x;y\r\nz", 2, ";"), "y");
  EXPECT_EQ(GetDelimitedField("x;y\r\nz", 4, ";"), "z");  // CR and LF each end a field
  EXPECT_EQ(GetDelimitedField("", 1, ";"), "");
  EXPECT_EQ(GetDelimitedField("a;;c", 2, ";"), "");
  EXPECT_EQ(GetDelimitedField("a;;c", 3, ";"), "c");
  EXPECT_EQ(GetDelimitedField("\"open;x", 1, ";"), "\"open;x");  // an unclosed quote runs to the end
  EXPECT_EQ(GetDelimitedFieldInt("1;22;x", 2, ";"), 22);
  EXPECT_EQ(GetDelimitedFieldInt("1;22;x", 3, ";"), 0);
}

TEST(BytesToStr, ChoosesTheUnit) {
  struct Row {
    std::int64_t bytes;
    const char* expected;
  };
  for (const Row& r : {Row{1023, "1023 Byte"}, Row{1536, "1.5 KB"}, Row{1 << 20, "1.0 MB"},
                       Row{std::int64_t(1) << 30, "1.0 GB"}, Row{-1, "-1 Byte"}, Row{0, "0 Byte"}})
    EXPECT_EQ(BytesToStr(r.bytes), r.expected) << r.bytes;
  EXPECT_EQ(BytesToStr(1536, ','), "1,5 KB");
}

TEST(CountChar, CountsParts) {
  EXPECT_EQ(CountChar("", '\r'), 0);
  EXPECT_EQ(CountChar("one\rtwo", '\r'), 2);
  EXPECT_EQ(CountChar("one", '\r'), 1);
}

TEST(Numbers, IntegerAndFloatTexts) {
  std::int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64(" -42 ", v));
  EXPECT_EQ(v, -42);
  EXPECT_TRUE(TryStrToInt64("$1F", v));
  EXPECT_EQ(v, 31);
  EXPECT_TRUE(TryStrToInt64("0x10", v));
  EXPECT_EQ(v, 16);
  EXPECT_FALSE(TryStrToInt64("12a", v));
  EXPECT_FALSE(TryStrToInt64("true", v));
  EXPECT_FALSE(TryStrToInt64("99999999999999999999", v));
  int i = 0;
  EXPECT_FALSE(TryStrToInt("4294967296", i));
  EXPECT_EQ(StrToIntDef("x", 7), 7);

  double d = 0;
  EXPECT_TRUE(TryIniTextToFloat("1.5", d));
  EXPECT_EQ(d, 1.5);
  EXPECT_FALSE(TryIniTextToFloat("1,5", d));
  EXPECT_FALSE(TryIniTextToFloat("nan", d));
  EXPECT_EQ(FloatToIniText(0.1), "0.1");
  EXPECT_EQ(FloatToIniText(-2.5e-7), "-2.5e-07");
}

TEST(Latin1, RoundTripsEveryCodeAndRefusesHigherOnes) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string back;
  ASSERT_TRUE(TryUtf8ToLatin1(Latin1ToUtf8(all), back));
  EXPECT_EQ(back, all);
  EXPECT_FALSE(TryUtf8ToLatin1("€", back));
  EXPECT_FALSE(TryUtf8ToLatin1("\xC3", back));  // truncated sequence
}

TEST(Colors, DarkenAndRGB) {
  EXPECT_EQ(RGBToColor(1, 2, 3), 0x030201u);
  EXPECT_EQ(DarkenColor(0xFF102030u, 0x18), 0x000818u);  // stops at 0, top byte cleared
}

TEST(Colors, HSVRoundTripOverAGrid) {
  for (int r = 0; r <= 255; r += 15)
    for (int g = 0; g <= 255; g += 17)
      for (int b = 0; b <= 255; b += 51) {
        double h, s, v, r2, g2, b2;
        RGBToHSV(r, g, b, h, s, v);
        HSVtoRGB(v, s, h, r2, g2, b2);
        EXPECT_NEAR(r2, r, 1e-9);
        EXPECT_NEAR(g2, g, 1e-9);
        EXPECT_NEAR(b2, b, 1e-9);
      }
}

TEST(Colors, GreyHasNoHueAndSaturationZeroWithHueIsAnError) {
  double h, s, v, r, g, b;
  RGBToHSV(128, 128, 128, h, s, v);
  EXPECT_TRUE(std::isnan(h));
  HSVtoRGB(v, s, h, r, g, b);
  EXPECT_EQ(r, 128);
  EXPECT_EQ(b, 128);
  EXPECT_THROW(HSVtoRGB(128, 0, 10, r, g, b), EColorError);
}

TEST(Colors, ScaleColorValue) {
  EXPECT_EQ(ScaleColorValue(RGBToColor(200, 100, 50), 0.5), RGBToColor(100, 50, 25));
  EXPECT_THROW(ScaleColorValue(RGBToColor(200, 100, 50), 2.0), std::out_of_range);
}

// Whole numbers as the services read them from request texts: an optional "-", digits, and 64 bits at most.
TEST(WholeNumbers, ParseDigitsWithAnOptionalMinus) {
  const struct {
    std::string_view text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1.5", std::nullopt},
      {"12a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::parseWholeNumber(c.text), c.value) << '"' << c.text << '"';
}

// Integers as settings, query strings and session values carry them: a "+" may stand before the digits too,
// and a typed read answers nothing beyond its type's range.
TEST(WholeNumbers, IntegersTakeAPlusAndStayInTheirType) {
  const struct {
    std::string_view text;
    std::optional<std::int64_t> any;
    std::optional<std::int32_t> int32;
  } cases[] = {
      {"+42", 42, 42},
      {"-42", -42, -42},
      {"2147483647", 2147483647, 2147483647},
      {"+2147483648", 2147483648, std::nullopt},
      {"-2147483648", -2147483648LL, INT32_MIN},
      {"-2147483649", -2147483649LL, std::nullopt},
      {"+9223372036854775807", INT64_MAX, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"+-5", std::nullopt, std::nullopt},
      {"++5", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::parseInteger(c.text), c.any) << '"' << c.text << '"';
    EXPECT_EQ(platform::parseInteger<std::int32_t>(c.text), c.int32) << '"' << c.text << '"';
  }
  EXPECT_EQ(platform::parseInteger<std::uint8_t>("255"), 255);
  EXPECT_EQ(platform::parseInteger<std::uint8_t>("256"), std::nullopt);
  EXPECT_EQ(platform::parseInteger<std::uint8_t>("-1"), std::nullopt);
}

TEST(HexDigits, TwoLowerCaseDigitsPerByteHighBitsIncluded) {
  EXPECT_EQ(platform::hexLower(""), "");
  EXPECT_EQ(platform::hexLower(std::string_view("\x00\x0f\x10\x7f\x80\xff", 6)), "000f107f80ff");
  EXPECT_EQ(platform::hexLower("OV"), "4f56");
}
