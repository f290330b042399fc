#include "common/vxScrambler.h"
#include "common/vxString.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c);
  return out;
}

std::u16string Widen(std::string_view latin1) {
  std::u16string out;
  for (char c : latin1) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// The code that the shift pushes to 256 at text position `i` under the programs' key.
int BoundaryCode(std::size_t i) { return 288 - static_cast<unsigned char>(ScramblerKey()[i % 5]); }

}  // namespace

// Worked by hand from the rules with the key "12345" (key codes 49..53) and the alphabet: any change to the steps or
// to the alphabet order makes the stored passwords of every installation unreadable, so these must never change.
//   "A":   65 -> shift 33+17=50 -> 82; 82 xor 49 = 99 = 011000|11 -> digits 24, 48 -> "Ep"
//   "ab":  97 -> 114, xor 49 = 67; 98 -> 116, xor 50 = 70; 01000011 01000110 -> 16, 52, 24 -> "CqE"
//   "\tA": the tab passes; 65 with key '2' -> 83, xor 50 = 97; 9, 97 -> 2, 22, 4 -> "8rb"
//   " ":   32 -> 49; 49 xor 49 = 0 is below 32, so 49 stays; 00110001 -> 12, 16 -> "HC"
TEST(Scrambler, FrozenVectors) {
  struct Row {
    std::string plain;
    const char* encoded;
  };
  for (const Row& r : {Row{"A", "Ep"}, Row{"ab", "CqE"}, Row{"\tA", "8rb"}, Row{" ", "HC"},
                       Row{"Passwort!", "sbV+du/fkiC+"}, Row{"", ""}}) {
    EXPECT_EQ(Narrow(ScrambleWithKey(Widen(r.plain), "12345", true)), r.encoded) << r.plain;
    EXPECT_EQ(Narrow(UnscrambleWithKey(Widen(r.encoded), "12345", true)), r.plain) << r.encoded;
  }
  EXPECT_EQ(ScramblerAlphabet(), "S08jbvVtOnGRHYPUCNe9sTrMEgWKImzDolc6xy/QXwaidk71pf3Zq+5hAF2u4LJB");
}

TEST(Scrambler, KeyIsFiveDigits) {
  ASSERT_EQ(ScramblerKey().size(), 5u);
  for (char c : ScramblerKey()) EXPECT_TRUE(c >= '0' && c <= '9');
}

TEST(Scrambler, EveryByteValueRoundTripsAtEveryKeyPosition) {
  for (std::size_t position = 0; position < 5; ++position) {
    for (int code = 0; code < 256; ++code) {
      std::string latin1(position, 'x');
      latin1 += static_cast<char>(code);
      std::string plain = Latin1ToUtf8(latin1);
      if (code == BoundaryCode(position)) {
        EXPECT_THROW(EncryptString(plain), EScramblerError) << code << " at " << position;
        continue;
      }
      std::string encoded = EncryptString(plain);
      EXPECT_EQ(DecryptString(encoded), plain) << code << " at " << position;
      EXPECT_EQ(encoded.size(), (latin1.size() * 8 + 5) / 6);
    }
  }
}

TEST(Scrambler, RandomLatin1TextsRoundTrip) {
  std::mt19937 random(4711);
  for (int n = 0; n < 2000; ++n) {
    std::string latin1;
    std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      int code;
      do code = 32 + static_cast<int>(random() % 224);
      while (code == BoundaryCode(i));
      latin1 += static_cast<char>(code);
    }
    std::string plain = Latin1ToUtf8(latin1);
    EXPECT_EQ(DecryptString(EncryptString(plain)), plain);
  }
}

TEST(Scrambler, RefusesWhatItCannotStoreWithAClearMessage) {
  EXPECT_THROW(EncryptString("Preis 5 €"), EScramblerError);
  EXPECT_NE(ScramblerRefusal("Preis 5 €").find("Latin-1"), std::string::npos);
  std::string boundary = Latin1ToUtf8(std::string(1, static_cast<char>(BoundaryCode(0))));
  std::string refusal = ScramblerRefusal(boundary);
  EXPECT_NE(refusal.find(boundary), std::string::npos) << refusal;  // names the character
  EXPECT_NE(refusal.find("Stelle 1"), std::string::npos) << refusal;
  EXPECT_EQ(ScramblerRefusal("geheim"), "");
}

TEST(Scrambler, DigitCountsAndPaddingFreeEncoding) {
  EXPECT_EQ(Encode64(u"a").size(), 2u);
  EXPECT_EQ(Encode64(u"ab").size(), 3u);
  EXPECT_EQ(Encode64(u"abc").size(), 4u);
  EXPECT_THROW(Encode64(u"\u0100"), EScramblerError);
}

TEST(Scrambler, DecodingStopsAtTheFirstForeignCharacter) {
  std::string encoded = EncryptString("geheim");
  EXPECT_EQ(DecryptString(encoded + " "), "geheim");  // a trailing blank is ignored
  EXPECT_EQ(DecryptString(encoded + "=junk"), "geheim");
  EXPECT_EQ(DecryptString(""), "");
  EXPECT_NO_THROW(DecryptString("klartext passwort"));  // plain text unscrambles to something, silently
}

TEST(Scrambler, StepsLeaveControlCharactersAndLowXorResultsAlone) {
  EXPECT_EQ(AddKeyShift(u"\t\n", "12345"), u"\t\n");
  EXPECT_EQ(XorWithKey(u"\t\n", "12345"), u"\t\n");
  // '1' xor '1' = 0 < 32: the character stays, and the reverse step leaves it as well.
  EXPECT_EQ(XorWithKey(u"1", "12345"), u"1");
  EXPECT_EQ(SubKeyShift(AddKeyShift(u"xyz\u00FF", "98765"), "98765"), u"xyz\u00FF");
}
