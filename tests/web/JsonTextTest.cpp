// The JSON text writer against nlohmann's own compact dump (what RenderJson sends): every byte, broken and
// valid UTF-8, control characters, integers at their limits and floats that need the shortest round-trip form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/web/JsonText.h"

namespace {

using Json = nlohmann::ordered_json;
using platform::web::JsonText;

std::string Dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Written(const std::string& text) {
  std::string out;
  JsonText(out).string(text);
  return out;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
    hex += ' ';
  }
  return hex;
}

TEST(JsonText, EveryByteAloneAndAmidTextAsTheLibraryWritesIt) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string alone(1, static_cast<char>(byte));
    EXPECT_EQ(Written(alone), Dumped(Json(alone))) << "byte " << byte;
    const std::string amid = "ab" + alone + "cd" + alone;
    EXPECT_EQ(Written(amid), Dumped(Json(amid))) << "byte " << byte;
  }
}

TEST(JsonText, TrickyTextsAsTheLibraryWritesThem) {
  const std::vector<std::string> texts = {
      "",
      "plain",
      "say \"hi\" \\ there /",
      "tab\there\nnew\r\nline\f\b\x01\x1f\x7f",
      std::string("nul\0inside", 10),
      "Grüße, Straße, Ärger",
      "€ 12,50 — “quoted”",
      "\xF0\x9D\x84\x9E clef, \xF4\x8F\xBF\xBF last",
      "\xC0\x80 overlong nul",
      "\xE0\x80\xAF overlong slash",
      "\xED\xA0\x80 surrogate",
      "\xF4\x90\x80\x80 beyond",
      "\xF5\x80\x80\x80 bad lead",
      "cut \xE2\x82",
      "cut at end \xE2",
      "\x80 lone continuation",
      "\xC3\x28 bad second",
      "Latin-1 caf\xE9 and na\xEFve",
      "mixed \xC3\xA4\xFF\xC3\xB6\"\n",
  };
  for (const auto& text : texts) EXPECT_EQ(Written(text), Dumped(Json(text))) << Hex(text);
}

TEST(JsonText, RandomByteStringsAsTheLibraryWritesThem) {
  // Bytes drawn mostly from the ranges where UTF-8 decisions are made.
  const std::vector<unsigned char> alphabet = {'a',  '"',  '\\', 0x00, 0x0a, 0x1f, 0x7f, 0x80, 0x8f,
                                               0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xe1,
                                               0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
  std::mt19937 random(19);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 10);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += static_cast<char>(alphabet[pick(random)]);
    ASSERT_EQ(Written(text), Dumped(Json(text))) << Hex(text);
  }
}

TEST(JsonText, NumbersAsTheLibraryWritesThem) {
  for (std::int64_t value :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{7}, std::int64_t{2147483647}, std::int64_t{-2147483648LL},
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    std::string out;
    JsonText(out).integer(value);
    EXPECT_EQ(out, Dumped(Json(value))) << value;
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (double value : {0.0,
                       -0.0,
                       1.0,
                       -1.0,
                       0.1,
                       0.3,
                       1.0 / 3,
                       12.5,
                       52.520008,
                       13.404954,
                       1e21,
                       1e22,
                       1e-7,
                       123456789012345678.0,
                       9007199254740993.0,
                       5e-324,
                       std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::min(),
                       -2.5e-5,
                       std::nan(""),
                       inf,
                       -inf}) {
    std::string out;
    JsonText(out).number(value);
    EXPECT_EQ(out, Dumped(Json(value))) << value;
  }
}

TEST(JsonText, KeysAndStructure) {
  std::string out;
  JsonText json(out);
  json.put('{');
  json.key("a\"b");
  json.boolean(true);
  json.put(',');
  json.raw(JsonText::QuotedKey("n"));
  json.null();
  json.put(',');
  json.key("f");
  json.boolean(false);
  json.put('}');
  EXPECT_EQ(out, Dumped(Json{{"a\"b", true}, {"n", nullptr}, {"f", false}}));
}

}  // namespace
