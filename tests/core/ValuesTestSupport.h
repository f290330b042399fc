// Helpers of the value and date tests: short date-time literals (time zones: tests/support/ZonePin.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "server/core/OVDateTime.h"
#include "tests/support/ZonePin.h"

// "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]" as a TDateTime; fails the test on a typo.
inline TDateTime DT(const char* text) {
  const auto value = TDateTime::parseSqlText(text);
  EXPECT_TRUE(value.has_value()) << "bad literal in test: " << text;
  return value.value_or(TDateTime());
}

inline std::string Show(TDateTime value) { return value.toIsoText(true); }
