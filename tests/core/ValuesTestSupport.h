// Helpers of the value and date tests: pinned time zones and short date-time literals.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "server/core/OVDateTime.h"

// Sets TZ for the lifetime of the object and restores the previous zone afterwards.
class TZoneGuard {
 public:
  explicit TZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TZoneGuard() {
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TZoneGuard(const TZoneGuard&) = delete;
  TZoneGuard& operator=(const TZoneGuard&) = delete;

 private:
  std::optional<std::string> previous_;
};

// "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]" as a TDateTime; fails the test on a typo.
inline TDateTime DT(const char* text) {
  const auto value = TDateTime::parseSqlText(text);
  EXPECT_TRUE(value.has_value()) << "bad literal in test: " << text;
  return value.value_or(TDateTime());
}

inline std::string Show(TDateTime value) { return value.toIsoText(true); }
