#include "platform/base/TextCase.h"

#include <gtest/gtest.h>

namespace {

using platform::TextCase;

TEST(TextCase, FoldsLowersAndUppersEveryLetterKeepingOtherBytes) {
  const struct {
    const char* text;
    TextCase to;
    const char* expected;
  } cases[] = {
      {"ÜBER Über über", TextCase::Fold, "über über über"},
      {"MÜLLER, Ärger, ÖL", TextCase::Fold, "müller, ärger, öl"},
      // Simple folding maps one letter to one: ß stays, the capital ẞ becomes ß, "SS" stays "ss".
      {"STRASSE Straße STRAẞE", TextCase::Fold, "strasse straße straße"},
      {"ΣΊΣΥΦΟΣ ς", TextCase::Fold, "σίσυφοσ σ"},
      {"ÉLAN Łódź", TextCase::Lower, "élan łódź"},
      {"grüße, élan, łódź", TextCase::Upper, "GRÜßE, ÉLAN, ŁÓDŹ"},
      {"12 %_ 'x'", TextCase::Fold, "12 %_ 'x'"},
      {"Bad \xC3 byte \xFF end", TextCase::Fold, "bad \xC3 byte \xFF end"},
      {"", TextCase::Fold, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::changeCase(c.text, c.to), c.expected);
  }
  EXPECT_EQ(platform::foldCase("ÜBER"), platform::foldCase("über"));
}

}  // namespace
