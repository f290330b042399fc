// The one place where tests lower the bcrypt cost: hashing at the product's cost would make every seeded
// user and every login take a noticeable part of a second. Beside it the password rules the tests set.
#pragma once

#include <string_view>

#include "server/core/OVFuncs.h"

namespace ovtest {

inline void LowerBcryptCost() {
  OVAllowLowBcryptCostForTests(4);
  OVSetBcryptCost(4);
}

// Password rules for the system record's settings: at least eight characters, with lower- and upper-case
// letters and digits.
inline constexpr std::string_view kPasswordRulesSettings =
    "[Config]\r\nPasswordMinimumLength=8\r\nPasswordComplexity=2\r\n";

// Passwords tried against those rules, each with the message that refuses it (empty: accepted).
struct PasswordAttempt {
  const char* password;
  const char* refusal;
};
inline constexpr PasswordAttempt kPasswordAttempts[] = {
    {"Ab1", "The password must have at least 8 characters."},
    {"longenough1", "The password must contain lower-case and upper-case letters and digits."},
    {"Longenough1", ""},
};

}  // namespace ovtest
